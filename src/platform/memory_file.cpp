/*
 * Copies the bytes into an anonymous memory file and returns its open descriptor, ready to be
 * read.
 */
#include "platform/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vakro::platform {

std::expected<FileHandle, std::error_code> memory_file(std::string_view name,
                                                       std::span<const std::uint8_t> bytes) {
  const auto error = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
  FileHandle file(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC));
  if (!file.is_open()) return error();
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return error();
    // A write may take fewer bytes than asked, so the next one starts where it stopped.
    written += static_cast<std::size_t>(count);
  }
  // Without the rewind a reader would start at the end and get nothing.
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return error();
  return file;
}

}  // namespace vakro::platform
