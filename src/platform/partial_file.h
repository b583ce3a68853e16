#pragma once
// The file a download writes as its bytes arrive: emptied (created
// owner-only when missing) or appended to, written whole, sent to the disk
// as it goes and flushed, read back where a part written earlier must be
// hashed, and moved into place. Nothing is written or moved in a folder
// that check_folders_above (platform/real_directory.h) refuses: the open or
// move fails with that refusal. One thread at a time.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace vakro::platform {

class PartialFile {
 public:
  PartialFile() = default;
  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&& other) noexcept;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  // Empties the file for writing, creating it owner-only when it is missing.
  [[nodiscard]] static std::expected<PartialFile, std::error_code> create_empty(
      const std::filesystem::path& path);
  // Appends to a file that exists.
  [[nodiscard]] static std::expected<PartialFile, std::error_code> open_for_append(
      const std::filesystem::path& path);
  [[nodiscard]] static std::expected<PartialFile, std::error_code> open_for_reading(
      const std::filesystem::path& path);

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }

  // All of `bytes`, or the failure.
  [[nodiscard]] std::error_code write(std::span<const std::uint8_t> bytes);
  // Sends what was written from `offset` on for `length` bytes on its way
  // to the disk, without waiting for it; a failure shows in the next flush.
  void start_writing_back(std::uint64_t offset, std::uint64_t length);
  // Returns once everything written is on the disk.
  [[nodiscard]] std::error_code flush();
  // Up to `buffer.size()` bytes from `offset`; 0 at the end of the file.
  [[nodiscard]] std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset,
                                                                    std::span<std::uint8_t> buffer) const;
  [[nodiscard]] std::expected<std::uint64_t, std::error_code> size() const;

 private:
  explicit PartialFile(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// Sets the modification time of the file at `path` to now, opening it for
// writing without following a link; false when that fails.
[[nodiscard]] bool touch_file(const std::filesystem::path& path);

// Renames `from` over `to`, then flushes their folder, so that the new name
// survives a crash of the system. A folder that cannot be flushed is no
// failure: the move happened either way.
[[nodiscard]] std::error_code move_into_place(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

}  // namespace vakro::platform
