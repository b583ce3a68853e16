/*
 * Wires the launcher's services together and passes most requests on to the module that does the
 * work. The constructor fills in missing options, then sets up the repositories, channel, vault
 * and job workers, using supplied parts where the options have them. Installs go through the
 * workers, while the launcher's own state, version and update markers are read through the
 * instance functions. The workers fetch the channel context and install state through callbacks,
 * so they see the values of the moment and not those at construction.
 */
#include "services/launcher_services.h"

#include <utility>

#include "channel/channel_texts.h"
#include "install/job_workers.h"
#include "install/vault_road.h"
#include "platform/icon_file.h"
#include "platform/windows_environment.h"
#include "probe/machine_probe.h"
#include "services/launcher_self_update.h"

namespace vakro::backend {
namespace {

// Fills only what is empty, so a caller's replacement is kept. The clock isn't filled in here
// although channel_context dereferences it, so it must be set before the options arrive.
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

// Later members are built from earlier ones: the view from repositories_, the vault from the view.
// The class must declare them in this order, because that is the order in which C++ initializes
// them.
LauncherServices::LauncherServices(LauncherServicesOptions options)
    : options_(with_defaults(std::move(options))),
      repositories_(options_.repositories ? *options_.repositories : channel::process_repository_registry()),
      repository_view_(options_.repository_view ? *options_.repository_view : repositories_),
      channel_(options_.channel ? *options_.channel : channel::channel_state()),
      vault_(options_.make_vault
                 ? options_.make_vault(repository_view_)
                 : std::make_unique<install::ProcessVaultRoad>(repository_view_, install::VaultSetup{})),
      workers_(options_.workers) {
  // Supplied workers are taken as they are, and none of the setup below applies to them.
  if (!workers_) {
    // The callback holds a plain pointer to this object, so workers built here must not call it
    // after the services are gone.
    install::InstallerSetup setup{.channel = [this] { return channel_context(); }};
    setup.msi.executable_road = install::vault_executable_road(repository_view_);
    setup.msi.discovery.registry = options_.registry;
    setup.msi.discovery.environment = options_.environment;
    setup.managed.registry = options_.registry;
    setup.clock = options_.clock;
    setup.brand = options_.brand;
    // The installer setup is copied in here, before the original is moved into the workers below.
    // launcher_install_ is read when a job asks, so it may be loaded after construction.
    LauncherSelfUpdateSetup self_update{.channel = [this] { return channel_context(); },
                                        .install_state = [this] { return launcher_install_; },
                                        .sources = options_.install_state,
                                        .installer = setup,
                                        .children = options_.children};
    // Replaces the record source that came with install_state, so that the self-update and the
    // other jobs read the same catalogue record.
    self_update.sources.brand = options_.brand;
    workers_ = std::make_shared<install::InstallerJobWorkers>(std::move(setup),
                                                              launcher_self_update(std::move(self_update)));
  }
}

std::optional<std::string> LauncherServices::adopt_installed_app(Backend& backend,
                                                                 std::string_view product_id) {
  return workers_->adopt_installed_app(*backend.shared(), backend.dirs(), backend.brand()(), product_id);
}

std::optional<std::string> LauncherServices::open_installed_app(const catalog::KnownProduct& product,
                                                                const DetectedInstall& installed,
                                                                Backend& backend) {
  return workers_->open_installed_app(product, installed, backend.dirs());
}

std::optional<std::string> LauncherServices::reveal_in_explorer(const std::filesystem::path& path) {
  return workers_->reveal_in_explorer(path);
}

channel::ChannelContext LauncherServices::channel_context() const {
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

// Keeps the result as well as returning it: the self-update reads launcher_install_ and refuses to
// run while that is empty.
std::optional<LauncherInstallState> LauncherServices::load_launcher_install_state(
    const store::UserDirs& dirs) {
  launcher_install_ = find_launcher_install(dirs);
  return launcher_install_;
}

// Looks without storing. The folders aren't used; the search depends on the install-state sources
// in the options.
std::optional<LauncherInstallState> LauncherServices::find_launcher_install(const store::UserDirs&) {
  return instance::load_launcher_install_state(options_.install_state);
}

// The product plays no part in the search, so the answer doesn't depend on which one is passed.
std::optional<DetectedInstall> LauncherServices::detect_vault_install(const catalog::KnownProduct&) {
  return install::detect_vault_install();
}

std::optional<catalog::SemanticVersion> LauncherServices::current_launcher_version() {
  return instance::current_launcher_version(options_.install_state);
}

std::optional<UpdateFailureReport> LauncherServices::take_self_update_failure(Backend& backend) {
  return instance::take_self_update_failure(backend.dirs(), options_.install_state);
}

std::optional<ManualInstallResult> LauncherServices::open_launcher_installer(
    Backend& backend, const std::optional<std::string>& installer) {
  const auto opened =
      instance::open_launcher_installer(backend.dirs(), installer, {.sources = options_.install_state});
  // The text carries the error on failure and the opened installer's result on success, so callers
  // must look at failed before they show it.
  if (!opened) return ManualInstallResult{.failed = true, .text = opened.error()};
  return ManualInstallResult{.failed = false, .text = *opened};
}

// The feed check asks this before it offers a newer launcher, and a true answer keeps that release
// from being offered.
bool LauncherServices::self_update_marked(const std::filesystem::path& data_folder,
                                          const catalog::Release& offered) {
  return instance::read_self_update_marker(data_folder, offered, *options_.clock);
}

}  // namespace vakro::backend
