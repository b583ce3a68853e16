#pragma once
// Whole-file exclusive locks between processes, with flock. A lock belongs to
// one open file: another open of the same file, in this process or another,
// finds it held. Lock files are created when missing (a link is refused, and
// so is a folder check_folders_above refuses, before anything is made in it)
// and their descriptors are closed on exec, so a started program never
// inherits a lock.
#include <expected>
#include <filesystem>
#include <system_error>

namespace vakro::platform {

class LockFile;

class FileLock {
 public:
  // Waits until the lock is free.
  [[nodiscard]] static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& path);
  // Fails at once with an error that `is_lock_busy` recognises while the
  // lock is held elsewhere.
  [[nodiscard]] static std::expected<FileLock, std::error_code> try_acquire(
      const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Releases the lock; the file stays.
  ~FileLock();

 private:
  friend class LockFile;
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A lock file held open while its lock is tried again and again, so that a
// wait retries taking the lock, never opening the file.
class LockFile {
 public:
  // Opens the file as FileLock does, without taking its lock.
  [[nodiscard]] static std::expected<LockFile, std::error_code> open(const std::filesystem::path& path);

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

  // One try for the exclusive lock without waiting. Taken, the open file
  // moves into the lock; refused, it stays here for the next try.
  [[nodiscard]] std::expected<FileLock, std::error_code> try_lock();

 private:
  explicit LockFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

[[nodiscard]] bool is_lock_busy(std::error_code error);

// Whether another open file holds the lock of `path`: the file is opened
// read-only without being created (a link is refused) and asked for a
// shared lock without waiting, which is given back at once. False when the
// file is missing, cannot be opened, or the lock is free.
[[nodiscard]] bool lock_held_elsewhere(const std::filesystem::path& path);

}  // namespace vakro::platform
