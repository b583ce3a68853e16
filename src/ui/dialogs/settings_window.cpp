/*
 * Draws the settings window in one of two forms, chosen by whether the launcher is on the signed
 * channel. Both set up a content column with a title, a scrolling body and a "Done" button, and
 * pass on the body's SettingsClick. The feed form also has a quit button, and measures its header
 * and footer so that the body fits between them. Closing travels separately through `close`, which
 * settings_window clears first and the forms only ever set to true.
 */
#include "ui/dialogs/settings_window.h"

#include <string>

#include "catalog/brand.h"
#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/settings_body.h"
#include "ui/dialogs/settings_sections.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/settings_view.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui::dialogs {
namespace {

const FontId kSettingsTitleFont{24.0f, FontFamily::proportional()};
const FontId kSettingsVersionFont{13.0f, FontFamily::proportional()};
constexpr float kSettingsDoneGap = 12;
constexpr float kSignedDoneWidth = 100;
constexpr float kSignedDoneHeight = 34;
constexpr float kFeedDoneWidth = 90;

std::string launcher_version_line(const catalog::Brand& brand) {
  return brand.launcher.display_name + " " + state::running_launcher_version();
}

state::SettingsClick signed_settings_form(Ui& ui, const state::ViewContext& world, bool& close,
                                          const state::LauncherApp& app) {
  GuiContext& gui = ui.context();
  const Rect screen = gui.screen_rect();
  // A frame context is built around the same GUI context, as this form is not handed one and the
  // cache record is read through it.
  GuiFrameContext context(gui);
  // This frame's copy: an answer applied while the sections draw is not undone by it.
  const state::DownloadCacheRecord cache = state::download_cache_record(context);
  // Declared outside the scroll area because the body's callback fills it and it is returned after
  // the footer is drawn.
  state::SettingsClick click;
  const bool is_arabic = world.right_to_left;
  const Align align = is_arabic ? Align::Right : Align::Left;

  Ui column = content_column(ui, state::settings_content_width(screen.width(), false), is_arabic,
                             "vakro-settings-content");
  (void)bidi_label(column, text::tr("Settings"), is_arabic, kSettingsTitleFont, LabelTone::Strong, align);
  // The version reads left to right in every language.
  (void)bidi_label(column, launcher_version_line(world.record()), false, kSettingsVersionFont,
                   LabelTone::Weak, align);
  // The height is capped by the smaller of two limits that both depend on the screen's height.
  ScrollArea::vertical()
      .id_source("vakro-settings-body")
      .max_height(std::min(state::settings_scroll_height(screen.height()),
                           state::settings_max_height(screen.height())))
      .show(column, [&](Ui& body) {
        // Direction and alignment are set on the scrolled area itself, so the sections start at
        // the same side as the title above.
        body.set_rtl(is_arabic);
        body.set_layout({is_arabic ? CrossAlign::End : CrossAlign::Start, std::nullopt});
        click = settings_sections(body, world, app, cache);
      });
  column.add_space(kSettingsDoneGap);
  if (bidi_button(column, text::tr("Done"), is_arabic, BidiButtonKind::Accent, kSignedDoneWidth,
                  kSignedDoneHeight)
          .clicked) {
    close = true;
  }
  reserve_column(ui, column);
  return click;
}

// Draws nothing when the launcher cannot install. feed_footer is given the same flag, so the
// reserved layout and the drawn buttons depend on one condition.
void quit_launcher_button(Ui& ui, const state::LauncherApp& app, state::SettingsClick& click) {
  if (!app.can_install) return;
  if (primary_button(ui, text::tr("Quit Vakro Launcher"), ButtonKind::Secondary).clicked) click.quit = true;
}

void settings_done_button(Ui& ui, bool& close) {
  if (primary_button(ui, text::tr("Done"), ButtonKind::Primary, kFeedDoneWidth).clicked) close = true;
}

// "Done" at the far edge of a row of its own or of what the quit button left.
void done_at_far_edge(Ui& ui, bool rtl, bool& close) {
  // The child runs against the reading direction, so its first widget lands at the far edge: the
  // right one for left-to-right text, the left one otherwise.
  Ui rest = ui.child(ui.available_rect(), rtl ? Direction::LeftToRight : Direction::RightToLeft,
                     "vakro-settings-done");
  rest.set_clip_rect(ui.clip_rect());
  rest.set_layout({CrossAlign::Center, std::nullopt});
  settings_done_button(rest, close);
  // Only the space the button took is claimed, not the whole width the child was offered.
  if (rest.placed_any()) ui.allocate_rect(rest.min_rect(), Sense::hover());
}

state::SettingsClick feed_settings_form(Ui& ui, const state::ViewContext& world, bool& close,
                                        const state::LauncherApp& app, const state::ShellHooks& hooks,
                                        const GuiFrameContext::CjkFontFinder& find_cjk_font) {
  GuiContext& gui = ui.context();
  const Rect screen = gui.screen_rect();
  const Spacing& spacing = ui.style().spacing;
  const bool rtl = world.right_to_left;
  const catalog::Brand& brand = world.record();
  // The brand's own icon wins, then the built-in brand's; with neither, the header gets a null
  // image.
  const catalog::BrandIcon* image = brand.launcher_icon ? &*brand.launcher_icon
                                    : catalog::builtin_brand().launcher_icon
                                        ? &*catalog::builtin_brand().launcher_icon
                                        : nullptr;
  const float max_height = state::settings_max_height(screen.height());

  Ui column =
      content_column(ui, state::settings_content_width(screen.width(), true), rtl, "vakro-settings-content");
  // The header's height is measured, not assumed: a cursor going from 20 to 84 gives 64. Both
  // readings must surround dialog_header directly, or other content would be counted too.
  const float top = column.cursor().y;
  dialog_header(column, image, text::tr("Settings"), launcher_version_line(brand));
  const float header_height = column.cursor().y - top;

  // The footer is worked out before the body is drawn, since the scroll area must leave room for
  // it. The widths use the same captions and minimum as the buttons drawn later; change one
  // without the other and the choice between one row and two no longer matches.
  const state::FeedFooter footer =
      state::feed_footer(app.can_install, primary_button_width(gui, text::tr("Quit Vakro Launcher"), 0),
                         primary_button_width(gui, text::tr("Done"), kFeedDoneWidth), spacing.item_spacing.x,
                         spacing.item_spacing.y, column.available_rect().width());
  state::SettingsClick click;
  ScrollArea::vertical()
      .id_source("settings-body")
      .max_height(state::feed_body_height(max_height, header_height, footer.height, spacing.item_spacing.y))
      .bar_look(ScrollBarLook{})
      .show(column, [&](Ui& body) { click = settings_body(body, world, app, hooks, find_cjk_font); });
  column.add_space(state::kFeedBodyGap);

  // When stacked, each button gets a row of its own with its own id, the quit button first.
  if (footer.stacked) {
    Ui quit = control_row(column, rtl, "vakro-settings-quit", state::kFooterRowHeight);
    quit_launcher_button(quit, app, click);
    reserve_row(column, quit);
    Ui done = control_row(column, rtl, "vakro-settings-footer", state::kFooterRowHeight);
    done_at_far_edge(done, rtl, close);
    reserve_row(column, done);
  } else {
    Ui row = control_row(column, rtl, "vakro-settings-footer", state::kFooterRowHeight);
    // The quit button must come first: "Done" is then placed in whatever width it leaves, and has
    // the whole row when it is not drawn.
    quit_launcher_button(row, app, click);
    done_at_far_edge(row, rtl, close);
    reserve_row(column, row);
  }
  reserve_column(ui, column);
  return click;
}

}  // namespace

// Computes the width without drawing anything, so a layout can be decided beforehand. The font,
// size and letter spacing must match those primary_button draws with, or the result will be off.
float primary_button_width(GuiContext& context, std::string_view text, float min_width) {
  constexpr float kButtonTextSize = 11;
  constexpr float kButtonLetterSpacing = 1.32f;
  const SharedTextBlock block =
      layout_text_block(context, text, kButtonTextSize, FontFamily::named("mono-bold"), kButtonLetterSpacing);
  return primary_button_size(block->size, min_width).x;
}

// The signed form takes neither the shell hooks nor the font finder; those serve the feed form
// alone.
state::SettingsClick settings_window(Ui& ui, const state::ViewContext& world, bool& close,
                                     const state::LauncherApp& app, const state::ShellHooks& hooks,
                                     const GuiFrameContext::CjkFontFinder& find_cjk_font) {
  // Cleared on every call, so the caller sees true only in the frame where "Done" was clicked.
  close = false;
  if (world.signed_channel()) return signed_settings_form(ui, world, close, app);
  return feed_settings_form(ui, world, close, app, hooks, find_cjk_font);
}

}  // namespace vakro::ui::dialogs
