// A temporary directory mapped as drive C:, removed with everything in it at the end of a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"

// Owns the directory for its lifetime and points the process-wide DOS drive table at it, so two of
// these must not be alive together.
class TempDrive {
 public:
  TempDrive() {
    char pattern[] = "/tmp/pelicove-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
    platform::dos_reset_drives();
    char error[64];
    platform::dos_map_drive('C', path_.c_str(), error, sizeof error);
    // Drives are numbered from A: as 0, so 2 makes the mapped C: the current drive.
    platform::dos_setdisk(2);
  }
  ~TempDrive() {
    platform::dos_reset_drives();
    // The error_code overload reports failure through ec instead of throwing, since an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  const std::string& path() const { return path_; }
  std::string host(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(host(name)).parent_path());
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string; exists() tells a missing file from an
    // empty one.
    std::ifstream in(host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

 private:
  std::string path_;
};
