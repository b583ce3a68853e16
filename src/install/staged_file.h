#pragma once
// A file written under a temporary name in the folder of its target and
// then moved into place whole, so a reader sees the old file or the new
// one. The temporary file is deleted on every path that does not move it.
// Its name (".tmp" and six random characters) never begins with 64
// hexadecimal digits, so the rollback folder's pruning never takes it for a
// kept installer. One thread at a time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/descriptor_digest.h"
#include "platform/file_handle.h"

namespace vakro::install {

class StagedFile {
 public:
  // platform::no_temporary_name() when every name tried was taken.
  [[nodiscard]] static std::expected<StagedFile, std::error_code> create(const std::filesystem::path& folder);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  [[nodiscard]] std::error_code write_text(std::string_view bytes);
  [[nodiscard]] std::error_code flush();
  // After a flush: lets the file's pages leave the cache.
  void forget_cached();
  // Copies the whole of `source` in, hashing what it writes; more than
  // `max_bytes` fails with std::errc::file_too_large.
  [[nodiscard]] std::expected<platform::StreamDigest, std::error_code> copy_hashing(
      const platform::FileHandle& source, std::uint64_t max_bytes);
  // Closes the file, so that it can be read back as a whole.
  void close();

  // Renames the file over `target`, replacing what is there.
  [[nodiscard]] std::error_code replace(const std::filesystem::path& target);
  // Moves the file to `target`; EEXIST when something is there.
  [[nodiscard]] std::error_code move_to_new(const std::filesystem::path& target);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  StagedFile(platform::FileHandle file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}

  platform::FileHandle file_;
  std::filesystem::path path_;
  bool placed_ = false;
};

}  // namespace vakro::install
