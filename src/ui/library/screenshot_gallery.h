#pragma once
// The drawer's pictures: the lead picture with its arrows, counter and
// thumbnails, the placeholders, and the lightbox over the whole window.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/brand.h"
#include "ui/state/details_click.h"
#include "ui/state/details_view.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

enum class PlaceholderForm : std::uint8_t { Drawer, Lightbox };

// Every place loads a picture at this size (times pixels per point), so the
// lead, its thumbnail and the lightbox share one texture.
inline constexpr Vec2 kPictureDecodeSize{1400, 875};

// The lightbox's keyboard scope and layer: Tab stays inside it, and Esc is
// reserved for it while it is on top.
[[nodiscard]] Id lightbox_scope();

// The picture's entry in the image cache; null when the bytes are not JPEG.
const ImageEntry* picture_image(GuiContext& context, const state::PictureSource& source);

Response draw_picture_placeholder(Ui& ui, const Rect& rect, std::string_view id,
                                  const std::optional<std::string>& failure, const ThemePalette& palette,
                                  PlaceholderForm form);
// True when clicked or activated.
bool picture_arrow_button(Ui& ui, const Rect& rect, std::string_view id, bool points_left,
                          std::string_view tooltip, const ThemePalette& palette);
// `picture_index` is the stored lead; returns the index of the thumbnail clicked.
[[nodiscard]] std::optional<std::uint64_t> draw_thumbnail_strip(
    Ui& row, const state::ViewContext& world, float spacing, std::string_view product_id,
    std::span<const catalog::ScreenshotRef> pictures, const state::LauncherApp& app,
    std::uint64_t picture_index, float thumbnail_width, Colour selection);
// The lead picture, its arrows, the counter and the strip; nothing without
// pictures. Returns the picture a click chose and the lightbox a click opened.
[[nodiscard]] state::PictureClick draw_picture_gallery(Ui& ui, const state::ViewContext& world,
                                                       const state::LauncherApp& app,
                                                       std::uint64_t picture_index,
                                                       const catalog::ProductDetails& details, Colour accent);
// Over the whole window while the lightbox is open; asks to close it without
// pictures, on a click on the backdrop or on its close button. Esc is the caller's.
[[nodiscard]] state::PictureClick draw_lightbox(Ui& root, const state::ViewContext& world,
                                                const state::LauncherApp& app, std::uint64_t picture_index,
                                                const catalog::ProductDetails& details);

}  // namespace vakro::ui::library
