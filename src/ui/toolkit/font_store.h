#pragma once
// The fonts of one GUI context: the definitions installed, the families and
// sizes the views declared or a pass asked for, the glyphs beyond the
// general ranges that texts need, and the atlas built from all of them on
// the atlas thread. Between passes the store asks for the atlas that is now
// needed and takes a finished one into use, uploading its texture; a
// window's pass waits for a build only while it has no atlas to draw with.
// Window thread only, but for the builds, which wake it through the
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
  // Glyphs beyond the general ranges that texts will need: the Arabic
  // ranges, or single characters such as a language's ideographs.
  void require_glyphs(GlyphSet set);
  void require_glyphs(std::u32string_view characters);
  // Text layout found no glyph for `c`: it is asked of the fonts by the next
  // build, once.
  void note_missing_glyph(char32_t c);
  // The styles' text fonts may have changed: the next build looks again.
  void styles_changed() { dirty_ = true; }

  // The ImGui font of this family and size. A font not in the atlas is added
  // by one build between passes, with every other font asked for meanwhile;
  // until then the nearest size stands in.
  ImFont* font(const FontId& id);
  // The fonts passes asked for that no atlas had: each cost a build after
  // the first frame, so the views should have declared them.
  [[nodiscard]] const std::set<FontId>& late_fonts() const { return asked_fonts_; }
  // The characters passes drew without their glyph (the fallback "?" in its
  // place): each a build later, so the views should have asked for them.
  [[nodiscard]] const std::set<char32_t>& late_glyphs() const { return late_glyphs_; }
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
  // one into use. It waits only while there is no atlas to draw with (the
  // first pass, or after the texture was lost), or when passes wait for
  // fonts.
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

 private:
  bool need_glyph(char32_t c);
  void submit(std::span<const Style* const> styles);
  void take(std::unique_ptr<FontAtlas> atlas, const FontId& default_font);

  RepaintScheduler& scheduler_;
  FontDefinitions definitions_;
  std::set<FontId> declared_fonts_;
  std::set<FontId> asked_fonts_;  // by passes, beyond the declared ones
  std::set<char32_t> late_glyphs_;
  GlyphNeeds glyph_needs_;
  bool dirty_ = true;
  float atlas_pixels_per_point_ = 1.0f;
  std::optional<AtlasRequest> requested_;  // the last one handed to the atlas thread
  std::unique_ptr<FontAtlas> atlas_;       // an empty one until the first build arrives
  std::uint64_t atlas_generation_ = 0;
  bool uploaded_ = false;
  bool texture_lost_ = false;
  bool passes_wait_ = false;
  std::function<void(ImFontAtlas&)> uploader_;
  // Last: destroyed (joined) first, while what its builds wake still stands.
  AtlasBuilder builder_;
};

}  // namespace vakro::ui
