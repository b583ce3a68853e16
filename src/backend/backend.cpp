/*
 * Builds the backend and answers the window's small queries. The constructor resolves the user
 * folders first, because the release cache, installed manifest and feed throttle are all read from
 * paths under them. It then sets up the HTTP agents, the shared state and the platform bytes, and
 * hands itself to the services and the profile worker last. Trouble with folders or agents is
 * logged and leaves a fallback or an unset member. Later, take_events empties the queue in the
 * shared state.
 */
#include "backend/backend.h"

#include <utility>

#include "backend/profile_worker.h"
#include "base/ascii.h"
#include "base/log.h"
#include "base/unicode.h"
#include "catalog/launcher_identity.h"
#include "channel/channel_context.h"
#include "net/proxy.h"
#include "platform/environment.h"
#include "platform/system_registry.h"
#include "platform/windows_environment.h"
#include "store/feed_throttle.h"
#include "store/installed_manifest.h"
#include "store/release_cache.h"

namespace vakro::backend {
namespace {

store::UserDirs user_dirs(const store::FolderSources& folders) {
  std::expected<store::UserDirs, std::string> resolved = store::resolve_user_dirs(folders);
  if (resolved) return *std::move(resolved);
  log::error(kLogTarget, "{}; keeping files in the temporary folder", resolved.error());
  return store::temporary_user_dirs(folders);
}

}  // namespace

PlatformBytes native_architecture(const EnvironmentLookup& environment) {
  // Windows sets this variable only for a 32-bit process on a 64-bit system, where the other one
  // names the emulated architecture. With ARM64 here and x86 there, the answer is Arm64.
  std::optional<std::string> value = environment("PROCESSOR_ARCHITEW6432");
  if (!value || !unicode::is_valid_utf8(*value)) value = environment("PROCESSOR_ARCHITECTURE");
  const bool arm64 = value && equals_ignoring_ascii_case(*value, "arm64");
  return {.os = model::PlatformOs::Windows,
          .arch = arm64 ? model::PlatformArch::Arm64 : model::PlatformArch::X64};
}

// Members are initialised in the order the class declares them, so services_ is ready when
// job_workers_ asks it. The clock, the worker registry and a given registry are held by reference
// or pointer and must outlive the backend.
Backend::Backend(BackendOptions options)
    : clock_(*options.clock),
      environment_(options.environment ? std::move(options.environment)
                                       : platform::windows_environment(platform::process_environment())),
      registry_(options.registry),
      brand_(std::move(options.brand)),
      services_(options.services ? std::move(options.services) : std::make_shared<UnavailableServices>()),
      job_workers_(services_->job_workers()),
      workers_(options.workers ? *options.workers : process_workers()),
      fetch_screenshots_(std::move(options.fetch_screenshots)) {
  // Replaces any clock the caller put into these options, and has to come before they are moved
  // into the release source.
  options.release_source.clock = &clock_;
  dirs_ = user_dirs(options.folders);

  std::expected<net::HttpAgents, std::string> agents =
      options.make_agents ? options.make_agents()
                          : net::build_http_agents({.environment = environment_,
                                                    .registry = registry(),
                                                    .user_agent = std::string(catalog::kLauncherUserAgent),
                                                    .signed_channel = brand_().runtime_catalog});
  // Without agents, both agents_ and release_source_ stay empty, so code that uses them must check
  // first.
  if (agents) {
    agents_ = *std::move(agents);
    release_source_ = std::make_shared<channel::CodeHostReleaseSource>(
        store::load_release_cache(store::release_cache_path(dirs_)), *agents_,
        std::move(options.release_source));
  } else {
    log::error(kLogTarget, "HTTPS unavailable: {}", agents.error());
  }

  store::Manifest records = store::load_installed_manifest(store::installed_manifest_path(dirs_), clock_);
  store::FeedThrottle throttle = store::load_feed_throttle(store::feed_throttle_path(dirs_), unix_now());
  shared_ =
      std::make_shared<BackendShared>(std::move(options.wake_hook), std::move(records), std::move(throttle));
  platform_ = native_architecture(environment_);
  launcher_install_ = services_->load_launcher_install_state(dirs_);

  // These calls receive the backend itself, so they come after the shared state, platform bytes
  // and launcher installation are set.
  services_->publish_cached_feed(*this);
  start_profile_refresh(*this);
  services_->report_failed_self_update(*this);
}

std::vector<BackendEvent> Backend::take_events() {
  // The swap empties the queue in one step, and the temporary lock ends with this statement, so
  // the services below run without it.
  std::vector<BackendEvent> taken = std::exchange(*shared_->events.lock(), {});
  if (brand_().runtime_catalog) services_->drive_update_queue(*this, taken);
  return taken;
}

RevealLabel Backend::reveal_label() const {
  const char* label = platform_.os == model::PlatformOs::Windows ? "Show in Explorer"
                      : platform_.os == model::PlatformOs::MacOs ? "Show in Finder"
                                                                 : "Show in Files";
  return {.label = label, .available = true, .launcher_installed = launcher_install_.has_value()};
}

std::int64_t Backend::unix_now() const {
  return channel::unix_now(clock_);
}

platform::Registry& Backend::registry() const {
  // Chosen at each call from registry_ alone, so the constructor can already use it while building
  // the agents.
  return registry_ ? *registry_ : platform::machine_registry();
}

}  // namespace vakro::backend
