/*
 * Carries a product request from the window's thread to a worker thread. With a runtime catalogue
 * the request waits in the shared queue and the runner starts one job at a time; without one the
 * spawner is called directly. A spawner finds the product in the record in force, marks it
 * running, packs what the worker needs into a job, and hands it over with an armed guard. A job's
 * end is told by a JobOutcome event, which also lets the queue move on, so a queued job that is
 * turned away has to post one too.
 */
#include "backend/product_jobs.h"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "base/debug_quote.h"
#include "base/log.h"
#include "net/download.h"
#include "store/va_policy.h"

namespace vakro::backend {
namespace {

std::string couldnt_start_text(std::string_view name) {
  return fmt::format("{}: the job couldn't be started. Try again.", name);
}

std::string stopped_text(std::string_view name) {
  return fmt::format("{}: the job stopped unexpectedly. Try again.", name);
}

std::string already_running_text(std::string_view name) {
  return fmt::format("{} is already being changed. Try again when that finishes.", name);
}

// A queued job that cannot start still ends, so the queue moves on. On the
// release-feed road no queue waits, and such a request is dropped.
void refuse_queued(const Backend& backend, std::string_view product_id, std::string text) {
  // A refusal without an outcome would leave the refused job as the queue's current one, and the
  // jobs behind it would keep waiting.
  if (backend.brand()().runtime_catalog)
    post_job_outcome(*backend.shared(), product_id, true, std::move(text));
}

// Marks the product running under a new control; none when it runs already.
std::shared_ptr<JobControl> mark_running(BackendShared& shared, std::string_view product_id) {
  auto control = std::make_shared<JobControl>(net::kTransferGoOn);
  auto running = shared.running_jobs.lock();
  // Looking and inserting happen under one lock, so two requests for the same product can't both
  // get a control. The spawners' earlier read of the map only turns away the plain case sooner.
  if (running->contains(product_id)) return nullptr;
  running->emplace(std::string(product_id), control);
  return control;
}

// The guard moves into the closure, so it lives as long as the worker's body. It arrives with the
// "couldn't be started" text, which is what the user reads if the closure is destroyed without
// having run.
template <typename Job, typename Run>
void start_worker(Backend& backend, JobStopGuard guard, std::string name, Job job, Run run) {
  // A worker that cannot start is answered by the guard as the body is dropped.
  (void)backend.workers().spawn([guard = std::move(guard), name = std::move(name), job = std::move(job),
                                 run = std::move(run)]() mutable {
    // From here on the thread exists, so an early end means the job stopped, not that it failed to
    // start.
    guard.set_text(stopped_text(name));
    run(std::move(job));
    // Reached only when run returned normally. The worker has then posted its own outcome, and a
    // guard still armed would post a second, failed one.
    guard.dismiss();
  });
}

// For the log only. A product that was not detected and one detected without a version both read
// "not installed".
std::string installed_text(const BackendShared& shared, std::string_view product_id) {
  return shared.detected_installs.read([&](const ProductMap<DetectedInstall>& detected) -> std::string {
    const auto found = detected.find(product_id);
    if (found == detected.end() || !found->second.version) return "not installed";
    return found->second.version->to_string();
  });
}

std::string offered_text(const BackendShared& shared, std::string_view product_id) {
  return shared.offers.read([&](const ProductMap<catalog::Release>& offers) -> std::string {
    const auto found = offers.find(product_id);
    if (found == offers.end() || !found->second.version) return "none";
    return found->second.version->to_string();
  });
}

}  // namespace

void post_job_outcome(BackendShared& shared, std::string_view product_id, bool failed, std::string text) {
  // One line for every end, so that a log always tells how a job ended.
  if (failed) {
    log::warn(kLogTarget, "{}: job ended, failed: {}", product_id, debug_quoted(text));
  } else {
    log::info(kLogTarget, "{}: job ended, done: {}", product_id, debug_quoted(text));
  }
  // The text is moved away here, so the log lines above have to come first.
  post_event(shared, events::JobOutcome{.failed = failed,
                                        .text = std::move(text),
                                        .product_id = std::string(product_id),
                                        .from_job = true});
}

void clear_running_mark(BackendShared& shared, std::string_view product_id, const JobControl* control) {
  auto running = shared.running_jobs.lock();
  const auto found = running->find(product_id);
  // Comparing the control, not just the id, keeps a late call for an ended job from removing the
  // mark of a newer job on the same product.
  if (found != running->end() && found->second.get() == control) running->erase(found);
}

JobStopGuard::JobStopGuard(std::shared_ptr<BackendShared> shared, std::string product_id,
                           std::shared_ptr<JobControl> control, std::string text)
    : shared_(std::move(shared)),
      product_id_(std::move(product_id)),
      control_(std::move(control)),
      text_(std::move(text)) {}

// Disarms the source, so of all the objects a guard passes through on its way into the closure
// only the last one answers.
JobStopGuard::JobStopGuard(JobStopGuard&& other) noexcept
    : shared_(std::move(other.shared_)),
      product_id_(std::move(other.product_id_)),
      control_(std::move(other.control_)),
      text_(std::move(other.text_)),
      armed_(std::exchange(other.armed_, false)) {}

JobStopGuard::~JobStopGuard() {
  if (!armed_ || !shared_) return;
  // The mark goes before the outcome is posted, so whoever reacts to the outcome by starting the
  // product again doesn't find it still running.
  clear_running_mark(*shared_, product_id_, control_.get());
  post_job_outcome(*shared_, product_id_, true, std::move(text_));
}

void JobProgressReporter::operator()(const InstallProgress& progress) const {
  post_event(*shared_, events::JobProgress{.product_id = product_id_, .progress = progress});
}

// Setting the last post one second back, well over the 50 ms spacing, lets the first report
// through whatever its stage.
ThrottledJobProgress::ThrottledJobProgress(std::shared_ptr<BackendShared> shared, std::string product_id,
                                           const platform::Clock& clock)
    : shared_(std::move(shared)),
      product_id_(std::move(product_id)),
      clock_(&clock),
      last_posted_(clock.monotonic() - std::chrono::seconds(1)) {}

void ThrottledJobProgress::operator()(const InstallProgress& progress) {
  const auto now = clock_->monotonic();
  if (const auto* downloading = std::get_if<progress::Downloading>(&progress)) {
    const bool edge = downloading->received == 0 || downloading->received == downloading->total;
    // After a post at 0 ms, a middle report at 30 ms is dropped and one at 50 ms passes. Other
    // stages also move last_posted_, so a middle download report right after a stage change waits
    // as well.
    if (!edge && (now < last_posted_ || now - last_posted_ < kSpacing)) return;
  }
  last_posted_ = now;
  post_event(*shared_, events::JobProgress{.product_id = product_id_, .progress = progress});
}

void start_product_job(Backend& backend, const ProductRef& product, JobKind kind) {
  if (!backend.job_workers()) {
    log::debug(kLogTarget, "{} jobs are not part of this build; the request for {} is dropped",
               job_kind_name(kind), product.id());
    return;
  }
  // With no runtime catalogue there is no queue, so the job starts at once or is turned away.
  if (!backend.brand()().runtime_catalog) {
    switch (kind) {
      case JobKind::Install:
        return spawn_install_job(backend, product, false);
      case JobKind::Remove:
        return spawn_install_job(backend, product, true);
      case JobKind::Rollback:
        return spawn_rollback_job(backend, product);
      case JobKind::Launcher:
        return spawn_self_update_job(backend);
    }
    return;
  }
  BackendShared& shared = *backend.shared();
  log::info(kLogTarget, "{}: {} queued by request (installed {}, channel {})", product.id(),
            job_kind_name(kind), installed_text(shared, product.id()), offered_text(shared, product.id()));
  // The lock is a temporary that ends with this statement. It has to be free again before the
  // runner below, which locks the same queue.
  const bool appended =
      enqueue_update(*shared.jobs.lock(),
                     QueuedJob{.product = product, .automatic = false, .in_batch = false, .kind = kind});
  if (appended)
    post_event(shared, events::JobProgress{.product_id = product.id(), .progress = progress::Waiting{}});
  // Called even when nothing was appended; the runner returns by itself if a job is current or
  // none waits.
  start_next_queued_update(backend);
}

void start_next_queued_update(Backend& backend) {
  BackendShared& shared = *backend.shared();
  if (!backend.brand()().runtime_catalog || shared.restarting.load() || !backend.job_workers()) return;
  std::optional<QueuedJob> job;
  {
    // The block frees the queue before the consent check and the spawners run. The job is copied
    // out because the queue's own entry may not be read without the lock.
    auto jobs = shared.jobs.lock();
    if (jobs->current || jobs->waiting.empty()) return;
    jobs->current = std::move(jobs->waiting.front());
    jobs->waiting.pop_front();
    job = jobs->current;
  }
  const std::string& id = job->product.id();
  // Consent and need are asked again because both may have changed while the job waited. A job the
  // user asked for skips these questions.
  if (job->automatic) {
    const bool managed =
        shared.install_records.read([&](const store::Manifest& records) { return records.contains(id); });
    if (!store::auto_update_consent(backend.dirs().data, id, managed)) {
      // Returning without starting the next job is enough: the outcome ends the current one and
      // moves the queue on.
      post_job_outcome(shared, id, true, std::string(kOutcomeCancelled));
      return;
    }
    if (!backend.services()->automatic_update_due(backend, id)) {
      log::info(kLogTarget, "auto-update: {} skipped: no newer build than the installed one any more", id);
      post_job_outcome(shared, id, true, "paused");
      return;
    }
  }
  switch (job->kind) {
    case JobKind::Remove:
      return spawn_install_job(backend, job->product, true);
    case JobKind::Rollback:
      return spawn_rollback_job(backend, job->product);
    case JobKind::Launcher:
      return spawn_self_update_job(backend);
    case JobKind::Install:
      return spawn_install_job(backend, job->product, false);
  }
}

void spawn_install_job(Backend& backend, const ProductRef& proven, bool uninstall) {
  const catalog::Brand& brand = backend.brand()();
  // The catalogue may have been replaced while the job waited, so the product is taken from the
  // record in force and refused if its id is gone.
  const std::optional<ProductRef> in_force = proven.in(brand);
  if (!in_force) return refuse_queued(backend, proven.id(), "Unknown Vakro product");
  const catalog::KnownProduct* product = &in_force->row();
  log::info(kLogTarget, "{}: starting {} job", product->display_name,
            uninstall ? "uninstall" : "install/update");
  const std::shared_ptr<BackendShared>& shared = backend.shared();
  if (shared->running_jobs.read([&](const auto& running) { return running.contains(product->id); }))
    return refuse_queued(backend, product->id, already_running_text(product->display_name));
  // Checked before the mark is set, so this return has none to clear. The outcome is posted with
  // or without a queue, unlike the refusals.
  if (shared->restarting.load()) {
    post_job_outcome(*shared, product->id, true,
                     fmt::format("{} is restarting to finish its update. Try again once it's back.",
                                 brand.launcher.display_name));
    return;
  }
  std::shared_ptr<JobControl> control = mark_running(*shared, product->id);
  if (!control) return refuse_queued(backend, product->id, already_running_text(product->display_name));
  // The job owns copies of the settings and the product row, as it outlives this call. Its control
  // is the same object as in the running map.
  ProductJob job{
      .dirs = backend.dirs(),
      .preferences = snapshot_install_preferences(*shared),
      .agents = backend.agents(),
      .shared = shared,
      .product = *product,
      .control = control,
      .platform = backend.platform_flags(),
      .uninstall = uninstall,
      .brand = backend.brand(),
      .services = backend.services(),
  };
  // Made once the mark is set, since its end removes that mark. Earlier returns need no guard.
  JobStopGuard guard(shared, product->id, control, couldnt_start_text(product->display_name));
  start_worker(
      backend, std::move(guard), product->display_name, std::move(job),
      [workers = backend.job_workers()](ProductJob job) { workers->run_product_job(std::move(job)); });
}

void spawn_rollback_job(Backend& backend, const ProductRef& proven) {
  const catalog::Brand& brand = backend.brand()();
  // Rollback exists only with a runtime catalogue; otherwise the request ends here without an
  // event.
  if (!brand.runtime_catalog) return;
  const std::optional<ProductRef> in_force = proven.in(brand);
  if (!in_force) return refuse_queued(backend, proven.id(), "Unknown Vakro product");
  const catalog::KnownProduct* product = &in_force->row();
  const std::shared_ptr<BackendShared>& shared = backend.shared();
  if (shared->running_jobs.read([&](const auto& running) { return running.contains(product->id); }))
    return refuse_queued(backend, product->id, already_running_text(product->display_name));
  if (shared->restarting.load()) return;
  std::shared_ptr<JobControl> control = mark_running(*shared, product->id);
  if (!control) return refuse_queued(backend, product->id, already_running_text(product->display_name));
  RollbackJob job{
      .dirs = backend.dirs(),
      .shared = shared,
      .product = *product,
      .control = control,
      .brand = backend.brand(),
      .services = backend.services(),
  };
  JobStopGuard guard(shared, product->id, control, couldnt_start_text(product->display_name));
  start_worker(
      backend, std::move(guard), product->display_name, std::move(job),
      [workers = backend.job_workers()](RollbackJob job) { workers->run_rollback_job(std::move(job)); });
}

void spawn_self_update_job(Backend& backend) {
  const catalog::Brand& brand = backend.brand()();
  const catalog::KnownProduct& launcher = brand.launcher;
  const std::shared_ptr<BackendShared>& shared = backend.shared();
  // Has to come first: the install kind is read through launcher_install() further down, which
  // needs a value there.
  if (!backend.launcher_install() || !backend.platform_flags().os) {
    post_job_outcome(*shared, launcher.id, true,
                     fmt::format("this copy of {} can't update itself; download the new version instead",
                                 launcher.display_name));
    return;
  }
  // A copy, so the worker keeps the release it was started with even if the shared offer changes,
  // and it can be moved into the job.
  std::optional<catalog::Release> offer = shared->launcher_offer.copy();
  if (!offer) {
    post_job_outcome(*shared, launcher.id, true, "No launcher update is available");
    return;
  }
  // The launcher is marked under its own id in the same map as the apps, so a second self-update
  // is refused while one runs.
  std::shared_ptr<JobControl> control = mark_running(*shared, launcher.id);
  if (!control) return refuse_queued(backend, launcher.id, already_running_text(launcher.display_name));
  SelfUpdateJob job{
      .release = std::move(*offer),
      .dirs = backend.dirs(),
      .agents = backend.agents(),
      .install_kind = backend.launcher_install()->kind,
      .shared = shared,
      .control = control,
      .platform = backend.platform_flags(),
      .brand = backend.brand(),
  };
  JobStopGuard guard(shared, launcher.id, control, couldnt_start_text(launcher.display_name));
  start_worker(
      backend, std::move(guard), launcher.display_name, std::move(job),
      [workers = backend.job_workers()](SelfUpdateJob job) { workers->run_self_update_job(std::move(job)); });
}

}  // namespace vakro::backend
