#pragma once
// File-system facts about paths: the working directory and canonical paths.
// Safe to call from any thread.
#include <expected>
#include <filesystem>
#include <system_error>

namespace vakro::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  [[nodiscard]] virtual std::expected<std::filesystem::path, std::error_code> current_directory() const = 0;
  // The absolute path with every link followed, as the file system names
  // it. A path that does not exist fails with
  // std::errc::no_such_file_or_directory.
  [[nodiscard]] virtual std::expected<std::filesystem::path, std::error_code> canonical(
      const std::filesystem::path& path) const = 0;
};

class LinuxFileSystem final : public FileSystem {
 public:
  [[nodiscard]] std::expected<std::filesystem::path, std::error_code> current_directory() const override;
  [[nodiscard]] std::expected<std::filesystem::path, std::error_code> canonical(
      const std::filesystem::path& path) const override;
};

}  // namespace vakro::platform
