#pragma once
// An open file descriptor that closes itself, and the one way the signed road
// opens a file it is about to check.
#include <expected>
#include <filesystem>
#include <system_error>

namespace vakro::platform {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  // Hands the descriptor over; this handle no longer closes it.
  [[nodiscard]] int release();

 private:
  int fd_ = -1;
};

// Read-only and close-on-exec. Opening a pipe does not wait for a writer;
// what kind of file it is stays for the caller to judge.
[[nodiscard]] std::expected<FileHandle, std::error_code> open_read_only(const std::filesystem::path& path);

}  // namespace vakro::platform
