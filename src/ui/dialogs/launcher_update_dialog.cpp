/*
 * Lays out the update offer in one column: header, running version, question, then a footer with a
 * link and two buttons. A click travels back as a return value: launcher_update_buttons decides
 * it, and the footer and the dialog pass it on unchanged once they have reserved their space. An
 * empty result means that neither button was clicked in this frame.
 */
#include "ui/dialogs/launcher_update_dialog.h"

#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/dialogs.h"
#include "ui/toolkit/gui_context.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kFooterGap = 14;
constexpr float kLaterMinWidth = 80;
const FontId kVersionFont{13.0f, FontFamily::proportional()};

}  // namespace

void current_version_row(Ui& ui, bool rtl, std::string_view running_version) {
  Ui row = control_row(ui, rtl, "vakro-current-version");
  const Align align = rtl ? Align::Right : Align::Left;
  (void)bidi_label(row, text::tr("Current version"), rtl, kVersionFont, LabelTone::Weak, align);
  (void)bidi_label(row, running_version, false, kVersionFont, LabelTone::Weak, align);
  reserve_row(ui, row);
}

LauncherUpdateClicked launcher_update_buttons(Ui& ui, const state::LauncherUpdateView& view) {
  LauncherUpdateClicked clicked;
  const Response first = primary_button(ui, view.first_label, ButtonKind::Primary);
  if (!view.first_tooltip.empty()) show_tooltip(first, view.first_tooltip);
  if (first.clicked) {
    // Opening the address does not replace the report: the click is returned as First for either
    // kind of first button, so a caller that treats them differently has to look at `view.first`.
    if (view.first == state::LauncherFirstButton::Download) (void)open_link(ui.context(), view.download);
    clicked = state::LauncherUpdateClick::First;
  }
  // The button call stands before `&&`, so "Later" is drawn even in the frame in which the first
  // button was clicked. `!clicked` then lets the first button win, should both report a click at
  // once.
  if (primary_button(ui, text::tr("Later"), ButtonKind::Secondary, kLaterMinWidth).clicked && !clicked)
    clicked = state::LauncherUpdateClick::Later;
  return clicked;
}

LauncherUpdateClicked launcher_update_footer(Ui& ui, const state::ViewContext& world,
                                             const state::LauncherUpdateView& view) {
  Ui row = control_row(ui, world.right_to_left, "vakro-launcher-update-footer", kPrimaryButtonHeight);
  (void)link_button(row, text::tr("What's new"), view.whats_new);
  // The buttons get what the link leaves of the row, so the link has to be placed before this.
  Ui rest = right_aligned_rest(row, "vakro-launcher-update-buttons");
  const LauncherUpdateClicked clicked = launcher_update_buttons(rest, view);
  reserve_row(ui, row);
  return clicked;
}

LauncherUpdateClicked launcher_update_dialog(Ui& ui, const state::ViewContext& world,
                                             const state::LauncherUpdateView& view) {
  const ThemePalette& colours = world.palette();
  Ui column = content_column(ui, dialog_content_width(ui.context(), kLauncherDialogMaxWidth),
                             world.right_to_left, "vakro-launcher-update-content");
  dialog_header(column, view.image, view.title, "");
  // Without a running version the whole row is left out, label included.
  if (view.running_version) current_version_row(column, view.rtl, *view.running_version);
  (void)bidi_label(
      column, text::tr("A new version is available. Would you like to relaunch with the updated version?"),
      view.rtl, column.style().font(TextStyle::Body), colours.text_muted,
      view.rtl ? Align::Right : Align::Left);
  column.add_space(kFooterGap);
  const LauncherUpdateClicked clicked = launcher_update_footer(column, world, view);
  // Comes last, when each item is placed and the column's size is final.
  reserve_column(ui, column);
  return clicked;
}

}  // namespace vakro::ui::dialogs
