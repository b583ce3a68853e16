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

namespace vakro::ui::dialogs {
namespace {

constexpr std::string_view kSettingsGlyph = "\u2699";

float button_width(const Ui& ui, std::string_view text) {
  const Style& style = ui.style();
  const BidiLayout layout =
      layout_bidi_text(ui.context(), text, interface_rtl(), style.font(TextStyle::Button));
  return bidi_button_size({layout.width, layout.height}, style.spacing, 0, kActionButtonHeight).x;
}

const WidgetVisuals& button_visuals(const Visuals& visuals, const Response& response) {
  if (response.held) return visuals.active;
  if (response.hovered) return visuals.hovered;
  return visuals.inactive;
}

// The framed glyph button; its name for assistive technology is the word,
// not the glyph.
Response settings_button(Ui& ui) {
  const Style& style = ui.style();
  const BidiLayout layout =
      layout_bidi_text(ui.context(), kSettingsGlyph, false, style.font(TextStyle::Button));
  const Vec2 size = bidi_button_size({layout.width, layout.height}, style.spacing, 0, kActionButtonHeight);
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), "vakro-toolbar-settings");
  const WidgetVisuals& visuals = button_visuals(style.visuals, response);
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

// Lines of kToolbarRowHeight in reading direction; an item that does not
// fit beside the others starts the next line.
class WrappingRow {
 public:
  explicit WrappingRow(Ui& parent) : parent_(parent), area_(parent.available_rect()) {
    start_line(area_.min.y);
  }
  WrappingRow(const WrappingRow&) = delete;
  WrappingRow& operator=(const WrappingRow&) = delete;
  ~WrappingRow() { parent_.allocate_rect(Rect{area_.min, {area_.max.x, bottom()}}, Sense::hover()); }

  void item(float width, const std::function<void(Ui&)>& draw) {
    const float gap = line_->placed_any() ? parent_.style().spacing.item_spacing.x : 0.0f;
    if (line_->placed_any() && used_ + gap + width > area_.width())
      start_line(bottom());
    else
      used_ += gap;
    used_ += width;
    draw(*line_);
  }

 private:
  void start_line(float top) {
    const Rect rect{{area_.min.x, top}, {area_.max.x, top + kToolbarRowHeight}};
    // Every line has the row's id, so a button keeps its id when it wraps.
    line_.emplace(parent_.child(rect, interface_rtl() ? Direction::RightToLeft : Direction::LeftToRight,
                                "vakro-toolbar-actions"));
    line_->set_clip_rect(parent_.clip_rect());
    line_->set_rtl(interface_rtl());
    set_area_layout(*line_, {CrossAlign::Center, std::nullopt});
    top_ = top;
    used_ = 0;
  }
  float bottom() const {
    const float floor = top_ + kToolbarRowHeight;
    return line_->placed_any() ? std::max(floor, line_->min_rect().max.y) : floor;
  }

  Ui& parent_;
  Rect area_;
  std::optional<Ui> line_;
  float top_ = 0;
  float used_ = 0;
};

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
  WrappingRow row(ui);
  const std::string_view check = text::tr("Check for updates");
  row.item(button_width(ui, check), [&](Ui& line) { check_updates_button(line, app, view); });
  if (view.checking) {
    const float side = style.spacing.interact_size.y;
    row.item(side, [](Ui& line) { spinner(line); });
    const std::string_view checking = text::tr("Checking…");
    const BidiLayout layout =
        layout_bidi_text(ui.context(), checking, interface_rtl(), style.font(TextStyle::Body));
    row.item(layout.width, [&](Ui& line) {
      bidi_label(line, checking, interface_rtl(), style.font(TextStyle::Body), LabelTone::Normal,
                 interface_rtl() ? Align::Right : Align::Left);
    });
  }
  row.item(button_width(ui, view.update_all_label),
           [&](Ui& line) { update_all_count_button(line, app, view); });
  row.item(button_width(ui, kSettingsGlyph), [&](Ui& line) {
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
