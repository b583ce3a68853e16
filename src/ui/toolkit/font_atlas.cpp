#include "ui/toolkit/font_atlas.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/thread_start.h"
#include "ui/toolkit/freetype_face.h"

namespace vakro::ui {
namespace {

constexpr std::string_view kAtlasTarget = "vakro::ui::fonts";

// Where a character is asked for by script: the family's own fonts and the
// toolkit's defaults draw the general ranges and everything else but
// Arabic, the Arabic fallback draws Arabic (DejaVu Sans, first in every
// family, has Arabic letters without the presentation forms the shaping
// writes), and the Chinese and Japanese fallback what the general ranges
// lack. ImGui indexes each font by code point up to its highest one.
constexpr ImWchar kGeneral[] = {0x0020, 0x017F, 0x0400, 0x045F, 0x2010, 0x2027, 0x2030, 0x203A,
                                0x20AC, 0x20AC, 0x2190, 0x2193, 0x2197, 0x2197, 0};
constexpr ImWchar kArabic[] = {0x0600, 0x06FF, 0xFB50, 0xFDFF, 0xFE70, 0xFEFF, 0};

bool in_pairs(const ImWchar* pairs, char32_t c) {
  for (; *pairs != 0; pairs += 2) {
    if (c >= pairs[0] && c <= pairs[1]) return true;
  }
  return false;
}

bool asked_of(GlyphSet set, char32_t c) {
  switch (set) {
    case GlyphSet::General:
      return !in_pairs(kArabic, c);
    case GlyphSet::Arabic:
      return in_pairs(kArabic, c) || !in_pairs(kGeneral, c);
    case GlyphSet::Chinese:
    case GlyphSet::Japanese:
      return !in_pairs(kArabic, c) && !in_pairs(kGeneral, c);
  }
  return true;
}

// The characters of `set` among `characters` (sorted), as ImGui's ranges:
// pairs of first and last, ending in 0.
std::vector<ImWchar> ranges_of(GlyphSet set, const std::vector<char32_t>& characters) {
  std::vector<ImWchar> ranges;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char32_t c = characters[i];
    if (c == 0 || c > 0xFFFF) break;  // sorted: the rest cannot be drawn either
    if (!asked_of(set, c)) continue;
    if (!ranges.empty() && ranges.back() + 1u == c) {
      ranges.back() = static_cast<ImWchar>(c);
    } else {
      ranges.insert(ranges.end(), {static_cast<ImWchar>(c), static_cast<ImWchar>(c)});
    }
  }
  ranges.push_back(0);
  return ranges;
}

// Printable ASCII, which every font holds whatever it is asked for: ImGui
// stands "?" in for a missing glyph and ends a cut row with dots.
const std::vector<char32_t>& ascii() {
  static const std::vector<char32_t> characters = [] {
    std::vector<char32_t> all;
    for (char32_t c = 0x20; c < 0x7F; ++c) all.push_back(c);
    return all;
  }();
  return characters;
}

// The font's characters: ASCII, the shared ones and its own.
std::vector<char32_t> characters_of(const GlyphNeeds& needs, const FontId& id) {
  std::vector<char32_t> both;
  std::set_union(ascii().begin(), ascii().end(), needs.shared.begin(), needs.shared.end(),
                 std::back_inserter(both));
  const auto own = needs.by_font.find(id);
  if (own == needs.by_font.end() || own->second.empty()) return both;
  std::vector<char32_t> all;
  std::set_union(both.begin(), both.end(), own->second.begin(), own->second.end(), std::back_inserter(all));
  return all;
}

bool insert_sorted(std::vector<char32_t>& characters, char32_t c, std::size_t at_most) {
  const auto at = std::lower_bound(characters.begin(), characters.end(), c);
  if (at != characters.end() && *at == c) return false;
  if (characters.size() >= at_most) return false;
  characters.insert(at, c);
  return true;
}

// What sizing a source needs of its face, in ems: its line (ascent to
// descent, as FreeType sizes it; 0 when FreeType cannot open the face) and
// how far its Arabic letters and marks reach above and below the baseline.
struct FaceHeights {
  float line = 0;
  float arabic_top = 0;
  float arabic_bottom = 0;  // below the baseline, negative
};

// The letters and marks as written and the forms the shaping draws.
constexpr std::pair<char32_t, char32_t> kArabicDrawn[] = {{0x0621, 0x0652}, {0xFE70, 0xFEFC}};

FaceHeights heights_of(const FontRecord& record) {
  auto face = FreeTypeFace::open(record.bytes, record.face_index);
  if (!face) return {};
  const FT_Face f = face->get();
  if (f->units_per_EM == 0) return {1.0f};  // a bitmap font: its size as it is
  FaceHeights heights;
  const float line = static_cast<float>(f->ascender - f->descender) / f->units_per_EM;
  heights.line = line > 0 ? line : 1.0f;
  for (const auto& [first, last] : kArabicDrawn) {
    const auto [top, bottom] = face->outline_extent(first, last);
    heights.arabic_top = std::max(heights.arabic_top, top);
    heights.arabic_bottom = std::min(heights.arabic_bottom, bottom);
  }
  return heights;
}

// The fonts one build draws from, in hand: a file's bytes held or read
// again (and looked at again when the file changed), kept until the build
// ends. A font none of whose files serves any more is not to be had, and
// its families go on without it.
class FontsInHand {
 public:
  explicit FontsInHand(const FontDefinitions& definitions) : definitions_(definitions) {}
  using Fonts = std::map<std::string, FontRecord>;
  Fonts::const_iterator find(const std::string& name) {
    if (const auto held = fonts_.find(name); held != fonts_.end() || missing_.contains(name)) return held;
    const auto record = definitions_.fonts.find(name);
    const std::optional<FontBytes> bytes =
        record == definitions_.fonts.end() ? std::nullopt : record->second.load();
    if (!bytes) {
      missing_.insert(name);
      return fonts_.end();
    }
    FontRecord in_hand = record->second;
    in_hand.source.reset();
    in_hand.bytes = bytes->bytes;
    in_hand.owner = bytes->keep;
    in_hand.face_index = bytes->face_index;
    in_hand.tweak = bytes->tweak;
    return fonts_.emplace(name, std::move(in_hand)).first;
  }
  Fonts::const_iterator end() const { return fonts_.end(); }

