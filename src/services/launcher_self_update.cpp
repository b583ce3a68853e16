/*
 * Builds the function that installer workers call to update the launcher itself. Each call reads
 * the catalogue row and install state, then fills a set of seams with callbacks for resolving,
 * authorizing and downloading the release, and hands them to instance::run_launcher_self_update,
 * which does the job. The callbacks ask for the channel context when they run, so a change during
 * the job is seen by the next step.
 */
#include "services/launcher_self_update.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "catalog/code_host_release.h"
#include "channel/channel_offers.h"
#include "channel/download_authorization.h"
#include "instance/self_update_job.h"
#include "instance/update_script.h"

namespace vakro::backend {

install::LauncherSelfUpdate launcher_self_update(LauncherSelfUpdateSetup setup) {
  // The setup is moved into the returned function, which may therefore outlive the caller's copy
  // and be run more than once.
  return [setup = std::move(setup)](const LauncherInstallKind&, const catalog::Release& release,
                                    PlatformBytes platform, const net::HttpAgents& agents,
                                    const store::UserDirs& dirs, const JobControl& control,
                                    const install::ProgressSink& progress,
                                    const install::SelfUpdateWait& wait) -> std::expected<void, std::string> {
    // One copy of the launcher's row: the record may be replaced meanwhile.
    const catalog::KnownProduct launcher = setup.sources.brand().launcher;
    // The state found at start carries the executable the helper replaces;
    // the kind alone cannot say where this copy lives.
    const std::optional<LauncherInstallState> state =
        setup.install_state ? setup.install_state() : std::nullopt;
    // No state means no known executable to replace, so the job ends here, before the channel is
    // asked or anything is downloaded.
    if (!state) {
      return std::unexpected(fmt::format(
          "this copy of {} can't update itself; download the new version instead", launcher.display_name));
    }
    // A named copy, so that the agents in the download context last until the job ends.
    const std::optional<net::HttpAgents> held_agents(agents);
    const install::InstallContext download_context{.agents = held_agents,
                                                   .dirs = dirs,
                                                   .keep_installers = false,
                                                   .control = control,
                                                   .progress = progress,
                                                   .setup = setup.installer};

    // Starts from the machine's own seams; what isn't assigned below keeps its value. The
    // callbacks capture this frame by reference, so they must not be kept after the call.
    instance::SelfUpdateSeams seams = instance::machine_seams();
    seams.sources = setup.sources;
    // One context serves both the lookup and the package preference, so the two come from the same
    // view.
    seams.resolve_entry = [&]() -> std::optional<channel::ResolvedEntry> {
      const channel::ChannelContext context = setup.channel();
      return channel::resolve_channel_entry(context, launcher.id, release,
                                            context.state.package_preference_for(launcher.id));
    };
    seams.authorize_installer = [&](const catalog::Asset& asset, const std::filesystem::path& location) {
      return channel::authorize_installer(setup.channel(), asset, location);
    };
    seams.authorize_download = [&](const catalog::Asset& asset, const std::filesystem::path& file) {
      return channel::authorize_download(setup.channel(), asset, file);
    };
    seams.download = [&](const catalog::Asset& asset) -> std::expected<std::filesystem::path, std::string> {
      auto downloaded = install::download_verified_asset(release.assets, asset, download_context);
      if (!downloaded) return std::unexpected(std::move(downloaded.error()));
      return std::move(downloaded->file);
    };
    seams.wait_for_other_jobs = wait;
    seams.progress = progress;
    seams.pick_asset = [&]() -> std::optional<channel::ResolvedEntry> {
      // The package kind follows from how this copy was installed, so an asset of another kind
      // isn't accepted.
      const std::array kinds{instance::implied_package_kind(state->kind)};
      // An unknown system yields no asset, since there is nothing to match against.
      if (!platform.os) return std::nullopt;
      return catalog::pick_platform_asset(release, launcher.install_names, *platform.os, platform.arch,
                                          kinds);
    };
    // Without children, the machine's own spawn and restart seams stay in use.
    if (setup.children) {
      const install::ChildContext& children = *setup.children;
      seams.spawn = [&children](platform::Command command) {
        return install::spawn_detached(std::move(command), children);
      };
      seams.schedule_restart = [&children](std::uint32_t pid, std::string_view command,
                                           const std::filesystem::path& exe) {
        return instance::schedule_restart_script(pid, command, exe, children);
      };
    }
    return instance::run_launcher_self_update(
        {.install = *state, .offered = release, .platform = platform, .dirs = dirs}, seams);
  };
}

}  // namespace vakro::backend
