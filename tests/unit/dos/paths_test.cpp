/*
 * Checks the translation of DOS paths to host paths and back, and the drive and directory state it
 * rests on. The fixture maps C: and D: to separate host directories and starts each test with C:
 * as the current drive, C: in FILES and D: in DATA. Relative paths are resolved against that
 * state, so dos_chdir, dos_setdisk and dos_map_drive change what later calls return. Symbolic
 * links that stay inside the root, leave it or loop show which targets a DOS path may reach.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dos/dos_fixture.h"
#include "platform/dos/dos.h"

using namespace platform;

namespace dos_test {
namespace {

class DosPaths : public DosDrive {
 protected:
  void SetUp() override {
    DosDrive::SetUp();
    mkdir_host("FILES");
    // The mixed case matters: a lookup of SUB must return the host's own spelling, Sub.
    mkdir_host("FILES/Sub");
    mkdir_host("etc");
    write_host(host("FILES/README.TXT"), "readme");
    write_host(host("FILES/Sub/deep.txt"), "deep");
    write_host(host("lower.txt"), "lower");
    write_host(host("LongFileName.text"), "long");
    // "/etc/passwd" as a DOS path means this file, since a leading slash starts at the root of the
    // current drive and not of the host.
    write_host(host("etc/passwd"), "not the host's");
    write_host(outside() + "/secret.txt", "secret");
    ASSERT_EQ(symlink(outside().c_str(), host("OUT").c_str()), 0);
    ASSERT_EQ(symlink((outside() + "/secret.txt").c_str(), host("escape.txt").c_str()), 0);
    ASSERT_EQ(symlink("FILES", host("INLINK").c_str()), 0);
    ASSERT_EQ(symlink("FILES/README.TXT", host("in.txt").c_str()), 0);
    ASSERT_EQ(symlink("../..", host("FILES/Sub/UP").c_str()), 0);  // back to the root: inside
    ASSERT_EQ(symlink("../../..", host("FILES/Sub/UPUP").c_str()), 0);  // above the root
    // Points to itself, so following it never arrives at a file.
    ASSERT_EQ(symlink("LOOP", host("LOOP").c_str()), 0);

    d_root_ = make_temp_dir();
    ASSERT_EQ(mkdir((d_root_ + "/DATA").c_str(), 0755), 0);
    write_host(d_root_ + "/DATA/X.TXT", "x");
    char error[200];
    ASSERT_TRUE(dos_map_drive('d', d_root_.c_str(), error, sizeof error)) << error;
    // Sets the directory of D: only. C: stays the current drive, as the first check in
    // ChdirChangesTheDriveOfThePathOnly confirms.
    ASSERT_EQ(dos_chdir("D:\\DATA"), 0);
    ASSERT_EQ(dos_chdir("C:\\FILES"), 0);
  }
  void TearDown() override {
    DosDrive::TearDown();
    remove_tree(d_root_);
  }
  // The host directory behind D:, made in SetUp and removed in TearDown.
  std::string d_root_;
};

TEST_F(DosPaths, LookupTable) {
  // ".." stops at the root of the drive, so three of them from FILES still find lower.txt. After
  // OUT it steps back to the root of C:, not to the parent of the link's target. Links inside the
  // root keep their own name in the result (C/INLINK/README.TXT). X.TXT alone is not found,
  // because C: is in FILES, while D:X.TXT uses the directory of D:.
  struct Row {
    std::string path;
    std::string expected;  // "C/..." or "D/..." below the drive's root; "" when not found
  } rows[] = {
      {"C:\\FILES\\README.TXT", "C/FILES/README.TXT"},
      {"c:\\files\\readme.txt", "C/FILES/README.TXT"},
      {"C:/FILES/README.TXT", "C/FILES/README.TXT"},
      {"README.TXT", "C/FILES/README.TXT"},
      {"C:README.TXT", "C/FILES/README.TXT"},
      {".\\README.TXT", "C/FILES/README.TXT"},
      {"SUB\\DEEP.TXT", "C/FILES/Sub/deep.txt"},
      {"..\\LOWER.TXT", "C/lower.txt"},
      {"..\\..\\..\\LOWER.TXT", "C/lower.txt"},
      {"\\..\\..\\LOWER.TXT", "C/lower.txt"},
      {"C:", "C/FILES"},
      {"C:\\", "C/"},
      {"\\", "C/"},
      {"C:\\FILES\\", "C/FILES"},
      {"C:\\\\FILES\\\\README.TXT", "C/FILES/README.TXT"},
      {"C:\\LONGFI~1.TEX", "C/LongFileName.text"},
      {"C:\\longfilename.TEXT", "C/LongFileName.text"},
      {"C:\\INLINK\\README.TXT", "C/INLINK/README.TXT"},
      {"C:\\IN.TXT", "C/in.txt"},
      {"C:\\FILES\\SUB\\UP\\LOWER.TXT", "C/FILES/Sub/UP/lower.txt"},
      {"C:\\OUT\\..\\LOWER.TXT", "C/lower.txt"},
      {"/etc/passwd", "C/etc/passwd"},
      {"D:\\DATA\\X.TXT", "D/DATA/X.TXT"},
      {"D:X.TXT", "D/DATA/X.TXT"},
      {"d:..\\data\\x.txt", "D/DATA/X.TXT"},
      // Not found.
      {"C:\\OUT", ""},
      {"C:\\OUT\\SECRET.TXT", ""},
      {"C:\\ESCAPE.TXT", ""},
      {"C:\\FILES\\SUB\\UPUP", ""},
      {"C:\\LOOP", ""},
      {"C:\\LOOP\\X.TXT", ""},
      {"C:\\FILES\\SUB\\UPUP\\etc\\passwd", ""},
      {"X.TXT", ""},
      {"C:\\FILES\\README.TXT\\..", ""},
      {"C:\\FILES\\READ\nME.TXT", ""},
      {"C:\\FILES\\README.TXT\r", ""},
      {"C:\\FILES\\*.TXT", ""},
      {"C:\\FILES\\README.?XT", ""},
      {"C:\\FILES:README.TXT", ""},
      {"E:\\X.TXT", ""},
      {"1:\\X.TXT", ""},
      {"", ""},
      {"C:\\" + std::string(300, 'A'), ""},
      {"C:\\" + std::string(200, 'A') + "\\..\\LOWER.TXT", ""},
  };
  for (const Row& r : rows) {
    std::string got;
    bool found = dos_host_path(r.path.c_str(), got);
    if (r.expected.empty()) {
      EXPECT_FALSE(found) << r.path << " gave " << got;
      continue;
    }
    // The first letter picks the host root and the rest is appended: "D/DATA/X.TXT" becomes
    // d_root_ + "/DATA/X.TXT".
    std::string want = (r.expected[0] == 'C' ? root_ : d_root_) + r.expected.substr(1);
    // "C/" would leave a slash at the end, which dos_host_path does not return. The size check
    // keeps a root of "/" from becoming empty.
    if (want.size() > 1 && want.back() == '/') want.pop_back();
    EXPECT_TRUE(found) << r.path;
    EXPECT_EQ(got, want) << r.path;
  }
}

TEST_F(DosPaths, ChdirChangesTheDriveOfThePathOnly) {
  char cwd[64];
  // Drives count from 0 for A:, so 2 is C: and 3 is D:. For dos_getcwd, -1 means the current
  // drive.
  EXPECT_EQ(dos_getdisk(), 2);
  ASSERT_EQ(dos_getcwd(-1, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\FILES");
  ASSERT_EQ(dos_chdir("d:\\"), 0);
  EXPECT_EQ(dos_getdisk(), 2);
  ASSERT_EQ(dos_getcwd(3, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "D:\\");
  ASSERT_EQ(dos_getcwd(-1, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\FILES");

  ASSERT_EQ(dos_chdir("sub"), 0);
  ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\FILES\\SUB");
  ASSERT_EQ(dos_chdir(".."), 0);
  // More steps up than there are levels is no error; the directory ends at the root.
  ASSERT_EQ(dos_chdir("..\\..\\.."), 0);
  ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\");

  EXPECT_EQ(dos_setdisk(3), 0);
  EXPECT_EQ(dos_getdisk(), 3);
  // Resolved on D:, which is now current and was moved to its root above.
  ASSERT_EQ(dos_chdir("DATA"), 0);
  ASSERT_EQ(dos_getcwd(-1, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "D:\\DATA");
  // E: is not mapped, and 26 lies past Z:. Neither these nor -1 may disturb the current drive,
  // which is still 3 below.
  EXPECT_EQ(dos_setdisk(4), -1);
  EXPECT_EQ(dos_setdisk(26), -1);
  EXPECT_EQ(dos_setdisk(-1), -1);
  EXPECT_EQ(dos_getdisk(), 3);
  EXPECT_EQ(dos_getcwd(4, cwd, sizeof cwd), -1);
  EXPECT_TRUE(dos_drive_mapped(3));
  EXPECT_FALSE(dos_drive_mapped(4));
}

TEST_F(DosPaths, ChdirRefusalsLeaveTheDirectoryAsItWas) {
  // Covers links that leave the root, files (IN.TXT is a link to one), a missing directory, an
  // unmapped drive and the empty path. The directory is read back after each, so a change made
  // before the refusal would show.
  const char* refused[] = {"C:\\OUT", "C:\\FILES\\README.TXT", "C:\\NOWHERE", "E:\\",
                           "C:\\FILES\\SUB\\UPUP", "C:\\IN.TXT", ""};
  for (const char* path : refused) {
    EXPECT_EQ(dos_chdir(path), -1) << path;
    char cwd[64];
    ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\FILES") << path;
  }
  EXPECT_EQ(dos_chdir("C:"), 0);  // a bare drive: its directory stays
  char cwd[64];
  ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\FILES");
}

TEST_F(DosPaths, LongDirectoryNamesShowAsTheirAliases) {
  mkdir_host("Long Directory Name");
  mkdir_host("lower");
  ASSERT_EQ(dos_chdir("C:\\long directory name"), 0);
  char cwd[64];
  ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
  // The spaces are dropped and the stem is cut to six letters to make room for ~1.
  EXPECT_STREQ(cwd, "C:\\LONGDI~1");
  ASSERT_EQ(dos_chdir("\\"), 0);
  // The text that dos_getcwd returned must lead back to the same directory, so cwd is used here as
  // a path.
  ASSERT_EQ(dos_chdir(cwd), 0);
  ASSERT_EQ(dos_chdir("C:\\LOWER"), 0);
  ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\LOWER");
}

TEST_F(DosPaths, GetcwdNeedsRoomForTheWholePath) {
  char cwd[9];
  EXPECT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);  // "C:\FILES" and its terminator
  EXPECT_STREQ(cwd, "C:\\FILES");
  // Eight bytes hold the characters of C:\FILES but not the terminator; the call must fail rather
  // than shorten the path.
  char small[8];
  EXPECT_EQ(dos_getcwd(2, small, sizeof small), -1);
}

TEST_F(DosPaths, HostDirectoriesAsDosPaths) {
  mkdir_host("FILES/Sub/Long Name Here");
  char out[64];
  ASSERT_TRUE(dos_path_of_host_dir(root_.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "C:\\");
  ASSERT_TRUE(dos_path_of_host_dir(host("FILES/Sub").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "C:\\FILES\\SUB");
  ASSERT_TRUE(dos_path_of_host_dir(host("FILES/Sub/Long Name Here").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "C:\\FILES\\SUB\\LONGNA~1");
  // The path made from the host directory must be usable as a DOS path, alias included.
  ASSERT_EQ(dos_chdir(out), 0);
  ASSERT_TRUE(dos_path_of_host_dir((d_root_ + "/DATA").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "D:\\DATA");
  EXPECT_FALSE(dos_path_of_host_dir(outside().c_str(), out, sizeof out));
  // Inside the root of C:, but a file and not a directory.
  EXPECT_FALSE(dos_path_of_host_dir(host("lower.txt").c_str(), out, sizeof out));
  char tiny[4];
  EXPECT_FALSE(dos_path_of_host_dir(host("FILES").c_str(), tiny, sizeof tiny));
}

TEST_F(DosPaths, HostDirectoryOnTwoDrivesPrefersTheCurrentThenTheDeepest) {
  // FILES/Sub now lies on three drives: A: maps the parent of root_, C: root_ itself and E: its
  // FILES directory.
  std::string parent = root_.substr(0, root_.rfind('/'));
  // A root directly below "/" leaves nothing before its last slash.
  if (parent.empty()) parent = "/";
  char error[200];
  ASSERT_TRUE(dos_map_drive('A', parent.c_str(), error, sizeof error)) << error;
  ASSERT_TRUE(dos_map_drive('E', host("FILES").c_str(), error, sizeof error)) << error;
  char out[300];
  ASSERT_TRUE(dos_path_of_host_dir(host("FILES/Sub").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "C:\\FILES\\SUB");
  ASSERT_EQ(dos_setdisk(3), 0);  // D: does not hold it: the deepest root wins
  ASSERT_TRUE(dos_path_of_host_dir(host("FILES/Sub").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "E:\\SUB");
  // D: is still current and E: starts below root_, which leaves A: and C:; the root of C: is the
  // deeper one.
  ASSERT_TRUE(dos_path_of_host_dir(root_.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out).substr(0, 3), "C:\\");
  ASSERT_EQ(dos_setdisk(0), 0);
  ASSERT_TRUE(dos_path_of_host_dir(root_.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out).substr(0, 3), "A:\\");
  // Seen from A:, root_ is a subdirectory, so a name must follow "A:\".
  EXPECT_GT(std::strlen(out), 3u);
}

TEST_F(DosPaths, MappingChecksTheDirectoryAndResetsTheCurrentOne) {
  char error[200] = "";
  EXPECT_FALSE(dos_map_drive('E', host("nowhere").c_str(), error, sizeof error));
  EXPECT_NE(std::strstr(error, "nowhere"), nullptr) << error;
  EXPECT_FALSE(dos_map_drive('E', host("lower.txt").c_str(), error, sizeof error));
  EXPECT_FALSE(dos_map_drive('5', root_.c_str(), error, sizeof error));
  EXPECT_FALSE(dos_map_drive('E', nullptr, error, sizeof error));
  // None of the refused mappings may leave E: behind.
  EXPECT_FALSE(dos_drive_mapped(4));

  // SetUp left C: in FILES; mapping the same directory again puts it back at the root.
  ASSERT_TRUE(dos_map_drive('C', root_.c_str(), error, sizeof error));
  char cwd[64];
  ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "C:\\");
}

}  // namespace
}  // namespace dos_test
