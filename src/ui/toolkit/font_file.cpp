/*
 * Keeps font bytes read from disk and settles which file a font is drawn from. A FontFile shares
 * one read of its path until give_back. A FileFont loads from the candidate in found_, moves on
 * when that stops serving, and turns to search_.instead when none is left. FileFont::load takes
 * the file's mutex while holding its own, so the two must not be taken in the opposite order.
 */
#include "ui/toolkit/font_file.h"

#include <functional>
#include <utility>

#include "base/log.h"
#include "platform/font_files.h"

namespace vakro::ui {

std::expected<FontFile::Bytes, std::error_code> FontFile::read() {
  // Held through the read: a second reader takes the first one's bytes.
  const std::lock_guard lock(mutex_);
  if (held_) return *held_;
  auto bytes = platform::read_font_file(path_, kMaxFontFileBytes);
  // A failure is not kept, so the next call tries the file again.
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Taken before the bytes are moved away below. FileFont::load compares it to notice that a file
  // changed between reads.
  const std::size_t digest = std::hash<std::string_view>{}(text);
  held_ = Bytes{std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), digest};
  return *held_;
}

void FontFile::give_back() {
  // Swapped out so that the bytes are let go after the lock is released; whoever still shares them
  // keeps them alive.
  std::optional<Bytes> going;
  {
    const std::lock_guard lock(mutex_);
    going.swap(held_);
  }
}

bool FontFile::holds() const {
  const std::lock_guard lock(mutex_);
  return held_.has_value();
}

FileFont::FileFont(std::vector<Candidate> candidates, Found found, Search search)
    : candidates_(std::move(candidates)), search_(std::move(search)), found_(found) {}

std::optional<FontBytes> FileFont::load() {
  std::unique_lock lock(mutex_);
  while (found_) {
    const Candidate& candidate = candidates_[found_->candidate];
    const std::string shown = candidate.file->path().string();
    const auto read = candidate.file->read();
    if (read) {
      if (read->digest != found_->digest) {
        // Another file stands there now, or this one was rewritten: it
        // serves only as its search would take it.
        auto face = search_.judge(*read->data, candidate);
        if (!face) {
          log::warn(search_.target, "{} changed and can no longer be drawn from: {}", shown, face.error());
          // Done before found_ moves on: after that, file_in_use no longer leads to this file and
          // FileFont::give_back would not reach its bytes.
          candidate.file->give_back();
          found_ = search_.go_on(candidates_, found_->candidate + 1);
          continue;
        }
        log::info(search_.target, "{} changed and is drawn from again (face {})", shown, face->index);
        found_->face = *face;
        found_->digest = read->digest;
      }
      return FontBytes{*read->data, read->data, found_->face.index, found_->face.tweak, shown};
    }
    log::warn(search_.target, "couldn't read {}: {}", shown, read.error().message());
    found_ = search_.go_on(candidates_, found_->candidate + 1);
  }
  // The substitute loads without this font's lock, so other calls here need not wait for it.
  lock.unlock();
  if (search_.instead) return search_.instead->load();
  return std::nullopt;
}

void FileFont::give_back() {
  if (const std::shared_ptr<FontFile> file = file_in_use()) return file->give_back();
  if (search_.instead) search_.instead->give_back();
}

bool FileFont::holds_bytes() const {
  if (const std::shared_ptr<FontFile> file = file_in_use()) return file->holds();
  return search_.instead && search_.instead->holds_bytes();
}

bool FileFont::available() const {
  if (file_in_use()) return true;
  return search_.instead && search_.instead->available();
}

std::shared_ptr<FontFile> FileFont::file_in_use() const {
  const std::lock_guard lock(mutex_);
  return found_ ? candidates_[found_->candidate].file : nullptr;
}

// A refused file gives its bytes back, while the chosen one keeps them: a load soon after takes
// them from memory, and the equal digest spares a second judging.
std::optional<FileFont::Found> first_serving(std::span<const FileFont::Candidate> candidates,
                                             std::size_t from, const FileFont::Judge& judge) {
  for (std::size_t i = from; i < candidates.size(); ++i) {
    const FileFont::Candidate& candidate = candidates[i];
    const auto read = candidate.file->read();
    if (!read) continue;
    if (auto face = judge(*read->data, candidate)) return FileFont::Found{i, *face, read->digest};
    candidate.file->give_back();
  }
  return std::nullopt;
}

}  // namespace vakro::ui
