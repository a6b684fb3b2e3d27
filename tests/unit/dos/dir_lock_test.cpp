// One host per directory: the lock of a directory is taken once; whoever comes next learns who
// holds it and changes nothing.
#include "platform/dos/dir_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/dos_fixture.h"

namespace {

TEST(DirLock, TakenOnceThenHeldByItsProcess) {
  const std::string dir = dos_test::make_temp_dir();
  pid_t holder = -1;
  ASSERT_EQ(platform::lock_directory(dir.c_str(), holder), platform::DirLock::taken);
  const std::string file = dir + "/" + platform::dir_lock_name;
  EXPECT_EQ(dos_test::read_host(file), std::to_string(::getpid()) + "\n");
  // A second claim (another open of the file, as a second host makes) finds it held.
  EXPECT_EQ(platform::lock_directory(dir.c_str(), holder), platform::DirLock::held);
  EXPECT_EQ(holder, ::getpid());
  EXPECT_EQ(dos_test::read_host(file), std::to_string(::getpid()) + "\n");
  dos_test::remove_tree(dir);
}

TEST(DirLock, ALockWhoseHolderEndedDoesNotBlock) {
  const std::string dir = dos_test::make_temp_dir();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pid_t holder = 0;
    ::_exit(platform::lock_directory(dir.c_str(), holder) == platform::DirLock::taken ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child is gone and its lock file stays, naming it: the directory is free all the same.
  pid_t holder = 0;
  EXPECT_EQ(platform::lock_directory(dir.c_str(), holder), platform::DirLock::taken);
  EXPECT_EQ(dos_test::read_host(dir + "/" + platform::dir_lock_name), std::to_string(::getpid()) + "\n");
  dos_test::remove_tree(dir);
}

}  // namespace
