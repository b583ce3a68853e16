#include "ui/library/screenshot_gallery.h"

namespace vakro::ui::library {

const ImageEntry* picture_image(GuiContext&, const state::PictureSource&) { return nullptr; }

Response draw_picture_placeholder(Ui& ui, const Rect& rect, std::string_view, const std::optional<std::string>&,
                                  const ThemePalette&, PlaceholderForm) {
  return ui.allocate_rect(rect, Sense::hover());
}

bool picture_arrow_button(Ui&, const Rect&, std::string_view, bool, std::string_view, const ThemePalette&) {
  return false;
}

void draw_thumbnail_strip(Ui&, float, std::string_view, std::span<const catalog::ScreenshotRef>,
                          state::LauncherApp&, float, const ThemePalette&, Colour) {}

void draw_picture_gallery(Ui&, state::LauncherApp&, const catalog::ProductDetails&, const ThemePalette&, Colour) {}

void draw_lightbox(Ui&, state::LauncherApp&, const catalog::ProductDetails&, const ThemePalette&) {}

}  // namespace vakro::ui::library
