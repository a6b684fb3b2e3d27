// A scratch drive for the DOS tests: a temporary host directory mapped as C:, removed afterwards.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"

namespace dos_test {

inline std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                        "/pelicove-dos-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  // Resolves links in the temporary path, so that paths built from it match the resolved ones a
  // program reports, such as the output of pwd. If that fails, the unresolved name serves.
  char* real = realpath(pattern.c_str(), nullptr);
  std::string out = real != nullptr ? real : pattern;
  std::free(real);
  return out;
}

inline void remove_tree(const std::string& dir) {
  // An empty name means that no directory was made, so teardown can call this for both members
  // unconditionally.
  if (dir.empty()) return;
  nftw(
      dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) {
        chmod(path, 0700);  // best effort; a read-only file or directory must go too
        std::remove(path);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

inline void write_host(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string read_all(std::FILE* f) {
  std::string out;
  char buf[777];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

inline bool is_link(const std::string& path) {
  // lstat looks at the link itself; stat would report its target.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Maps a fresh directory as C: for each test. The drive table outlives a test object, so it is
// reset both before mapping and at teardown, ahead of deleting the directories.
class DosDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::dos_reset_drives();
    root_ = make_temp_dir();
    ASSERT_FALSE(root_.empty());
    char error[200];
    ASSERT_TRUE(platform::dos_map_drive('C', root_.c_str(), error, sizeof error)) << error;
  }
  void TearDown() override {
    platform::dos_reset_drives();
    remove_tree(root_);
    remove_tree(other_);
  }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  void mkdir_host(const std::string& rel) const { ASSERT_EQ(mkdir(host(rel).c_str(), 0755), 0); }
  // A second temporary directory outside the drive.
  const std::string& outside() {
    // Made on the first call and reused later, so tests that need no second directory never create
    // one.
    if (other_.empty()) other_ = make_temp_dir();
    return other_;
  }

  std::string root_;
  std::string other_;
};

}  // namespace dos_test
