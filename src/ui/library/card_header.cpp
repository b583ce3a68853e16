/*
 * Draws the top of an app card as an icon cell beside a column with the name row over one
 * subtitle, and gives the header's height before anything is drawn. card_header_height and
 * draw_card_header both measure through text_stack_height with the same two fonts, so the room set
 * aside matches the room taken; change one and the other must follow. draw_card_header calls the
 * title column, which calls the name row. Whether the signed channel is in use picks the
 * subtitle's source and decides if a badge may show.
 */
#include "ui/library/card_header.h"

#include <algorithm>
#include <array>
#include <string>

#include "feed/repository_product.h"
#include "text/translate.h"
#include "ui/widgets/app_name.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/brand_icon.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::library {
namespace {

constexpr float kIconLift = 4;
constexpr float kTitleSpace = 6;
constexpr float kShadowInset = 4;
constexpr float kIconShadowDrop = 6;
constexpr float kShadowRadius = 12;
constexpr float kIconShadowBlur = 14;
constexpr Colour kShadowFill{0, 0, 0, 71};

// The second line: the catalogue's tagline in the interface language, else
// the category translated for this product.
std::string subtitle_text(const state::ViewContext& world, const catalog::KnownProduct& product,
                          bool tagline) {
  // A product with no catalogue entry falls through to its category, so `tagline` is a preference
  // and not a guarantee. An entry that is found is used even when its text is empty.
  if (tagline) {
    if (const feed::RepositoryProduct* found = world.catalog_entry(product.id)) {
      return world.arabic_half() ? found->tagline.ar : found->tagline.en;
    }
  }
  return std::string(text::catalog_lookup_in_context(*world.language, product.id, product.category));
}

}  // namespace

float text_stack_height(GuiContext& context, std::span<const FontId> fonts, bool arabic_last) {
  float height = 0;
  for (std::size_t i = 0; i < fonts.size(); ++i)
    height += text_line(context, fonts[i], arabic_last && i + 1 == fonts.size()).height;
  // Gaps go between lines only: lines of 26 and 18 points give 26 + 4 + 18 = 48. The size check
  // also covers an empty span, where `size() - 1` would wrap to a huge unsigned number.
  if (fonts.size() > 1) height += kCardTitleGap * static_cast<float>(fonts.size() - 1);
  return std::max(height, 0.0f);
}

float card_header_height(GuiContext& context, const state::ViewContext& world) {
  const std::array fonts{kCardTitleFont, kCardSubtitleFont};
  return std::max(text_stack_height(context, fonts, world.right_to_left), kCardIconSide);
}

// The result points into `brand.icons`, so it must not outlive that list or a change to it. With
// duplicate ids the first one wins.
const catalog::BrandIcon* product_icon(const catalog::Brand& brand, std::string_view id) {
  for (const catalog::BrandIcon& icon : brand.icons) {
    if (icon.id == id) return &icon;
  }
  return nullptr;
}

void paint_product_icon(const Painter& painter, const catalog::BrandIcon& icon, const Rect& rect) {
  GuiContext& context = painter.context();
  // The picture is requested by its longer side in physical pixels: 56 points at a scale of 1.5
  // asks for 84.
  const float pixels = std::max(rect.width(), rect.height()) * context.pixels_per_point();
  const ImageEntry& image = load_brand_icon(context, icon, Vec2{pixels, pixels});
  if (image.state != ImageState::Ready) return;
  // Both corners land on whole pixels, since edges between pixels would soften the picture.
  const Rect snapped{painter.round_to_pixel(rect.min), painter.round_to_pixel(rect.max)};
  painter.image(image.texture, snapped, {{0, 0}, {1, 1}}, Colour::white());
}

