/*
 * Runs download_command() against a scripted caller and checks what goes out on the line, what is
 * logged and, for XMODEM, the bytes the far end collects. A test puts files on the temporary
 * drive, places the typed command in session.response and schedules the later answers on the fake
 * clock; the call then plays the whole exchange, so the answers must be scheduled before it.
 * Reading the sent text also empties it, so a test that checks several texts of one run keeps the
 * result in a variable.
 */
#include <cstring>
#include <string>

#include "config/text.h"
#include "transfer/protocol_menu.h"
#include "transfer/transfer_commands.h"
#include "transfer/transfer_fixture.h"

namespace {

using DownloadCommand = TransferTest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A linear congruential generator with a fixed start value, so a failure repeats with the same
// bytes. The product wraps modulo 2^32, which is well defined for uint32_t, and bits 16 to 23 are
// taken because the lowest bits of such a generator repeat after short periods.
std::string random_bytes(std::size_t n) {
  std::string out;
  uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    out += static_cast<char>(x >> 16);
  }
  return out;
}

TEST_F(DownloadCommand, RefusalsAndTheirTexts) {
  struct Case {
    const char* typed_name;  // typed after "D " on the command line; null: asked for
    const char* answer;      // the answer to the name prompt
    int level_needed;
    const char* text;
  };
  h_.drive.write("README.TXT", "hello");
  const Case cases[] = {
      {"README.TXT", nullptr, 6, "\r\n\a\tSorry! Insufficient security to download a file.\r\n"},
      {"C:README.TXT", nullptr, 0, "\r\n\a\tIllegal path/filename!\r\n\r\n"},
      {"..\\README.TXT", nullptr, 0, "\tIllegal path/filename!"},
      {nullptr, "\r", 0, "\tIllegal path/filename!"},
      {"MISSING.TXT", nullptr, 0, "\r\n\r\n\t\tFile not found!\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Ann, the fixture's default caller, has level 5: a needed level of 6 refuses her, and 0 lets
    // the name checks decide.
    settings.download_level = static_cast<int16_t>(c.level_needed);
    copy_text(session.response, c.typed_name != nullptr ? (std::string("D ") + c.typed_name).c_str() : "D");
    // This answer must come before the Enter at 5000 ms, or that Enter would be taken as the name.
    if (c.answer != nullptr) h_.type(c.answer, 2000);
    h_.type("\r", 5000);  // the pause
    download_command();
    const std::string out = h_.sent();
    EXPECT_TRUE(has(out, c.text)) << (c.typed_name ? c.typed_name : "asked") << ": " << out;
    EXPECT_FALSE(has(out, "Select a File Transfer Protocol")) << out;
    if (c.answer != nullptr) {
      EXPECT_TRUE(has(out, "\r\n\r\n\t\tEnter Filename to Download : ")) << out;
    }
    EXPECT_TRUE(has(out, "Press <ENTER> to Continue...")) << out;
  }
  EXPECT_FALSE(has(log_text(), "Download"));
}

// Eight characters, a dot and three more make 12, the longest name of the 8.3 form. Reaching the
// menu shows that it was accepted, and 9 then leaves without a transfer.
TEST_F(DownloadCommand, TwelveCharacterNameIsAccepted) {
  h_.drive.write("ABCDEFGH.TXT", "x");
  copy_text(session.response, "D abcdefgh.txt");
  script({"9\r"});
  download_command();
  EXPECT_TRUE(has(h_.sent(), "                      Enter a number : "));
}

// Ann is at level 5 and sysop_level is 10. The second name is protected because add_protocol()
// made ZDOWN the batch file of a protocol; both names are typed in another case than the stored
// files, and the log keeps the caller's spelling.
TEST_F(DownloadCommand, ProtectedNamesNeedTheOperatorLevel) {
  h_.drive.write("PELICOVE.CFG", "USER:...");
  h_.drive.write("ZDOWN.BAT", "sz \"$3\"\n");
  add_protocol("ZModem", "ZDOWN", "ZUP");
  for (const char* name : {"pelicove.cfg", "ZDown.Bat"}) {
    copy_text(session.response, (std::string("D ") + name).c_str());
    script({"\r"});
    download_command();
    const std::string out = h_.sent();
    EXPECT_TRUE(has(out, "\r\n\a\tSorry! Insufficient security to download this file.\r\n")) << out;
    EXPECT_TRUE(has(log_text(), std::string("\tDownload of ") + name + " attempted.")) << log_text();
    EXPECT_FALSE(has(out, "Select a File Transfer Protocol"));
  }
  // Sam's level 10 equals sysop_level, which is enough: the same name now gets as far as the menu.
  session.user_index = static_cast<int16_t>(sam_);
  copy_text(session.response, "D pelicove.cfg");
  script({"9\r"});
  download_command();
  EXPECT_TRUE(has(h_.sent(), "Select a File Transfer Protocol"));
}

TEST_F(DownloadCommand, MenuListsTheExternalProtocols) {
  add_protocol("ZModem", "ZDOWN", "ZUP");
  add_protocol("YModem", "YDOWN", "YUP");
  h_.drive.write("FILE.ZIP", "x");
  copy_text(session.response, "D FILE.ZIP");
  script({"9\r"});
  download_command();
  // The two built-in protocols take 1 and 2, so external ones are numbered from 3 in the order
  // they were added. The spaces around their names come from add_protocol(), which stores " ZModem
  // ".
  const std::string blank(56, ' ');
  const std::string menu = blank + "\r\n" + "                      Select a File Transfer Protocol : \r\n" + blank + "\r\n" +
                           "                          1) XModem / XModem CRC        \r\n" +
                           "                          2) 1K-XModem                  \r\n" +
                           "                          3) ZModem \r\n" + "                          4) YModem \r\n" +
                           blank + "\r\n" + "                          9) Abort Transfer             \r\n" + blank +
                           "\r\n" + "                      Enter a number : ";
  EXPECT_TRUE(has(h_.sent(), menu));
}

TEST_F(DownloadCommand, ChoicesOutsideTheMenuEndQuietly) {
  add_protocol("ZModem", "ZDOWN", "ZUP");
  h_.drive.write("FILE.ZIP", "x");
  // With one external protocol the choices end at 3, so 4 is the first number past the menu. The
  // others are the abort entry, zero, a letter and an empty answer.
  for (const char* answer : {"9\r", "0\r", "x\r", "4\r", "\r"}) {
    copy_text(session.response, "D FILE.ZIP");
    script({answer});
    download_command();
    const std::string out = h_.sent();
    // The checks look at the text after the prompt, where a choice that ends quietly leaves no
    // announcement, pause or result.
    const std::string after = out.substr(out.find("Enter a number : "));
    EXPECT_FALSE(has(after, "Ready")) << answer;
    EXPECT_FALSE(has(after, "Press <ENTER>")) << answer;
    EXPECT_FALSE(has(after, "Download")) << answer;
  }
  EXPECT_FALSE(has(log_text(), "Download"));
}

TEST_F(DownloadCommand, AnnouncesBytesAndBlocks) {
  h_.drive.write("FILE.BIN", std::string(1000, 'a'));
  struct Case {
    const char* answer;
    const char* text;
  };
  // Block counts round up: 1000 / 128 is 7.8 and gives 8 blocks, while 1000 bytes fit in a single
  // block of 1024.
  for (const Case& c : {Case{"1\r", "\r\n\r\n\n\n\tReady to send FILE.BIN : 1000 bytes; 8 XModem blocks\n\r\n\tBegin"},
                        Case{"2\r", "\r\n\r\n\n\n\tReady to send FILE.BIN : 1000 bytes; 1 1K-XModem blocks\n\r\n\tBegin"}}) {
    copy_text(session.response, "D file.bin");
    script({c.answer, "\r"});  // nobody starts the transfer: it fails after a minute
    download_command();
    const std::string out = h_.sent();
    EXPECT_TRUE(has(out, c.text)) << out;
    EXPECT_TRUE(has(out, "\tBegin your Download... (CTRL-X to Abort)"));
    // The engine's last words, the cancel sequence, reach the line before the closing text.
    const std::size_t cancel = out.find("\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b");
    ASSERT_NE(cancel, std::string::npos) << out;
    // If the closing text were missing, find() would give npos and this comparison would still
    // hold; the next check catches that case.
    EXPECT_LT(cancel, out.find("Download -- FAILED!! --"));
    EXPECT_TRUE(has(out, "\r\n\a\tDownload -- FAILED!! --\r\n")) << out;
  }
  // Both passes write to the same log, so two failure lines must stand one after the other.
  EXPECT_TRUE(has(log_text(), "\tDownload of FILE.BIN failed\n\tDownload of FILE.BIN failed\n")) << log_text();
}

TEST_F(DownloadCommand, SendsTheFileByXmodem) {
  const std::string data = random_bytes(300);
  h_.drive.write("data.bin", data);
  copy_text(session.response, "D DATA.BIN");
  script({"1\r"});
  // The far end's "C" comes at 6000 ms, after the menu answer at 2000 ms, so that the menu does
  // not read it as a choice. The Enter at 20000 ms is for the pause after the transfer.
  receive_download(6000);
  h_.type("\r", 20000);
  download_command();
  std::string expected = data;
  // XMODEM sends whole blocks: 300 bytes need three of 128, so the far end gets 384, the last 84
  // of them the 0x1A filler.
  expected.resize(384, '\x1A');
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(has(h_.sent(), "\r\n\a\tDownload Complete.\r\n"));
  EXPECT_TRUE(has(log_text(), "\tDownload of DATA.BIN successful\n"));
}

// A caller who hangs up in the middle: the modem falls back to command mode and echoes what the
// host sends, and every byte of this file looks like an ACK. The transfer ends at once as not
// online, and is logged as failed, not as complete.
TEST_F(DownloadCommand, CallerWhoHangsUpEndsTheTransfer) {
  // Without this setting the dropped status below would not be the signal under test.
  settings.use_carrier_detect = 1;
  h_.drive.write("ACKS.BIN", std::string(64 * 1024, '\x06'));
  copy_text(session.response, "D ACKS.BIN");
  script({"1\r"});
  receive_download(6000);
  // The fixture's far end is copied and wrapped: it goes on answering until the hang-up, and the
  // wrapper takes over from there.
  auto receiver = line()->on_transmit;
  std::size_t echoed = 0;
  line()->on_transmit = [this, receiver, &echoed](platform::ScriptLine& l, const std::string& bytes) {
    // Ten blocks are 1280 bytes. The receiver has already acknowledged the tenth when the status
    // goes to 0, so the carrier is lost between blocks.
    if (received.size() < 10 * 128) {
      receiver(l, bytes);
      if (received.size() >= 10 * 128) l.set_status(0);  // hangs up after ten blocks
      return;
    }
    // The modem's echo in command mode (of the transfer; the host's texts after it are not
    // echoed, or the host's echo of its input and this one would go on for ever).
    if (echoed < 16 * 1024) l.inject(bytes);
    echoed += bytes.size();
  };
  download_command();
  const std::string out = h_.sent();
  // The output holds raw blocks, so a failure message shows just the last 300 characters; the test
  // on the size keeps the unsigned subtraction from wrapping on a short output.
  const std::string tail = out.substr(out.size() > 300 ? out.size() - 300 : 0);
  EXPECT_TRUE(has(out, "\r\n\a\tDownload -- FAILED!! --\r\n")) << tail;
  EXPECT_TRUE(has(log_text(), "\tDownload of ACKS.BIN failed\n")) << log_text();
  EXPECT_LT(received.size(), 64u * 1024);
}

TEST_F(DownloadCommand, LocalLogonRunsNoTransfer) {
  session.local_logon = 1;
  h_.drive.write("FILE.BIN", "abc");
  copy_text(session.response, "D FILE.BIN");
  // A local caller answers at the console, so the choice comes as key presses. The empty line
  // output below shows that neither the menu nor a block went to the modem.
  h_.key('1', 2000);
  h_.key('\r', 2100);
  download_command();
  EXPECT_FALSE(has(log_text(), "Download"));
  EXPECT_EQ(h_.sent(), "");
}

}  // namespace
