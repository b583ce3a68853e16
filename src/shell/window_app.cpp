/*
 * Ties one window to the launcher state: pass_logic carries out what the tray pump returns and
 * decides what a close request means, and draw_pass draws the frame and, when due, the notice
 * about the tray. Where the window can be hidden, going to the tray hides it; elsewhere the window
 * really closes, with closed_to_tray set to tell this from a quit. The creator loads the settings
 * and makes the tray for the first window alone, so later windows find both in the state.
 */
#include "shell/window_app.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "platform/text_file.h"
#include "settings/settings.h"
#include "shell/logging.h"
#include "ui/frame/frame.h"
#include "ui/frame/tray_notice.h"
#include "ui/frame/wheel_input.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"

namespace vakro::shell {

// quitting_ starts the watchdog once however often a quit is asked, and lets the coming close
// request through pass_logic. Clearing closed_to_tray matters when a hide earlier in the same pass
// had set it: the close would otherwise pass for one to the tray.
void WindowApp::quit_from_window(ui::GuiContext& context) {
  if (!quitting_) {
    if (state_.start_quit_watchdog) {
      state_.start_quit_watchdog();
    } else {
      start_quit_watchdog();
    }
  }
  quitting_ = true;
  state_.closed_to_tray = false;
  context.send_window_command(ui::WindowCommand::Close);
}

// Without hiding, visible_ stays true, since this window is going away and the next one starts
// with its own value.
void WindowApp::hide(ui::GuiContext& context) {
  if (can_hide_) {
    visible_ = false;
    context.send_window_command(ui::WindowCommand::VisibleOff);
  } else {
    state_.closed_to_tray = true;
    context.send_window_command(ui::WindowCommand::Close);
  }
}

void WindowApp::show(ui::GuiContext& context) {
  visible_ = true;
  if (can_hide_) {
    context.send_window_command(ui::WindowCommand::VisibleOn);
    context.send_window_command(ui::WindowCommand::MinimizedOff);
    context.send_window_command(ui::WindowCommand::Focus);
  } else {
    // A window that cannot be hidden is still on the screen, so it asks for attention instead.
    context.send_window_command(ui::WindowCommand::RequestAttention);
  }
}

void WindowApp::pass_logic(ui::GuiContext& context) {
  for (WindowAction action : pump_tray(state_, context)) {
    switch (action) {
      case WindowAction::Quit:
        quit_from_window(context);
        break;
      case WindowAction::Toggle:
        if (visible_) {
          hide(context);
        } else {
          show(context);
        }
        break;
      case WindowAction::Show:
        show(context);
        break;
    }
  }

  // A close that was already decided, as a quit or as a move to the tray, goes through untouched.
  // What follows handles a close that came from outside this class.
  if (!context.close_requested() || quitting_ || state_.closed_to_tray) return;
  settings::Settings& settings = state_.app.settings;
  if (state_.flags.tray_available && settings.close_to_tray) {
    // Closing again while the notice is up counts as accepting it. This close is cancelled, and
    // hide then hides the window or, where it cannot, asks for a new close with closed_to_tray
    // set.
    if (notice_pending_) {
      context.send_window_command(ui::WindowCommand::CancelClose);
      notice_pending_ = false;
      settings.vakro.tray_notice_shown = true;
      log::info(kShellTarget, "closed to the tray (notice acknowledged)");
      hide(context);
    } else if (settings.vakro.tray_notice_shown) {
      if (can_hide_) {
        context.send_window_command(ui::WindowCommand::CancelClose);
        hide(context);
      } else {
        // No CancelClose here: the close under way is let through and marked as one to the tray.
        state_.closed_to_tray = true;
      }
    } else {
      context.send_window_command(ui::WindowCommand::CancelClose);
      log::info(kShellTarget, "first close to the tray: showing the notice");
      notice_pending_ = true;
    }
    return;
  }
  // Nothing cancels the close on this path, so it goes on.
  log::info(kShellTarget, "window closed: quitting (no tray, or keep running in the tray is off)");
}

// The notice is drawn after the frame, and its answer is settled in the same pass. Either choice
// marks the notice as shown for good; refusing also turns close_to_tray off before quitting.
void WindowApp::draw_pass(ui::Ui& root) {
  ShellHooksHandle hooks(state_.flags, state_.services);
  ui::frame::draw_frame(state_.app, root, hooks);
  if (!notice_pending_) return;
  const ui::state::ViewContext world = ui::state::view_context({root.context().input_time(), 0});
  const ui::frame::TrayNoticeChoice answer = ui::frame::show_tray_notice(root, world);
  if (answer == ui::frame::TrayNoticeChoice::Undecided) return;
  notice_pending_ = false;
  state_.app.settings.vakro.tray_notice_shown = true;
  if (answer == ui::frame::TrayNoticeChoice::StopKeepingInTray) {
    log::info(kShellTarget, "keep running in the tray turned off from the notice; quitting");
    state_.app.settings.close_to_tray = false;
    quit_from_window(root.context());
  } else {
    log::info(kShellTarget, "closed to the tray (notice acknowledged)");
    hide(root.context());
  }
}

void WindowApp::store_settings(settings::TextStore& storage) {
  settings::save_settings_value(storage, state_.app.settings);
  // Settings that cannot be written are not tried again every pass.
  stored_ = state_.app.settings;
}

// Compares with the copy from the last store_settings, so a change that is undone before a save
// needs none.
bool WindowApp::settings_changed() const {
  return state_.app.settings != stored_;
}

std::array<float, 4> WindowApp::background_colour(const ui::Visuals& visuals) const {
  if (visuals.dark_mode) return {18.0f / 255, 19.0f / 255, 22.0f / 255, 1.0f};
  return {242.0f / 255, 241.0f / 255, 238.0f / 255, 1.0f};
}

void WindowApp::rewrite_input(ui::GuiContext& context, ui::RawInput& input) {
  ui::frame::rewrite_wheel_input(state_.app, context, input);
}

// Gathers the texts the first frame is likely to show. A product found in the catalogue gives four
// strings, one that is not gives two. Arabic gets the Arabic catalogue texts, every other language
// the English ones.
void expect_first_frame(ui::GuiContext& gui, const settings::Settings& settings) {
  const text::Language* language = &ui::state::shown_language(
      settings, [](const text::Language& shown) { return ui::add_cjk_fallback_font(shown).has_value(); });
  const bool arabic = text::is_arabic_code(language->code);
  std::vector<std::string> names;
  for (const catalog::KnownProduct& product : catalog::current_brand().products) {
    names.push_back(product.display_name);
    names.push_back(product.category);
    if (const auto listed = catalog::catalog_product(product.id)) {
      names.push_back(arabic ? listed->tagline.ar : listed->tagline.en);
      names.push_back(arabic ? listed->category.ar : listed->category.en);
    }
  }
  ui::expect_interface(gui, *language, names);
}

// The creator keeps a reference to the state, which must outlive it, but its own share of the
// slot.
ui::AppCreator create_window_app(LauncherState& state, std::shared_ptr<ContextSlot> slot, bool hidden) {
  return [&state, slot = std::move(slot),
          hidden](ui::CreationContext& creation) -> std::unique_ptr<ui::WindowAppInterface> {
    ui::GuiContext& gui = *creation.gui;
    // Done before the tray exists, so its first event already reaches this window's context.
    set_context_slot(*slot, creation.gui);
    // Settings come before the tray, because create_tray picks its menu language from them.
    if (!state.settings_loaded) {
      if (creation.storage != nullptr) {
        if (auto stored = creation.storage->text(settings::kSettingsKey)) {
          // A text that does not decode is kept beside the file before a save replaces it.
          state.app.settings =
              settings::load_settings(stored, state.settings_file, platform::write_file_atomically);
        }
      }
      state.settings_loaded = true;
      state.slot = slot;
      if (auto created = create_tray(state, slot); !created) {
        log::warn(kShellTarget, "no tray icon: {}", created.error());
      }
      // Provisional: the first pump replaces it with what the icon itself reports.
      state.flags.tray_available = state.tray.has_value();
    }
    expect_first_frame(gui, state.app.settings);
    ui::install_fonts(gui, state.app.cjk_font_language);
    // Forgets what was applied for an earlier window, so this one does not count as already having
    // its fonts, theme and motion.
    state.app.fonts_ready = false;
    state.app.theme_applied.reset();
    state.app.motion_applied.reset();
    state.app.motion_poll_at = 0.0;
    state.app.toasts.clear();

    const bool can_hide = creation.handle_kind != ui::HandleKind::Wayland;
    bool visible = true;
    // A hidden start needs a tray to come back from, so without one the window is shown. With a
    // tray it is hidden, or closed to the tray on Wayland.
    if (hidden) {
      if (!state.flags.tray_available) {
        gui.send_window_command(ui::WindowCommand::VisibleOn);
      } else if (!can_hide) {
        state.closed_to_tray = true;
        gui.send_window_command(ui::WindowCommand::Close);
      } else {
        gui.send_window_command(ui::WindowCommand::VisibleOff);
        visible = false;
      }
    }
    return std::make_unique<WindowApp>(state, can_hide, visible);
  };
}

}  // namespace vakro::shell
