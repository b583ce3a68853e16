#include "ui/dialogs/toolbar_summary.h"

#include "ui/dialogs/dialogs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/language.h"
#include "text/translate.h"
#include "ui/state/update_review.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/wrap_row.h"

namespace vakro::ui::dialogs {
namespace {

constexpr std::string_view kSettingsGlyph = "\u2699";

// The framed glyph button; its name for assistive technology is the word,
// not the glyph.
Response settings_button(Ui& ui) {
  const Style& style = ui.style();
  const BidiLayout layout =
      layout_bidi_text(ui.context(), kSettingsGlyph, false, style.font(TextStyle::Button));
  const Vec2 size = bidi_button_size({layout.width, layout.height}, style.spacing, 0, kActionButtonHeight);
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), "vakro-toolbar-settings");
  const WidgetVisuals& visuals = interaction_visuals(style.visuals, response);
  const Rect shape = rect.expand(visuals.expansion);
  const Painter painter = ui.painter();
  painter.rect_filled(shape, visuals.rounding, visuals.weak_bg_fill);
  painter.rect_stroke(shape, visuals.rounding, visuals.bg_stroke);
  const Vec2 text_size{layout.width, layout.height};
  paint_bidi_layout(layout, painter, Rect::from_min_size(rect.center() - text_size * 0.5f, text_size),
                    Align::Center, visuals.fg_stroke.colour);
  const std::string name(text::tr("Settings"));
  describe(response, WidgetType::Button, name, response.enabled);
  show_tooltip(response, name);
  return response;
}

void spinner(Ui& ui) {
  const float side = ui.style().spacing.interact_size.y;
  const auto [rect, response] = allocate_widget(ui, {side, side}, Sense::hover(), "vakro-toolbar-spinner");
  (void)response;
  ui.painter().spinner(rect, {1.5f, ui.style().visuals.text_colour()});
}

void open_review(Ui& ui, const state::LauncherApp& app) {
  ui.context().memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId)) =
      state::update_all_review(app);
}

void summary(Ui& ui, state::LauncherApp& app, const state::SummaryView& view) {
  multiline_bidi_label(ui, view.message, ui.style().font(TextStyle::Body), LabelTone::Normal);
  if (view.action == state::SummaryAction::None) return;
  const Rect available = ui.available_rect();
  const Rect floor = Rect::from_min_size(available.min, {available.width(), kSummaryRowHeight});
  Ui row = ui.child(floor, ui.row_direction(), "vakro-toolbar-summary");
  row.set_clip_rect(ui.clip_rect());
  set_area_layout(row, {CrossAlign::Center, std::nullopt});
  summary_action_button(row, app, view);
  ui.allocate_rect(row.placed_any() ? row.min_rect().unite(floor) : floor, Sense::hover());
}

}  // namespace

void check_updates_button(Ui& ui, state::LauncherApp& app, const state::ToolbarView& view) {
  if (action_button(ui, text::tr("Check for updates"), !view.checking, "vakro-toolbar-check").clicked) {
    state::start_check(app);
  }
}

void update_all_count_button(Ui& ui, state::LauncherApp& app, const state::ToolbarView& view) {
  if (action_button(ui, view.update_all_label, view.update_all_enabled, "vakro-toolbar-update-all").clicked) {
    open_review(ui, app);
  }
}

void summary_action_button(Ui& ui, state::LauncherApp& app, const state::SummaryView& summary) {
  if (!action_button(ui, summary.button, true, "vakro-summary-action").clicked) return;
  switch (summary.action) {
    case state::SummaryAction::Retry:
      state::start_check(app);
      break;
    case state::SummaryAction::UpdateAll:
      open_review(ui, app);
      break;
    case state::SummaryAction::None:
      break;
  }
}

void toolbar_actions(Ui& ui, state::LauncherApp& app, const state::ToolbarView& view) {
  const Style& style = ui.style();
  const bool rtl = interface_rtl();
  WrapRow row(ui, rtl, kToolbarRowHeight, "vakro-toolbar-actions", 0);
  row.item([&](Ui& line) { check_updates_button(line, app, view); });
  if (view.checking) {
    row.item([](Ui& line) { spinner(line); });
    row.item([&](Ui& line) {
      bidi_label(line, text::tr("Checking…"), rtl, style.font(TextStyle::Body), LabelTone::Normal,
                 rtl ? Align::Right : Align::Left);
    });
  }
  row.item([&](Ui& line) { update_all_count_button(line, app, view); });
  row.item([&](Ui& line) {
    if (settings_button(line).clicked) app.open_dialog = state::dialogs::Settings{};
  });
}

void toolbar_summary(Ui& ui, state::LauncherApp& app) {
  const bool rtl = interface_rtl();
  ui.set_rtl(rtl);
  set_area_layout(ui, {rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  const state::ToolbarView view = state::toolbar_view(app);
  toolbar_actions(ui, app, view);
  if (view.summary) summary(ui, app, *view.summary);
}

}  // namespace vakro::ui::dialogs