void draw_card_header(Ui& row, const state::ViewContext& world, const catalog::KnownProduct& product,
                      float hover) {
  GuiContext& context = row.context();
  const std::array fonts{kCardTitleFont, kCardSubtitleFont};
  const float text_height = text_stack_height(context, fonts, world.right_to_left);
  // Gaps are the header's own, not the style's.
  row.set_layout({CrossAlign::Center, 0.0f});

  const auto [cell, cell_response] = allocate_widget(
      row, {kCardIconSide, std::max(text_height, kCardIconSide)}, Sense::hover(), "card-icon");
  describe(cell_response, WidgetType::Image,
           text::fill_placeholders(text::tr("{name} icon"), {{"name", product.display_name}}), true);
  const float half = kCardIconSide / 2;
  // Hover moves the painted square up and leaves its cell alone, so the layout stays still: at 0.5
  // the icon sits 2 points higher. The shadow is derived from this rectangle and moves with it.
  const Rect icon = Rect{cell.center() - Vec2{half, half}, cell.center() + Vec2{half, half}}.translate(
      {0, -kIconLift * hover});
  const Painter painter = row.painter();
  // The shadow must come before the icon to lie beneath it. A product without an icon still gets
  // the shadow and keeps its cell.
  painter.shadow(icon.shrink(kShadowInset).translate({0, kIconShadowDrop}), Rounding::same(kShadowRadius),
                 Shadow{{0, 0}, kIconShadowBlur, 0, kShadowFill});
  if (const catalog::BrandIcon* found = product_icon(world.record(), product.id))
    paint_product_icon(painter, *found, icon);

  row.add_space(kTitleSpace);
  const auto [block_rect, block_response] = allocate_widget(
      row, {std::max(row.available_size().x, 0.0f), text_height}, Sense::hover(), "card-title");
  (void)block_response;
  Ui block = row.child(block_rect, Direction::TopDown, "card-title");
  block.set_layout({CrossAlign::Start, kCardTitleGap});
  draw_card_title_column(block, world, kCardTitleGap, product, kCardSubtitleFont);
}

void draw_card_title_column(Ui& block, const state::ViewContext& world, float line_gap,
                            const catalog::KnownProduct& product, const FontId& subtitle_font) {
  const ThemePalette& palette = world.palette();
  block.set_layout({CrossAlign::Start, line_gap});
  GuiContext& context = block.context();
  // Measuring an empty string gives the height of one title line, whatever the name contains.
  const float name_height = layout_text(context, "", TextFormat::of(kCardTitleFont)).size.y;
  const auto [name_rect, name_response] =
      allocate_widget(block, {block.available_size().x, name_height}, Sense::hover(), "card-name");
  (void)name_response;
  Ui name_row = block.child(name_rect, Direction::LeftToRight, "card-name");
  // The name and its badge run left to right even in a right-to-left interface.
  name_row.set_rtl(false);
  name_row.set_layout({CrossAlign::Center, std::nullopt});
  draw_card_name_row(name_row, world, product);

  // The signed channel shows the tagline in the body font at the reading start; the feed shows the
  // category in `subtitle_font`, at the left in both directions.
  if (world.signed_channel()) {
    const bool rtl = world.right_to_left;
    if (rtl) block.set_layout({CrossAlign::End, line_gap});
    // The block holds one line of it: a longer tagline ends with "…".
    (void)one_line_bidi_label(block, subtitle_text(world, product, true), block.style().font(TextStyle::Body),
                              LabelTone::Normal, rtl ? Align::Right : Align::Left);
  } else {
    (void)bidi_label(block, subtitle_text(world, product, false), false, subtitle_font, palette.text_muted,
                     Align::Left);
  }
}

void draw_card_name_row(Ui& row, const state::ViewContext& world, const catalog::KnownProduct& product) {
  const ThemePalette& palette = world.palette();
  (void)app_name_job(row, product, kCardTitleFont.size);
  if (world.signed_channel() || !product.is_new) return;
  const catalog::RgbColour& shade = product.badge_colours[palette.dark ? 1 : 0];
  (void)badge_pill(row, text::tr("New"), Colour::opaque(shade.red, shade.green, shade.blue));
}

}  // namespace vakro::ui::library
