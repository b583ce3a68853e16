#include "ui/toolkit/font_atlas.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/thread_start.h"
#include "ui/toolkit/freetype_face.h"

namespace vakro::ui {
namespace {

constexpr std::string_view kAtlasTarget = "vakro::ui::fonts";

// What the interface languages write: Latin with its Western and Central
// European letters, Russian's Cyrillic, punctuation, the euro sign and the
// arrows. Every other character (Greek, Vietnamese, shapes, dingbats,
// signs, U+FFFD) comes one by one, as the launcher declares or a drawn text
// needs it, so a fallback that has thousands of them is not built whole at
// every size. ImGui indexes each font by code point up to its highest one:
// without U+FFFD that index stays small.
constexpr ImWchar kGeneral[] = {0x0020, 0x017F, 0x0400, 0x045F, 0x2010, 0x2027, 0x2030, 0x203A,
                                0x20AC, 0x20AC, 0x2190, 0x2193, 0x2197, 0x2197, 0};
// Arabic's letters, marks, digits and punctuation, and the presentation
// forms the shaping writes them as; the other Arabic blocks (Persian and
// Urdu forms, ligatures) come one by one, when drawn.
constexpr ImWchar kArabic[] = {0x0600, 0x06FF, 0xFE70, 0xFEFF, 0};
// Chinese and Japanese punctuation and the full-width forms; the
// ideographs and kana come one by one, as the language's texts or a drawn
// text need them.
constexpr ImWchar kCjk[] = {0x3000, 0x303F, 0xFF00, 0xFF65, 0};

bool in_pairs(const ImWchar* pairs, char32_t c) {
  for (; *pairs != 0; pairs += 2) {
    if (c >= pairs[0] && c <= pairs[1]) return true;
  }
  return false;
}

const ImWchar* base_ranges(GlyphSet set) {
  switch (set) {
    case GlyphSet::General:
      return kGeneral;
    case GlyphSet::Arabic:
      return kArabic;
    case GlyphSet::Chinese:
    case GlyphSet::Japanese:
      return kCjk;
  }
  return kGeneral;
}

// The base ranges followed by each run of consecutive characters.
std::vector<ImWchar> ranges_with(const ImWchar* base, const std::vector<char32_t>& characters) {
  std::vector<ImWchar> ranges;
  for (; *base != 0; base += 2) ranges.insert(ranges.end(), {base[0], base[1]});
  for (std::size_t i = 0; i < characters.size();) {
    const char32_t first = characters[i];
    if (first == 0 || first > 0xFFFF) break;  // sorted: the rest cannot be drawn either
    char32_t last = first;
    while (++i < characters.size() && characters[i] == last + 1 && characters[i] <= 0xFFFF)
      last = characters[i];
    ranges.insert(ranges.end(), {static_cast<ImWchar>(first), static_cast<ImWchar>(last)});
  }
  ranges.push_back(0);
  return ranges;
}

// The face's line (ascent to descent, as FreeType sizes it) in ems; 0 when
// FreeType cannot open the face.
float line_in_ems(const FontRecord& record) {
  auto face = FreeTypeFace::open(record.bytes, record.face_index);
  if (!face) return 0.0f;
  const FT_Face f = face->get();
  if (f->units_per_EM == 0) return 1.0f;  // a bitmap font: its size as it is
  const float line = static_cast<float>(f->ascender - f->descender) / f->units_per_EM;
  return line > 0 ? line : 1.0f;
}

bool needs_set(const AtlasRequest& request, GlyphSet set) {
  return set != GlyphSet::Arabic || request.glyphs.arabic;
}

}  // namespace

bool in_general_ranges(char32_t c) {
  return in_pairs(kGeneral, c);
}

bool in_arabic_ranges(char32_t c) {
  return in_pairs(kArabic, c);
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
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

  std::map<GlyphSet, const ImWchar*> ranges;
  for (const GlyphSet set : {GlyphSet::General, GlyphSet::Arabic, GlyphSet::Chinese, GlyphSet::Japanese}) {
    built->ranges_.push_back(ranges_with(base_ranges(set), r.glyphs.characters));
    ranges[set] = built->ranges_.back().data();
  }
  std::map<std::string, float> lines;  // by font name, measured once a build

  for (const FontId& id : r.fonts) {
    const float pixels = std::round(id.size * r.pixels_per_point * 4) / 4;
    ImFont* font = nullptr;
    float em_pixels = 0;
    const auto family = r.definitions.families.find(id.family);
    if (family != r.definitions.families.end() && pixels > 0) {
      for (const std::string& name : family->second) {
        const auto record = r.definitions.fonts.find(name);
        if (record == r.definitions.fonts.end() || record->second.bytes.empty()) continue;
        const auto set_entry = r.definitions.glyph_sets.find(name);
        const GlyphSet set =
            set_entry == r.definitions.glyph_sets.end() ? GlyphSet::General : set_entry->second;
        if (!needs_set(r, set)) continue;
        auto [line, fresh] = lines.try_emplace(name, 0.0f);
        if (fresh) line->second = line_in_ems(record->second);
        if (line->second <= 0) continue;  // FreeType refuses it: the next source draws instead
        // The family's own font fills the row; the others get its em.
        if (font == nullptr) em_pixels = pixels / line->second;
        const FontTweak& tweak = record->second.tweak;
        ImFontConfig config;
        config.FontData = const_cast<std::uint8_t*>(record->second.bytes.data());
        config.FontDataSize = static_cast<int>(record->second.bytes.size());
        // Owned, so ImGui does not copy it; detached again before the atlas frees anything.
        config.FontDataOwnedByAtlas = true;
        built->borrowed_.push_back(config.FontData);
        config.FontNo = static_cast<int>(record->second.face_index);
        config.SizePixels = (font == nullptr ? pixels : em_pixels * line->second) * tweak.scale;
        config.GlyphOffset.y = std::round(tweak.y_offset_factor * pixels);
        config.GlyphRanges = ranges[set];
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
    atlas.Build();
  }
  // The inputs are not needed once the glyphs are in the texture.
  built->detach_borrowed_bytes();
  atlas.ClearInputData();
  // RGBA for the upload, made here rather than on the window thread.
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  if (atlas.TexPixelsAlpha8 != nullptr) {
    IM_FREE(atlas.TexPixelsAlpha8);
    atlas.TexPixelsAlpha8 = nullptr;
  }
  return built;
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
  return best;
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
    if (!changed_.wait(lock, stop, [this] { return queued_.has_value(); })) return;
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

std::uint64_t AtlasBuilder::builds() const {
  const std::lock_guard lock(mutex_);
  return builds_;
}

}  // namespace vakro::ui