 private:
  const FontDefinitions& definitions_;
  Fonts fonts_;
  std::set<std::string> missing_;
};

}  // namespace

bool in_general_ranges(char32_t c) {
  return in_pairs(kGeneral, c);
}

bool in_arabic_ranges(char32_t c) {
  return in_pairs(kArabic, c);
}

bool GlyphNeeds::holds(const FontId& font, char32_t c) const {
  if ((c >= 0x20 && c < 0x7F) || std::binary_search(shared.begin(), shared.end(), c)) return true;
  const auto own = by_font.find(font);
  return own != by_font.end() && std::binary_search(own->second.begin(), own->second.end(), c);
}

bool GlyphNeeds::add_shared(char32_t c) {
  return insert_sorted(shared, c, 4 * kMaxNeededCharacters);
}

bool GlyphNeeds::add(const FontId& font, char32_t c) {
  if (std::binary_search(shared.begin(), shared.end(), c)) return false;
  return insert_sorted(by_font[font], c, kMaxNeededCharacters);
}

bool GlyphNeeds::covers(const GlyphNeeds& other) const {
  if (!std::includes(shared.begin(), shared.end(), other.shared.begin(), other.shared.end())) return false;
  for (const auto& [font, characters] : other.by_font) {
    for (const char32_t c : characters) {
      if (!holds(font, c)) return false;
    }
  }
  return true;
}

FontAtlas::FontAtlas() = default;

FontAtlas::~FontAtlas() {
  detach_borrowed_bytes();
}

void FontAtlas::detach_borrowed_bytes() {
  // The atlas frees what it owns; the bytes it was lent are the caller's.
  for (ImFontConfig& config : atlas_.ConfigData) {
    if (std::find(borrowed_.begin(), borrowed_.end(), config.FontData) != borrowed_.end()) {
      config.FontData = nullptr;
    }
  }
  borrowed_.clear();
}

