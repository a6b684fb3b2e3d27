/*
 * Runs upload_command() with a scripted caller and a small XMODEM sender, then compares the sent
 * texts, the log and the files left on the temporary drive. The order of preparation matters: the
 * command goes into session.response, script() and send_upload() set up the answers and the far
 * end, and a late Enter ends the closing pause. Much of the checking is about what stays on the
 * drive after success, failure, cancellation or a name taken meanwhile, including that no
 * temporary file is left. Tests that need a special moment wrap the sender's handler and act on
 * the host's ACKs.
 */
#include <filesystem>
#include <string>

#include "config/text.h"
#include "modem/caller_line.h"
#include "platform/dos/dos.h"
#include "transfer/transfer_commands.h"
#include "transfer/transfer_fixture.h"
#include "transfer/upload_file.h"

namespace {

using UploadCommand = TransferTest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives the data as XMODEM stores it, filled with 0x1A to whole blocks of 128. 12 bytes become 128
// and 300 become 384; an exact multiple stays as it is, and empty data still becomes one block, as
// the fixture's sender sends it.
std::string filled(std::string data) {
  data.resize((data.size() / 128 + (data.size() % 128 != 0 || data.empty() ? 1 : 0)) * 128, '\x1A');
  return data;
}

std::string cwd() {
  char out[80];
  platform::dos_getcwd(-1, out, sizeof out);
  return out;
}

// Names of the files in the drive's root.
std::string files_in(const TempDrive& drive) {
  std::string out;
  for (const auto& e : std::filesystem::directory_iterator(drive.path())) {
    const std::string name = e.path().filename().string();
    // The log of the running call lies in the same directory and is left out.
    if (name != "PELICOVE.TMP") out += name + " ";
  }
  return out;
}

// The name is typed in lower case, but the file is stored and announced as NEW.BIN. The 12 bytes
// travel in one block, so the stored file is 128 bytes long.
TEST_F(UploadCommand, ReceivesANewFile) {
  copy_text(session.response, "U new.bin");
  script({"1\r"});
  send_upload("hello, world");
  h_.type("\r", 30000);
  upload_command();
  const std::string out = sent();
  EXPECT_TRUE(has(out, "\r\n\r\n\n\n\tReady to receive NEW.BIN using XModem/Xmodem CRC\n\r\n\tBegin your Upload... (CTRL-X to "
                       "Abort)\r\n")) << out;
  EXPECT_TRUE(has(out, "\r\n\a\tUpload Complete\r\n")) << out;
  EXPECT_EQ(h_.drive.read("NEW.BIN"), filled("hello, world"));
  EXPECT_TRUE(has(log_text(), "\tUpload of NEW.BIN successful\n"));
}

TEST_F(UploadCommand, RefusalsAndTheirTexts) {
  // One above Ann's level of 5. No command text is needed, because the level alone refuses her.
  settings.upload_level = 6;
  script({"\r"});
  upload_command();
  EXPECT_TRUE(has(h_.sent(), "\r\n\a\tSorry! Insufficient security to upload a file.\r\n"));

  // With the general level out of the way, the refusal that follows comes from the name itself. It
  // is matched without regard to case, while the log keeps the spelling typed.
  settings.upload_level = 0;
  h_.drive.write("PELICOVE.LOG", "old log");
  copy_text(session.response, "U Pelicove.Log");
  script({"\r"});
  upload_command();
  EXPECT_TRUE(has(h_.sent(), "\r\n\a\tSorry! Insufficient security to upload this file.\r\n"));
  EXPECT_TRUE(has(log_text(), "\tUpload of Pelicove.Log attempted."));
  EXPECT_EQ(h_.drive.read("PELICOVE.LOG"), "old log");

  // The doubled backslash is C++ escaping: the caller types A\B, a path rather than a name.
  copy_text(session.response, "U A\\B");
  script({"\r"});
  upload_command();
  EXPECT_TRUE(has(h_.sent(), "\tIllegal path/filename!"));
}

TEST_F(UploadCommand, ExistingFileBelowTheOverwriteLevel) {
  // Ann's level 5 is below this, so she is told that the file exists and is not asked whether to
  // overwrite it.
  settings.overwrite_level = 6;
  h_.drive.write("README.TXT", "old");
  copy_text(session.response, "U readme.txt");
  script({"\r"});
  upload_command();
  const std::string out = h_.sent();
  EXPECT_TRUE(has(out, "\r\n\t\tFile already exists!\r\n\r\n\tUnable to overwrite existing file.\r\n")) << out;
  EXPECT_FALSE(has(out, "Overwrite existing file?"));
  EXPECT_EQ(h_.drive.read("README.TXT"), "old");
}

TEST_F(UploadCommand, AnsweringNoLeavesTheFile) {
  settings.overwrite_level = 5;
  h_.drive.write("README.TXT", "old");
  copy_text(session.response, "U README.TXT");
  // A no ends the command there: neither the backup question nor the protocol menu may follow.
  script({"n\r"});
  upload_command();
  const std::string out = h_.sent();
  EXPECT_TRUE(has(out, "\t\tOverwrite existing file? (Y/N) : ")) << out;
  EXPECT_FALSE(has(out, "Make a backup"));
  EXPECT_FALSE(has(out, "Select a File Transfer Protocol"));
  EXPECT_EQ(h_.drive.read("README.TXT"), "old");
}

TEST_F(UploadCommand, OverwriteWithAndWithoutBackup) {
  settings.overwrite_level = 5;
  struct Case {
    const char* backup_answer;
    bool backup_made;
  };
  for (const Case& c : {Case{"y\r", true}, Case{"N\r", false}}) {
    // Both files are written anew for each pass, since the pass before has changed them.
    h_.drive.write("README.TXT", "old text");
    h_.drive.write("README.BAK", "older backup");
    copy_text(session.response, "U README.TXT");
    // The answers fall at 2000, 4500 and 7000 ms: overwrite, backup, protocol. The two cases also
    // mix capital and small letters, which must count the same.
    script({"Y\r", c.backup_answer, "1\r"});
    send_upload("new text");
    h_.type("\r", 40000);
    upload_command();
    const std::string out = sent();
    EXPECT_TRUE(has(out, "\t\tMake a backup of the existing file? (Y/N) : ")) << out;
    EXPECT_TRUE(has(out, "\tUpload Complete")) << out;
    EXPECT_EQ(h_.drive.read("README.TXT"), filled("new text"));
    // A requested backup replaces the older README.BAK with the old text; without one the older
    // backup stays untouched.
    EXPECT_EQ(h_.drive.read("README.BAK"), c.backup_made ? "old text" : "older backup") << c.backup_answer;
    EXPECT_EQ(files_in(h_.drive).find(".PELICOVE-UP"), std::string::npos) << files_in(h_.drive);
  }
}

TEST_F(UploadCommand, FailedOverwriteDestroysNothing) {
  settings.overwrite_level = 5;
  h_.drive.write("README.TXT", "old text");
  h_.drive.write("README.BAK", "older backup");
  copy_text(session.response, "U README.TXT");
  script({"y\r", "y\r", "1\r"});
  // The sender answers the host's first "C" with two CAN bytes, so the transfer ends before any
  // data arrives. A backup was asked for, yet neither the current file nor the older backup may
  // have changed.
  send_upload("new text", /*cancel=*/true);
  h_.type("\r", 40000);
  upload_command();
  const std::string out = sent();
  EXPECT_TRUE(has(out, "\r\n\a\tUpload -- FAILED!! --\r\n")) << out;
  EXPECT_EQ(h_.drive.read("README.TXT"), "old text");
  EXPECT_EQ(h_.drive.read("README.BAK"), "older backup");
  EXPECT_EQ(files_in(h_.drive).find(".PELICOVE-UP"), std::string::npos) << files_in(h_.drive);
  EXPECT_TRUE(has(log_text(), "\tUpload of README.TXT failed\n"));
}

// The old file cannot go to its backup name (a directory has that name): the upload fails rather
// than replace the old file without the backup the caller asked for.
TEST_F(UploadCommand, BackupThatCannotBeMadeFailsTheUpload) {
  settings.overwrite_level = 5;
  h_.drive.write("README.TXT", "old text");
  // A directory with files' backup name stands in the way, so the old file cannot be renamed to
  // it. The transfer itself goes through, and the failure comes when the files are exchanged.
  std::filesystem::create_directory(h_.drive.host("README.BAK"));
  copy_text(session.response, "U README.TXT");
  script({"y\r", "y\r", "1\r"});
  send_upload("new text");
  h_.type("\r", 40000);
  upload_command();
  const std::string out = sent();
  EXPECT_TRUE(has(out, "\r\n\a\tUpload -- FAILED!! --\r\n")) << out;
  EXPECT_EQ(h_.drive.read("README.TXT"), "old text");
  EXPECT_TRUE(std::filesystem::is_directory(h_.drive.host("README.BAK")));
  EXPECT_EQ(files_in(h_.drive).find(".PELICOVE-UP"), std::string::npos) << files_in(h_.drive);
  EXPECT_TRUE(has(log_text(), "\tUpload of README.TXT failed\n"));
}

// A failed upload to a new name leaves nothing: no file of the name (which would block a retry)
// and no temporary file.
TEST_F(UploadCommand, FailedNewUploadLeavesNothing) {
  copy_text(session.response, "U NEW.BIN");
  script({"1\r"});  // nobody sends: ten "C", ten NAK, then the receiver gives up
  // Late enough on the fake clock for the receiver to use up its tries first; the Enter is then
  // left for the pause.
  h_.type("\r", 200000);
  upload_command();
  EXPECT_TRUE(has(sent(), "\tUpload -- FAILED!! --"));
  EXPECT_FALSE(h_.drive.exists("NEW.BIN"));
  EXPECT_EQ(files_in(h_.drive).find(".PELICOVE-UP"), std::string::npos) << files_in(h_.drive);
  EXPECT_TRUE(has(log_text(), "\tUpload of NEW.BIN failed\n"));
}

// Another host's upload of the same name finishes while this one runs: this one fails and the
// other's file stays whole; a file the caller chose to overwrite is replaced.
TEST_F(UploadCommand, ANameTakenDuringTheTransfer) {
  settings.overwrite_level = 5;
  struct Case {
    const char* name;
    bool existed;  // at the start, and overwrite was chosen
    bool taken;
    bool complete;
  };
  for (const Case& c : {Case{"new, taken meanwhile", false, true, false}, Case{"new, still free", false, false, true},
                        Case{"overwritten, taken again meanwhile", true, true, true}}) {
    SCOPED_TRACE(c.name);
    // The pass before leaves a RACE.BIN, which would bring up the overwrite question in a case
    // that has no answer scheduled for it.
    std::filesystem::remove(h_.drive.host("RACE.BIN"));
    if (c.existed) h_.drive.write("RACE.BIN", "old");
    copy_text(session.response, "U RACE.BIN");
    if (c.existed) {
      script({"y\r", "n\r", "1\r"});
    } else {
      script({"1\r"});
    }
    // At 18 bytes this is a single block, so the first ACK from the host is the one for all the
    // data.
    send_upload("this caller's file");
    auto sender = line()->on_transmit;
    bool done = false;
    line()->on_transmit = [&](platform::ScriptLine& l, const std::string& bytes) {
      // 0x06 is the host's ACK. The other file is written before the sender sees that ACK and
      // replies with EOT, so the name is taken while the transfer is still open but after the
      // command found it free. The done flag keeps it to one write.
      if (c.taken && !done && bytes.find('\x06') != std::string::npos) {
        done = true;
        h_.drive.write("RACE.BIN", "the other host's file");
      }
      sender(l, bytes);
    };
    h_.type("\r", 40000);
    upload_command();
    const std::string out = sent();
    EXPECT_TRUE(has(out, c.complete ? "\r\n\a\tUpload Complete\r\n" : "\r\n\a\tUpload -- FAILED!! --\r\n")) << out;
    EXPECT_TRUE(has(log_text(), c.complete ? "\tUpload of RACE.BIN successful\n" : "\tUpload of RACE.BIN failed\n"));
    // In the last case the file taken meanwhile is itself replaced, because the caller had agreed
    // to overwrite that name.
    EXPECT_EQ(h_.drive.read("RACE.BIN"), c.complete ? filled("this caller's file") : "the other host's file");
    EXPECT_EQ(files_in(h_.drive).find(".PELICOVE-UP"), std::string::npos) << files_in(h_.drive);
  }
}

// Another upload's temporary file is reached by no name a caller can type, its short alias
// included: it is refused as the host's own files are.
TEST_F(UploadCommand, AnUploadInProgressIsNoCallersFile) {
  // Level 0 lets anyone overwrite, so a refusal here can come just from the name.
  settings.overwrite_level = 0;
  h_.drive.write(".PELICOVE-UP-99-1-0", "another upload, half done");
  platform::DosFind find;
  // The search must ask for hidden entries, because the temporary file is listed as one. The loop
  // picks up the short name the directory gives it, which is what a caller could type.
  ASSERT_EQ(platform::dos_findfirst("*.*", &find, platform::DOS_ATTR_HIDDEN), 0);
  std::string alias;
  for (int r = 0; r == 0; r = platform::dos_findnext(&find)) {
    if ((find.attrib & platform::DOS_ATTR_HIDDEN) != 0) alias = find.name;
  }
  // Without an alias the command would carry no name and the test would prove nothing, so it stops
  // here.
  ASSERT_FALSE(alias.empty());
  copy_text(session.response, ("U " + alias).c_str());
  // If the name were accepted, these answers would carry the command on through overwrite, backup
  // and protocol; the unchanged contents below show that this did not happen.
  script({"y\r", "n\r", "1\r", "\r"});
  upload_command();
  EXPECT_TRUE(has(sent(), "\tSorry! Insufficient security to upload this file.")) << alias;
  EXPECT_EQ(h_.drive.read(".PELICOVE-UP-99-1-0"), "another upload, half done");
}

// A name is refused as a DOS host would refuse it, or stored exactly as a listing shows it.
TEST_F(UploadCommand, NamesADosDirectoryCanHold) {
  // The refused names hold, in order, a space, a dot at the end, two dots, nine characters before
  // the dot, four after it, and a plus sign. The accepted ones are stored in capitals, and a tilde
  // is allowed.
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused with "Illegal path/filename!"
  } cases[] = {
      {"my file.bin", nullptr}, {"X.TXT.", nullptr},     {"A.B.C", nullptr},     {"NINECHARS.TXT", nullptr},
      {"NAME.LONG", nullptr},   {"+PLUS.TXT", nullptr},  {"x.txt", "X.TXT"},     {"Mixed~1.b", "MIXED~1.B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string command = std::string("U ") + c.typed;
    copy_text(session.response, command.c_str());
    if (c.stored == nullptr) {
      script({"\r"});
      upload_command();
      const std::string out = sent();
      EXPECT_TRUE(has(out, "\tIllegal path/filename!")) << out;
      EXPECT_FALSE(has(out, "Ready to receive")) << out;
    } else {
      script({"1\r"});
      send_upload("named");
      h_.type("\r", 40000);
      upload_command();
      EXPECT_TRUE(has(sent(), "\tUpload Complete")) << c.typed;
      EXPECT_EQ(h_.drive.read(c.stored), filled("named"));
      // Room for the 12 characters of an 8.3 name and the closing zero.
      char listed[13] = {};
      platform::DosFind find;
      ASSERT_EQ(platform::dos_findfirst(c.stored, &find, 0), 0);
      copy_text(listed, find.name);
      EXPECT_STREQ(listed, c.stored);
    }
  }
}

// Without a CARRIER: line the modem's "NO CARRIER" between two blocks tells that the caller hung up:
// the upload ends at once, and nothing more of the protocol goes to the modem. The same text inside
// the blocks of a file is the file's.
TEST_F(UploadCommand, NoCarrierBetweenBlocksEndsTheUpload) {
  // 26 characters of log and 300 of x make 326, which is three blocks. The words NO CARRIER lie
  // wholly inside the first, where they must count as data.
  const std::string text = "a modem log:\r\nNO CARRIER\r\n" + std::string(300, 'x');
  struct Case {
    const char* name;
    bool hang_up;
  };
  for (const Case& c : {Case{"in the file", false}, Case{"from the modem", true}}) {
    SCOPED_TRACE(c.name);
    // The first pass completes and leaves the file, which would make the second ask about
    // overwriting.
    std::filesystem::remove(h_.drive.host("LOG.TXT"));
    begin_caller_line();
    copy_text(session.response, "U LOG.TXT");
    script({"1\r"});
    send_upload(text);
    auto sender = line()->on_transmit;
    int acks = 0;
    bool gone = false;
    std::string after;
    line()->on_transmit = [&](platform::ScriptLine& l, const std::string& bytes) {
      if (gone) {
        after += bytes;
        return;
      }
      for (char b : bytes) acks += b == '\x06';
      // The second ACK means two of the three blocks are in. The modem's message is injected in
      // place of the third, so it arrives where a block header is due.
      if (c.hang_up && acks == 2) {
        gone = true;
        l.inject("\r\nNO CARRIER\r\n");
        return;
      }
      sender(l, bytes);
    };
    h_.type("\r", 40000);
    upload_command();
    const std::string out = sent();
    if (c.hang_up) {
      EXPECT_TRUE(has(out, "\r\n\a\tUpload -- FAILED!! --\r\n")) << out;
      EXPECT_TRUE(has(log_text(), "\tUpload of LOG.TXT failed\n"));
      // What follows the hang-up is collected in after. Up to the closing text it must be empty:
      // no NAK, ACK or cancel sequence may go to a modem that is back in command mode.
      const std::string protocol = after.substr(0, after.find("\r\n\a\tUpload"));
      EXPECT_EQ(protocol, "") << "sent after NO CARRIER";
    } else {
      EXPECT_TRUE(has(out, "\r\n\a\tUpload Complete\r\n")) << out;
      EXPECT_EQ(h_.drive.read("LOG.TXT"), filled(text));
    }
  }
}

TEST_F(UploadCommand, FileThatCannotBeCreatedStartsNoTransfer) {
  // A directory holds the name, so no file can be made under it. The error must come before the
  // far end is told to start, and the log gets no upload line.
  std::filesystem::create_directory(h_.drive.host("SUBDIR"));
  copy_text(session.response, "U SUBDIR");
  script({"1\r", "\r"});
  upload_command();
  const std::string out = sent();
  EXPECT_TRUE(has(out, "\r\n\a\tUnable to create the file!\r\n")) << out;
  EXPECT_FALSE(has(out, "Ready to receive"));
  EXPECT_FALSE(has(log_text(), "Upload of"));
}

TEST_F(UploadCommand, UploadDirectoryForCallersBelowItsLevel) {
  std::filesystem::create_directory(h_.drive.host("FILES"));
  std::filesystem::create_directory(h_.drive.host("INBOX"));
  // The caller stands in FILES, both for the DOS layer and in the session, so a return to the
  // wrong place after the upload would show in cwd().
  platform::dos_chdir("C:\\FILES");
  copy_text(session.current_dir, "C:\\FILES");
  session.current_drive = 2;
  // Ann at level 5 is below this, so her uploads go to upload_dir instead of the directory she is
  // in.
  settings.upload_dir_level = 6;
  copy_text(settings.upload_dir, "c:\\INBOX");

  copy_text(session.response, "U GIFT.TXT");
  script({"1\r"});
  send_upload("a gift");
  h_.type("\r", 30000);
  upload_command();
  std::string out = sent();
  EXPECT_TRUE(has(out, "\tUpload Complete\r\n\tYour file has been saved in an Upload Directory.\r\n")) << out;
  EXPECT_EQ(h_.drive.read("INBOX/GIFT.TXT"), filled("a gift"));
  EXPECT_EQ(cwd(), "C:\\FILES");

  // Also after a failed transfer, and back where the caller was after every way out.
  copy_text(session.response, "U LOST.TXT");
  script({"1\r"});
  send_upload("x", true);
  h_.type("\r", 30000);
  upload_command();
  EXPECT_TRUE(has(sent(), "\tUpload -- FAILED!! --\r\n\tYour file has been saved in an Upload Directory."));
  EXPECT_EQ(cwd(), "C:\\FILES");

  // A refused name leaves the command early, and the caller must still be back in FILES
  // afterwards.
  copy_text(session.response, "U C:X");
  script({"\r"});
  upload_command();
  EXPECT_EQ(cwd(), "C:\\FILES");

  // Drive C: exists but this directory does not, which gives the directory error; the unmapped Q:
  // below gives the drive error.
  copy_text(settings.upload_dir, "C:\\NOWHERE");
  script({"\r"});
  upload_command();
  EXPECT_TRUE(has(sent(), "\r\n\a\tError accessing upload directory!\r\n"));
  EXPECT_EQ(cwd(), "C:\\FILES");

  copy_text(settings.upload_dir, "Q:\\INBOX");
  script({"\r"});
  upload_command();
  EXPECT_TRUE(has(sent(), "\r\n\a\tError accessing upload drive!\r\n"));
  EXPECT_EQ(cwd(), "C:\\FILES");
  // The current drive must be restored as well as the directory; 2 is C:.
  EXPECT_EQ(platform::dos_getdisk(), 2);

  // A caller at the level uploads where he is.
  session.user_index = static_cast<int16_t>(sam_);
  // The caller is now Sam, whose level 10 is above 6, so the file lands in FILES and the text
  // about an Upload Directory is left out.
  copy_text(session.response, "U HERE.TXT");
  script({"1\r"});
  send_upload("here");
  h_.type("\r", 30000);
  upload_command();
  EXPECT_FALSE(has(sent(), "Upload Directory"));
  EXPECT_TRUE(h_.drive.exists("FILES/HERE.TXT"));
}

// The name is cut at its first dot and .BAK added, so A.B.C gives A.BAK. Without a dot, or with
// more than eight characters before it, BAK follows directly after at most nine characters:
// LONGFILENAME gives LONGFILEN and BAK, 12 in all.
TEST(BackupName, CutToTwelveCharacters) {
  struct Case {
    const char* name;
    const char* backup;
  };
  const Case cases[] = {
      {"README.TXT", "README.BAK"}, {"README", "READMEBAK"},       {"A.B.C", "A.BAK"},
      {"ABCDEFGHI", "ABCDEFGHIBAK"}, {"LONGFILENAME", "LONGFILENBAK"}, {"ABCDEFGHIJ.X", "ABCDEFGHIBAK"},
      {"X.", "X.BAK"},
  };
  for (const Case& c : cases) {
    // Twelve characters and the closing zero, the longest result the cases produce.
    char out[13] = {};
    make_backup_name(c.name, out);
    EXPECT_STREQ(out, c.backup) << c.name;
  }
}

}  // namespace
