#pragma once
// The single steps of reading and writing state files and kept installers
// where other programs of the user may plant things: opens that never wait
// on a pipe and never follow a final link, the facts of the file actually
// opened, exclusive temporary files and their removal after a kill, whole
// writes, flushes, letting a file leave the cache and a move that never
// replaces. Temporary files are not made, nor files moved, in a folder
// that check_folders_above (platform/real_directory.h) refuses: the step
// fails with that refusal. Callers judge the facts and word the failures.
// Callable from any thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_handle.h"

namespace vakro::platform {

// Read-only, close-on-exec, non-blocking (a FIFO opens at once and is then
// judged by its kind), and never through a link as the last component
// (ELOOP).
[[nodiscard]] std::expected<FileHandle, std::error_code> open_no_follow(const std::filesystem::path& path);

enum class FileKind : std::uint8_t { Regular, Directory, Other };

struct OpenFileFacts {
  FileKind kind = FileKind::Other;  // Other: a FIFO, socket or device
  std::uint64_t size = 0;
};

// fstat of the open file.
[[nodiscard]] std::expected<OpenFileFacts, std::error_code> facts_of(const FileHandle& file);

// What tells one state of a file from another: which file it is, its size
// and the times of its last write and last change (the change time follows
// every write and cannot be set back by the user).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileIdentity&) const = default;
};

// Of the open file; of what `path` names, a final link not followed.
[[nodiscard]] std::expected<FileIdentity, std::error_code> identity_of(const FileHandle& file);
[[nodiscard]] std::expected<FileIdentity, std::error_code> identity_at(const std::filesystem::path& path);

// Reads from the file's current offset until its end or until `max_bytes`
// have been read.
[[nodiscard]] std::expected<std::string, std::error_code> read_up_to(const FileHandle& file,
                                                                     std::size_t max_bytes);

struct TemporaryFile {
  FileHandle file;  // open for reading and writing
  std::filesystem::path path;
};

// "too many temporary files exist": no free temporary name was found.
[[nodiscard]] std::error_code no_temporary_name();

// A new owner-only file in `folder` named ".tmp" and six random letters or
// digits, created exclusively without following a link; a name that exists
// is retried with another, at most 65,536 times (then no_temporary_name()).
[[nodiscard]] std::expected<TemporaryFile, std::error_code> create_temporary_file(
    const std::filesystem::path& folder);

// Whether create_temporary_file could have given the name.
[[nodiscard]] bool is_temporary_file_name(std::string_view name);

// Deletes what a killed writer left in `folder`: the ordinary files whose
// names create_temporary_file gives. The folder is opened without
// following a link as its last component; links and folders in it stay,
// whatever their names. The number deleted, or why the folder could not be
// read (ENOENT when it is missing); a file that cannot be deleted is passed
// over.
[[nodiscard]] std::expected<std::size_t, std::error_code> remove_temporary_files(
    const std::filesystem::path& folder);

// Writes all of `bytes`, repeating short and interrupted writes.
[[nodiscard]] std::error_code write_all(const FileHandle& file, std::string_view bytes);

// Returns once what was written is on the disk.
[[nodiscard]] std::error_code flush_to_disk(const FileHandle& file);

// Lets the file's pages leave the cache where they are on the disk: for a
// large file kept for later, so it does not crowd out what is in use.
void forget_cached(const FileHandle& file);

// Moves `from` to `to`, failing with EEXIST when something stands at `to`.
[[nodiscard]] std::error_code move_without_replacing(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);

}  // namespace vakro::platform