std::unique_ptr<FontAtlas> FontAtlas::build(AtlasRequest request) {
  auto built = std::make_unique<FontAtlas>();
  built->request_ = std::move(request);
  const AtlasRequest& r = built->request_;
  ImFontAtlas& atlas = built->atlas_;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.TexDesiredWidth = 4096;
  // The window draws its own pointer, never ImGui's.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight | ImFontAtlasFlags_NoMouseCursors;

  std::map<std::string, FaceHeights> heights;  // by font name, measured once a build
  FontsInHand in_hand(r.definitions);          // outlives the atlas's own use of the bytes

  for (const FontId& id : r.fonts) {
    const float pixels = std::round(id.size * r.pixels_per_point * 4) / 4;
    ImFont* font = nullptr;
    float em_pixels = 0;  // the family's own font's em, as drawn
    const std::vector<char32_t> characters = characters_of(r.glyphs, id);
    std::map<GlyphSet, const ImWchar*> ranges;  // read by Build(), which keeps them in ranges_
    const auto ranges_for = [&](GlyphSet set) {
      auto [at, fresh] = ranges.try_emplace(set, nullptr);
      if (fresh) {
        built->ranges_.push_back(ranges_of(set, characters));
        at->second = built->ranges_.back().data();
      }
      return at->second;
    };
    const auto family = r.definitions.families.find(id.family);
    if (family != r.definitions.families.end() && pixels > 0) {
      for (const std::string& name : family->second) {
        if (!r.definitions.fonts.contains(name)) continue;
        const auto set_entry = r.definitions.glyph_sets.find(name);
        const GlyphSet set =
            set_entry == r.definitions.glyph_sets.end() ? GlyphSet::General : set_entry->second;
        const ImWchar* glyph_ranges = ranges_for(set);
        // A fallback no character of the font needs is left out (and not
        // read); the font's own always goes in.
        if (font != nullptr && glyph_ranges[0] == 0) continue;
        const auto record = in_hand.find(name);
        if (record == in_hand.end()) continue;
        auto [measured, fresh] = heights.try_emplace(name);
        if (fresh) measured->second = heights_of(record->second);
        const FaceHeights& face = measured->second;
        if (face.line <= 0) continue;  // FreeType refuses it: the next source draws instead
        const FontTweak& tweak = record->second.tweak;
        // The builder sizes a face by the whole pixels of its line. The
        // family's own font fills the row; every other source takes the
        // family's em times its tweak's scale, as near as whole pixels of
        // its own line come: at that em Arabic's alef stands as tall as the
        // Latin capitals, where sized by their ascent and descent Arabic and
        // Chinese stood half as tall as the Latin beside them.
        float line_pixels = 0;
        if (font == nullptr) {
          line_pixels = std::max(1.0f, std::floor(pixels * tweak.scale));
          em_pixels = line_pixels / face.line;
        } else {
          line_pixels = std::max(1.0f, std::round(em_pixels * tweak.scale * face.line));
        }
        const float offset = std::round(tweak.y_offset_factor * pixels);
        if (set == GlyphSet::Arabic && font != nullptr) {
          const float em = line_pixels / face.line;
          built->arabic_lines_[font] = {std::ceil(face.arabic_top * em - offset),
                                        std::ceil(offset - face.arabic_bottom * em)};
        }
        ImFontConfig config;
        config.FontData = const_cast<std::uint8_t*>(record->second.bytes.data());
        config.FontDataSize = static_cast<int>(record->second.bytes.size());
        // Owned, so ImGui does not copy it; detached again before the atlas frees anything.
        config.FontDataOwnedByAtlas = true;
        built->borrowed_.push_back(config.FontData);
        config.FontNo = static_cast<int>(record->second.face_index);
        // The family's own keeps its size, which the font reports and texts scale by.
        config.SizePixels = font == nullptr ? pixels * tweak.scale : line_pixels;
        config.GlyphOffset.y = offset;
        config.GlyphRanges = glyph_ranges;
        config.MergeMode = font != nullptr;
        // Hinting the Arabic fallback costs as much as the rest of the atlas
        // and squeezes its curves; unhinted it keeps its shapes.
        if (set == GlyphSet::Arabic) config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
        std::snprintf(config.Name, sizeof config.Name, "%s %.2f", name.c_str(), id.size);
        ImFont* added = atlas.AddFont(&config);
        if (font == nullptr) font = added;
      }
    }
    if (font == nullptr) {
      ImFontConfig config;
      config.SizePixels = pixels > 0 ? pixels : 13.0f;
      font = atlas.AddFontDefault(&config);
    }
    built->fonts_[id] = font;
    built->built_.insert(id);
  }
  if (r.fonts.empty()) atlas.AddFontDefault();

  built->ok_ = atlas.Build();
  if (!built->ok_) {
    // A source FreeType refused while building: ImGui's own font for everything.
    built->detach_borrowed_bytes();
    atlas.Clear();
    ImFont* fallback = atlas.AddFontDefault();
    for (auto& [id, font] : built->fonts_) font = fallback;
    built->arabic_lines_.clear();
    atlas.Build();
  }
  // The inputs are not needed once the glyphs are in the texture.
  built->detach_borrowed_bytes();
  atlas.ClearInputData();
  return built;
}

