/*
 * Draws the window's header in one of two forms, chosen by the catalogue's channel. Toolbar clicks
 * are returned to the caller, except the community link, which is opened here. Both forms lay a
 * row over the bar, place the leading items, then open a right-to-left row over the space that
 * title_rest_of finds left. These rows are children over a rectangle that was merely read, so each
 * form claims it from `ui` at the end. The full bar's rows use a spacing of 0 with explicit gaps,
 * which lets the brand's fit tests add up widths.
 */
#include "ui/frame/title_bar.h"

#include <string>

#include "text/translate.h"
#include "ui/frame/window_buttons.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/poll.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/brand_icon.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::frame {
namespace {

constexpr float kTitleLeadGap = 18;
constexpr float kTitleTextSize = 18;
constexpr float kSystemButtonsGap = 72;
constexpr float kLogoHeight = 14;
// Added to the logo's width; the logo is centred, so 20 lies on each side of it.
constexpr float kLogoCellPadding = 40;
constexpr float kToolbarGap = 6;
constexpr float kPillGap = 16;
constexpr float kPillPadding = 16;  // the pill is its text and 16 px
constexpr float kFamilyGap = 12;
// Three buttons of 46 and the separator before them.
constexpr float kWindowButtonsWidth = 3 * 46 + 1;
// The pill's and the caption's text, as the shared widgets lay them out.
constexpr float kBrandTextSize = 11;
constexpr float kPillLetterSpacing = 1.65f;
constexpr float kCaptionLetterSpacing = 1.65f;

// A row over what is left of `ui`, its items centred across it.
Ui title_row_in(Ui& ui, const Rect& rect, Direction direction, std::string_view id, float spacing) {
  Ui row = ui.child(rect, direction, id);
  row.set_layout({CrossAlign::Center, spacing});
  return row;
}

// A gap along the row; it places nothing.
void title_gap(Ui& ui, float amount) {
  ui.add_space(amount);
}

// A 1 px line across the header's height, centred in its own column.
void title_separator(Ui& ui, float height, const ThemePalette& palette, std::string_view id) {
  // The line runs through the middle of a column 1 wide: a column from 100 to 101 gives x = 100.5,
  // so the stroke covers that column instead of straddling two.
  const auto [rect, response] = allocate_widget(ui, {1, height}, Sense::hover(), id);
  const float x = rect.center().x;
  ui.painter().line_segment({x, rect.min.y}, {x, rect.max.y}, {1.0f, palette.border});
}

// The window buttons in a column of their own width at the row's next place,
// so the items after them start beside them.
void title_window_buttons(Ui& row, float height) {
  const auto [rect, response] =
      allocate_widget(row, {kWindowButtonsWidth, height}, Sense::hover(), "vakro-window-buttons");
  Ui buttons = row.child(rect, Direction::RightToLeft, "vakro-window-buttons");
  draw_window_buttons(buttons, height);
}

void draw_logo_cell(Ui& row, const state::ViewContext& world, float header_height) {
  const catalog::Brand& brand = world.record();
  // The scale widens the logo and leaves its height alone: a scale of 2 gives 28 by 14 in a cell
  // 68 wide. Without an icon the logo's box is a square of 14.
  const float side = brand.launcher_icon ? kLogoHeight * brand.launcher_icon->scale : kLogoHeight;
  const auto [cell, response] =
      allocate_widget(row, {kLogoCellPadding + side, header_height}, Sense::hover(), "vakro-logo-cell");
  const Vec2 logo_size{side, kLogoHeight};
  const Rect logo = Rect::from_min_size(cell.center() - logo_size * 0.5f, logo_size);
  GuiContext& context = row.context();
  const catalog::BrandIcon& icon = state::launcher_logo(brand);
  // With no bytes, or an image that is not ready, nothing is painted, but the cell keeps its size,
  // so the items after it do not move when the image appears.
  if (!icon.bytes.empty()) {
    const float pixels = context.pixels_per_point();
    // Requested in physical pixels: 28 by 14 at 1.5 pixels per point becomes 42 by 21.
    const ImageEntry& image = load_brand_icon(context, icon, logo_size * pixels);
    if (image.state == ImageState::Ready)
      row.painter().image(image.texture, logo, {{0, 0}, {1, 1}}, Colour::white());
  }
  const Response described = row.interact(logo, row.make_id("vakro-logo"), Sense::hover());
  describe(described, WidgetType::Image, std::string(text::tr(brand.brand_word)), true);
}

// What is left of a row: the cursor stands one style spacing past the last
// item, which the row's own spacing replaces.
Rect title_rest_of(const Ui& ui) {
  // With a style spacing of 8 and a row spacing of 0, an item ending at 100 leaves the cursor at
  // 108; `extra` is 8 and the rest starts at 100 again. A row without its own spacing gets an
  // `extra` of 0. Right to left, it is the right edge that moves.
  Rect rest = ui.available_rect();
  if (!ui.placed_any()) return rest;
  const float style_spacing = ui.style().spacing.item_spacing.x;
  const float extra = style_spacing - ui.layout().item_spacing.value_or(style_spacing);
  if (ui.direction() == Direction::RightToLeft) {
    rest.max.x += extra;
  } else {
    rest.min.x -= extra;
  }
  return rest;
}

// The family and letter spacing passed here must match what tag_label and caption_label draw with;
// otherwise a text can pass the fit test in draw_header_brand and still overflow.
float brand_text_width(GuiContext& context, std::string_view text, const char* family, float letter_spacing) {
  return layout_text_block(context, text, kBrandTextSize, FontFamily::named(family), letter_spacing)->size.x;
}

}  // namespace

