#pragma once
// One font of the registry: its bytes (borrowed from the program for the
// built-in fonts, shared for files read or mapped from disk), the face
// within a collection, variation coordinates and the size tweak.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vakro::ui {

struct Variation {
  std::array<char, 4> tag{};
  float value = 0;
  bool operator==(const Variation&) const = default;
};

struct FontTweak {
  float scale = 1.0f;
  // A fraction of the font size by which glyphs move down.
  float y_offset_factor = 0.0f;
  bool operator==(const FontTweak&) const = default;
};

struct FontRecord {
  std::span<const std::uint8_t> bytes;
  // What keeps the bytes: null for the program's own, else the bytes read
  // or the file mapped, shared by every record of the same file.
  std::shared_ptr<const void> owner;
  std::uint32_t face_index = 0;
  std::vector<Variation> variations;
  FontTweak tweak;
  std::string origin;  // the file it came from, for messages; empty for built-in fonts
  // The bytes lie in a read-only mapping of a file (a font file mapped, or
  // the program's own data): between atlas builds their pages are given
  // back, and the next build reads them from the file again.
  bool file_backed = false;

  static FontRecord borrowed(std::span<const std::uint8_t> bytes) {
    FontRecord record;
    record.bytes = bytes;
    return record;
  }
  // A font of the program's own read-only data.
  static FontRecord built_in(std::span<const std::uint8_t> bytes) {
    FontRecord record = borrowed(bytes);
    record.file_backed = true;
    return record;
  }
  static FontRecord owned(std::vector<std::uint8_t> bytes, std::string origin) {
    auto kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    const std::span<const std::uint8_t> view = *kept;
    return held(std::move(kept), view, std::move(origin));
  }
  // Bytes `owner` keeps alive, which another record may share.
  static FontRecord held(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes,
                         std::string origin) {
    FontRecord record;
    record.owner = std::move(owner);
    record.bytes = bytes;
    record.origin = std::move(origin);
    return record;
  }

  bool operator==(const FontRecord& other) const {
    return bytes.data() == other.bytes.data() && bytes.size() == other.bytes.size() &&
           face_index == other.face_index && variations == other.variations && tweak == other.tweak;
  }
};

}  // namespace vakro::ui
