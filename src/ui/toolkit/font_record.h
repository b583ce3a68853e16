#pragma once
// One font of the registry: its bytes (borrowed from the program for the
// built-in fonts, or had from a source for files read from disk), the face
// within a collection, variation coordinates and the size tweak.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

// A font's bytes in hand, alive while `keep` is, and the face to draw.
struct FontBytes {
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> keep;
  std::uint32_t face_index = 0;
  FontTweak tweak;
  std::string origin;  // the file they were read from, for messages
};

// Where the bytes of a font read from disk are had from: its file, read
// whole into the process's memory, so nothing done to the file reaches
// them. They are held from the read until given back, once an atlas holds
// their glyphs, and read again by the next build that needs them; a file
// that changed meanwhile is looked at again as its search looked at it, and
// one that no longer serves (gone, cut short, no longer the face chosen)
// is logged and passed over for the search's next candidate. Any thread.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // The bytes to draw: those held, else the file's read again. None once
  // no candidate serves.
  [[nodiscard]] virtual std::optional<FontBytes> load() = 0;
  // The bytes held go; a build reading them keeps them until it ends.
  virtual void give_back() = 0;
  [[nodiscard]] virtual bool holds_bytes() const = 0;
  // False once every candidate failed: the font is no longer to be had.
  [[nodiscard]] virtual bool available() const = 0;
};

struct FontRecord {
  // The bytes in hand: the program's own or bytes shared by `owner`; empty
  // for a font that has a source.
  std::span<const std::uint8_t> bytes;
  std::shared_ptr<const void> owner;
  std::shared_ptr<FontSource> source;
  // With a source, the face and tweak as found; a build draws those load() gives.
  std::uint32_t face_index = 0;
  std::vector<Variation> variations;
  FontTweak tweak;
  std::string origin;  // the file it came from, for messages; empty for built-in fonts
  // The bytes lie in the program's own read-only data: between atlas
  // builds their pages are given back, and the next build reads them from
  // the program's file again.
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
    FontRecord record;
    record.bytes = *kept;
    record.owner = std::move(kept);
    record.origin = std::move(origin);
    return record;
  }
  // A font read from disk, as its source found it.
  static FontRecord from(std::shared_ptr<FontSource> source, std::uint32_t face_index, FontTweak tweak,
                         std::string origin) {
    FontRecord record;
    record.source = std::move(source);
    record.face_index = face_index;
    record.tweak = tweak;
    record.origin = std::move(origin);
    return record;
  }

  // The bytes and face to draw now; none when there are none to be had.
  [[nodiscard]] std::optional<FontBytes> load() const {
    if (source) return source->load();
    if (bytes.empty()) return std::nullopt;
    return FontBytes{bytes, owner, face_index, tweak, origin};
  }

  bool operator==(const FontRecord& other) const {
    return bytes.data() == other.bytes.data() && bytes.size() == other.bytes.size() &&
           source == other.source && face_index == other.face_index && variations == other.variations &&
           tweak == other.tweak;
  }
};

}  // namespace vakro::ui