TitleBarClicked draw_title_bar(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                               const state::ShellHooks& hooks) {
  const state::WindowFrame frame_style = hooks.own_window_frame();
  if (frame_style != state::WindowFrame::System) title_bar_drag_zone(ui);
  if (!world.signed_channel()) return draw_full_title_bar(ui, world, frame_style, kHeaderHeight, app);
  draw_compact_title_bar(ui, world, frame_style);
  return std::nullopt;
}

void draw_compact_title_bar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style) {
  const Rect area = ui.available_rect();
  Ui row = title_row_in(ui, area, prefers_rtl(ui) ? Direction::RightToLeft : Direction::LeftToRight,
                        "vakro-title-row", ui.style().spacing.item_spacing.x);
  title_gap(row, kTitleLeadGap);
  // The catalogue's own name, in every language.
  bidi_label(row, world.record().launcher.display_name, world.right_to_left,
             FontId{kTitleTextSize, FontFamily::proportional()}, LabelTone::Strong, Align::Left);
  // Right to left in either reading direction, so the window buttons start at the right edge of
  // the space the name leaves.
  Ui rest = title_row_in(row, title_rest_of(row), Direction::RightToLeft, "vakro-title-rest",
                         ui.style().spacing.item_spacing.x);
  if (frame_style == state::WindowFrame::Own) title_window_buttons(rest, kHeaderHeight);
  ui.allocate_rect(area, Sense::hover());
}

TitleBarClicked draw_full_title_bar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style,
                                    float header_height, const state::LauncherApp& app) {
  const Rect available = ui.available_rect();
  const float height = std::max(ui.style().spacing.interact_size.y, header_height);
  const Rect area = Rect::from_min_size(available.min, {available.width(), height});
  Ui row = title_row_in(ui, area, prefers_rtl(ui) ? Direction::RightToLeft : Direction::LeftToRight,
                        "vakro-title-row", 0);
  if (frame_style == state::WindowFrame::OwnSystemButtons) title_gap(row, kSystemButtonsGap);
  draw_logo_cell(row, world, header_height);
  Ui rest = title_row_in(row, title_rest_of(row), Direction::RightToLeft, "vakro-header-toolbar", 0);
  const TitleBarClicked clicked = draw_header_toolbar(rest, world, frame_style, header_height, app);
  ui.allocate_rect(area, Sense::hover());
  return clicked;
}

