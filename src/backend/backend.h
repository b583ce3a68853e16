#pragma once
// The backend: one object, built once by the shell (on a thread of its own
// while the window opens) and handed to the window as its LauncherHost. It owns the per-process
// facilities every request needs (user folders, HTTP agents, the release
// source, the launcher's own installation, the platform bytes) and one
// reference to the shared state that workers post into. Workers get copies
// and their own reference to BackendShared, never a reference to the
// Backend; destroying it stops nothing.
//
// Every side effect of building it comes through BackendOptions, so tests
// choose the folders, agents, clock, environment, registry, catalogue
// record, services and worker registry.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend_shared.h"
#include "backend/launcher_install.h"
#include "backend/messages.h"
#include "backend/services.h"
#include "backend/worker_registry.h"
#include "catalog/brand.h"
#include "channel/release_source.h"
#include "channel/screenshots.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "store/user_dirs.h"

namespace vakro::backend {

struct RevealLabel {
  std::string label;  // "Show in Explorer", "Show in Finder", "Show in Files"
  bool available = true;
  bool launcher_installed = false;  // the launcher's own installation was found at start

  bool operator==(const RevealLabel&) const = default;
};

// The window's handle on the backend. All five run on the window's thread.
class LauncherHost {
 public:
  virtual ~LauncherHost() = default;
  virtual void dispatch_request(Request request) = 0;
  // Every event posted since the last call, in posting order.
  [[nodiscard]] virtual std::vector<BackendEvent> take_events() = 0;
  [[nodiscard]] virtual RevealLabel reveal_label() const = 0;
  [[nodiscard]] virtual PlatformBytes platform_flags() const = 0;
  // Whole Unix seconds; 0 before 1970.
  [[nodiscard]] virtual std::int64_t unix_now() const = 0;
};

// A variable's raw value, or none when it is not set.
using platform::EnvironmentLookup;
// The HTTP agents, or why secure connections cannot be set up.
using AgentFactory = std::function<std::expected<net::HttpAgents, std::string>()>;
// The catalogue record in force; the records it gives live for the process.
using BrandSource = std::function<const catalog::Brand&()>;
using ScreenshotFetch = std::function<void(const channel::ScreenshotJob&, const catalog::ProductDetails&)>;

struct BackendOptions {
  WakeHook wake_hook;
  store::FolderSources folders;
  // Empty: the process environment as Windows would show it.
  EnvironmentLookup environment;
  // Empty: this user's registry stand-in.
  platform::Registry* registry = nullptr;
  // Empty: net::build_http_agents over `environment` and `registry`.
  AgentFactory make_agents;
  const platform::Clock* clock = &platform::system_clock();
  BrandSource brand = catalog::current_brand;
  // Empty: UnavailableServices.
  std::shared_ptr<BackendServices> services;
  // Empty: process_workers().
  WorkerRegistry* workers = nullptr;
  ScreenshotFetch fetch_screenshots = channel::run_screenshot_fetch;
  // The release source's pages and request limit; its clock is the backend's.
  channel::CodeHostSourceOptions release_source{};
};

// The platform bytes from PROCESSOR_ARCHITEW6432, or PROCESSOR_ARCHITECTURE
// when that is unset or not UTF-8: "arm64" in any ASCII case gives ARM64,
// anything else x64. `os` is always Windows.
[[nodiscard]] PlatformBytes native_architecture(const EnvironmentLookup& environment);

class Backend final : public LauncherHost {
 public:
  // Never fails: missing user folders fall back to the temporary folder,
  // failed HTTPS leaves the backend without agents, unreadable state files
  // give empty state. Starts the machine-profile worker.
  explicit Backend(BackendOptions options);
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  void dispatch_request(Request request) override;
  [[nodiscard]] std::vector<BackendEvent> take_events() override;
  [[nodiscard]] RevealLabel reveal_label() const override;
  [[nodiscard]] PlatformBytes platform_flags() const override { return platform_; }
  [[nodiscard]] std::int64_t unix_now() const override;

  // What the services and the workers' starters use.
  [[nodiscard]] const store::UserDirs& dirs() const { return dirs_; }
  [[nodiscard]] const std::optional<net::HttpAgents>& agents() const { return agents_; }
  [[nodiscard]] const std::optional<LauncherInstallState>& launcher_install() const {
    return launcher_install_;
  }
  [[nodiscard]] const std::shared_ptr<BackendShared>& shared() const { return shared_; }
  [[nodiscard]] const std::shared_ptr<channel::ReleaseSource>& release_source() const {
    return release_source_;
  }
  [[nodiscard]] const BrandSource& brand() const { return brand_; }
  [[nodiscard]] const platform::Clock& clock() const { return clock_; }
  [[nodiscard]] const EnvironmentLookup& environment() const { return environment_; }
  [[nodiscard]] platform::Registry& registry() const;
  [[nodiscard]] const std::shared_ptr<BackendServices>& services() const { return services_; }
  // None when this build runs no product jobs.
  [[nodiscard]] const std::shared_ptr<JobWorkers>& job_workers() const { return job_workers_; }
  [[nodiscard]] WorkerRegistry& workers() const { return workers_; }
  [[nodiscard]] const ScreenshotFetch& screenshot_fetch() const { return fetch_screenshots_; }

 private:
  const platform::Clock& clock_;
  EnvironmentLookup environment_;
  platform::Registry* registry_;
  BrandSource brand_;
  std::shared_ptr<BackendServices> services_;
  std::shared_ptr<JobWorkers> job_workers_;
  WorkerRegistry& workers_;
  ScreenshotFetch fetch_screenshots_;

  store::UserDirs dirs_;
  std::optional<net::HttpAgents> agents_;
  std::optional<LauncherInstallState> launcher_install_;
  std::shared_ptr<BackendShared> shared_;
  std::shared_ptr<channel::ReleaseSource> release_source_;
  PlatformBytes platform_;
};

}  // namespace vakro::backend
