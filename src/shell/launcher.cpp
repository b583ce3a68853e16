#include "shell/launcher.h"

#include <thread>

#include "backend/backend.h"
#include "base/log.h"
#include "catalog/brand.h"
#include "catalog/va_version.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "platform/real_directory.h"
#include "settings/persisted_state.h"
#include "shell/end_signals.h"
#include "shell/logging.h"
#include "shell/process_end.h"
#include "shell/shell_hooks_handle.h"
#include "shell/side_build.h"
#include "shell/tray.h"
#include "shell/tray_only.h"
#include "shell/window_app.h"
#include "store/user_dirs.h"
#include "text/language.h"
#include "ui/frame/title_bar.h"
#include "ui/state/launcher_app.h"

namespace vakro::shell {

namespace {

void show_updating_notice(const LauncherParts& parts) {
  if (parts.note_self_update) {
    parts.note_self_update("a launcher start found the update still running; it exits without opening");
  }
  const platform::DesktopNotice notice{catalog::current_brand().launcher.display_name,
                                       std::string(kUpdatingTitle), std::string(kUpdatingBody),
                                       std::string(kApplicationId)};
  if (auto shown = parts.send_notice(notice); !shown && parts.note_self_update) {
    parts.note_self_update(fmt::format("the updating notice could not be shown: {}", shown.error()));
  }
}

ui::WindowOptions window_options(bool hidden) {
  ui::WindowOptions options;
  options.title = catalog::current_brand().launcher.display_name;
  options.app_id = std::string(kApplicationId);
  options.inner_size = {1120, 760};
  options.min_inner_size = {720, 500};
  options.title_bar_height = ui::frame::kHeaderHeight;
  // The system draws no frame around a window that draws its own.
  options.decorations = kWindowFrameStyle == ui::state::WindowFrame::System;
  options.visible = !hidden;
  if (auto icon = window_icon_picture()) {
    options.icon = ui::WindowIcon{icon->width, icon->height, std::move(icon->rgba)};
  }
  return options;
}

}  // namespace

ExitCode run_launcher(std::span<const std::string_view> args, std::FILE* out, const LauncherParts& parts) {
  // The built-in catalogue record, first. One in force already means the
  // process was set up by someone else, and nothing of it is safe to build on.
  if (!catalog::install_brand(catalog::builtin_brand())) return ExitCode::Failure;
  const std::string display_name = catalog::current_brand().launcher.display_name;

  // The logger and the fault hook.
  auto log_state = std::make_shared<LogState>();
  log::set_sink(std::make_shared<ShellLogger>(filter_from_environment(platform::process_environment()),
                                              LogWriter(log_state, true)));
  install_fault_hook();

  // The interface language is detected off the main thread.
  (void)start_detached_thread("locale-probe", [] { (void)text::detected_language(); });

  // A command line that asks for the version or the help is answered here.
  if (auto answer = command_line_answer(args, display_name)) {
    std::fwrite(answer->data(), 1, answer->size(), out);
    std::fflush(out);
    return ExitCode::Ok;
  }

  // While the launcher's own update runs: its notice, and no window.
  if (parts.self_update_running && parts.self_update_running()) {
    show_updating_notice(parts);
    return ExitCode::Ok;
  }

  // The hidden flag and the single-instance guard.
  bool hidden = std::ranges::any_of(args, [](std::string_view a) { return a == "--hidden"; });
  auto instance = std::make_shared<instance::InstanceShared>();
  InstanceMessages instance_messages;
  if (parts.acquire_single_instance) {
    auto acquired = parts.acquire_single_instance(instance);
    if (!acquired) return ExitCode::Ok;
    instance_messages = std::move(*acquired);
  }

  // The log file.
  open_log_file(*log_state, store::resolve_user_dirs(), catalog::version_banner(display_name));

  // The wake channel, the shared slot and the show hook.
  WakeChannel wake = make_wake_channel();
  auto slot = std::make_shared<ContextSlot>(wake.sender);
  instance->store_show_hook([slot] { wake_ui(*slot); });

  // The persisted-state file of the window host.
  std::optional<std::filesystem::path> storage_folder =
      parts.storage_folder ? parts.storage_folder() : platform::window_storage_folder(kApplicationId);
  // A folder that is a link or another user's is not written through: the
  // window then keeps no state.
  if (storage_folder) {
    if (auto made = platform::ensure_real_directory(*storage_folder, platform::FolderNaming::ByPath); !made) {
      log::warn(kShellTarget, "no window state: {}", made.error());
      storage_folder.reset();
    }
  }
  std::optional<std::filesystem::path> settings_file;
  if (storage_folder) settings_file = *storage_folder / settings::kPersistedStateFileName;

  // Built beside the window's opening, on a thread of their own: the
  // backend behind its handle, the main GUI context and the window state,
  // which the window takes over once its native window and OpenGL context
  // exist. This thread's records wait meanwhile, so the log keeps the
  // order of the start.
  const std::shared_ptr<HeldRecords> held = HeldRecords::install();
  SideBuild<std::unique_ptr<LauncherState>> building(
      "start-build", [&parts, slot, settings_file, messages = std::move(instance_messages)]() mutable {
        // The backend behind its handle.
        backend::BackendOptions backend_options;
        backend_options.wake_hook = [slot] { wake_ui(*slot); };
        backend_options.services = parts.services;
        std::unique_ptr<backend::LauncherHost> host =
            std::make_unique<backend::Backend>(std::move(backend_options));

        // The main GUI context; its repaint requests feed the tray-only loop.
        std::shared_ptr<ui::GuiContext> gui = ui::GuiContext::create();
        auto repaints = std::make_shared<Channel<std::chrono::nanoseconds>>();
        gui->set_repaint_callback([repaints](std::chrono::nanoseconds delay) { repaints->send(delay); });

        // The window state; its fonts start building at once, with the
        // glyphs of the first frame.
        expect_first_frame(*gui, settings::default_settings());
        GuiFrameContext frame_context(*gui);
        auto state = std::make_unique<LauncherState>(
            ui::state::build_launcher_app(frame_context, std::move(host), settings::default_settings()));
        state->instance_messages = std::move(messages);
        state->repaints = repaints;
        state->settings_file = settings_file;
        state->gui = gui;
        state->services.send_notice = parts.send_notice;
        state->tray_factory = parts.tray_factory;
        return state;
      });
  std::unique_ptr<LauncherState> state;
  const auto built = [&]() -> LauncherState& {
    if (!state) {
      // The window's records follow the build's, a failure of the build included.
      struct Release {
        HeldRecords& held;
        ~Release() { held.release(); }
      } release{*held};
      state = building.take();
    }
    return *state;
  };

  // A log-out, a kill or the terminal's end quits from here on as "Exit
  // completely" does, in the window or in the tray.
  const auto end_signals = watch_end_signals(slot);
  if (!end_signals)
    log::warn(kShellTarget, "a signal to end stops the launcher unsaved: {}", end_signals.error());

  // The window loop.
  for (;;) {
    ui::HostOptions host_options;
    host_options.storage_folder = storage_folder;
    host_options.await_gui = [&] { return built().gui; };
    host_options.after_pass = parts.after_pass;
    // The window host has saved; Xlib lets the process go no further.
    host_options.display_lost = [](std::string_view failure) { log::error(kShellTarget, "{}", failure); };
    const auto ran =
        ui::run_window(window_options(hidden), host_options, [&, hidden](ui::CreationContext& creation) {
          return create_window_app(built(), slot, hidden)(creation);
        });
    set_context_slot(*slot, nullptr);
    if (!ran) {
      // The window never opened: the build ends first, then the failure is told.
      (void)built();
      log::error(kShellTarget, "{}", ran.error());
      return ExitCode::Failure;
    }
    if (!built().closed_to_tray) exit_launcher();
    state->closed_to_tray = false;
    if (!run_tray_only(*state, wake.receiver)) exit_launcher();
    hidden = false;
  }
}

}  // namespace vakro::shell