TitleBarClicked draw_header_toolbar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style,
                                    float header_height, const state::LauncherApp& app) {
  const ThemePalette& palette = world.palette();
  const float h = header_height;
  TitleBarClicked clicked;
  // The result holds one click: the first in drawing order is kept and a later one in the same
  // pass is dropped.
  const auto keep = [&clicked](state::TitleBarClick click) {
    if (!clicked) clicked = click;
  };
  if (frame_style == state::WindowFrame::Own) title_window_buttons(ui, h);
  if (glyph_icon_button(ui, "\u2699", text::tr("Settings"), h, false).clicked)
    keep(state::TitleBarClick::Settings);
  // Busy while a check runs, and then it takes no clicks.
  if (glyph_icon_button(ui, "\u27F3", text::tr("Check for updates"), h, app.check_running).clicked)
    keep(state::TitleBarClick::Check);
  title_gap(ui, kToolbarGap);
  // The link is opened directly and is not part of the returned click. Without a link the button
  // is left out, while the gaps before and after it stay, 12 together.
  if (const auto& community = world.record().discord_link) {
    if (toolbar_text_button(ui, text::tr("Discord"), text::tr("Join the Vakro community"), h, false).clicked)
      open_link(ui.context(), *community);
  }
  title_gap(ui, kToolbarGap);
  title_separator(ui, h, palette, "vakro-view-title_separator");
  title_gap(ui, kToolbarGap);
  // A click shows at once on the pair, as the setting will after the pass.
  settings::ViewMode view = app.settings.view;
  // A click on the mode already in use is reported too. `view` is updated between the two buttons,
  // so after a click on Table the Grid button is drawn with the new value.
  if (toolbar_text_button(ui, text::tr("Table"), text::tr("Show apps as a table"), h,
                          view == settings::ViewMode::Table)
          .clicked) {
    view = settings::ViewMode::Table;
    keep(state::TitleBarClick::Table);
  }
  if (toolbar_text_button(ui, text::tr("Grid"), text::tr("Show apps as cards"), h,
                          view == settings::ViewMode::Grid)
          .clicked) {
    view = settings::ViewMode::Grid;
    keep(state::TitleBarClick::Grid);
  }
  title_gap(ui, kToolbarGap);
  title_separator(ui, h, palette, "vakro-brand-title_separator");
  // Reads left to right inside what the toolbar left free, so the brand starts at that space's
  // left edge.
  Ui brand = title_row_in(ui, title_rest_of(ui), Direction::LeftToRight, "vakro-header-brand", 0);
  draw_header_brand(brand, world, h);
  return clicked;
}

void draw_header_brand(Ui& ui, const state::ViewContext& world, float header_height) {
  const ThemePalette& palette = world.palette();
  GuiContext& context = ui.context();
  const std::string_view pill = text::tr("Launcher");
  const float pill_width = brand_text_width(context, pill, "mono-bold", kPillLetterSpacing);
  // The sum is the separator (1), the gap after it and the pill with its padding: a text 60 wide
  // needs 60 + 1 + 16 + 16 = 93.
  if (title_rest_of(ui).width() >= pill_width + 1 + kPillGap + kPillPadding) {
    title_separator(ui, header_height, palette, "vakro-pill-title_separator");
    title_gap(ui, kPillGap);
    tag_label(ui, pill, palette.primary_fill, palette.on_primary);
  }
  const std::string_view family = text::tr(world.record().family_name);
  const float family_width = brand_text_width(context, family, "mono", kCaptionLetterSpacing);
  // Measured again after the pill, so the name can appear without it: with 70 left, a pill text of
  // 60 does not fit, but a name of 50 needs 62 and does.
  if (title_rest_of(ui).width() >= family_width + kFamilyGap) {
    title_gap(ui, kFamilyGap);
    caption_label(ui, family, palette.text_muted);
  }
}

}  // namespace vakro::ui::frame
