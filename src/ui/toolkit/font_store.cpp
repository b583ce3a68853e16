#include "ui/toolkit/font_store.h"

#include <algorithm>
#include <utility>

#include "platform/font_files.h"
#include "platform/free_memory.h"

namespace vakro::ui {
namespace {

// Whether an atlas built for `have` draws everything `want` asks for.
bool covers(const AtlasRequest& have, const AtlasRequest& want) {
  return have.pixels_per_point == want.pixels_per_point && have.definitions == want.definitions &&
         std::includes(have.fonts.begin(), have.fonts.end(), want.fonts.begin(), want.fonts.end()) &&
         have.glyphs.covers(want.glyphs);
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

void FontStore::require_glyphs(std::u32string_view characters) {
  bool changed = false;
  for (const char32_t c : characters) {
    if (c >= 0x20 && c <= 0xFFFF) changed = glyph_needs_.add_shared(c) || changed;
  }
  if (changed) {
    dirty_ = true;
    scheduler_.request_repaint();
  }
}

FontStore::MissingGlyph FontStore::missing_glyph(const FontId& id, char32_t c) {
  if (late_glyphs_.size() < kMaxNeededCharacters) late_glyphs_.insert(c);
  const auto absent = [&] {
    if (absent_glyphs_.size() < kMaxNeededCharacters) absent_glyphs_.insert(c);
    return MissingGlyph::Absent;
  };
  if (c < 0x20 || c > 0xFFFF) return absent();  // ImGui's atlas holds none of these
  // The atlas in use asked the font's sources for it: none has it.
  if (built_atlas_ && atlas_->find(id) != nullptr && atlas_->request().glyphs.holds(id, c)) return absent();
  if (glyph_needs_.add(id, c)) {
    dirty_ = true;
    scheduler_.request_repaint();
    return MissingGlyph::Coming;
  }
  // Asked for before: coming while a build is due or under way; else the
  // build failed (logged), or the font has no room for more.
  return glyph_needs_.holds(id, c) && building() ? MissingGlyph::Coming : absent();
}

ImFont* FontStore::font(const FontId& id) {
  if (ImFont* built = atlas_->find(id)) return built;
  if (asked_fonts_.insert(id).second) {
    dirty_ = true;
    scheduler_.request_repaint();
  }
  return atlas_->nearest(id);
}

bool FontStore::font_coming(const FontId& id) const {
  return atlas_->find(id) == nullptr && (!built_atlas_ || building());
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

void FontStore::take(std::unique_ptr<FontAtlas> atlas, const FontId& default_font, bool built) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts = &atlas->imgui();
  io.FontDefault = atlas->nearest(default_font);
  // The old atlas goes; the upload below replaces its texture.
  atlas_ = std::move(atlas);
  ++atlas_generation_;
  built_atlas_ = built;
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
  const bool nothing_to_draw_with = !built_atlas_ || texture_lost_;
  const bool first_pass = std::exchange(first_pass_, false);
  if (nothing_to_draw_with && first_pass && !passes_wait_) {
    // The window's first pass goes on screen at once: on the finished build
    // if there is one, else on the placeholder.
    if (std::unique_ptr<FontAtlas> finished = builder_.take()) {
      take(std::move(finished), default_font, true);
    } else {
      take(FontAtlas::placeholder(), default_font, false);
    }
  } else {
    std::unique_ptr<FontAtlas> finished =
        nothing_to_draw_with || (passes_wait_ && builder_.pending()) ? builder_.wait() : builder_.take();
    if (!finished && nothing_to_draw_with) {
      // The atlas thread failed (logged there): build here rather than draw nothing.
      finished = FontAtlas::build(requested_.value_or(AtlasRequest{}));
    }
    if (finished) take(std::move(finished), default_font, true);
  }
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
  if (!built_atlas_) return;
  // Until the next build reads them again from their files, the fonts'
  // bytes need not stay: those read from disk go, the program's own pages.
  if (!building()) {
    for (const auto& [name, record] : definitions_.fonts) {
      if (record.source) {
        record.source->give_back();
      } else if (record.file_backed) {
        platform::drop_file_pages(record.bytes);
      }
    }
  }
  // The build's faces and pixels are freed by now, on two threads' arenas,
  // and so are the fonts' bytes.
  platform::return_free_memory();
}

bool FontStore::pending() const {
  return building() || !built_atlas_ || !uploaded_;
}

void FontStore::invalidate_texture() {
  // The pixels were dropped after the upload: the same atlas is built again.
  texture_lost_ = true;
  first_pass_ = true;
  uploaded_ = false;
  requested_.reset();
  dirty_ = true;
}

}  // namespace vakro::ui
