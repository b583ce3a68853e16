/*
 * Draws the toolbar's row of actions and, when the view has one, the summary below it, and turns
 * the user's clicks into one optional ToolbarClick. Each button function gives its own click or
 * nothing; toolbar_actions keeps the first of the row, and toolbar_summary prefers that to a click
 * in the summary. No action is carried out here: acting on the returned value is left to the
 * caller.
 */
#include "ui/dialogs/toolbar_summary.h"

#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialogs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/translate.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/wrap_row.h"

namespace vakro::ui::dialogs {
namespace {

constexpr std::string_view kSettingsGlyph = "\u2699";

// A framed glyph; its name for assistive technology and its hover text
// are the word, not the glyph.
Response settings_button(Ui& ui) {
  const std::string_view name = text::tr("Settings");
  // The glyph is a symbol, not text of the chosen language, so its direction is fixed to left to
  // right.
  const Response response =
      bidi_button(ui, kSettingsGlyph, false, BidiButtonKind::Standard, 0, kActionButtonHeight, name);
  show_tooltip(response, name);
  return response;
}

ToolbarClicked summary(Ui& ui, const state::ViewContext& world, const state::SummaryView& view) {
  multiline_bidi_label(ui, view.message, ui.style().font(TextStyle::Body), LabelTone::Normal);
  // With no action the message stands alone, and no height is reserved for a button row.
  if (view.action == state::SummaryAction::None) return std::nullopt;
  Ui row = control_row(ui, ui.rtl(), "vakro-toolbar-summary", kSummaryRowHeight);
  const ToolbarClicked clicked = summary_action_button(row, world, view);
  reserve_row(ui, row);
  return clicked;
}

}  // namespace

ToolbarClicked check_updates_button(Ui& ui, const state::ViewContext& world, const state::ToolbarView& view) {
  // Disabled while a check runs, so a second one cannot be started from this button.
  if (!action_button(ui, world, text::tr("Check for updates"), !view.checking, "vakro-toolbar-check").clicked)
    return std::nullopt;
  return state::ToolbarClick::Check;
}

ToolbarClicked update_all_count_button(Ui& ui, const state::ViewContext& world,
                                       const state::ToolbarView& view) {
  if (!action_button(ui, world, view.update_all_label, view.update_all_enabled, "vakro-toolbar-update-all")
           .clicked)
    return std::nullopt;
  return state::ToolbarClick::UpdateAll;
}

ToolbarClicked summary_action_button(Ui& ui, const state::ViewContext& world,
                                     const state::SummaryView& summary) {
  if (!action_button(ui, world, summary.button, true, "vakro-summary-action").clicked) return std::nullopt;
  // A retry is simply another check, so it gives the same click as the check button. summary()
  // never gets here with None; for a direct caller with None the button is drawn, but its click
  // yields nothing.
  switch (summary.action) {
    case state::SummaryAction::Retry:
      return state::ToolbarClick::Check;
    case state::SummaryAction::UpdateAll:
      return state::ToolbarClick::UpdateAll;
    case state::SummaryAction::None:
      break;
  }
  return std::nullopt;
}

ToolbarClicked toolbar_actions(Ui& ui, const state::ViewContext& world, const state::ToolbarView& view) {
  const Style& style = ui.style();
  const bool rtl = world.right_to_left;
  ToolbarClicked clicked;
  // The first click in drawing order wins: if both the check and the settings button reported one
  // in the same frame, Check would be returned.
  const auto keep = [&clicked](ToolbarClicked click) {
    if (!clicked) clicked = click;
  };
  WrapRow row(ui, rtl, kToolbarRowHeight, "vakro-toolbar-actions", 0);
  row.item([&](Ui& line) { keep(check_updates_button(line, world, view)); });
  // The progress items stand between the check button and "Update all", and take no room when no
  // check runs.
  if (view.checking) {
    row.item([](Ui& line) { (void)spinner(line, "vakro-toolbar-spinner"); });
    row.item([&](Ui& line) {
      bidi_label(line, text::tr("Checking…"), rtl, style.font(TextStyle::Body), LabelTone::Normal,
                 rtl ? Align::Right : Align::Left);
    });
  }
  row.item([&](Ui& line) { keep(update_all_count_button(line, world, view)); });
  row.item([&](Ui& line) {
    if (settings_button(line).clicked) keep(state::ToolbarClick::Settings);
  });
  return clicked;
}

ToolbarClicked toolbar_summary(Ui& ui, const state::ViewContext& world, const state::ToolbarView& view) {
  const bool rtl = world.right_to_left;
  ui.set_rtl(rtl);
  set_area_layout(ui, {rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  const ToolbarClicked clicked = toolbar_actions(ui, world, view);
  if (!view.summary) return clicked;
  // Drawn before the choice is made, so a click in the action row does not make the summary vanish
  // for that frame.
  const ToolbarClicked below = summary(ui, world, *view.summary);
  return clicked ? clicked : below;
}

}  // namespace vakro::ui::dialogs
