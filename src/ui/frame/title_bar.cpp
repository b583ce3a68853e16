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

constexpr float kTitleGap = 18;
constexpr float kTitleSize = 18;
constexpr float kSystemButtonsGap = 72;
constexpr float kLogoHeight = 14;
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
Ui row_in(Ui& ui, const Rect& rect, Direction direction, std::string_view id, float spacing) {
  Ui row = ui.child(rect, direction, id);
  row.set_layout({CrossAlign::Center, spacing});
  return row;
}

// A gap along the row; it places nothing.
void gap(Ui& ui, float amount) {
  ui.add_space(amount);
}

// A 1 px line across the header's height, centred in its own column.
void separator(Ui& ui, float height, const ThemePalette& palette, std::string_view id) {
  const auto [rect, response] = allocate_widget(ui, {1, height}, Sense::hover(), id);
  const float x = rect.center().x;
  ui.painter().line_segment({x, rect.min.y}, {x, rect.max.y}, {1.0f, palette.border});
}

// The window buttons in a column of their own width at the row's next place,
// so the items after them start beside them.
void window_buttons(Ui& row, float height) {
  const auto [rect, response] =
      allocate_widget(row, {kWindowButtonsWidth, height}, Sense::hover(), "vakro-window-buttons");
  Ui buttons = row.child(rect, Direction::RightToLeft, "vakro-window-buttons");
  draw_window_buttons(buttons, height);
}

void draw_logo_cell(Ui& row, const state::ViewContext& world, float header_height) {
  const catalog::Brand& brand = world.record();
  const float side = brand.launcher_icon ? kLogoHeight * brand.launcher_icon->scale : kLogoHeight;
  const auto [cell, response] =
      allocate_widget(row, {kLogoCellPadding + side, header_height}, Sense::hover(), "vakro-logo-cell");
  const Vec2 logo_size{side, kLogoHeight};
  const Rect logo = Rect::from_min_size(cell.center() - logo_size * 0.5f, logo_size);
  GuiContext& context = row.context();
  const catalog::BrandIcon& icon = state::launcher_logo(brand);
  if (!icon.bytes.empty()) {
    const float pixels = context.pixels_per_point();
    const ImageEntry& image = load_brand_icon(context, icon, logo_size * pixels);
    if (image.state == ImageState::Ready)
      row.painter().image(image.texture, logo, {{0, 0}, {1, 1}}, Colour::white());
  }
  const Response described = row.interact(logo, row.make_id("vakro-logo"), Sense::hover());
  describe(described, WidgetType::Image, std::string(text::tr(brand.brand_word)), true);
}

// What is left of a row: the cursor stands one style spacing past the last
// item, which the row's own spacing replaces.
Rect rest_of(const Ui& ui) {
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

float text_width(GuiContext& context, std::string_view text, const char* family, float letter_spacing) {
  return layout_text_block(context, text, kBrandTextSize, FontFamily::named(family), letter_spacing)->size.x;
}

}  // namespace

void draw_title_bar(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                    state::ShellHooks& hooks) {
  const state::WindowFrame frame_style = hooks.own_window_frame();
  if (frame_style != state::WindowFrame::System) title_bar_drag_zone(ui);
  if (world.signed_channel()) {
    draw_compact_title_bar(ui, world, frame_style);
  } else {
    draw_full_title_bar(ui, world, frame_style, kHeaderHeight, app);
  }
}

void draw_compact_title_bar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style) {
  const Rect area = ui.available_rect();
  Ui row = row_in(ui, area, prefers_rtl(ui) ? Direction::RightToLeft : Direction::LeftToRight,
                  "vakro-title-row", ui.style().spacing.item_spacing.x);
  gap(row, kTitleGap);
  // The catalogue's own name, in every language.
  bidi_label(row, world.record().launcher.display_name, world.right_to_left,
             FontId{kTitleSize, FontFamily::proportional()}, LabelTone::Strong, Align::Left);
  Ui rest = row_in(row, rest_of(row), Direction::RightToLeft, "vakro-title-rest",
                   ui.style().spacing.item_spacing.x);
  if (frame_style == state::WindowFrame::Own) window_buttons(rest, kHeaderHeight);
  ui.allocate_rect(area, Sense::hover());
}

