/*
 * Draws one frame of a feed alert: the title, the body in a scroll area capped by the window's
 * height, then the button row. feed_alert_dialog lays these out in a fixed-width area and hands
 * `dismiss` down to feed_alert_buttons, which writes it in each frame. The body alone scrolls, so
 * the buttons stay outside the scrolled part however long the text is.
 */
#include "ui/dialogs/feed_alert_dialog.h"

#include <algorithm>

#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialogs.h"
#include "ui/state/feed_alert_view.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::dialogs {
namespace {

const FontId kAlertTitleFont{18.0f, FontFamily::named("semibold")};
constexpr float kAlertTitleGap = 6;
constexpr float kAlertBodyGap = 14;
constexpr float kAlertBodyHeightShare = 0.5f;
constexpr float kAlertBodyMinHeight = 64;
constexpr float kAlertOkMinWidth = 90;
constexpr float kAlertOpenMinWidth = 110;

}  // namespace

// `dismiss` is assigned from the click, so a frame without a click on "OK" clears whatever the
// caller had in it.
void feed_alert_buttons(Ui& ui, bool& dismiss, const std::optional<std::string>& link) {
  const state::FeedAlertButtons view = state::feed_alert_buttons_view(link);
  // Runs right to left in every language, so that the button placed first, "OK", is the rightmost.
  Ui row = control_row(ui, true, "alert-buttons", kPrimaryButtonHeight);
  dismiss = primary_button(row, view.ok, ButtonKind::Primary, kAlertOkMinWidth).clicked;
  if (view.open && view.link) {
    const Response open = primary_button(row, *view.open, ButtonKind::Secondary, kAlertOpenMinWidth);
    show_tooltip(open, *view.link);
    if (open.clicked) (void)open_link(row.context(), *view.link);
  }
  reserve_row(ui, row);
}

void feed_alert_dialog(Ui& ui, const state::ViewContext& world, std::string_view title, std::string_view body,
                       const std::optional<std::string>& link, Colour title_colour, Colour body_colour,
                       bool& dismiss) {
  const Rect screen = ui.context().screen_rect();
  const float width = dialog_content_width(ui.context(), kFeedAlertMaxWidth);
  fixed_width_area(ui, width, world.right_to_left, [&](Ui& content) {
    const bool rtl = content.rtl();
    const Align align = rtl ? Align::Right : Align::Left;
    (void)bidi_label(content, title, rtl, kAlertTitleFont, title_colour, align);
    content.add_space(kAlertTitleGap);
    const FontId body_font = text_font(content.context(), TextStyle::Body);
    // Half the window's height, but 64 at least: a height of 800 gives 400, a height of 100 gives
    // 64 instead of 50.
    const float cap = std::max(screen.height() * kAlertBodyHeightShare, kAlertBodyMinHeight);
    (void)ScrollArea::vertical()
        .id_source("alert-body")
        .max_height(cap)
        .shrink_to_content()
        .show(content,
              [&](Ui& inside) { (void)bidi_label(inside, body, rtl, body_font, body_colour, align); });
    content.add_space(kAlertBodyGap);
    feed_alert_buttons(content, dismiss, link);
  });
}

}  // namespace vakro::ui::dialogs
