#include "ui/toolkit/font_store.h"

#include <algorithm>
#include <utility>

#include "platform/free_memory.h"

namespace vakro::ui {
namespace {

// Whether an atlas built for `have` draws everything `want` asks for.
bool covers(const AtlasRequest& have, const AtlasRequest& want) {
  return have.pixels_per_point == want.pixels_per_point && have.definitions == want.definitions &&
         (have.glyphs.arabic || !want.glyphs.arabic) &&
         std::includes(have.fonts.begin(), have.fonts.end(), want.fonts.begin(), want.fonts.end()) &&
         std::includes(have.glyphs.characters.begin(), have.glyphs.characters.end(),
                       want.glyphs.characters.begin(), want.glyphs.characters.end());
}

}  // namespace

FontStore::FontStore(RepaintScheduler& scheduler)
    : scheduler_(scheduler),
      definitions_(FontDefinitions::toolkit_defaults()),
      atlas_(std::make_unique<FontAtlas>()),
      builder_([&scheduler] { scheduler.request_repaint(); }) {}

void FontStore::set_fonts(FontDefinitions definitions, std::span<const Style* const> styles) {
  if (definitions != definitions_) {
    definitions_ = std::move(definitions);
    dirty_ = true;
    scheduler_.request_repaint();
  }
  submit(styles);
}

void FontStore::declare_fonts(std::span<const FontId> fonts) {
  for (const FontId& id : fonts) {
    if (declared_fonts_.insert(id).second) dirty_ = true;
  }
}

bool FontStore::need_glyph(char32_t c) {
  if (c < 0x20 || c > 0xFFFF || in_general_ranges(c)) return false;
  if (in_arabic_ranges(c)) return !std::exchange(glyph_needs_.arabic, true);
  std::vector<char32_t>& characters = glyph_needs_.characters;
  const auto at = std::lower_bound(characters.begin(), characters.end(), c);
  if (at != characters.end() && *at == c) return false;
  if (characters.size() >= kMaxNeededCharacters) return false;
  characters.insert(at, c);
  return true;
}

void FontStore::require_glyphs(GlyphSet set) {
  if (set == GlyphSet::Arabic && !std::exchange(glyph_needs_.arabic, true)) {
    dirty_ = true;
    scheduler_.request_repaint();
  }
}

void FontStore::require_glyphs(std::u32string_view characters) {
  bool changed = false;
  for (const char32_t c : characters) changed = need_glyph(c) || changed;
  if (changed) {
    dirty_ = true;
    scheduler_.request_repaint();
  }
}

void FontStore::note_missing_glyph(char32_t c) {
  if (late_glyphs_.size() < kMaxNeededCharacters) late_glyphs_.insert(c);
  if (need_glyph(c)) {
    dirty_ = true;
    scheduler_.request_repaint();
  }
}

ImFont* FontStore::font(const FontId& id) {
  if (ImFont* built = atlas_->find(id)) return built;
  if (asked_fonts_.insert(id).second) {
    dirty_ = true;
    scheduler_.request_repaint();
  }
  return atlas_->nearest(id);
}

void FontStore::submit(std::span<const Style* const> styles) {
  if (!dirty_) return;
  dirty_ = false;
  // Fonts of earlier styles are left out unless a pass asked for them.
  std::set<FontId> fonts = declared_fonts_;
  fonts.insert(asked_fonts_.begin(), asked_fonts_.end());
  for (const Style* style : styles) {
    for (const auto& [text_style, id] : style->text_styles) fonts.insert(id);
  }
  AtlasRequest request{definitions_, std::move(fonts), glyph_needs_, atlas_pixels_per_point_};
  if (requested_ && covers(*requested_, request)) return;  // fewer fonts than built are no reason to build
  requested_ = request;
  builder_.submit(std::move(request));
}

void FontStore::take(std::unique_ptr<FontAtlas> atlas, const FontId& default_font) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts = &atlas->imgui();
  io.FontDefault = atlas->nearest(default_font);
  // The old atlas goes; the upload below replaces its texture.
  atlas_ = std::move(atlas);
  ++atlas_generation_;
  uploaded_ = false;
  texture_lost_ = false;
}

void FontStore::prepare(float pixels_per_point, std::span<const Style* const> styles,
                        const FontId& default_font) {
  if (pixels_per_point > 0 && pixels_per_point != atlas_pixels_per_point_) {
    atlas_pixels_per_point_ = pixels_per_point;
    dirty_ = true;
  }
  submit(styles);
  const bool nothing_to_draw_with = atlas_generation_ == 0 || texture_lost_;
  std::unique_ptr<FontAtlas> finished =
      nothing_to_draw_with || (passes_wait_ && builder_.pending()) ? builder_.wait() : builder_.take();
  if (!finished && nothing_to_draw_with) {
    // The atlas thread failed (logged there): build here rather than draw nothing.
    finished = FontAtlas::build(requested_.value_or(AtlasRequest{}));
  }
  if (finished) take(std::move(finished), default_font);
  if (uploaded_) return;
  ImFontAtlas& pixels = atlas_->imgui();
  if (uploader_) {
    uploader_(pixels);
  } else {
    // Without a renderer the texture is a number that only tells it apart.
    pixels.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  }
  pixels.ClearTexData();
  uploaded_ = true;
  // The build's faces and pixels are freed by now, on two threads' arenas.
  platform::return_free_memory();
}

bool FontStore::pending() const {
  return dirty_ || builder_.pending() || !uploaded_;
}

void FontStore::invalidate_texture() {
  // The pixels were dropped after the upload: the same atlas is built again.
  texture_lost_ = true;
  uploaded_ = false;
  requested_.reset();
  dirty_ = true;
}

}  // namespace vakro::ui
