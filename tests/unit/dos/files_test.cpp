/*
 * Exercises the DOS file layer through ordinary stdio streams and compares the result with the raw
 * bytes in the host directory. Text mode turns CR LF into LF when reading and back when writing,
 * and Ctrl-Z ends the text; binary mode passes bytes unchanged. The later tests cover which names
 * may be opened, renamed or removed: case is ignored when looking up existing files, links are not
 * written through, and work stays on the mapped drive.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/dos_fixture.h"
#include "platform/dos/dos.h"

using namespace platform;

namespace dos_test {
namespace {

using DosFiles = DosDrive;

// The text "<null>" tells a refused open apart from an empty file, which gives an empty string.
std::string read_dos(const char* path, const char* mode) {
  std::FILE* f = dos_fopen(path, mode);
  if (f == nullptr) return "<null>";
  std::string out = read_all(f);
  std::fclose(f);
  return out;
}

// The long rows place the critical byte at a block edge: after 4095 letters the CR is byte 4096,
// so whether an LF follows is known only from the next block. A CR held back there must still come
// out when another character follows.
TEST_F(DosFiles, TextReadingTable) {
  struct Row {
    std::string raw;
    std::string text;
  } rows[] = {
      {"A\r\nB\r\n", "A\nB\n"},
      {"A\nB", "A\nB"},
      {"A\rB\r", "A\rB\r"},                // a lone CR stays
      {"A\r\r\nB", "A\r\nB"},
      {"LINE\r\n\x1AHIDDEN\r\n", "LINE\n"},  // Ctrl-Z ends the text
      {"\x1A", ""},
      {"", ""},
      {"A\r", "A\r"},
      {std::string(4095, 'x') + "\r\nY", std::string(4095, 'x') + "\nY"},  // CR ends a raw block
      {std::string(4095, 'x') + "\rY", std::string(4095, 'x') + "\rY"},
      {std::string(4096, 'x') + "\x1A" + "Z", std::string(4096, 'x')},
  };
  for (const Row& r : rows) {
    write_host(host("T.TXT"), r.raw);
    EXPECT_EQ(read_dos("T.TXT", "r"), r.text) << r.raw.substr(0, 20);
    // The same bytes read in binary mode must come back whole, including the CRs and what follows
    // Ctrl-Z.
    EXPECT_EQ(read_dos("T.TXT", "rb"), r.raw);
  }
}

TEST_F(DosFiles, LinesLongerThanTheBuffersReadWhole) {
  std::string longline(10000, 'L');
  write_host(host("LONG.TXT"), longline + "\r\nEND\r\n");
  std::FILE* f = dos_fopen("LONG.TXT", "r");
  ASSERT_NE(f, nullptr);
  std::string line(20000, '\0');
  ASSERT_NE(std::fgets(line.data(), static_cast<int>(line.size()), f), nullptr);
  // Going through c_str cuts the 20000 byte buffer at the terminator that fgets wrote.
  EXPECT_EQ(std::string(line.c_str()), longline + "\n");
  char small[100];
  ASSERT_NE(std::fgets(small, sizeof small, f), nullptr);
  EXPECT_STREQ(small, "END\n");
  EXPECT_EQ(std::fgets(small, sizeof small, f), nullptr);
  EXPECT_TRUE(std::feof(f));
  std::fclose(f);
}

TEST_F(DosFiles, TextWritingTurnsLfIntoCrLf) {
  std::FILE* f = dos_fopen("OUT.TXT", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("one\ntwo\n", f);
  std::fprintf(f, "%s\n", std::string(5000, 'z').c_str());
  // Each of these 3000 characters becomes two bytes, so the output grows to 6000 and the
  // conversion has to carry on across full buffers.
  for (int i = 0; i < 3000; ++i) std::fputc('\n', f);
  std::fwrite("end", 1, 3, f);
  ASSERT_EQ(std::fclose(f), 0);
  std::string expected = "one\r\ntwo\r\n" + std::string(5000, 'z') + "\r\n";
  for (int i = 0; i < 3000; ++i) expected += "\r\n";
  // The last line has no LF, and closing the file must not add one.
  expected += "end";
  EXPECT_EQ(read_host(host("OUT.TXT")), expected);
  EXPECT_EQ(read_dos("OUT.TXT", "r"), "one\ntwo\n" + std::string(5000, 'z') + "\n" +
                                         std::string(3000, '\n') + "end");
}

TEST_F(DosFiles, BinaryModePassesEveryByte) {
  std::string bytes;
  // Covers every byte value once; the sequence added next repeats the ones text mode would treat
  // specially.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n\n\r\x1A\x1A";
  std::FILE* f = dos_fopen("BIN.DAT", "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_host(host("BIN.DAT")), bytes);
  EXPECT_EQ(read_dos("BIN.DAT", "rb"), bytes);
}

TEST_F(DosFiles, AppendKeepsTextAndDropsAnEndingCtrlZ) {
  // Text appended behind the Ctrl-Z would be invisible to a text reader, so the mark is dropped
  // before writing. Binary append keeps it, and keeps LF as a single byte.
  write_host(host("LOG.TXT"), "OLD\r\n\x1A");
  std::FILE* f = dos_fopen("log.txt", "a");
  ASSERT_NE(f, nullptr);
  std::fputs("NEW\n", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_host(host("LOG.TXT")), "OLD\r\nNEW\r\n");
  EXPECT_EQ(read_dos("LOG.TXT", "r"), "OLD\nNEW\n");

  write_host(host("BIN.LOG"), "x\x1A");
  f = dos_fopen("BIN.LOG", "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("y\n", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_host(host("BIN.LOG")), "x\x1Ay\n");
}

TEST_F(DosFiles, UpdateModesReadAndWrite) {
  write_host(host("DATA.BIN"), "0123456789");
  std::FILE* f = dos_fopen("DATA.BIN", "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 4, SEEK_SET), 0);
  std::fputs("ab", f);
  // C requires a positioning call or a flush between writing and reading on the same stream, which
  // is why seeks stand between the steps here.
  ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(read_all(f), "0123ab6789");
  EXPECT_EQ(std::ftell(f), 10);
  std::fclose(f);

  write_host(host("TEXT.TXT"), "L1\r\nL2\r\n");
  f = dos_fopen("TEXT.TXT", "r+");
  ASSERT_NE(f, nullptr);
  char line[20];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "L1\n");
  ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
  std::fputs("L3\n", f);
  std::fclose(f);
  EXPECT_EQ(read_host(host("TEXT.TXT")), "L1\r\nL2\r\nL3\r\n");

  f = dos_fopen("NEW.TXT", "w+");
  ASSERT_NE(f, nullptr);
  std::fputs("a\nb\n", f);
  // Rewinding also pushes out the pending output, so the read that follows sees both lines.
  std::rewind(f);
  EXPECT_EQ(read_all(f), "a\nb\n");
  std::fclose(f);
}

TEST_F(DosFiles, TextPositionsAgreeWithWhatWasRead) {
  write_host(host("POS.TXT"), "A\r\nB\r\nC\r\n");
  std::FILE* f = dos_fopen("POS.TXT", "r");
  ASSERT_NE(f, nullptr);
  char line[20];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // Positions count characters after conversion: "A\n" is 2 although it takes 3 bytes in the file.
  EXPECT_EQ(std::ftell(f), 2);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::ftell(f), 4);
  ASSERT_EQ(std::fseek(f, 2, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "B\n");
  // After the line B the position is 4, so going back 2 reaches the start of that line again.
  ASSERT_EQ(std::fseek(f, -2, SEEK_CUR), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "B\n");
  ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
  // Three lines of two characters make 6, against 9 bytes on disk.
  EXPECT_EQ(std::ftell(f), 6);
  std::fclose(f);

  // Many lines: a place taken with ftell is found again after reading on.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_host(host("BIG.TXT"), text);
  f = dos_fopen("BIG.TXT", "r");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 5000; ++i) ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  long place = std::ftell(f);
  for (int i = 0; i < 7000; ++i) ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  ASSERT_EQ(std::fseek(f, place, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "line 5000\n");
  std::fclose(f);
}

TEST_F(DosFiles, FlushingAReadingStreamLosesNothing) {
  write_host(host("L.TXT"), "L1\r\nL2\r\nL3\r\n");
  std::FILE* f = dos_fopen("L.TXT", "r");
  ASSERT_NE(f, nullptr);
  char line[20];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // The size is that of the raw file, 3 * 4 = 12 bytes. The stream has already read ahead, and
  // flushing must not drop L2 and L3 or move the reading place.
  EXPECT_EQ(dos_file_size(f), 12);  // flushes the stream first
  EXPECT_EQ(dos_commit(f), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "L2\n");
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "L3\n");
  std::fclose(f);

  f = dos_fopen("L.TXT", "r+");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // A seek by zero is the required switch from reading to writing. Z2 must then overwrite L2 at
  // raw offset 4, not land where the read-ahead stopped.
  ASSERT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
  std::fputs("Z2", f);
  std::fclose(f);
  EXPECT_EQ(read_host(host("L.TXT")), "L1\r\nZ2\r\nL3\r\n");
}

TEST_F(DosFiles, WriteTruncatesTheFileFoundRegardlessOfCase) {
  write_host(host("README.TXT"), "old content");
  std::FILE* f = dos_fopen("readme.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(read_host(host("README.TXT")), "new");
  // The file keeps its old spelling; a second one in lower case would mean that the lookup had
  // missed it.
  EXPECT_NE(access(host("readme.txt").c_str(), F_OK), 0);
}

TEST_F(DosFiles, NewFilesKeepTheNameAsGiven) {
  std::FILE* f = dos_fopen("C:\\NewFile.TXT", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(access(host("NewFile.TXT").c_str(), F_OK), 0);
  // A missing directory is reported and not created.
  EXPECT_EQ(dos_fopen("C:\\NOWHERE\\X.TXT", "w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(dos_fopen("C:\\", "w"), nullptr);
  EXPECT_EQ(dos_fopen("MISSING.TXT", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(access(host("MISSING.TXT").c_str(), F_OK), -1);
}

TEST_F(DosFiles, OnlyRegularFilesOpen) {
  mkdir_host("DIR");
  // A plain open of a fifo for reading waits for a writer, so a missing check would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", host("NULL").c_str()), 0);
  ASSERT_EQ(symlink("DIR", host("DIRLINK").c_str()), 0);
  const char* names[] = {"DIR", "PIPE", "NULL", "DIRLINK", "C:\\", "."};
  const char* modes[] = {"r", "rb", "r+", "w", "a", "a+b"};
  for (const char* name : names) {
    for (const char* mode : modes) {
      errno = 0;
      std::FILE* f = dos_fopen(name, mode);  // a fifo must not block
      EXPECT_EQ(f, nullptr) << name << " " << mode;
      if (f != nullptr) std::fclose(f);
      EXPECT_NE(errno, 0) << name << " " << mode;
    }
    errno = 0;
    EXPECT_EQ(dos_fopen(name, "r"), nullptr);
    // For reading, a wrong kind of file looks the same as a missing one.
    EXPECT_EQ(errno, ENOENT) << name;
  }
  struct stat st;
  ASSERT_EQ(lstat(host("PIPE").c_str(), &st), 0);
  // The write modes above must not have replaced the fifo with a regular file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(DosFiles, WritingNeverGoesThroughALink) {
  write_host(outside() + "/target.txt", "keep");
  write_host(host("INSIDE.TXT"), "inside");
  ASSERT_EQ(symlink((outside() + "/target.txt").c_str(), host("VICTIM.TXT").c_str()), 0);
  ASSERT_EQ(symlink((outside() + "/new.txt").c_str(), host("DANGLE.TXT").c_str()), 0);
  ASSERT_EQ(symlink("INSIDE.TXT", host("ALIAS.TXT").c_str()), 0);
  for (const char* mode : {"w", "wb", "a", "w+", "r+", "a+"}) {
    // One link leaves the drive, one points to a file that does not exist, one stays inside the
    // drive, and the last name differs only in case. Writing is refused for all of them, including
    // the inside one.
    for (const char* name : {"VICTIM.TXT", "DANGLE.TXT", "ALIAS.TXT", "victim.txt"}) {
      std::FILE* f = dos_fopen(name, mode);
      EXPECT_EQ(f, nullptr) << name << " " << mode;
      if (f != nullptr) std::fclose(f);
    }
  }
  EXPECT_EQ(read_host(outside() + "/target.txt"), "keep");
  // Opening the dangling link with "w" would have created this file.
  EXPECT_NE(access((outside() + "/new.txt").c_str(), F_OK), 0);
  EXPECT_EQ(read_host(host("INSIDE.TXT")), "inside");
  EXPECT_TRUE(is_link(host("VICTIM.TXT")));
  EXPECT_TRUE(is_link(host("DANGLE.TXT")));
  EXPECT_TRUE(is_link(host("ALIAS.TXT")));
  // Reading through a link that stays on the drive works; one that leaves it is not found.
  EXPECT_EQ(read_dos("ALIAS.TXT", "r"), "inside");
  EXPECT_EQ(read_dos("VICTIM.TXT", "r"), "<null>");
}

TEST_F(DosFiles, CommitSizeAndDescriptor) {
  std::FILE* f = dos_fopen("C.TXT", "w");
  ASSERT_NE(f, nullptr);
  int fd = dos_fileno(f);
  EXPECT_GE(fd, 0);
  std::fputs("ab\ncd\n", f);
  // The 6 characters written take 8 bytes, since each of the two line ends grows by one.
  EXPECT_EQ(dos_file_size(f), 8);  // flushed first; line ends in CR LF
  EXPECT_EQ(dos_commit(f), 0);
  EXPECT_EQ(read_host(host("C.TXT")), "ab\r\ncd\r\n");
  std::fclose(f);
  EXPECT_EQ(dos_path_size("c.txt"), 8);
  EXPECT_EQ(dos_path_size("NONE.TXT"), -1);
  EXPECT_TRUE(dos_file_exists("C.TXT"));
  EXPECT_FALSE(dos_file_exists("C:\\"));
  EXPECT_TRUE(dos_dir_exists("C:\\"));
  EXPECT_FALSE(dos_dir_exists("C.TXT"));
  EXPECT_EQ(dos_commit(nullptr), -1);
  // A stream that dos_fopen did not make reports its ordinary descriptor.
  EXPECT_EQ(dos_fileno(stdout), fileno(stdout));
}

TEST_F(DosFiles, BadModesAreRefused) {
  write_host(host("A.TXT"), "a");
  // The first letter alone is not enough: "rw" and "r+q" begin validly and are refused for what
  // follows.
  for (const char* mode : {"", "x", "rw", "r+q", "e"}) {
    errno = 0;
    EXPECT_EQ(dos_fopen("A.TXT", mode), nullptr) << mode;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(dos_fopen("A.TXT", nullptr), nullptr);
  EXPECT_EQ(dos_fopen(nullptr, "r"), nullptr);
}

TEST_F(DosFiles, RemoveAndRenameStayOnTheirDrive) {
  write_host(host("A.TXT"), "a");
  write_host(host("B.TXT"), "b");
  mkdir_host("DIR");
  write_host(outside() + "/o.txt", "o");
  ASSERT_EQ(symlink((outside() + "/o.txt").c_str(), host("OUT.TXT").c_str()), 0);
  char error[200];
  // A second drive is mapped so that a rename from C: to D: can be tried; it fails with EXDEV
  // rather than copying.
  ASSERT_TRUE(dos_map_drive('D', outside().c_str(), error, sizeof error)) << error;

  EXPECT_EQ(dos_rename("A.TXT", "DIR"), -1);  // only a regular file is replaced
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(dos_rename("A.TXT", "D:\\A.TXT"), -1);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(dos_rename("OUT.TXT", "X.TXT"), -1);
  EXPECT_EQ(dos_rename("a.txt", "DIR\\Moved.TXT"), 0);
  EXPECT_EQ(read_host(host("DIR/Moved.TXT")), "a");
  EXPECT_EQ(dos_rename("NONE.TXT", "Y.TXT"), -1);

  EXPECT_EQ(dos_rename("DIR\\MOVED.TXT", "b.txt"), 0);  // replaces B.TXT in one step
  EXPECT_EQ(read_host(host("B.TXT")), "a");
  // The replaced file keeps its own spelling B.TXT, although the new name was given in lower case.
  EXPECT_NE(access(host("b.txt").c_str(), F_OK), 0);
  EXPECT_NE(access(host("DIR/Moved.TXT").c_str(), F_OK), 0);
  write_host(host("DIR/C.TXT"), "c");
  EXPECT_EQ(dos_replace("DIR\\C.TXT", "NEW.TXT"), 0);
  EXPECT_EQ(read_host(host("NEW.TXT")), "c");

  EXPECT_EQ(dos_remove("DIR"), -1);
  EXPECT_EQ(dos_remove("OUT.TXT"), -1);
  // Neither renaming nor removing through the link may touch its target outside the drive.
  EXPECT_EQ(read_host(outside() + "/o.txt"), "o");
  EXPECT_EQ(dos_remove("b.txt"), 0);
  EXPECT_NE(access(host("B.TXT").c_str(), F_OK), 0);
  EXPECT_EQ(dos_remove("B.TXT"), -1);
}

}  // namespace
}  // namespace dos_test
