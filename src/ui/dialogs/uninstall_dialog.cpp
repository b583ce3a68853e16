/*
 * Draws one frame of the removal dialog at a fixed width: a header with the product's icon and
 * title, the sentence to confirm, and the two buttons. The choice made in the button row is passed
 * up as a return value, and nothing is removed here.
 */
#include "ui/dialogs/uninstall_dialog.h"

#include <algorithm>

#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/dialogs.h"
#include "ui/library/card_header.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kSentenceGap = 20;
constexpr float kUninstallMinWidth = 110;
constexpr float kCancelMinWidth = 90;

}  // namespace

UninstallClicked uninstall_buttons(Ui& ui) {
  // Right to left in every language: the buttons keep to the right edge.
  Ui row = control_row(ui, true, "uninstall-buttons", kPrimaryButtonHeight);
  UninstallClicked clicked;
  if (primary_button(row, text::tr("Uninstall"), ButtonKind::Danger, kUninstallMinWidth).clicked)
    clicked = state::UninstallClick::Uninstall;
  // The button call stands before the test of `clicked`, so Cancel is drawn in the frame of an
  // Uninstall click too; if both reported a click, Uninstall would be kept.
  if (primary_button(row, text::tr("Cancel"), ButtonKind::Secondary, kCancelMinWidth).clicked && !clicked)
    clicked = state::UninstallClick::Cancel;
  reserve_row(ui, row);
  return clicked;
}

UninstallClicked uninstall_dialog(Ui& ui, const state::ViewContext& world, const state::UninstallView& view) {
  const ThemePalette& colours = world.palette();
  UninstallClicked clicked;
  // The callback hands the choice out through the captured `clicked`, which is read only after
  // fixed_width_area has returned.
  fixed_width_area(ui, kUninstallWidth, world.right_to_left, [&](Ui& content) {
    dialog_header(content, library::product_icon(world.record(), view.icon_id), view.title, "");
    const bool rtl = content.rtl();
    (void)bidi_label(content, view.sentence, rtl, text_font(content.context(), TextStyle::Body),
                     colours.text_muted, rtl ? Align::Right : Align::Left);
    content.add_space(kSentenceGap);
    clicked = uninstall_buttons(content);
  });
  return clicked;
}

}  // namespace vakro::ui::dialogs