std::unique_ptr<FontAtlas> FontAtlas::placeholder() {
  auto built = std::make_unique<FontAtlas>();
  static constexpr ImWchar kSpace[] = {0x20, 0x20, 0};
  ImFontConfig config;
  config.GlyphRanges = kSpace;
  built->atlas_.Flags |= ImFontAtlasFlags_NoMouseCursors;
  ImFont* font = built->atlas_.AddFontDefault(&config);
  built->ok_ = built->atlas_.Build();
  built->atlas_.ClearInputData();
  built->fallback_ = font;
  return built;
}

std::optional<FontAtlas::Extent> FontAtlas::arabic_line(const ImFont* font) const {
  const auto found = arabic_lines_.find(font);
  if (found == arabic_lines_.end()) return std::nullopt;
  return found->second;
}

ImFont* FontAtlas::find(const FontId& id) const {
  const auto found = fonts_.find(id);
  return found == fonts_.end() ? nullptr : found->second;
}

ImFont* FontAtlas::nearest(const FontId& id) const {
  ImFont* best = nullptr;
  float distance = INFINITY;
  for (const auto& [built, font] : fonts_) {
    if (built.family != id.family) continue;
    if (const float d = std::fabs(built.size - id.size); d < distance) {
      distance = d;
      best = font;
    }
  }
  if (best == nullptr && !fonts_.empty()) best = fonts_.begin()->second;
  return best != nullptr ? best : fallback_;
}

AtlasBuilder::AtlasBuilder(std::function<void()> on_built) : on_built_(std::move(on_built)) {}

AtlasBuilder::~AtlasBuilder() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void AtlasBuilder::submit(AtlasRequest request) {
  std::unique_lock lock(mutex_);
  queued_ = std::move(request);
  if (!thread_.joinable()) {
    try {
      thread_ = platform::start_thread({.name = "vakro-fonts",
                                        .log_target = std::string(kAtlasTarget),
                                        .body = [this](std::stop_token stop) { run(std::move(stop)); }});
    } catch (const std::system_error& error) {
      // No thread to be had: build here, as a pass would otherwise wait forever.
      AtlasRequest now = std::move(*queued_);
      queued_.reset();
      lock.unlock();
      std::unique_ptr<FontAtlas> atlas = FontAtlas::build(std::move(now));
      lock.lock();
      std::swap(finished_, atlas);
      ++builds_;
      changed_.notify_all();
      lock.unlock();
      return;  // `atlas`, the one not taken, goes here, outside the lock
    }
  }
  changed_.notify_all();
}

void AtlasBuilder::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!changed_.wait(lock, stop, [this] { return queued_.has_value() && !held_; })) return;
    AtlasRequest request = std::move(*queued_);
    queued_.reset();
    building_ = true;
    lock.unlock();
    std::unique_ptr<FontAtlas> atlas;
    if (!platform::run_guarded(kAtlasTarget, [&] { atlas = FontAtlas::build(std::move(request)); })) {
      atlas.reset();  // logged as an internal error; the pass builds for itself
    }
    lock.lock();
    if (atlas) std::swap(finished_, atlas);
    building_ = false;
    ++builds_;
    const bool waited_for = waiters_ > 0;
    changed_.notify_all();
    lock.unlock();
    atlas.reset();  // one not taken in time
    // A pass that waits for this build draws with it; only others need waking.
    if (on_built_ && !waited_for) on_built_();
    lock.lock();
  }
}

std::unique_ptr<FontAtlas> AtlasBuilder::take() {
  const std::lock_guard lock(mutex_);
  return std::move(finished_);
}

std::unique_ptr<FontAtlas> AtlasBuilder::wait() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  changed_.wait(lock, [this] { return !queued_ && !building_; });
  --waiters_;
  return std::move(finished_);
}

bool AtlasBuilder::pending() const {
  const std::lock_guard lock(mutex_);
  return queued_ || building_ || finished_;
}

void AtlasBuilder::hold(bool held) {
  const std::lock_guard lock(mutex_);
  held_ = held;
  changed_.notify_all();
}

std::uint64_t AtlasBuilder::builds() const {
  const std::lock_guard lock(mutex_);
  return builds_;
}

}  // namespace vakro::ui
