#pragma once
// A backend built over a test's own folders, clock, registry, catalogue
// record, worker registry and scripted services and job workers, with the
// events it posts.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/product_jobs.h"
#include "backend/product_ref.h"
#include "catalog/brand.h"
#include "net/http_agents.h"
#include "platform/system_fakes.h"

namespace vakro::backend::testing {

namespace fs = std::filesystem;

// Closed, it holds every waiter until opened.
class Gate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = true;
};

// Counts the threads it starts, and refuses to start them while told to.
class TestWorkers final : public WorkerRegistry {
 public:
  ~TestWorkers() override { drain(); }
  std::atomic<int> started{0};
  std::atomic<bool> refuse{false};

 protected:
  std::jthread start_thread(platform::ThreadStart start) override {
    if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return WorkerRegistry::start_thread(std::move(start));
  }
};

// The product of that id in the built-in record (the launcher's own row for
// the launcher's id), as a request proves it.
inline ProductRef product_ref(std::string_view id) {
  const catalog::Brand& builtin = catalog::builtin_brand();
  if (id == builtin.launcher.id) return ProductRef::launcher(builtin);
  return ProductRef::app(builtin, id).value();
}

// Records each job it runs as one line ("install {id}", with " uninstall"
// for a removal; "rollback {id}"; "self-update"), then ends it as a worker
// does: the running mark goes and, when `answer` is set, the job's own
// outcome "done" follows. Throws instead when told to.
class RecordingWorkers final : public JobWorkers {
 public:
  std::atomic<bool> answer{true};
  std::atomic<bool> fault{false};

  std::vector<std::string> runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }

  void run_product_job(ProductJob job) override {
    end(fmt::format("install {}{}", job.product.id, job.uninstall ? " uninstall" : ""), *job.shared,
        job.product.id, job.control.get());
  }
  void run_rollback_job(RollbackJob job) override {
    end("rollback " + job.product.id, *job.shared, job.product.id, job.control.get());
  }
  void run_self_update_job(SelfUpdateJob job) override {
    end("self-update", *job.shared, job.brand().launcher.id, job.control.get());
  }
  std::optional<std::string> adopt_installed_app(BackendShared&, const store::UserDirs&,
                                                 const catalog::Brand&, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> open_installed_app(const catalog::KnownProduct&, const DetectedInstall&,
                                                const store::UserDirs&) override {
    return std::nullopt;
  }
  std::optional<std::string> reveal_in_explorer(const fs::path&) override { return std::nullopt; }

 private:
  void end(std::string run, BackendShared& shared, const std::string& id, const JobControl* control) {
    {
      std::lock_guard lock(mutex_);
      runs_.push_back(std::move(run));
    }
    if (fault) throw std::runtime_error("scripted fault");
    clear_running_mark(shared, id, control);
    if (answer) post_job_outcome(shared, id, false, "done");
  }
  mutable std::mutex mutex_;
  std::vector<std::string> runs_;
};

// Records every call as one line and answers from its fields. Any thread.
class ScriptedServices final : public BackendServices {
 public:
  // What job_workers gives the backend; none drops the job requests.
  std::shared_ptr<RecordingWorkers> workers = std::make_shared<RecordingWorkers>();
  bool automatic_due = true;  // automatic_update_due's answer
  std::vector<PendingUpdate> pending;
  std::optional<LauncherInstallState> launcher_install;
  std::map<std::string, DetectedInstall, std::less<>> installed;  // installed_version_of's answers
  std::optional<KeptDownload> kept;
  std::optional<std::string> adopt_error, open_error, reveal_error;
  std::optional<ManualInstallResult> manual_install;
  Gate detection;                       // installed_version_of passes it first
  std::function<void()> before_report;  // report_failed_self_update runs it first

