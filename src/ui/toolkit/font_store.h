#pragma once
// The fonts of one GUI context: the definitions installed, the families and
// sizes the views declared or a pass asked for, the characters texts need,
// and the atlas built from all of them on the atlas thread. Every font
// holds the characters of the texts the window shows first (its
// interface's texts, declared before the first pass); a character a text
// lacks beyond them is asked of the one font that text is drawn in, by the
// next build between passes. Until that build is in, the text is laid out
// but not painted: no pass draws the fallback glyph for a character the
// fonts have, and no pass waits. Between passes the store takes a finished
// atlas into use and uploads its texture; a window's pass waits for a build
// only while it has no atlas to draw with, and its first pass not even
// then. Window thread only, but for the builds, which wake it through the
// repaint scheduler.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include <imgui.h>

#include "ui/toolkit/font_atlas.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/repaint_scheduler.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui {

class FontStore {
 public:
  explicit FontStore(RepaintScheduler& scheduler);
  FontStore(const FontStore&) = delete;
  FontStore& operator=(const FontStore&) = delete;

  // Installs the font definitions and starts building their atlas on the
  // atlas thread at once, so the build overlaps what the caller does next
  // (opening the window). The styles' text fonts are built too.
  void set_fonts(FontDefinitions definitions, std::span<const Style* const> styles);
  const FontDefinitions& definitions() const { return definitions_; }
  // The families and sizes the views draw with, besides the styles' text
  // fonts: declared before the first pass, they are all in the first atlas.
  void declare_fonts(std::span<const FontId> fonts);
  // Characters every font holds from the next atlas on: those of the texts
  // the window shows first.
  void require_glyphs(std::u32string_view characters);
  // What the atlas in use means for a character the font `id` lacks in it.
  enum class MissingGlyph : std::uint8_t {
    Coming,  // asked of the font's sources by a build under way or due
    Absent,  // no source of the font has it: the fallback glyph stands in
  };
  // Text layout found no glyph for `c` in `id`: the next build asks the
  // font for it, once.
  [[nodiscard]] MissingGlyph missing_glyph(const FontId& id, char32_t c);
  // The styles' text fonts may have changed: the next build looks again.
  void styles_changed() { dirty_ = true; }

  // The ImGui font of this family and size. A font not in the atlas is added
  // by one build between passes, with every other font asked for meanwhile;
  // until then the nearest size stands in.
  ImFont* font(const FontId& id);
  // The font stands in for `id` until a build brings `id` itself.
  [[nodiscard]] bool font_coming(const FontId& id) const;
  // The fonts passes asked for that no atlas had: each cost a build after
  // the first frame, so the views should have declared them.
  [[nodiscard]] const std::set<FontId>& late_fonts() const { return asked_fonts_; }
  // The characters passes laid out that their atlas lacked: each held a
  // text back for a build.
  [[nodiscard]] const std::set<char32_t>& late_glyphs() const { return late_glyphs_; }
  // The characters drawn with the fallback glyph: no source of their font
  // has them.
  [[nodiscard]] const std::set<char32_t>& absent_glyphs() const { return absent_glyphs_; }
  const FontAtlas& atlas() const { return *atlas_; }
  // The atlas in use, which ImGui draws with.
  ImFontAtlas& imgui_atlas() { return atlas_->imgui(); }
  // Counts the atlases taken into use; text laid out on an older one is stale.
  std::uint64_t atlas_generation() const { return atlas_generation_; }

  // Uploads the atlas's texture; called between passes when an atlas was
  // taken into use. Its pixels are dropped afterwards.
  void set_atlas_uploader(std::function<void(ImFontAtlas&)> uploader) { uploader_ = std::move(uploader); }
  // Between passes, with the context's ImGui context current: asks for the
  // atlas the fonts, glyphs, styles and scale now need and takes a finished
  // one into use. It waits only while there is no atlas to draw with (after
  // the first pass, or after the texture was lost), or when passes wait for
  // fonts. A window's first pass draws on a placeholder while the build
  // goes on: it shows the window's background at once, and any text it
  // lays out waits for the next.
  void prepare(float pixels_per_point, std::span<const Style* const> styles, const FontId& default_font);
  // Headless passes wait for every atlas build, so each pass draws the fonts
  // it asked for in the pass before; a window's pass never waits once it
  // has an atlas.
  void set_passes_wait_for_fonts(bool wait) { passes_wait_ = wait; }
  // An atlas is asked for, being built or not in use yet: text drawn now may
  // lack glyphs or stand in a near size. Tests and benchmarks wait on it.
  bool pending() const;
  // The atlas's texture is gone (its renderer closed): the next pass waits
  // for the atlas to be built and uploaded again.
  void invalidate_texture();
  // Tests only: while held, no build starts on the atlas thread. Any thread.
  void hold_builds(bool held) { builder_.hold(held); }

 private:
  void submit(std::span<const Style* const> styles);
  // A build is asked for or under way.
  bool building() const { return dirty_ || builder_.pending(); }
  // `built`: a build's atlas, not the placeholder.
  void take(std::unique_ptr<FontAtlas> atlas, const FontId& default_font, bool built);

  RepaintScheduler& scheduler_;
  FontDefinitions definitions_;
  std::set<FontId> declared_fonts_;
  std::set<FontId> asked_fonts_;  // by passes, beyond the declared ones
  std::set<char32_t> late_glyphs_;
  std::set<char32_t> absent_glyphs_;
  GlyphNeeds glyph_needs_;
  bool dirty_ = true;
  float atlas_pixels_per_point_ = 1.0f;
  std::optional<AtlasRequest> requested_;  // the last one handed to the atlas thread
  std::unique_ptr<FontAtlas> atlas_;       // an empty one until the first build arrives
  std::uint64_t atlas_generation_ = 0;
  bool built_atlas_ = false;  // atlas_ is a build's, not the placeholder
  bool uploaded_ = false;
  bool texture_lost_ = false;
  bool first_pass_ = true;  // since the store began or the texture was lost
  bool passes_wait_ = false;
  std::function<void(ImFontAtlas&)> uploader_;
  // Last: destroyed (joined) first, while what its builds wake still stands.
  AtlasBuilder builder_;
};

}  // namespace vakro::ui
