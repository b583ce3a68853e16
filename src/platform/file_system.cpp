/*
 * Answers both path questions through the std::filesystem overloads that take an error_code, so a
 * failed lookup comes back as an unexpected value instead of a thrown filesystem_error.
 */
#include "platform/file_system.h"

namespace vakro::platform {

std::expected<std::filesystem::path, std::error_code> LinuxFileSystem::current_directory() const {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  if (error) return std::unexpected(error);
  return path;
}

std::expected<std::filesystem::path, std::error_code> LinuxFileSystem::canonical(
    const std::filesystem::path& path) const {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) return std::unexpected(error);
  return resolved;
}

}  // namespace vakro::platform
