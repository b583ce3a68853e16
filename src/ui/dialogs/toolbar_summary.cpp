#include "ui/dialogs/toolbar_summary.h"
#include "ui/context/gui_frame_context.h"

#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialogs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/translate.h"
#include "ui/state/update_review.h"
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
  const Response response =
      bidi_button(ui, kSettingsGlyph, false, BidiButtonKind::Standard, 0, kActionButtonHeight, name);
  show_tooltip(response, name);
  return response;
}

void open_review(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app) {
  GuiFrameContext memory(ui.context());
  state::show_update_review(memory, state::update_all_review(world, app));
}

void summary(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
             const state::SummaryView& view) {
  multiline_bidi_label(ui, view.message, ui.style().font(TextStyle::Body), LabelTone::Normal);
  if (view.action == state::SummaryAction::None) return;
  Ui row = control_row(ui, ui.rtl(), "vakro-toolbar-summary", kSummaryRowHeight);
  summary_action_button(row, world, app, view);
  reserve_row(ui, row);
}

}  // namespace

void check_updates_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                          const state::ToolbarView& view) {
  if (action_button(ui, world, text::tr("Check for updates"), !view.checking, "vakro-toolbar-check")
          .clicked) {
    state::start_check(app);
  }
}

void update_all_count_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                             const state::ToolbarView& view) {
  if (action_button(ui, world, view.update_all_label, view.update_all_enabled, "vakro-toolbar-update-all")
          .clicked) {
    open_review(ui, world, app);
  }
}

void summary_action_button(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                           const state::SummaryView& summary) {
  if (!action_button(ui, world, summary.button, true, "vakro-summary-action").clicked) return;
  switch (summary.action) {
    case state::SummaryAction::Retry:
      state::start_check(app);
      break;
    case state::SummaryAction::UpdateAll:
      open_review(ui, world, app);
      break;
    case state::SummaryAction::None:
      break;
  }
}

void toolbar_actions(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                     const state::ToolbarView& view) {
  const Style& style = ui.style();
  const bool rtl = world.right_to_left;
  WrapRow row(ui, rtl, kToolbarRowHeight, "vakro-toolbar-actions", 0);
  row.item([&](Ui& line) { check_updates_button(line, world, app, view); });
  if (view.checking) {
    row.item([](Ui& line) { (void)spinner(line, "vakro-toolbar-spinner"); });
    row.item([&](Ui& line) {
      bidi_label(line, text::tr("Checking…"), rtl, style.font(TextStyle::Body), LabelTone::Normal,
                 rtl ? Align::Right : Align::Left);
    });
  }
  row.item([&](Ui& line) { update_all_count_button(line, world, app, view); });
  row.item([&](Ui& line) {
    if (settings_button(line).clicked) app.open_dialog = state::dialogs::Settings{};
  });
}

void toolbar_summary(Ui& ui, const state::ViewContext& world, state::LauncherApp& app) {
  const bool rtl = world.right_to_left;
  ui.set_rtl(rtl);
  set_area_layout(ui, {rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  const state::ToolbarView view = state::toolbar_view(world, app);
  toolbar_actions(ui, world, app, view);
  if (view.summary) summary(ui, world, app, *view.summary);
}

}  // namespace vakro::ui::dialogs
