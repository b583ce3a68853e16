#include "ui/dialogs/uninstall_dialog.h"

#include <algorithm>

#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/dialogs.h"
#include "ui/library/card_header.h"
#include "ui/state/poll.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kSentenceGap = 20;
constexpr float kUninstallMinWidth = 110;
constexpr float kCancelMinWidth = 90;

}  // namespace

void uninstall_buttons(Ui& ui, const state::ViewContext& world, state::LauncherApp& app,
                       const state::UninstallView& view, bool& close) {
  // Right to left in every language: the buttons keep to the right edge.
  Ui row = control_row(ui, true, "uninstall-buttons", kPrimaryButtonHeight);
  if (primary_button(row, text::tr("Uninstall"), ButtonKind::Danger, kUninstallMinWidth).clicked) {
    state::send_request(world, app, view.request);
    close = true;
  }
  if (primary_button(row, text::tr("Cancel"), ButtonKind::Secondary, kCancelMinWidth).clicked) close = true;
  reserve_row(ui, row);
}

void uninstall_dialog(Ui& ui, const state::ViewContext& world, bool& close, state::LauncherApp& app,
                      std::string_view app_id) {
  const std::optional<state::UninstallView> view = state::uninstall_view(app, app_id);
  if (!view) {
    close = true;
    return;
  }
  const ThemePalette& colours = world.palette();
  fixed_width_area(ui, kUninstallWidth, world.right_to_left, [&](Ui& content) {
    dialog_header(content, library::product_icon(world.record(), view->icon_id), view->title, "");
    const bool rtl = content.rtl();
    (void)bidi_label(content, view->sentence, rtl, text_font(content.context(), TextStyle::Body),
                     colours.text_muted, rtl ? Align::Right : Align::Left);
    content.add_space(kSentenceGap);
    uninstall_buttons(content, world, app, *view, close);
  });
}

}  // namespace vakro::ui::dialogs
