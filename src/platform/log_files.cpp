/*
 * Handles log files straight through POSIX descriptors. All output, to a log, a copied file or
 * standard error, goes through one retrying loop, and failures come back as error codes taken from
 * errno. Steps that create or rename a file first have the folders above the destination checked
 * and stop at a refusal. An opened descriptor goes straight into a FileHandle, so no path here
 * closes one itself.
 */
#include "platform/log_files.h"

#include "platform/last_errno.h"
#include "platform/real_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace vakro::platform {
namespace {

std::error_code write_whole(int fd, std::string_view text) {
  // write may take fewer bytes than offered: if it takes 60 of 100, the next round offers the
  // remaining 40. An empty text makes no system call.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::error_code LogFileHandle::write_all(std::string_view text) {
  if (!handle_.is_open()) return std::make_error_code(std::errc::bad_file_descriptor);
  return write_whole(handle_.get(), text);
}

std::error_code LogFileHandle::sync() {
  if (!handle_.is_open()) return std::make_error_code(std::errc::bad_file_descriptor);
  return ::fdatasync(handle_.get()) == 0 ? std::error_code{} : last_errno();
}

std::expected<LogFileHandle, std::error_code> create_log_file(const std::filesystem::path& path) {
  if (const std::error_code refused = check_folders_above(path)) return std::unexpected(refused);
  // O_NOFOLLOW fails the open when the last path component is a link, so O_TRUNC cannot empty the
  // link's target. Mode 0600 applies only to a new file; an existing one keeps its own.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_errno());
  return LogFileHandle(FileHandle(fd));
}

void write_standard_error(std::string_view bytes) {
  (void)write_whole(STDERR_FILENO, bytes);
}

std::expected<ImportOutcome, std::error_code> import_file_once(const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
  struct stat info {};
  // lstat describes a link itself, so a link fails the S_ISREG test below and is skipped.
  if (::lstat(from.c_str(), &info) != 0) {
    if (errno == ENOENT) return ImportOutcome::Skipped;
    return std::unexpected(last_errno());
  }
  if (!S_ISREG(info.st_mode)) return ImportOutcome::Skipped;
  if (const std::error_code refused = check_folders_above(to)) return std::unexpected(refused);
  // O_EXCL joins the existence test and the creation in one step: of two processes importing at
  // once, one copies and the other skips.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    if (errno == EEXIST) return ImportOutcome::Skipped;
    return std::unexpected(last_errno());
  }
  FileHandle target(out);
  // The path may have changed since lstat, so a link is refused again and O_NONBLOCK keeps a FIFO
  // from stalling the open.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return std::unexpected(last_errno());
  FileHandle source(in);
  std::array<char, 8192> chunk{};
  for (;;) {
    const ssize_t n = ::read(source.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_errno());
    }
    if (n == 0) break;
    if (auto error = write_whole(target.get(), std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
      return std::unexpected(error);
    }
  }
  return ImportOutcome::Copied;
}

std::error_code create_file_once(const std::filesystem::path& path, std::string_view text) {
  if (const std::error_code refused = check_folders_above(path)) return refused;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // An existing file counts as success; its content is not compared with the text.
  if (fd < 0) return errno == EEXIST ? std::error_code{} : last_errno();
  FileHandle file(fd);
  return write_whole(file.get(), text);
}

bool metadata_readable(const std::filesystem::path& path) {
  struct stat info {};
  // A link whose target is missing still gives true, because the link itself is examined.
  return ::lstat(path.c_str(), &info) == 0;
}

std::error_code rename_if_present(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const std::error_code refused = check_folders_above(to)) return refused;
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return errno == ENOENT ? std::error_code{} : last_errno();
}

}  // namespace vakro::platform
