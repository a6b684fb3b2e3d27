/*
 * Feeds configuration text to read_config_file through a stream in memory and checks the return
 * value (0 for success, 1 for failure), the global settings and the error text in session. Most
 * tests append the line they are about to kBase, which passes by itself. Settings and session are
 * global, so tests that read several texts call SetUp between them; the re-read test leaves it out
 * on purpose, as it builds on the first read. The last test calls extract_field directly.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config_fields.h"
#include "config/session_state.h"
#include "config/settings.h"
#include "config/tables.h"

namespace {

// One account is already defined here, so a USER: line that a test appends lands in users[1] and
// is called account #2 in messages.
const std::string kBase = "PORT:2\nBAUD:2400\nINIT:ATZ\nUSER:Ann Lee pw 5\nSTART:C:\\FILES\n";

class ConfigReader : public ::testing::Test {
 protected:
  // Also called by hand between reads, so that no case sees settings, table entries or an error
  // text left by the case before it.
  void SetUp() override {
    set_default_settings(settings);
    init_tables(0);
    std::memset(&session, 0, sizeof session);
  }
  // Reads the text as if it were the file. fmemopen wants a writable buffer, hence the copy, and
  // the stream must be closed before that copy goes out of scope. first_read is 1 for the start-up
  // read and 0 for a re-read.
  int read(const std::string& text, int first_read = 1) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
    int result = read_config_file(f, first_read);
    std::fclose(f);
    return result;
  }
  std::string error() const { return session.error_text; }
};

TEST_F(ConfigReader, MinimalFileFillsSettingsAndDefaults) {
  ASSERT_EQ(read(kBase), 0);
  EXPECT_EQ(settings.com_port, 2);
  EXPECT_EQ(settings.config_baud, 2400);
  // The reader adds the CR that ends a modem command; it is not in the file.
  EXPECT_STREQ(settings.init_string, "ATZ\r");
  EXPECT_EQ(settings.user_count, 1);
  EXPECT_STREQ(settings.users[0].first_name, "Ann");
  EXPECT_STREQ(settings.users[0].last_name, "Lee");
  EXPECT_STREQ(settings.users[0].password, "pw");
  EXPECT_EQ(settings.users[0].security_level, 5);
  // First and last name run together without a space, and the result is cut at eight characters
  // when it is longer.
  EXPECT_STREQ(settings.users[0].mailbox_name, "AnnLee");
  EXPECT_STREQ(settings.start_dir, "C:\\FILES");
  EXPECT_STREQ(session.current_dir, "C:\\FILES");
  EXPECT_EQ(settings.ringback, 1);          // no RINGBACK: line
  EXPECT_EQ(settings.chdir_level, -1);      // no CHDIR: line
  EXPECT_EQ(settings.view_level, 0);
  // One above 10, the highest level that a USER: line accepts.
  EXPECT_EQ(settings.boot_level, 11);
  // Every complete read ends with the end-of-file text.
  EXPECT_EQ(error(), "Fatal File Error!\n\n");
}

// One configuration that must be refused: text is the whole file, message the exact error and name
// the label shown when the case fails.
struct FinalCase {
  const char* name;
  std::string text;
  const char* message;
};

// Where a line stands can decide the message. IRQ:9 ahead of BAUD: is reported as a bad baud rate,
// while IRQ:6 after all required lines gets its own message. Moving lines within a case can
// therefore change what it expects.
TEST_F(ConfigReader, FinalChecksReportTheFirstProblem) {
  const FinalCase cases[] = {
      {"no port", "BAUD:2400\nINIT:ATZ\nUSER:A B c 1\nSTART:C:\\\n", "Invalid COM Port"},
      {"bad port stops reading", "PORT:5\nBAUD:2400\nINIT:ATZ\nUSER:A B c 1\nSTART:C:\\\n", "Invalid COM Port"},
      {"bad baud", "PORT:1\nBAUD:2401\nINIT:ATZ\nUSER:A B c 1\nSTART:C:\\\n", "Invalid Baud Rate"},
      {"irq before baud", "PORT:1\nIRQ:9\nBAUD:2400\nINIT:ATZ\nUSER:A B c 1\nSTART:C:\\\n", "Invalid Baud Rate"},
      {"irq after everything", "PORT:1\nBAUD:2400\nINIT:ATZ\nUSER:A B c 1\nSTART:C:\\\nIRQ:6\n",
       "Illegal Interrupt specified."},
      {"no init", "PORT:1\nBAUD:2400\nUSER:A B c 1\nSTART:C:\\\n", "Missing Modem Initialization string"},
      {"no users", "PORT:1\nBAUD:2400\nINIT:ATZ\nSTART:C:\\\n", "No Users Defined"},
      {"no start", "PORT:1\nBAUD:2400\nINIT:ATZ\nUSER:A B c 1\n", "No Start-Up directory assigned"},
      {"start without drive", "PORT:1\nBAUD:2400\nINIT:ATZ\nUSER:A B c 1\nSTART:\\FILES\n",
       "No Start-Up directory assigned"},
      {"event", kBase + "EVENT:7:30\n", "Error in Event time"},
      {"event 2400", kBase + "EVENT:2400\n", "Error in Event time"},
      {"fax ringback", kBase + "FAX:Y\nRINGBACK:Y\n", "Cannot put FAX/Modem in Ringback mode"},
      {"isdn ringback", kBase + "ISDN:Y\nRINGBACK:Y\n", "Cannot put ISDN in Ringback mode"},
      {"isdn hangup", kBase + "ISDN:Y\nRINGBACK:N\nHANGUP:ATH\n", "Cannot define hangup string for ISDN"},
      {"bad user", kBase + "USER:Ann, Lee,pw,3\n", "Error in user account #2"},
      {"user level", kBase + "USER:Bob Ray pw 11\n", "Error in user account #2"},
      {"user name too long", kBase + "USER:Abcdefghijklmnopq Lee pw 3\n", "Error in user account #2"},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(read(c.text), 1) << c.name;
    EXPECT_EQ(error(), c.message) << c.name;
  }
}

TEST_F(ConfigReader, MissingFileIsReported) {
  // A null stream is how the caller says that the file could not be opened.
  EXPECT_EQ(read_config_file(nullptr, 1), 1);
  EXPECT_EQ(error(), "Unable to find PELICOVE.CFG");
}

// ISDN:Y lifts the need for an INIT: line. The ringback conflict concerns a RINGBACK:Y that is
// written out: with FAX:Y alone, ringback keeps its default of 1 and the read still succeeds.
TEST_F(ConfigReader, IsdnWithoutInitAndFaxWithoutRingbackLineRun) {
  EXPECT_EQ(read("PORT:1\nBAUD:2400\nISDN:Y\nUSER:A B c 1\nSTART:C:\\\n"), 0);
  EXPECT_EQ(settings.ringback, 1);
  SetUp();
  EXPECT_EQ(read(kBase + "FAX:Y\n"), 0);
  EXPECT_EQ(settings.fax_mode, 1);
  EXPECT_EQ(settings.ringback, 1);
}

TEST_F(ConfigReader, YesNoValuesAreNotTrimmed) {
  // In "FAX: Y" the character right after the colon is a space, which does not count as yes, so
  // fax_mode ends up 0. Lower case letters are accepted, as the y and n here show.
  ASSERT_EQ(read(kBase + "FAX: Y\nCHAT:N\nCARRIER:y\nRINGBACK:n\n"), 0);
  EXPECT_EQ(settings.fax_mode, 0);
  EXPECT_EQ(settings.chat_enabled, 0);
  EXPECT_EQ(settings.use_carrier_detect, 1);
  EXPECT_EQ(settings.ringback, 0);
}

// A level outside 0 to 11 does not fail the read, but there is no single rule for what replaces
// it: VIEW:12 becomes 11, while TYPE:99 and UPLOAD:-1 become 0. The top value 11 is itself
// accepted, as CHDIR shows.
TEST_F(ConfigReader, LevelsOutOfRange) {
  ASSERT_EQ(read(kBase + "VIEW:12\nUPLOAD:-1\nTYPE:99\nBOOT:3\nSYSOP:10\nCHDIR:11\nOVERWRITE:x\n"), 0);
  EXPECT_EQ(settings.view_level, 11);
  EXPECT_EQ(settings.upload_level, 0);
  EXPECT_EQ(settings.type_level, 0);
  EXPECT_EQ(settings.boot_level, 3);
  EXPECT_EQ(settings.sysop_level, 10);
  EXPECT_EQ(settings.chdir_level, 11);
  EXPECT_EQ(settings.overwrite_level, 0);  // no digits reads as 0, which is in range
}

// The word after the rate only has to begin with LOCK, in either case and after a space or a
// comma. So "locked" locks the rate and "NOLOCK" does not.
TEST_F(ConfigReader, BaudLock) {
  struct Case {
    const char* line;
    int locked;
    int32_t baud;
  };
  // The six-character rate is followed by its separator like any shorter one.
  const Case cases[] = {{"BAUD:19200 LOCK\n", 1, 19200},  {"BAUD:19200,lock\n", 1, 19200},
                        {"BAUD:19200\n", 0, 19200},       {"BAUD:19200 locked\n", 1, 19200},
                        {"BAUD:57600 LOCK\n", 1, 57600},  {"BAUD:115200 LOCK\n", 1, 115200},
                        {"BAUD:115200,LOCK\n", 1, 115200}, {"BAUD:115200,lock # fast\n", 1, 115200},
                        {"BAUD:115200\n", 0, 115200},     {"BAUD:115200 NOLOCK\n", 0, 115200},
                        {"BAUD:300 LOCK\n", 1, 300}};
  for (const auto& c : cases) {
    SetUp();
    ASSERT_EQ(read("PORT:1\n" + std::string(c.line) + "INIT:ATZ\nUSER:A B c 1\nSTART:C:\\\n"), 0) << c.line;
    EXPECT_EQ(settings.baud_locked, c.locked) << c.line;
    EXPECT_EQ(settings.config_baud, c.baud) << c.line;
  }
}

TEST_F(ConfigReader, RateLongerThanItsFieldIsInvalid) {
  // Not read as its first six digits (115200).
  EXPECT_EQ(read("PORT:1\nBAUD:1152000 LOCK\nINIT:ATZ\nUSER:A B c 1\nSTART:C:\\\n"), 1);
  EXPECT_EQ(error(), "Invalid Baud Rate");
}

TEST_F(ConfigReader, ModemStrings) {
  // The blanks, the tab and the # comment after a value are removed before the CR is added, so the
  // modem is not sent any of them.
  ASSERT_EQ(read(kBase + "RESET:ATZ   # reset\nHANGUP:ATH0\t\n"), 0);
  EXPECT_STREQ(settings.reset_string, "ATZ\r");
  EXPECT_STREQ(settings.hangup_string, "ATH0\r");
  EXPECT_EQ(settings.hangup_defined, 1);
  SetUp();
  // Values that are too long are cut so that the CR still fits. INIT keeps 48 of the 60 X
  // characters plus the CR, which makes 49; RESET keeps the 13 characters ATZ0123456789 plus the
  // CR and loses ABC.
  ASSERT_EQ(read(kBase + "INIT:" + std::string(60, 'X') + "\nRESET:ATZ0123456789ABC\n"), 0);
  EXPECT_EQ(std::strlen(settings.init_string), 49u);
  EXPECT_EQ(settings.init_string[48], '\r');
  EXPECT_STREQ(settings.reset_string, "ATZ0123456789\r");
}

TEST_F(ConfigReader, EventTimes) {
  // Four digits without a colon: the first two are the hour and the last two the minute, so 0730
  // gives 7 and 30.
  ASSERT_EQ(read(kBase + "EVENT:0730\n"), 0);
  EXPECT_EQ(settings.event_defined, 1);
  EXPECT_EQ(settings.event_hour, 7);
  EXPECT_EQ(settings.event_minute, 30);
  SetUp();
  EXPECT_EQ(read(kBase + "EVENT:0730\nEVENT:0800\n"), 1);
  // A second EVENT: line is an error even when both times are valid, and it leaves -1 here. The
  // message is the end-of-file text because this error does not stop the reading.
  EXPECT_EQ(settings.event_defined, -1);
  EXPECT_EQ(error(), "Fatal File Error!\n\n");
}

TEST_F(ConfigReader, AccessTable) {
  ASSERT_EQ(read(kBase + "ACCESS:C:\\FILES\\,5\nACCESS:C:\\,3\nACCESS:C:\\SECRET,11\nACCESS:DEFAULT,4\n"), 0);
  // The index of the last entry, not a count: 1 means two entries.
  EXPECT_EQ(settings.access_last, 1);
  EXPECT_STREQ(settings.accesses[0].path, "C:\\FILES");
  EXPECT_EQ(settings.accesses[0].level, 5);
  EXPECT_STREQ(settings.accesses[1].path, "C:\\");
  EXPECT_EQ(settings.accesses[1].level, 3);
  EXPECT_EQ(settings.default_access_level, 4);
  SetUp();
  ASSERT_EQ(read(kBase + "ACCESS: DEFAULT,5\n"), 0);
  // The space before DEFAULT keeps it from being recognised, so the 5 does not arrive here.
  EXPECT_EQ(settings.default_access_level, 0);
  SetUp();
  ASSERT_EQ(read(kBase + "ACCESS:DEFAULT,11\n"), 0);
  // Level 11 is out of range for DEFAULT as well, but here it leaves -1 where a path line would
  // simply not be stored.
  EXPECT_EQ(settings.default_access_level, -1);
}

TEST_F(ConfigReader, TooManyAccessesStopsReading) {
  std::string text = kBase;
  // The table has 25 places, index 0 to 24, so the line for D25 is the 26th and the first without
  // room.
  for (int i = 0; i < 26; ++i) text += "ACCESS:C:\\D" + std::to_string(i) + ",1\n";
  text += "LOG:Y\n";
  EXPECT_EQ(read(text), 1);
  EXPECT_EQ(error(), "Too many Accesses defined.");
  EXPECT_EQ(settings.access_last, 24);
  EXPECT_EQ(settings.log_mode, 0);  // the line after the error stays unread
}

TEST_F(ConfigReader, AccessWithoutCommaOrOverlongPathIsAnError) {
  EXPECT_EQ(read(kBase + "ACCESS:C:\\FILES 5\n"), 1);
  // The message quotes the offending line without its line end.
  EXPECT_EQ(error(), "No comma in ACCESS: line: ACCESS:C:\\FILES 5");
  SetUp();
  // The path is 63 characters long. It is refused and not shortened, since a shortened path would
  // put the level on another directory.
  EXPECT_EQ(read(kBase + "ACCESS:C:\\" + std::string(60, 'U') + ",1\n"), 1);
  EXPECT_EQ(error().rfind("Path too long in ACCESS: line", 0), 0u) << error();
}

TEST_F(ConfigReader, TooManyUsers) {
  std::string text = kBase;
  // With the account in kBase these make 11, one more than the table holds, so U9 is the one
  // refused.
  for (int i = 0; i < 10; ++i) text += "USER:U" + std::to_string(i) + " X pw 1\n";
  EXPECT_EQ(read(text), 1);
  EXPECT_EQ(error(), "Too many users defined.");
  EXPECT_EQ(settings.user_count, 10);
}

// Each field is filled to its last character: 15 for a first name, 30 for a last name, 8 for a
// password, 33 for a protocol name and 8 for a batch name. The separator that follows has to be
// consumed along with the field; left behind, it would make the next field come out empty.
TEST_F(ConfigReader, FieldsOfFullCapacityBeforeTheirSeparator) {
  const std::string name33(33, 'N');
  struct Case {
    std::string line;
    const char* first;
    const char* last;
    const char* password;
    int level;
  };
  // Needs a name because the table below stores its c_str(); the pointer from a temporary string
  // would dangle.
  const std::string last30(30, 'L');
  // The level 010 must be read as decimal 10, not as octal 8.
  const Case users[] = {
      {"USER:Abcdefghijklmno Lee pw 3\n", "Abcdefghijklmno", "Lee", "pw", 3},
      {"USER:Abcdefghijklmno,Lee,pw,3\n", "Abcdefghijklmno", "Lee", "pw", 3},
      {"USER:Ann " + last30 + " pw 3\n", "Ann", last30.c_str(), "pw", 3},
      {"USER:Ann," + last30 + ",pw,3\n", "Ann", last30.c_str(), "pw", 3},
      {"USER:Ann Lee 12345678 10\n", "Ann", "Lee", "12345678", 10},
      {"USER:Ann,Lee,12345678,010\n", "Ann", "Lee", "12345678", 10},
      {"USER:Ann Lee pw 010 # note\n", "Ann", "Lee", "pw", 10},
  };
  for (const auto& c : users) {
    SetUp();
    ASSERT_EQ(read(kBase + c.line), 0) << c.line << error();
    ASSERT_EQ(settings.user_count, 2) << c.line;
    EXPECT_STREQ(settings.users[1].first_name, c.first) << c.line;
    EXPECT_STREQ(settings.users[1].last_name, c.last) << c.line;
    EXPECT_STREQ(settings.users[1].password, c.password) << c.line;
    EXPECT_EQ(settings.users[1].security_level, c.level) << c.line;
  }
  SetUp();
  ASSERT_EQ(read(kBase + "EXTERNAL:" + name33 + ",ZDOWNLOA,ZUPLOADS\n"), 0) << error();
  // A protocol name is stored with one space on each side.
  EXPECT_EQ(settings.protocols[0].display_name, " " + name33 + " ");
  EXPECT_STREQ(settings.protocols[0].download_batch, "ZDOWNLOA");
  EXPECT_STREQ(settings.protocols[0].upload_batch, "ZUPLOADS");
}

TEST_F(ConfigReader, UserFieldsOfFullCapacityAreTaken) {
  ASSERT_EQ(read(kBase + "USER:Abcdefghijklmno Lee 12345678 3\nUSER:Christopher,Lee,pw,10\n"), 0);
  EXPECT_STREQ(settings.users[1].first_name, "Abcdefghijklmno");
  EXPECT_STREQ(settings.users[1].password, "12345678");
  // Fifteen letters of first name already exceed the eight of a mailbox name, so nothing of Lee
  // gets in.
  EXPECT_STREQ(settings.users[1].mailbox_name, "Abcdefgh");
  EXPECT_STREQ(settings.users[2].mailbox_name, "Christop");
  EXPECT_EQ(settings.users[2].security_level, 10);
}

TEST_F(ConfigReader, ExternalProtocols) {
  ASSERT_EQ(read(kBase + "EXTERNAL:Zmodem,ZDOWN,ZUP\n"), 0);
  // An index like access_last, so 0 means that one protocol is defined.
  EXPECT_EQ(settings.protocol_last, 0);
  EXPECT_STREQ(settings.protocols[0].display_name, " Zmodem ");
  EXPECT_STREQ(settings.protocols[0].download_batch, "ZDOWN");
  EXPECT_STREQ(settings.protocols[0].upload_batch, "ZUP");
  SetUp();
  EXPECT_EQ(read(kBase + "EXTERNAL:Zmodem,ZDOWN\n"), 1);
  EXPECT_EQ(error(), "Fatal File Error!\n\n");  // reading went on to the end
  SetUp();
  // ZDOWNLOAD1 has ten characters where eight fit; the line is refused and the name is not cut.
  EXPECT_EQ(read(kBase + "EXTERNAL:Zmodem,ZDOWNLOAD1,ZUP\n"), 1);
}

TEST_F(ConfigReader, LogModes) {
  // Only the first letter matters here: Y gives 1, V in either case gives 2 and N gives 0.
  const std::pair<const char*, int> cases[] = {{"LOG:Y\n", 1}, {"LOG:v\n", 2}, {"LOG:V\n", 2}, {"LOG:N\n", 0}};
  for (const auto& [line, mode] : cases) {
    SetUp();
    ASSERT_EQ(read(kBase + line), 0);
    EXPECT_EQ(settings.log_mode, mode) << line;
  }
}

// The second text has a line for each setting checked, so every value that still comes from the
// first read shows a keyword that a re-read ignores. PORT:, SYSOP:, DBUG and EXTERNAL: are
// ignored, while USER: and LOG: are taken.
TEST_F(ConfigReader, ReReadHonoursOnlyItsKeywords) {
  ASSERT_EQ(read(kBase + "DBUG\nSYSOP:9\nLOG:Y\nEXTERNAL:Z,ZD,ZU\n"), 0);
  EXPECT_EQ(settings.debug, 1);
  // Has to come before the re-read, as in the host's own sequence of a fresh table and then a
  // read. Afterwards the accounts start over, so New is users[0] and not a second entry, but the
  // protocol table is kept.
  init_tables(1);
  ASSERT_EQ(read("PORT:3\nSYSOP:2\nDBUG\nUSER:New Person pw 4\nLOG:N\nEXTERNAL:Y,YD,YU\n", 0), 0);
  // Off again even though the second text has a DBUG line.
  EXPECT_EQ(settings.debug, 0);
  EXPECT_EQ(settings.com_port, 2);
  EXPECT_EQ(settings.sysop_level, 9);
  EXPECT_EQ(settings.user_count, 1);
  EXPECT_STREQ(settings.users[0].first_name, "New");
  EXPECT_EQ(settings.log_mode, 0);
  EXPECT_EQ(settings.protocol_last, 0);
  EXPECT_STREQ(settings.protocols[0].display_name, " Z ");
  // A re-read with two EVENT: lines fails with the end-of-file text.
  EXPECT_EQ(read("EVENT:0100\nEVENT:0200\n", 0), 1);
  EXPECT_EQ(error(), "Fatal File Error!\n\n");
}

TEST_F(ConfigReader, DeviceForms) {
  ASSERT_EQ(read(kBase + "DEVICE:telnet:2323\n"), 0);
  EXPECT_EQ(settings.device_kind, DeviceKind::telnet);
  // With only a port given, the address is the loopback one; any other has to be written out, as
  // in the tcp case below.
  EXPECT_STREQ(settings.device_host, "127.0.0.1");
  EXPECT_EQ(settings.device_port, 2323);
  SetUp();
  ASSERT_EQ(read(kBase + "DEVICE:tcp:0.0.0.0:6400\n"), 0);
  EXPECT_EQ(settings.device_kind, DeviceKind::tcp);
  EXPECT_STREQ(settings.device_host, "0.0.0.0");
  SetUp();
  ASSERT_EQ(read(kBase + "DEVICE:/dev/ttyUSB0\n"), 0);
  EXPECT_EQ(settings.device_kind, DeviceKind::tty);
  EXPECT_STREQ(settings.device_path, "/dev/ttyUSB0");
  // In turn: a port above 65535, a kind that does not exist, and an address with nothing after its
  // last colon.
  for (const char* bad : {"DEVICE:telnet:99999\n", "DEVICE:ftp:21\n", "DEVICE:tcp:host:\n"}) {
    SetUp();
    EXPECT_EQ(read(kBase + bad), 1) << bad;
    EXPECT_EQ(error().rfind("Bad DEVICE", 0) == 0 || error().rfind("Unknown DEVICE", 0) == 0, true) << error();
  }
}

// An address has to be numeric, so localhost is refused like a malformed one. IPv6 needs brackets
// because its own colons would hide where the port starts: ::1:2323 could be read as an address
// alone. A zone such as %lo is kept as part of the host, and port 0 is refused.
TEST_F(ConfigReader, DeviceAddressForms) {
  struct Case {
    const char* value;
    const char* host;  // null: refused with message
    int port;
    const char* message;
  };
  const Case cases[] = {
      {"telnet:[::1]:2323", "::1", 2323, nullptr},
      {"tcp:[::]:23", "::", 23, nullptr},
      {"telnet:[2001:db8::7]:6400", "2001:db8::7", 6400, nullptr},
      {"telnet:[fe80::1%lo]:23", "fe80::1%lo", 23, nullptr},
      {"telnet:192.0.2.7:23", "192.0.2.7", 23, nullptr},
      {"telnet:::1:2323", nullptr, 0, "IPv6 address without brackets in DEVICE: DEVICE:telnet:::1:2323"},
      {"telnet:[::1]", nullptr, 0, "Bad DEVICE address: DEVICE:telnet:[::1]"},
      {"telnet:[::1:23", nullptr, 0, "Bad DEVICE address: DEVICE:telnet:[::1:23"},
      {"telnet:[]:23", nullptr, 0, "Bad DEVICE address: DEVICE:telnet:[]:23"},
      {"telnet:[::1]:0", nullptr, 0, "Bad DEVICE port: DEVICE:telnet:[::1]:0"},
      {"tcp:[::g]:23", nullptr, 0, "Bad DEVICE address: DEVICE:tcp:[::g]:23"},
      {"tcp:localhost:23", nullptr, 0, "Bad DEVICE address: DEVICE:tcp:localhost:23"},
      {"tcp:999.1.1.1:23", nullptr, 0, "Bad DEVICE address: DEVICE:tcp:999.1.1.1:23"},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string line = std::string("DEVICE:") + c.value;
    // Before the USER: line too: the message is the DEVICE: line's, not "No Users Defined".
    const int result = read("PORT:2\nBAUD:2400\nINIT:ATZ\n" + line + "\r\nUSER:Ann Lee pw 5\nSTART:C:\\\n");
    if (c.host != nullptr) {
      ASSERT_EQ(result, 0) << c.value << ": " << error();
      EXPECT_STREQ(settings.device_host, c.host) << c.value;
      EXPECT_EQ(settings.device_port, c.port) << c.value;
    } else {
      EXPECT_EQ(result, 1) << c.value;
      // The file line ends in CR LF, but the quoted line in the message must contain neither.
      EXPECT_EQ(error(), c.message) << c.value;
    }
  }
}

TEST_F(ConfigReader, LockoutForms) {
  ASSERT_EQ(read(kBase), 0);
  // Without a LOCKOUT: line the values are 5 failures and 10 minutes.
  EXPECT_EQ(settings.lockout_failures, 5);
  EXPECT_EQ(settings.lockout_minutes, 10);
  struct Case {
    const char* line;
    int failures;
    int minutes;  // -1: the line is refused
  };
  // Failures run from 0 to 99 and minutes from 1 to 1440, which is one day. LOCKOUT:0 may leave
  // out the minutes, which then stay at 10, but LOCKOUT:5 may not. Text stuck to a number, as in
  // 10x, spoils the line, while a # comment after a space does not.
  const Case cases[] = {
      {"LOCKOUT:3,30\n", 3, 30},    {"LOCKOUT:0\n", 0, 10},      {"LOCKOUT:0,5\n", 0, 5},
      {"LOCKOUT:99,1440\n", 99, 1440}, {"LOCKOUT:5,10 # slow down guessing\n", 5, 10},
      {"LOCKOUT:5\n", 0, -1},       {"LOCKOUT:5,\n", 0, -1},     {"LOCKOUT:,10\n", 0, -1},
      {"LOCKOUT:100,10\n", 0, -1},  {"LOCKOUT:5,0\n", 0, -1},    {"LOCKOUT:5,1441\n", 0, -1},
      {"LOCKOUT:5,10x\n", 0, -1},   {"LOCKOUT:-1,10\n", 0, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.minutes < 0) {
      EXPECT_EQ(read(kBase + c.line), 1) << c.line;
      EXPECT_EQ(error().rfind("Bad LOCKOUT: LOCKOUT:", 0), 0u) << error();
    } else {
      ASSERT_EQ(read(kBase + c.line), 0) << c.line;
      EXPECT_EQ(settings.lockout_failures, c.failures) << c.line;
      EXPECT_EQ(settings.lockout_minutes, c.minutes) << c.line;
    }
  }
}

TEST_F(ConfigReader, LongLinesAreReadInPieces) {
  // A comment longer than a read: its rest is read as a line of its own, which starts with no
  // keyword and is ignored.
  ASSERT_EQ(read("#" + std::string(80, 'x') + "PORT:4\n" + kBase), 0);
  // This is PORT:2 from kBase; the PORT:4 inside the long comment does not begin a piece and must
  // not count.
  EXPECT_EQ(settings.com_port, 2);
}

TEST(ConfigFields, ExtractField) {
  char dest[32] = {};
  const char* line = "USER:Ann, Lee,pw,3\n";
  // 5 is the index just after "USER:". The result is the position where the next field starts, so
  // each call is given the result of the one before.
  int pos = extract_field(5, line, dest, 15, 1);
  EXPECT_STREQ(dest, "Ann");
  // Cleared before the next call so that the old text cannot pass for a new result.
  std::memset(dest, 0, sizeof dest);
  pos = extract_field(pos, line, dest, 30, 1);
  // The comma ends Ann and the space after it ends a field too, an empty one. This is why
  // "USER:Ann, Lee,pw,3" is refused as an account in the test of the final checks.
  EXPECT_STREQ(dest, "");
  std::memset(dest, 0, sizeof dest);
  pos = extract_field(pos, line, dest, 8, 1);
  EXPECT_STREQ(dest, "Lee");
  // A position of -1 is passed on, so a chain of calls needs a check only at its end.
  EXPECT_EQ(extract_field(-1, line, dest, 8, 1), -1);
  std::memset(dest, 0, sizeof dest);
  // The # starts a comment, so the field ends at AB and nothing is left to read on the line.
  EXPECT_EQ(extract_field(0, "AB#C", dest, 8, 0), -1);
  EXPECT_STREQ(dest, "AB");
}

}  // namespace
