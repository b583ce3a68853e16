/*
 * Shows at most one dialog in a pass and reports what the user did there as a DialogsClick for the
 * caller to act on. With no dialog open, the first undismissed alert gets its turn; otherwise the
 * open dialog's variant selects the content. Both ways go through show_dialog_window, which wraps
 * the content in a modal with the shared frame and backdrop. The content ends its dialog by
 * raising the `close` flag it is handed.
 */
#include "ui/dialogs/dialogs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ui/dialogs/about_page.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/feed_alert_dialog.h"
#include "ui/dialogs/launcher_update_dialog.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/dialogs/settings_window.h"
#include "ui/dialogs/uninstall_dialog.h"
#include "ui/state/dialog_view.h"
#include "ui/state/feed_alert_view.h"
#include "ui/toolkit/popup.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/release_notes_text.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

// Black at an alpha of 100 of 255, so the window behind stays visible but dimmed.
constexpr Colour kBackdrop{0, 0, 0, 100};

// Joins several lambdas into one callable for std::visit. The visit has to accept each alternative
// of the dialog variant, so a new kind of dialog does not compile until it gets a lambda below.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// The key of the alert "OK" dismissed in this pass.
std::optional<std::string> show_feed_alert(Ui& root, const state::ViewContext& world,
                                           const state::LauncherApp& app) {
  const state::Notice* first = state::first_undismissed_alert(app.alerts, app.settings.dismissed_notices);
  if (first == nullptr) return std::nullopt;
  const state::Notice& alert = *first;
  const ThemePalette& colours = world.palette();
  // Opened as not closable, which leaves the dismissal to the content's `dismiss` flag.
  const bool dismissed = show_dialog_window(
      root, world, state::feed_alert_window_key(alert.key), false, [&](Ui& ui, bool& dismiss) {
        feed_alert_dialog(ui, world, alert.title, alert.body, alert.link, colours.text_strong,
                          colours.text_muted, dismiss);
      });
  if (!dismissed) return std::nullopt;
  // The key is returned as a string of its own, so it stays valid when the caller changes the list
  // of alerts.
  return alert.key;
}

}  // namespace

bool show_dialog_window(Ui& root, const state::ViewContext& world, std::string_view key, bool closable,
                        const std::function<void(Ui&, bool&)>& content) {
  // Starts as false in each pass and is not remembered, so the caller has to record a closing when
  // it is reported.
  bool close = false;
  const ModalOptions options{kBackdrop, dialog_frame(world.palette()), closable};
  const ModalResponse modal = show_modal(
      root, key, [&](Ui& ui) { content(ui, close); }, options);
  // Either side can end the dialog: the content through `close`, or the modal itself.
  return close || modal.should_close;
}

Response action_button(Ui& ui, const state::ViewContext& world, std::string_view text, bool enabled,
                       std::string_view area_id) {
  // A child area lets the button be disabled without touching the other items of the row.
  Ui area = ui.child(ui.available_rect(), ui.direction(), area_id);
  // The button may stand taller than the row it sits in; the row's own
  // clip, not its height, bounds it.
  area.set_clip_rect(ui.clip_rect());
  area.set_enabled(enabled);
  const Response response =
      bidi_button(area, text, world.right_to_left, BidiButtonKind::Standard, 0, kActionButtonHeight);
  // The row gives up only the space the button really took, so the next item stands beside it.
  // With nothing placed there is no extent to take.
  if (area.placed_any()) ui.allocate_rect(area.min_rect(), Sense::hover());
  return response;
}

void fixed_width_area(Ui& ui, float width, bool rtl, const std::function<void(Ui&)>& content) {
  // The content has to run between these two calls, because the height to reserve is known only
  // after its items are placed.
  Ui column = content_column(ui, width, rtl, "fixed-width");
  content(column);
  reserve_column(ui, column);
}

state::DialogsClick show_dialogs(Ui& root, const state::ViewContext& world, const state::LauncherApp& app,
                                 const state::ShellHooks& hooks,
                                 const GuiFrameContext::CjkFontFinder& find_cjk_font) {
  state::DialogsClick click;
  // Alerts wait while a dialog is open, so the two never share the screen.
  if (!app.open_dialog) {
    click.dismissed_alert = show_feed_alert(root, world, app);
    return click;
  }
  // A reference into `app`, so the open dialog must stay in place until the pass ends; answers are
  // collected in `click` instead of being applied here.
  const state::OpenDialog& shown = *app.open_dialog;
  click.closed =
      show_dialog_window(root, world, state::dialog_window_key(shown), true, [&](Ui& ui, bool& close) {
        std::visit(Overloaded{[&](const state::dialogs::Notes& notes) {
                                release_notes_dialog(ui, world, close, app, notes.product_id);
                              },
                              [&](const state::dialogs::Uninstall& uninstall) {
                                std::optional<state::UninstallView> view =
                                    state::uninstall_view(app, uninstall.product_id);
                                // The app has left the list.
                                if (!view) {
                                  // Ends up in click.closed with no content set, so the caller
                                  // sees a closing without an answer.
                                  close = true;
                                  return;
                                }
                                const UninstallClicked clicked = uninstall_dialog(ui, world, *view);
                                if (!clicked) return;
                                // The answer takes along the view that was on screen, so the
                                // caller gets exactly what the user agreed to. Moving it is fine,
                                // as nothing reads it afterwards.
                                click.content = state::UninstallAnswer{std::move(*view), *clicked};
                                close = true;
                              },
                              [&](const state::dialogs::Settings&) {
                                // Assigned on each pass, clicked or not; the settings decide about
                                // `close` themselves.
                                click.content = settings_window(ui, world, close, app, hooks, find_cjk_font);
                              },
                              [&](const state::dialogs::About&) { draw_about_page(ui, world, close, app); },
                              [&](const state::dialogs::LauncherUpdate& update) {
                                // The release travels in the dialog's own value, so unlike the
                                // uninstall view there is no case of a missing entry.
                                state::LauncherUpdateView view =
                                    state::launcher_update_view(world, app, update.release);
                                const LauncherUpdateClicked clicked = launcher_update_dialog(ui, world, view);
                                // Without a click the dialog stays open, unless the modal itself
                                // asks to close.
                                if (!clicked) return;
                                click.content = state::LauncherUpdateAnswer{std::move(view), *clicked};
                                close = true;
                              }},
                   shown);
      });
  return click;
}

}  // namespace vakro::ui::dialogs
