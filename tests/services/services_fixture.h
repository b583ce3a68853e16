/*
 * Runs a real Backend whose LauncherServices is wired to objects the test owns, so that a test
 * sets the machine, the clock and the addresses and then reads the events back. The options hold
 * raw pointers and lambdas into the fixture, which therefore has to outlive the services' work. A
 * test scripts `launcher`, builds a backend on it, sends a request and compares the resulting
 * events, as they are or as the short lines of describe().
 */
#pragma once
// A backend over LauncherServices, with the channel's neighbours of the
// test's own (repository registry, channel state of a Windows x64 machine,
// registry stand-in, clock) and the pieces that come later scripted: the
// running launcher version and a fault inside the check.
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "backend/backend_fixture.h"
#include "channel/channel_state.h"
#include "channel/repository_registry.h"
#include "probe/profile.h"
#include "services/launcher_services.h"
#include "support/https_test_server.h"

namespace vakro::backend::testing {

// Both the channel state and probe_at answer with this profile, so the two can't disagree about
// the machine.
inline probe::Profile windows_x64_machine() {
  probe::Profile made;
  made.os = probe::Os::Windows;
  made.native_arch = probe::Arch::X64;
  made.process_arch = probe::Arch::X64;
  made.ram_mb = 16'384;
  made.disk_free_mb = 100'000;
  return made;
}

class TestServices final : public LauncherServices {
 public:
  using LauncherServices::LauncherServices;

  std::optional<catalog::SemanticVersion> running_version;
  std::optional<UpdateFailureReport> failure_report;  // what the update script left
  // Atomic because the test thread sets it while a check on a worker thread may read it.
  std::atomic<bool> fail_in_check{false};

  std::optional<DetectedInstall> installed_version_of(const catalog::KnownProduct& product,
                                                      const store::Manifest& records) override {
    // Thrown before the real lookup runs. The update check test looks for this text in the log, so
    // the two must change together.
    if (fail_in_check) throw std::runtime_error("a fault inside the check");
    return LauncherServices::installed_version_of(product, records);
  }

 protected:
  std::optional<catalog::SemanticVersion> current_launcher_version() override { return running_version; }
  std::optional<UpdateFailureReport> take_self_update_failure(Backend&) override {
    // Taking empties the field, so a second call gets no report and a failure can't be told twice.
    return std::exchange(failure_report, std::nullopt);
  }
};

class ServicesTest : public BackendTest {
 protected:
  ServicesTest() {
    // Nothing of the maker's is ever reached: every address is a closed local port.
    const std::string closed = fmt::format("https://127.0.0.1:{}", vakro::testing::closed_local_port());
    variables["VEZUZORARI_FEED"] = closed;
    variables["VEZUZORARI_REPOSITORY"] = closed + "/repository.json";
  }
  // Runs before the members below are destroyed, so no worker is left using the channel, the
  // repositories or the launcher. A derived fixture's own members are already gone by then: work
  // that uses those must be drained earlier.
  ~ServicesTest() override { workers.drain(); }

  // Also called while `launcher` is being initialised, so it may use only the inherited members
  // and those declared before `launcher`. The environment lambda looks in `variables` alone: a
  // name not set there reads as unset, whatever the real environment holds.
  LauncherServicesOptions services_options() {
    return {.brand = [this]() -> const catalog::Brand& { return brand; },
            .clock = &clock,
            .environment = [this](std::string_view name) -> std::optional<std::string> {
              const auto found = variables.find(name);
              return found == variables.end() ? std::nullopt : std::optional(found->second);
            },
            .registry = &registry,
            .repositories = &repositories,
            .channel = &channel,
            .probe_at = [](const fs::path&) { return windows_x64_machine(); }};
  }

  // The backend on `launcher`, its start-up events taken; `brand` in place
  // of the fixture's catalogue (the process-wide one, for a whole check).
  std::unique_ptr<Backend> launcher_backend(BrandSource brand = {}) {
    BackendOptions made = options();
    if (brand) made.brand = std::move(brand);
    made.services = launcher;
    auto backend = std::make_unique<Backend>(std::move(made));
    // Start-up work must end before the events are thrown away, or a late one would turn up among
    // those of the test's first request.
    workers.drain();
    (void)backend->take_events();
    return backend;
  }

  std::string product(std::size_t index) const { return brand.products.at(index).id; }

  // Each event as a short line: its kind, then the fields a test compares.
  static std::string describe(const BackendEvent& event) {
    // The branch is picked at compile time. A kind with no branch prints its index in the variant,
    // so that text changes when the alternatives are reordered.
    return std::visit(
        [](const auto& e) -> std::string {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, events::ProductStatus>) {
            // A status that holds neither an error nor a release reads as unlisted; a release says
            // whether it has notes, not which.
            if (const auto* error = std::get_if<ReleaseError>(&e.status))
              return fmt::format("ProductStatus {} error {}", e.product_id, error->text);
            if (const auto* release = std::get_if<catalog::Release>(&e.status))
              return fmt::format("ProductStatus {} release{}", e.product_id,
                                 release->notes.empty() ? "" : " notes");
            return fmt::format("ProductStatus {} unlisted", e.product_id);
          } else if constexpr (std::is_same_v<E, events::LauncherUpdateCleared>) {
            return e.text ? "LauncherUpdateCleared " + *e.text : "LauncherUpdateCleared";
          } else if constexpr (std::is_same_v<E, events::LauncherUpdateState>) {
            return "LauncherUpdateState";
          } else if constexpr (std::is_same_v<E, events::CheckStarted>) {
            return "CheckStarted";
          } else if constexpr (std::is_same_v<E, events::CheckFinished>) {
            return "CheckFinished";
          } else if constexpr (std::is_same_v<E, events::CatalogRefreshed>) {
            return "CatalogRefreshed";
          } else if constexpr (std::is_same_v<E, events::InstalledState>) {
            return "InstalledState " + e.product_id;
          } else if constexpr (std::is_same_v<E, events::RollbackAvailability>) {
            return "RollbackAvailability " + e.product_id;
          } else if constexpr (std::is_same_v<E, events::BuildIssues>) {
            return "BuildIssues " + e.product_id;
          } else if constexpr (std::is_same_v<E, events::AutoUpdateConsent>) {
            return fmt::format("AutoUpdateConsent {} {}", e.product_id, e.enabled);
          } else if constexpr (std::is_same_v<E, events::JobProgress>) {
            return "JobProgress " + e.product_id;
          } else if constexpr (std::is_same_v<E, events::JobOutcome>) {
            return fmt::format("JobOutcome {} {}{}", e.product_id, e.text, e.from_job ? " (job)" : "");
          } else {
            return fmt::format("event {}", BackendEvent(e).index());
          }
        },
        event);
  }
  static std::vector<std::string> describe(const std::vector<BackendEvent>& events) {
    std::vector<std::string> lines;
    for (const BackendEvent& event : events) lines.push_back(describe(event));
    return lines;
  }

  channel::RepositoryRegistry repositories{clock};
  channel::ChannelState channel{[] { return windows_x64_machine(); }};
  // Declared last: its options point at `repositories` and `channel`, which are thus built before
  // it and destroyed after the fixture's reference to it.
  std::shared_ptr<TestServices> launcher = std::make_shared<TestServices>(services_options());
};

}  // namespace vakro::backend::testing
