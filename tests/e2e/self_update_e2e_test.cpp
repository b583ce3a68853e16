// The launcher's own update end to end: a real Backend whose services build
// the installer's workers themselves, the launcher's build offered by the
// test channel as the package of a launcher stub; the job downloads,
// verifies and stages it and starts the update helper, which the
// powershell.exe stand-in runs against the msiexec.exe stand-in; the next
// start, run as the new copy, settles the staged update.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "install/rollback_history.h"
#include "install/self_update_staging.h"
#include "instance/install_state.h"
#include "jobs_world.h"
#include "platform/file_version.h"
#include "store/installed_manifest.h"
#include "support/child_process.h"
#include "support/read_file.h"

namespace vakro::e2e {
namespace {
namespace events = backend::events;
namespace requests = backend::requests;
using namespace std::chrono_literals;
using test_support::read_file;
using vakro::testing::TestBuild;

constexpr std::string_view kLauncher = "vezuzorari";
// No process has this id, so the helper finds the launcher gone at once.
constexpr std::uint32_t kExitedLauncher = 0x7ffffff0;

bool restarting_posted(const std::vector<BackendEvent>& events) {
  return std::ranges::any_of(events, [](const BackendEvent& event) {
    return std::holds_alternative<events::RestartingForUpdate>(event);
  });
}

class SelfUpdateTest : public JobsWorld {
 protected:
  SelfUpdateTest() {
    scenario("approval: owner window\nhelper: wait 5000\n");
    environment_.set("VAKRO_STUB_RECORD", path("started.txt").c_str());
    publish({TestBuild{.product = std::string(kLauncher),
                       .upstream_version = "0.5.0",
                       .revision = 1,
                       .installer = fs::path(VAKRO_LAUNCHER_PACKAGES) / "launcher-0.5.1.msi"}});
  }

  // Where the per-user package puts the launcher, which this copy runs from.
  fs::path exe() const { return per_user_app("Vakro Launcher", "VakroLauncher.exe"); }

  instance::InstallStateSources sources() {
    instance::InstallStateSources sources;
    sources.folders = {.executable_path = [this] { return std::optional(exe()); },
                       .local_app_data = [this] { return std::optional(path("data")); },
                       .temporary_folder = [this] { return path("tmp"); }};
    sources.discovery = discovery();
    sources.brand = [this]() -> const catalog::Brand& { return brand; };
    sources.process_id = [] { return kExitedLauncher; };
    return sources;
  }

  // The launcher started with the channel checked and its own offer stored.
  std::unique_ptr<backend::Backend> start_launcher() {
    services = std::make_shared<WorldServices>(backend::LauncherServicesOptions{
        .brand = [this]() -> const catalog::Brand& { return brand; },
        .clock = &channel_clock,
        .environment = context().environment,
        .registry = &registry,
        .repository_view = &repositories,
        .channel = &state,
        .probe_at = [](const fs::path&) { return channel::fixture::windows_x64(); },
        .children = context(),
        .install_state = sources()});
    auto made = std::make_unique<backend::Backend>(backend::BackendOptions{
        .wake_hook = [] {},
        .folders = sources().folders,
        .environment = context().environment,
        .registry = &registry,
        .make_agents = [this]() -> std::expected<net::HttpAgents, std::string> { return agents; },
        .brand = [this]() -> const catalog::Brand& { return brand; },
        .services = services,
        .workers = &workers_,
    });
    workers_.drain();
    (void)made->take_events();
    check(*made);
    const channel::ChannelRelease offered = channel::refresh_channel_product(setup.channel(), brand.launcher);
    EXPECT_TRUE(offered && *offered) << (offered ? std::string() : offered.error());
    if (offered && *offered) *made->shared()->launcher_offer.lock() = **offered;
    return made;
  }

