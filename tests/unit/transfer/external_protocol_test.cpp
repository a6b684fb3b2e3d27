/*
 * Checks how the D and U commands hand a file to an external protocol's batch file. The fixture
 * adds one protocol, writes its two scripts to the temporary drive and sets a relay that stands
 * for the caller's side while a script runs. A script leaves its arguments in args.txt, so that
 * file shows both what was passed and whether the script ran at all. The host's own texts go to
 * the scripted line and are read with sent(), while the script's output is collected in
 * caller_.got.
 */
#include "transfer/external_protocol.h"

#include <string>

#include "config/text.h"
#include "platform/line/relay.h"
#include "transfer/transfer_commands.h"
#include "transfer/transfer_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The caller's side of the relay: takes what the program writes, sends it nothing.
class QuietCaller final : public platform::RelayLine {
 public:
  // Zero bytes together with connected() being true means a caller who is silent but still there.
  std::size_t receive(uint8_t*, std::size_t) override { return 0; }
  std::size_t transmit(const uint8_t* data, std::size_t n) override {
    got.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  bool connected() override { return true; }
  std::string got;
};

class ExternalProtocol : public TransferTest {
 protected:
  void SetUp() override {
    // The base must come first: it adds the users and sets com_port to 1, which this fixture then
    // changes to 2.
    TransferTest::SetUp();
    platform::set_line_relay(&caller_);
    settings.com_port = 2;
    session.baud_rate = 9600;
    add_protocol("ZModem", "ZDOWN", "ZUP");
    // Each script records its arguments and where it ran, and writes to the caller's line.
    h_.drive.write("ZDOWN.BAT", "echo \"$1|$2|$3\" > args.txt\necho sending \"$3\"\n");
    h_.drive.write("ZUP.BAT", "echo \"$1|$2|$3\" > args.txt\nprintf 'new data' > \"$3\"\n");
  }
  void TearDown() override {
    // The relay is a plain pointer to a member of this fixture, so it is taken away before the
    // fixture is destroyed.
    platform::set_line_relay(nullptr);
    TransferTest::TearDown();
  }
  QuietCaller caller_;
};

TEST_F(ExternalProtocol, DownloadRunsTheBatchWithItsArguments) {
  h_.drive.write("file.zip", "12345");
  copy_text(session.response, "D File.Zip");
  // 1 and 2 are the built-in protocols, so 3 is the first external one; the Enter is for the
  // pause.
  script({"3\r", "\r"});
  download_command();
  // The script gets the name as the directory holds it, file.zip, although the caller typed
  // File.Zip and the texts show FILE.ZIP.
  EXPECT_EQ(h_.drive.read("args.txt"), "2|9600|file.zip\n");
  EXPECT_EQ(caller_.got, "sending file.zip\n");
  const std::string out = sent();
  EXPECT_TRUE(has(out, "\r\n\r\n\n\n\t\tReady to send FILE.ZIP (5 bytes)\r\n\t\t out COM2 at 9600 baud via ZModem \r\n\r\n"
                       "\t\tStart your Download\r\n")) << out;
  EXPECT_TRUE(has(log_text(), "\tDownload of FILE.ZIP using ZModem \n")) << log_text();
}

TEST_F(ExternalProtocol, ArgumentsAreNeverParsedByAShell) {
  // A shell that parsed this name would end the command at the semicolon and run "touch x". The
  // whole name must arrive as one argument, and no file x may appear.
  h_.drive.write("a;touch x", "x");
  copy_text(session.response, "D a;touch x");
  script({"3\r", "\r"});
  download_command();
  EXPECT_EQ(h_.drive.read("args.txt"), "2|9600|a;touch x\n");
  EXPECT_FALSE(h_.drive.exists("x"));
}

TEST_F(ExternalProtocol, UploadOverwriteKeepsABackup) {
  settings.overwrite_level = 5;
  h_.drive.write("README.TXT", "old data");
  copy_text(session.response, "U README.TXT");
  // The answers are, in order: overwrite, make a backup, the protocol, and Enter for the pause.
  script({"y\r", "y\r", "3\r", "\r"});
  upload_command();
  EXPECT_EQ(h_.drive.read("args.txt"), "2|9600|README.TXT\n");
  EXPECT_EQ(h_.drive.read("README.TXT"), "new data");
  EXPECT_EQ(h_.drive.read("README.BAK"), "old data");
  EXPECT_TRUE(has(sent(), "\t\tReady to receive README.TXT \r\n\t\t from COM2 at 9600 baud using ZModem \r\n"));
  EXPECT_TRUE(has(log_text(), "\tUpload of README.TXT using ZModem \n"));
}

TEST_F(ExternalProtocol, UploadThatWritesNothingPutsTheOldFileBack) {
  settings.overwrite_level = 5;
  // Replaces the script from SetUp() with one that fails without creating its file.
  h_.drive.write("ZUP.BAT", "exit 1\n");
  h_.drive.write("README.TXT", "old data");
  copy_text(session.response, "U README.TXT");
  // No backup was asked for, so the old file must come back under its own name and no README.BAK
  // may be left.
  script({"y\r", "n\r", "3\r", "\r"});
  upload_command();
  EXPECT_EQ(h_.drive.read("README.TXT"), "old data");
  EXPECT_FALSE(h_.drive.exists("README.BAK"));
}

TEST_F(ExternalProtocol, ZeroSpeedIsRefused) {
  session.baud_rate = 0;
  h_.drive.write("FILE.ZIP", "x");
  copy_text(session.response, "D FILE.ZIP");
  script({"3\r", "\r"});
  download_command();
  EXPECT_TRUE(has(sent(), "\r\n\a\tBaud rate error! Currently set to zero!.\r\n\r\n"));
  // A missing args.txt proves that the batch file was not started.
  EXPECT_FALSE(h_.drive.exists("args.txt"));
  EXPECT_FALSE(has(log_text(), "using"));
}

TEST_F(ExternalProtocol, LocalLogonShowsTheCommandLineOnly) {
  session.local_logon = 1;
  h_.drive.write("FILE.ZIP", "x");
  copy_text(session.response, "D FILE.ZIP");
  h_.key('3', 2000);
  h_.key('\r', 2100);
  download_command();
  EXPECT_FALSE(h_.drive.exists("args.txt"));
  EXPECT_FALSE(has(log_text(), "using"));
}

}  // namespace
