/*
 * Holds one temporary file from its creation until a rename gives it its final name. While placed_
 * is false, the destructor deletes the file at path_. Writing, copying and flushing need the open
 * handle, so they must come before close and before either move, which closes the file itself.
 */
#include "install/staged_file.h"

#include <utility>

#include "platform/file_steps.h"

namespace vakro::install {

namespace fs = std::filesystem;

std::expected<StagedFile, std::error_code> StagedFile::create(const fs::path& folder) {
  auto created = platform::create_temporary_file(folder);
  if (!created) return std::unexpected(created.error());
  return StagedFile(std::move(created->file), std::move(created->path));
}

// The source is marked as placed, so that its destructor does not delete the file the new object
// now owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : file_(std::move(other.file_)),
      path_(std::move(other.path_)),
      placed_(std::exchange(other.placed_, true)) {}

StagedFile::~StagedFile() {
  if (placed_) return;
  file_ = platform::FileHandle();
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::error_code StagedFile::write_text(std::string_view bytes) {
  return platform::write_all(file_, bytes);
}

std::error_code StagedFile::flush() {
  return platform::flush_to_disk(file_);
}

void StagedFile::forget_cached() {
  platform::forget_cached(file_);
}

std::expected<platform::StreamDigest, std::error_code> StagedFile::copy_hashing(
    const platform::FileHandle& source, std::uint64_t max_bytes) {
  return platform::copy_and_hash(source, file_, max_bytes);
}

void StagedFile::close() {
  file_ = platform::FileHandle();
}

std::error_code StagedFile::replace(const fs::path& target) {
  close();
  std::error_code error;
  fs::rename(path_, target, error);
  // After a failed rename this stays false, and the destructor deletes the temporary file.
  if (!error) placed_ = true;
  return error;
}

std::error_code StagedFile::move_to_new(const fs::path& target) {
  close();
  const std::error_code error = platform::move_without_replacing(path_, target);
  if (!error) placed_ = true;
  return error;
}

}  // namespace vakro::install