  // Every call but drive_update_queue, which each poll makes.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The number of events of each drive_update_queue.
  std::vector<std::size_t> driven() const {
    std::lock_guard lock(mutex_);
    return driven_;
  }
  void forget_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    driven_.clear();
  }

  std::optional<LauncherInstallState> load_launcher_install_state(const store::UserDirs&) override {
    note("load_launcher_install_state");
    return launcher_install;
  }
  void publish_cached_feed(Backend&) override { note("publish_cached_feed"); }
  void report_failed_self_update(Backend&) override {
    if (before_report) before_report();
    note("report_failed_self_update");
  }
  void drive_update_queue(Backend&, const std::vector<BackendEvent>& taken) override {
    std::lock_guard lock(mutex_);
    driven_.push_back(taken.size());
  }
  std::vector<PendingUpdate> list_pending_updates(Backend&, bool require_consent) override {
    note(fmt::format("list_pending_updates {}", require_consent));
    return pending;
  }
  void publish_auto_update_consents(Backend&) override { note("publish_auto_update_consents"); }
  bool automatic_update_due(Backend&, std::string_view product_id) override {
    note(fmt::format("automatic_update_due {}", product_id));
    return automatic_due;
  }
  void start_update_check(Backend&, bool manual) override {
    note(fmt::format("start_update_check {}", manual));
  }
  void refresh_package_preferences(BackendShared&) override { note("refresh_package_preferences"); }
  std::optional<KeptDownload> download_target_of(const catalog::KnownProduct& product, BackendShared&,
                                                 const store::UserDirs&, PlatformBytes,
                                                 std::span<const model::PackageKind>) override {
    note("download_target_of " + product.id);
    return kept;
  }
  void publish_download_state(const catalog::KnownProduct& product, BackendShared& shared,
                              const store::UserDirs&, PlatformBytes,
                              std::span<const model::PackageKind> kinds) override {
    note(fmt::format("publish_download_state {} {}", product.id, kinds.size()));
    post_event(shared, events::DownloadReady{.product_id = product.id, .complete = false});
  }
  std::optional<DetectedInstall> installed_version_of(const catalog::KnownProduct& product,
                                                      const store::Manifest&) override {
    detection.pass();
    std::lock_guard lock(mutex_);
    const auto found = installed.find(product.id);
    return found == installed.end() ? std::nullopt : std::optional(found->second);
  }
  void run_add_repository(AddRepositoryJob job) override { note("run_add_repository " + job.url); }
  void run_cache_action(CacheActionJob job) override { note(fmt::format("run_cache_action {}", job.action)); }
  std::shared_ptr<JobWorkers> job_workers() override { return workers; }
  std::optional<std::string> adopt_installed_app(Backend&, std::string_view product_id) override {
    note(fmt::format("adopt_installed_app {}", product_id));
    return adopt_error;
  }
  std::optional<std::string> open_installed_app(const catalog::KnownProduct& product, const DetectedInstall&,
                                                Backend&) override {
    note("open_installed_app " + product.id);
    return open_error;
  }
  std::optional<std::string> reveal_in_explorer(const fs::path& path) override {
    note("reveal_in_explorer " + path.string());
    return reveal_error;
  }
  std::optional<ManualInstallResult> open_launcher_installer(
      Backend&, const std::optional<std::string>& installer) override {
    note("open_launcher_installer " + installer.value_or("-"));
    return manual_install;
  }

 private:
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::size_t> driven_;
};

// The built-in record cut to its first three products, with the flag chosen.
inline catalog::Brand three_products(bool signed_channel) {
  catalog::Brand brand = catalog::builtin_brand();
  brand.products.resize(3);
  brand.details.resize(3);
  brand.runtime_catalog = signed_channel;
  return brand;
}

class BackendTest : public ::testing::Test {
 private:
  platform::testing::TemporaryFolder folder_;
  platform::testing::Environment environment_;

 protected:
  // The program runs from "bin", local application data is "local" and the
  // temporary folder "tmp"; the user's registry stand-in (which the machine
  // probe reads) lives in "xdg".
  BackendTest() {
    for (const char* folder : {"bin", "tmp", "xdg"}) fs::create_directories(path(folder));
    environment_.set("XDG_DATA_HOME", path("xdg").c_str());
  }
  ~BackendTest() override { workers.drain(); }

  fs::path path(std::string_view name) const { return folder_.path() / name; }

  BackendOptions options() {
    return BackendOptions{
        .wake_hook = [this] { ++wakes; },
        .folders = {.executable_path = [this] { return std::optional(path("bin/VakroLauncher")); },
                    .local_app_data = [this] { return local_app_data; },
                    .temporary_folder = [this] { return path("tmp"); }},
        .environment = [this](std::string_view name) -> std::optional<std::string> {
          const auto found = variables.find(name);
          return found == variables.end() ? std::nullopt : std::optional(found->second);
        },
        .registry = &registry,
        .make_agents = [this]() -> std::expected<net::HttpAgents, std::string> {
          if (agents_failure) return std::unexpected(*agents_failure);
          return net::build_http_agents(
              {.environment = [](std::string_view) { return std::optional<std::string>(); },
               .registry = registry,
               .signed_channel = true});
        },
        .clock = &clock,
        .brand = [this]() -> const catalog::Brand& { return brand; },
        .services = services,
        .workers = &workers,
    };
  }

  // A backend whose start-up worker has ended and whose events are taken.
  std::unique_ptr<Backend> settled_backend() {
    auto backend = std::make_unique<Backend>(options());
    workers.drain();
    (void)backend->take_events();
    services->forget_calls();
    return backend;
  }

  std::vector<BackendEvent> events_after_workers(Backend& backend) {
    workers.drain();
    return backend.take_events();
  }

  catalog::Brand brand = three_products(true);
  std::optional<fs::path> local_app_data = path("local");
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<std::string> agents_failure;
  platform::testing::MemoryRegistry registry;
  platform::testing::ManualClock clock;
  std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
  std::atomic<int> wakes{0};
  TestWorkers workers;  // last: ended first, before what its workers use
};

}  // namespace vakro::backend::testing
