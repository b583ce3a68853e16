#pragma once
// The launcher's own update as the installer's workers run it: the job's
// body (instance::run_launcher_self_update) over this launcher's channel
// client, the installer's verified download, the worker's wait and progress
// sink, and this machine's processes for the update helper.
#include <functional>
#include <optional>

#include "backend/launcher_install.h"
#include "channel/channel_context.h"
#include "install/child_process.h"
#include "install/install_entry.h"
#include "install/job_workers.h"
#include "instance/install_state.h"

namespace vakro::backend {

struct LauncherSelfUpdateSetup {
  // The channel client's view, taken anew at each step.
  std::function<channel::ChannelContext()> channel;
  // How this copy is installed, as found at start (kind and executable);
  // none: this copy can't update itself.
  std::function<std::optional<LauncherInstallState>()> install_state;
  // The catalogue record, environment, clock, process id and folders the
  // job reads.
  instance::InstallStateSources sources{};
  // What the download reads beside the job (its waits between attempts).
  install::InstallerSetup installer{};
  // Where the update helper is started; none: this process's.
  std::optional<install::ChildContext> children{};
};

[[nodiscard]] install::LauncherSelfUpdate launcher_self_update(LauncherSelfUpdateSetup setup);

}  // namespace vakro::backend