void draw_full_title_bar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style,
                         float header_height, state::LauncherApp& app) {
  const Rect available = ui.available_rect();
  const float height = std::max(ui.style().spacing.interact_size.y, header_height);
  const Rect area = Rect::from_min_size(available.min, {available.width(), height});
  Ui row = row_in(ui, area, prefers_rtl(ui) ? Direction::RightToLeft : Direction::LeftToRight,
                  "vakro-title-row", 0);
  if (frame_style == state::WindowFrame::OwnSystemButtons) gap(row, kSystemButtonsGap);
  draw_logo_cell(row, world, header_height);
  Ui rest = row_in(row, rest_of(row), Direction::RightToLeft, "vakro-header-toolbar", 0);
  draw_header_toolbar(rest, world, frame_style, header_height, app);
  ui.allocate_rect(area, Sense::hover());
}

void draw_header_toolbar(Ui& ui, const state::ViewContext& world, state::WindowFrame frame_style,
                         float header_height, state::LauncherApp& app) {
  const ThemePalette& palette = world.palette();
  const float h = header_height;
  if (frame_style == state::WindowFrame::Own) window_buttons(ui, h);
  if (glyph_icon_button(ui, "\u2699", text::tr("Settings"), h, false).clicked)
    app.open_dialog = state::dialogs::Settings{};
  // Busy while a check runs, and then it takes no clicks.
  if (glyph_icon_button(ui, "\u27F3", text::tr("Check for updates"), h, app.check_running).clicked)
    state::check_now(app);
  gap(ui, kToolbarGap);
  if (const auto& community = world.record().discord_link) {
    if (toolbar_text_button(ui, text::tr("Discord"), text::tr("Join the Vakro community"), h, false).clicked)
      open_link(ui.context(), *community);
  }
  gap(ui, kToolbarGap);
  separator(ui, h, palette, "vakro-view-separator");
  gap(ui, kToolbarGap);
  settings::ViewMode& view = app.settings.view;
  if (toolbar_text_button(ui, text::tr("Table"), text::tr("Show apps as a table"), h,
                          view == settings::ViewMode::Table)
          .clicked)
    view = settings::ViewMode::Table;
  if (toolbar_text_button(ui, text::tr("Grid"), text::tr("Show apps as cards"), h,
                          view == settings::ViewMode::Grid)
          .clicked)
    view = settings::ViewMode::Grid;
  gap(ui, kToolbarGap);
  separator(ui, h, palette, "vakro-brand-separator");
  Ui brand = row_in(ui, rest_of(ui), Direction::LeftToRight, "vakro-header-brand", 0);
  draw_header_brand(brand, world, h);
}

void draw_header_brand(Ui& ui, const state::ViewContext& world, float header_height) {
  const ThemePalette& palette = world.palette();
  GuiContext& context = ui.context();
  const std::string_view pill = text::tr("Launcher");
  const float pill_width = text_width(context, pill, "mono-bold", kPillLetterSpacing);
  if (rest_of(ui).width() >= pill_width + 1 + kPillGap + kPillPadding) {
    separator(ui, header_height, palette, "vakro-pill-separator");
    gap(ui, kPillGap);
    tag_label(ui, pill, palette.primary_fill, palette.on_primary);
  }
  const std::string_view family = text::tr(world.record().family_name);
  const float family_width = text_width(context, family, "mono", kCaptionLetterSpacing);
  if (rest_of(ui).width() >= family_width + kFamilyGap) {
    gap(ui, kFamilyGap);
    caption_label(ui, family, palette.text_muted);
  }
}

}  // namespace vakro::ui::frame
