/*
 * Checks who can take a file lock while someone else holds it: the same process, a forked child,
 * or a program spawned by the holder. The fixture gives each test a fresh folder, so the lock file
 * does not exist beforehand. The fork test runs in step over two pipes: the child reports that it
 * holds the lock, and the parent later tells it to end.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "platform/system_fakes.h"

extern char** environ;

namespace vakro::platform {
namespace {

using testing::TemporaryFolder;

class FileLockTest : public ::testing::Test {
 protected:
  TemporaryFolder folder_;
  std::filesystem::path lock_path_ = folder_.path() / "lifecycle.lock";
};

TEST_F(FileLockTest, ALockHeldThroughAnotherOpenFileOfThisProcessIsHeld) {
  auto first = FileLock::try_acquire(lock_path_);
  ASSERT_TRUE(first);
  // The first lock is still held here. Locks owned by a process, such as plain fcntl record locks,
  // would let this second attempt through.
  auto second = FileLock::try_acquire(lock_path_);
  ASSERT_FALSE(second);
  EXPECT_TRUE(is_lock_busy(second.error()));

  { [[maybe_unused]] FileLock released = std::move(*first); }
  auto third = FileLock::try_acquire(lock_path_);
  EXPECT_TRUE(third);
  EXPECT_TRUE(std::filesystem::exists(lock_path_));
}

TEST_F(FileLockTest, ALockHeldByAnotherProcessIsHeldUntilItEnds) {
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = FileLock::acquire(lock_path_);
    char byte = held ? 'y' : 'n';
    // The child leaves by _exit, so no destructor runs: the lock goes only because the process
    // ends, and the parent's temporary folder is not removed.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    if (::read(finish[0], &byte, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  auto busy = FileLock::try_acquire(lock_path_);
  ASSERT_FALSE(busy);
  EXPECT_TRUE(is_lock_busy(busy.error()));

  ASSERT_EQ(::write(finish[1], "x", 1), 1);
  // This call may have to wait, since the child might not have exited yet.
  auto waited = FileLock::acquire(lock_path_);
  EXPECT_TRUE(waited);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

// A program started while the lock is held must not keep it after the
// launcher lets go.
TEST_F(FileLockTest, StartedProgramsDoNotInheritTheLock) {
  pid_t sleeper = 0;
  {
    auto held = FileLock::acquire(lock_path_);
    ASSERT_TRUE(held);
    char sleep_path[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_path, seconds, nullptr};
    ASSERT_EQ(::posix_spawn(&sleeper, sleep_path, nullptr, nullptr, argv, environ), 0);
  }
  auto free_again = FileLock::try_acquire(lock_path_);
  EXPECT_TRUE(free_again);
  ::kill(sleeper, SIGKILL);
  int status = 0;
  ::waitpid(sleeper, &status, 0);
}

TEST_F(FileLockTest, RefusesALinkedLockFile) {
  const std::filesystem::path target = folder_.path() / "target";
  std::filesystem::create_symlink(target, lock_path_);
  auto refused = FileLock::try_acquire(lock_path_);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(is_lock_busy(refused.error()));
  // The target never existed, so following the link while creating the lock file would have made
  // it.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace vakro::platform
