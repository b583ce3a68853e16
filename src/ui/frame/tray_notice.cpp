/*
 * Shows a modal notice that the launcher still runs in the tray and returns the user's choice for
 * this pass, Undecided until a button is clicked or the modal asks to close. The contents are
 * drawn in nested children of fixed width, which do not enlarge their parents by themselves. Each
 * row is therefore reserved in the column once it is filled, and the column in the modal at the
 * end.
 */
#include "ui/frame/tray_notice.h"

#include <string>

#include "text/translate.h"
#include "ui/toolkit/popup.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"

namespace vakro::ui::frame {
namespace {

constexpr Colour kTrayBackdrop{0, 0, 0, 100};
constexpr float kTrayTitleSize = 18.0f;
constexpr float kTrayMessageSize = 14.0f;
constexpr float kTrayButtonHeight = 32.0f;
constexpr float kTrayOkMinWidth = 90.0f;

// A row as wide as the content and one control high, reading in the
// notice's direction, its items centred.
Ui tray_row_in(Ui& content, bool left_to_right, std::string_view id) {
  const Rect available = content.available_rect();
  const Rect rect =
      Rect::from_min_size(available.min, {available.width(), content.style().spacing.interact_size.y});
  Ui row = content.child(rect, left_to_right ? Direction::LeftToRight : Direction::RightToLeft, id);
  row.set_clip_rect(content.clip_rect());
  row.set_rtl(!left_to_right);
  set_area_layout(row, {CrossAlign::Center, std::nullopt});
  return row;
}

// Call it after the row's items are placed, since it reads their extent. The union with the row's
// own rectangle covers both cases: an empty or low row still takes one control's height, and a
// button 32 high in a row 24 high is reserved in full.
void tray_reserve_row(Ui& content, const Ui& row) {
  const Rect floor = row.max_rect();
  content.allocate_rect(row.placed_any() ? row.min_rect().unite(floor) : floor, Sense::hover());
}

}  // namespace

TrayNoticeChoice show_tray_notice(Ui& root, const state::ViewContext& world) {
  const bool left_to_right = !world.right_to_left;
  const Align align = left_to_right ? Align::Left : Align::Right;
  TrayNoticeChoice choice = TrayNoticeChoice::Undecided;
  const ModalResponse modal = show_modal(
      root, kTrayNoticeId,
      [&](Ui& ui) {
        const Rect available = ui.available_rect();
        Ui content = ui.child(Rect::from_min_size(available.min, {kTrayNoticeWidth, available.height()}),
                              Direction::TopDown, "vakro-tray-notice-content");
        content.set_clip_rect(ui.clip_rect());
        content.set_rtl(!left_to_right);
        set_area_layout(content, {left_to_right ? CrossAlign::Start : CrossAlign::End, std::nullopt});

        Ui title = tray_row_in(content, left_to_right, "vakro-tray-notice-title");
        bidi_label(title, world.record().launcher.display_name, !left_to_right,
                   {kTrayTitleSize, FontFamily::proportional()}, LabelTone::Strong, align);
        tray_reserve_row(content, title);
        content.add_space(8);
        bidi_label(
            content,
            text::tr("Vakro Launcher is still running in the tray. Right-click the tray icon and choose "
                     "Exit to quit completely."),
            !left_to_right, {kTrayMessageSize, FontFamily::proportional()}, LabelTone::Normal, align);
        content.add_space(16);
        // The row follows the reading direction, so OK stands at the left in a left-to-right
        // language and at the right otherwise.
        Ui buttons = tray_row_in(content, left_to_right, "vakro-tray-notice-buttons");
        if (bidi_button(buttons, text::tr("OK"), !left_to_right, BidiButtonKind::Accent, kTrayOkMinWidth,
                        kTrayButtonHeight)
                .clicked) {
          choice = TrayNoticeChoice::Acknowledged;
        }
        if (bidi_button(buttons, text::tr("Don't keep running in the tray"), !left_to_right,
                        BidiButtonKind::Standard, 0, kTrayButtonHeight)
                .clicked) {
          choice = TrayNoticeChoice::StopKeepingInTray;
        }
        tray_reserve_row(content, buttons);
        // The height comes from what was placed, not from the space available, so the modal ends
        // below the buttons; the width stays kTrayNoticeWidth.
        const float bottom = content.placed_any() ? content.min_rect().max.y : available.min.y;
        ui.allocate_rect(Rect{available.min, {available.min.x + kTrayNoticeWidth, bottom}}, Sense::hover());
      },
      {.backdrop = kTrayBackdrop, .frame = std::nullopt});
  // Closing the notice without a button counts as OK. The test for Undecided keeps a button's
  // choice from being overwritten when the modal asks to close in the same pass.
  if (choice == TrayNoticeChoice::Undecided && modal.should_close) choice = TrayNoticeChoice::Acknowledged;
  return choice;
}

}  // namespace vakro::ui::frame