  fs::path pending(const backend::Backend& backend) const {
    return backend.dirs().data / "rollback" / kLauncher / install::kPendingSelfUpdateFile;
  }
  std::string log(const backend::Backend& backend) const {
    return read_file(instance::self_update_log_path(backend.dirs().data));
  }
};

TEST_F(SelfUpdateTest, TheHelperInstallsTheUpdateAndTheNextStartSettlesIt) {
  auto backend = start_launcher();
  ASSERT_TRUE(backend->launcher_install().has_value());
  ASSERT_TRUE(std::holds_alternative<backend::install_kind::Msi>(backend->launcher_install()->kind));

  // The run waits for the helper too: it was started through the world's children.
  const std::vector<BackendEvent> events = run(*backend, requests::SelfUpdate{});
  EXPECT_TRUE(restarting_posted(events)) << last_outcome(events);
  EXPECT_TRUE(outcomes(events).empty()) << last_outcome(events);
  EXPECT_TRUE(backend->shared()->restarting.load());
  const fs::path data = backend->dirs().data;
  EXPECT_NE(log(*backend).find("starting the update helper"), std::string::npos) << log(*backend);
  EXPECT_EQ(platform::read_file_version(exe()), "0.5.1.0");
  EXPECT_TRUE(read_file(data / "self-update.txt").starts_with("0.5.1\r\n"))
      << read_file(data / "self-update.txt");
  EXPECT_FALSE(fs::exists(data / "self-update-failed.txt")) << read_file(data / "self-update-failed.txt");
  EXPECT_FALSE(fs::exists(data / "self-update.lock"));
  EXPECT_TRUE(fs::exists(pending(*backend)));
  // The updated launcher is started detached: its line may come after its file.
  ASSERT_TRUE(test_support::wait_for_text(path("started.txt"), "started\n", 5s));
  EXPECT_EQ(read_file(path("started.txt")), "started\n");

  // The next start, run as the new copy, takes the staged update in.
  const auto next = instance::load_launcher_install_state(sources());
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(std::holds_alternative<backend::install_kind::Msi>(next->kind));
  EXPECT_EQ(next->path, exe());
  EXPECT_FALSE(fs::exists(pending(*backend)));
  const store::Manifest records =
      store::load_installed_manifest(store::installed_manifest_path(backend->dirs()));
  ASSERT_TRUE(records.contains(std::string(kLauncher)));
  EXPECT_EQ(records.at(std::string(kLauncher)).version, "0.5.1");
  const auto history = install::read_rollback_history(backend->dirs(), kLauncher);
  ASSERT_TRUE(history && history->current);
  EXPECT_EQ(history->current->release.tag, "0.5.1");
  EXPECT_EQ(instance::current_launcher_version(sources()).to_string(), "0.5.1");
}

TEST_F(SelfUpdateTest, ADryRunStopsBeforeTheInstaller) {
  environment_.set("VEZUZORARI_INSTALL_DRY_RUN", "1");
  auto backend = start_launcher();
  const std::vector<BackendEvent> events = run(*backend, requests::SelfUpdate{});
  EXPECT_FALSE(restarting_posted(events));
  ASSERT_EQ(outcomes(events).size(), 1u);
  EXPECT_FALSE(outcomes(events)[0].failed) << last_outcome(events);
  EXPECT_EQ(
      last_outcome(events),
      "Dry run: the self-update to Vakro Launcher 0.5.0 r1 was downloaded and verified; stopped before the "
      "installer. Nothing was replaced.");
  EXPECT_FALSE(backend->shared()->restarting.load());
  const fs::path downloaded = backend->dirs().cache / "downloads" / "vezuzorari-0.5.0.msi";
  EXPECT_TRUE(fs::exists(downloaded));
  EXPECT_NE(log(*backend).find("dry run: " + downloaded.string() +
                               " downloaded and verified; stopped before the installer"),
            std::string::npos)
      << log(*backend);
  EXPECT_FALSE(fs::exists(pending(*backend)));
  EXPECT_FALSE(fs::exists(exe()));
  EXPECT_FALSE(fs::exists(backend->dirs().data / "self-update.txt"));
  EXPECT_FALSE(fs::exists(path("started.txt")));
}

}  // namespace
}  // namespace vakro::e2e
