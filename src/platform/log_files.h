#pragma once
// The descriptor-level pieces of the launcher's log: the log file, written
// one record per write(2) so that an abrupt process end loses no record
// already written, the echo to standard error, and the file steps of the
// one-time import and the rotation. Nothing is created, written or renamed
// in a folder that check_folders_above (platform/real_directory.h) refuses:
// the step fails with that refusal. Callable from any thread.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_handle.h"

namespace vakro::platform {

class LogFileHandle {
 public:
  LogFileHandle() = default;
  explicit LogFileHandle(FileHandle handle) : handle_(std::move(handle)) {}

  // The whole text in one write(2); a short write is completed by more.
  [[nodiscard]] std::error_code write_all(std::string_view text);
  // Flushes the written data to the disk.
  [[nodiscard]] std::error_code sync();

 private:
  FileHandle handle_;
};

// Creates the file (0600) or truncates an existing one, for writing.
[[nodiscard]] std::expected<LogFileHandle, std::error_code> create_log_file(
    const std::filesystem::path& path);

// Standard error, errors ignored.
void write_standard_error(std::string_view bytes);

enum class ImportOutcome : std::uint8_t { Copied, Skipped };

// Copies `from` into a new file `to` in chunks of 8 KiB. Skipped when `from`
// is missing or not a plain file (a link is not followed), or when `to`
// already exists; `to` is never overwritten.
[[nodiscard]] std::expected<ImportOutcome, std::error_code> import_file_once(
    const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `path` holding `text` unless it already exists (which is fine).
[[nodiscard]] std::error_code create_file_once(const std::filesystem::path& path, std::string_view text);

// Whether the metadata of `path` can be read (a link is not followed).
[[nodiscard]] bool metadata_readable(const std::filesystem::path& path);

// Renames `from` over `to`; a missing `from` is no error.
[[nodiscard]] std::error_code rename_if_present(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

}  // namespace vakro::platform
