#pragma once
// The process life: the fixed start-up order, the window loop and the end.
// What other parts of the launcher provide (the single-instance guard, the
// self-update probe, the concrete backend services) comes in through
// LauncherParts; the defaults run without them.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "backend/services.h"
#include "instance/single_instance.h"
#include "shell/command_line.h"
#include "shell/launcher_state.h"
#include "ui/toolkit/window_host.h"

namespace vakro::shell {

struct LauncherParts {
  // Whether the launcher's own update still holds its lock; empty: never.
  std::function<bool()> self_update_running;
  // Appends a line to the self-update log; empty: nowhere.
  std::function<void(std::string_view)> note_self_update;
  // The guard: the instance messages to take each pass, or none when this
  // process must not run. Empty: the process runs without a guard.
  std::function<std::optional<InstanceMessages>(std::shared_ptr<instance::InstanceShared>)>
      acquire_single_instance;
  // Empty: backend::UnavailableServices.
  std::shared_ptr<backend::BackendServices> services;
  NoticeSender send_notice = platform::show_desktop_notice;
  TrayFactory tray_factory;  // empty: the StatusNotifierItem
  // The window host's storage folder; empty: the per-user config folder.
  std::function<std::optional<std::filesystem::path>()> storage_folder;
  // Sees each pass's accessibility record; empty: nothing does.
  ui::PassObserver after_pass;
};

inline constexpr std::string_view kUpdatingTitle = "Updating Vakro Launcher… / جارٍ تحديث Vakro Launcher…";
inline constexpr std::string_view kUpdatingBody =
    "It opens by itself when the update finishes. / سيفتح تلقائيًا عند انتهاء التحديث.";

// The parts of this machine: the guard on its loopback port, the update
// helper's lock and log, and the launcher's own services.
[[nodiscard]] LauncherParts machine_launcher_parts();

// Returns the exit code, or does not return (exit_launcher).
[[nodiscard]] ExitCode run_launcher(std::span<const std::string_view> args, std::FILE* out,
                                    const LauncherParts& parts = {});

}  // namespace vakro::shell
