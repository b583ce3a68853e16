/*
 * Assembles what the channel code works with and hands it over as one context. Options left empty
 * are filled when the object is built, with the platform's functions or the process-wide registry
 * and channel state. The vault part of the context refuses or finds nothing, whatever it is asked.
 * The lookups for the launcher's install, version and self-update find nothing either; the install
 * state is still kept in a member when loaded.
 */
#include "backend/services/launcher_services.h"

#include <utility>

#include "channel/channel_texts.h"
#include "platform/icon_file.h"
#include "platform/windows_environment.h"
#include "probe/machine_probe.h"

namespace vakro::backend {
namespace {

// The vault app's own installer road is not part of this build: its
// catalogue is never refreshed, so nothing of it is offered or authorised.
class RefusingVaultRoad final : public channel::VaultRoad {
 public:
  // The text returned is the error. It comes at once, without using the agents or either string.
  std::optional<std::string> refresh_vault_catalog(const net::HttpAgents&, std::string_view,
                                                   std::string_view) const override {
    return std::string(channel::texts::kUnsupportedSource);
  }
  bool vault_artifact_matches_catalog(const catalog::Asset&) const override { return false; }
  // The refusal does not depend on the file: neither the asset nor the path is looked at, so even
  // an existing download is not authorised.
  channel::DownloadAuthorization verify_vault_installer(const catalog::Asset&,
                                                        const std::filesystem::path&) const override {
    return std::unexpected(std::string(channel::texts::kDownloadNotAuthorized));
  }
  channel::DownloadAuthorization authorize_vault_download(const catalog::Asset&,
                                                          const std::filesystem::path&) const override {
    return std::unexpected(std::string(channel::texts::kDownloadNotAuthorized));
  }
  // None rather than an error text: no release has a vault update to show.
  std::optional<channel::ResolvedEntry> vault_update_state(const catalog::Release&) const override {
    return std::nullopt;
  }
  channel::ChannelNotices vault_catalog_notices() const override { return {}; }
  channel::ChannelRelease vault_release_entry(const catalog::KnownProduct&) const override {
    return std::unexpected(std::string(channel::texts::kUnsupportedSource));
  }
};

// Fills only what the caller left empty, so a test can pass its own environment, probe or icon
// reader. The clock gets no default here.
LauncherServicesOptions with_defaults(LauncherServicesOptions options) {
  if (!options.environment)
    options.environment = platform::windows_environment(platform::process_environment());
  if (!options.probe_at)
    options.probe_at = [](const std::filesystem::path& path) {
      return probe::probe_machine_profile_at(path);
    };
  if (!options.read_icon_file) options.read_icon_file = platform::read_icon_file;
  return options;
}

}  // namespace

// Members are initialised in the order the class declares them, so options_ must be declared
// before the members that read it, and repositories_ before repository_view_. Without a view of
// its own, the object uses the registry chosen just before: a caller that passes only a registry
// gets that one for both, not the process-wide one.
LauncherServices::LauncherServices(LauncherServicesOptions options)
    : options_(with_defaults(std::move(options))),
      repositories_(options_.repositories ? *options_.repositories : channel::process_repository_registry()),
      repository_view_(options_.repository_view ? *options_.repository_view : repositories_),
      channel_(options_.channel ? *options_.channel : channel::channel_state()),
      vault_(std::make_unique<RefusingVaultRoad>()) {}

channel::ChannelContext LauncherServices::channel_context() const {
  // The context refers to the vault road this object owns, so it must not outlive the object. The
  // clock is dereferenced without a check and must be set by now.
  return channel::ChannelContext{
      .state = channel_,
      .repositories = repository_view_,
      .vault = *vault_,
      .clock = *options_.clock,
      .environment = options_.environment,
      .probe_at = options_.probe_at,
      .builtin_key = options_.builtin_key,
  };
}

std::optional<LauncherInstallState> LauncherServices::load_launcher_install_state(
    const store::UserDirs& dirs) {
  // Kept as well as returned, so the state can be read later without another lookup; loading again
  // replaces it.
  launcher_install_ = find_launcher_install(dirs);
  return launcher_install_;
}

std::optional<LauncherInstallState> LauncherServices::find_launcher_install(const store::UserDirs&) {
  return std::nullopt;
}

std::optional<DetectedInstall> LauncherServices::detect_vault_install(const catalog::KnownProduct&) {
  return std::nullopt;
}

std::optional<catalog::SemanticVersion> LauncherServices::current_launcher_version() {
  return std::nullopt;
}

// Nothing is read, so no report is used up by the call.
std::optional<UpdateFailureReport> LauncherServices::take_self_update_failure(Backend&) {
  return std::nullopt;
}

std::optional<SelfUpdateMarker> LauncherServices::read_self_update_marker(const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace vakro::backend
