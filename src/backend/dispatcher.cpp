// The request dispatcher: each Request is handled at once on the window's
// thread. Anything slow runs on a worker or inside the services; results
// travel back as events only. Outcomes posted here never carry the job mark.
// A request that names a product for a job is where the id is proven one
// of the catalogue's (ProductRef); the job takes that proof with it.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "backend/backend.h"
#include "backend/on_exit.h"
#include "backend/product_jobs.h"
#include "backend/product_ref.h"
#include "backend/profile_worker.h"
#include "base/log.h"
#include "channel/repository_registry.h"
#include "net/download.h"
#include "net/partial_download.h"
#include "store/va_policy.h"

namespace vakro::backend {
namespace {

namespace fs = std::filesystem;

// The pointer goes into the brand record itself and is null for an unknown id. Work that outlives
// the request must copy what it points to.
const catalog::ProductDetails* find_details(const catalog::Brand& brand, std::string_view id) {
  const auto found = std::ranges::find(brand.details, id, &catalog::ProductDetails::id);
  return found == brand.details.end() ? nullptr : &*found;
}

// The answer is a snapshot: the lock is released on return, so another thread may change the map
// before the caller acts on it.
template <typename Map>
bool holds(const Guarded<Map>& map, const std::string& id) {
  return map.read([&](const Map& entries) { return entries.contains(id); });
}

// Cancellations go through here too, as a failed outcome whose text is kOutcomeCancelled.
void post_failure(BackendShared& shared, std::string text, std::string product_id) {
  post_event(shared, events::JobOutcome{
                         .failed = true, .text = std::move(text), .product_id = std::move(product_id)});
}

// Hands the screenshots to the queue. The busy mark is the worker's own
// guard to clear, once the whole thread body is over: clearing it here, as
// the fetch ends, would let a new fetch start whose mark this worker's guard
// then removed.
class ScreenshotPoster final : public channel::ScreenshotEvents {
 public:
  explicit ScreenshotPoster(BackendShared& shared) : shared_(shared) {}
  void post_screenshot_event(std::string_view product_id, std::string_view name,
                             channel::ScreenshotPicture picture) override {
    post_event(shared_, events::Screenshot{.picture = std::move(picture),
                                           .product_id = std::string(product_id),
                                           .name = std::string(name)});
  }
  void clear_busy_mark(std::string_view) override {}

 private:
  BackendShared& shared_;
};

// Lives for a single request. Its references are good for that call only, so the handlers that
// start a worker give the thread its own handles and copies instead of this object.
class Dispatcher {
 public:
  explicit Dispatcher(Backend& backend)
      : backend_(backend),
        shared_(*backend.shared()),
        services_(*backend.services()),
        brand_(backend.brand()()) {}

  // Collects the products first, then fills the queue in one locked step, and posts events only
  // after the lock is gone. The three ways out are a batch that already runs, a batch with
  // entries, and one with nothing to do.
  void operator()(requests::UpdateAll) {
    std::vector<ProductRef> apps;
    for (const PendingUpdate& update : services_.list_pending_updates(backend_, false)) {
      // Drops a repeat only when it follows its own product directly: A, A, B gives A, B. In A, B,
      // A the second A still reaches enqueue_update, and counts only if that accepts it.
      if (!apps.empty() && apps.back().id() == update.product_id) continue;
      if (std::optional<ProductRef> app = ProductRef::app(brand_, update.product_id)) apps.push_back(*app);
    }
    // The launcher joins the batch only with an offer at hand, a known form of installation and a
    // known operating system.
    const bool with_launcher =
        shared_.launcher_offer.read([](const auto& offer) { return offer.has_value(); }) &&
        backend_.launcher_install().has_value() && backend_.platform_flags().os.has_value();
    log::info(kLogTarget, "Update all: {} apps{}", apps.size(),
              with_launcher ? " and Vakro Launcher itself (last)" : "");

    // These two carry the decision out of the locked block, so that the wake hook is not called
    // with the job queue held.
    bool already_running = false;
    std::vector<std::string> appended;
    {
      auto jobs = shared_.jobs.lock();
      // Entries of an earlier batch are still open. Resetting the counters now would spoil that
      // batch's result, so the whole request is turned down.
      if (jobs->batch_remaining != 0) {
        already_running = true;
      } else {
        jobs->batch_completed = 0;
        jobs->batch_failures.clear();
        // Only an accepted entry is counted and remembered, so the count matches what was queued.
        // With three apps of which one is refused, batch_remaining ends at 2 and two Waiting
        // events follow.
        const auto offer = [&](const ProductRef& product, JobKind kind) {
          if (!enqueue_update(*jobs,
                              {.product = product, .automatic = false, .in_batch = true, .kind = kind}))
            return;
          ++jobs->batch_remaining;
          appended.push_back(product.id());
        };
        // The launcher goes last because it restarts to finish its own update, which would
        // interrupt apps queued behind it.
        for (const ProductRef& app : apps) offer(app, JobKind::Install);
        if (with_launcher) offer(ProductRef::launcher(brand_), JobKind::Launcher);
      }
    }
    if (already_running) {
      post_event(shared_, events::Notice{std::string("Update all is already running")});
    } else if (!appended.empty()) {
      // Waiting is posted before the queue is started, so it cannot arrive after a later stage of
      // the job that starts first and set the window back.
      for (std::string& id : appended)
        post_event(shared_, events::JobProgress{std::move(id), progress::Waiting{}});
      start_next_queued_update(backend_);
    } else {
      // Nothing was queued, so the request is answered with a count of 0, which shows no message.
      post_event(shared_, events::Notice{std::uint64_t{0}});
    }
  }

  void operator()(requests::SetAutoUpdateSwitch request) {
    // The lock ends with this statement, so the services are called without it.
    shared_.jobs.lock()->auto_updates_on = request.enabled;
    services_.publish_auto_update_consents(backend_);
  }

  // Switching on may first need the app adopted, and the consent is stored only if that worked.
  // Switching off first withdraws or cancels the product's automatic job, while a job the user
  // asked for goes on. Both ways then meet at storing the consent, and a failure in either ends in
  // the same report.
  void operator()(requests::SetAutoUpdate request) {
    const std::string& id = request.product_id;
    std::optional<std::string> error;
    if (request.enabled) {
      // An app that was detected but has no install record was not installed by this launcher, so
      // it is adopted before consent is given.
      if (holds(shared_.detected_installs, id) && !holds(shared_.install_records, id))
        error = services_.adopt_installed_app(backend_, id);
    } else {
      // Held across the outcome and the control: the queue must not move on in between.
      auto jobs = shared_.jobs.lock();
      // Checked beforehand because withdraw_queued_update is given only the id and is not told to
      // spare a job the user started.
      const bool automatic_waiting = std::ranges::any_of(
          jobs->waiting, [&](const QueuedJob& job) { return job.product.id() == id && job.automatic; });
      if (automatic_waiting) {
        (void)withdraw_queued_update(*jobs, id);
        post_failure(shared_, std::string(kOutcomeCancelled), id);
      }
      // The same product can be current through a manual job, so the automatic flag is tested as
      // well as the id.
      if (jobs->current && jobs->current->product.id() == id && jobs->current->automatic) {
        // Taken while `jobs` is still held, which is the permitted order. Taking them the other
        // way round could deadlock with a thread that follows it.
        auto running = shared_.running_jobs.lock();
        if (const auto found = running->find(id); found != running->end())
          found->second->exchange(net::kTransferCancel);
      }
    }
    if (!error) {
      std::expected<void, std::string> stored =
          store::set_auto_update_consent(backend_.dirs().data, id, request.enabled);
      if (stored) {
        post_event(shared_, events::AutoUpdateConsent{id, request.enabled});
        return;
      }
      error = std::move(stored.error());
    }
    // The switch goes back to what is stored, and the window hears why.
    const bool fallback = holds(shared_.install_records, id);
    // The stored value is read back rather than assumed to be the opposite of the request, since a
    // request may repeat the setting already in force.
    post_event(shared_,
               events::AutoUpdateConsent{id, store::auto_update_consent(backend_.dirs().data, id, fallback)});
    post_failure(shared_, std::move(*error), id);
  }

  void operator()(requests::SetRepositories request) {
    channel::process_repository_registry().set_repository_configs(std::move(request.repositories));
  }

  void operator()(requests::AddRepository request) {
    AddRepositoryJob job{.data_folder = backend_.dirs().data,
                         .url = std::move(request.url),
                         .public_key = std::move(request.public_key),
                         .agents = backend_.agents(),
                         .shared = backend_.shared()};
    // The closure owns the job and its own handle to the services, as the Dispatcher is gone once
    // the request is handled. It is mutable so that the job can be moved out of it.
    backend_.workers().spawn([services = backend_.services(), job = std::move(job)]() mutable {
      services->run_add_repository(std::move(job));
    });
  }

  void operator()(requests::DownloadCache request) {
    CacheActionJob job{.downloads_folder = backend_.dirs().cache / "downloads",
                       .shared = backend_.shared(),
                       .action = request.action};
    backend_.workers().spawn([services = backend_.services(), job = std::move(job)]() mutable {
      services->run_cache_action(std::move(job));
    });
  }

  void operator()(requests::CheckUpdates request) { services_.start_update_check(backend_, request.manual); }

  void operator()(requests::RefreshProfile) { start_profile_refresh(backend_); }

  void operator()(requests::Install request) { start_job(request.product_id, JobKind::Install); }
  void operator()(requests::Rollback request) { start_job(request.product_id, JobKind::Rollback); }
  void operator()(requests::Uninstall request) { start_job(request.product_id, JobKind::Remove); }

  void operator()(requests::Open request) {
    // An id that is no app of the catalogue is dropped without a word, whereas a known app that
    // isn't installed gets a message.
    const std::optional<ProductRef> product = ProductRef::app(brand_, request.product_id);
    if (!product) return;
    std::optional<std::string> error;
    // Works on a copy, so the map is not locked while the app is being opened.
    if (std::optional<DetectedInstall> installed = detected_install_of(shared_, product->id())) {
      error = services_.open_installed_app(product->row(), *installed, backend_);
    } else {
      error = fmt::format("{} isn't installed", product->row().display_name);
    }
    if (error) post_failure(shared_, std::move(*error), std::move(request.product_id));
  }

  void operator()(requests::Reveal request) {
    const std::optional<DetectedInstall> installed = detected_install_of(shared_, request.product_id);
    if (!installed) return;
    std::optional<std::string> error;
    // With an error code passed in, a path that can't be read is reported through it instead of as
    // an exception.
    std::error_code unreadable;
    (void)fs::status(installed->location, unreadable);
    if (unreadable) {
      error = "it isn't a file on this computer";
    } else {
      error = services_.reveal_in_explorer(installed->location);
    }
    if (error)
      post_failure(shared_, fmt::format("Couldn't show it: {}", *error), std::move(request.product_id));
  }

  // Acts on running jobs only; a product that merely waits in the queue has no control to set and
  // is left alone.
  void operator()(requests::Pause request) {
    auto running = shared_.running_jobs.lock();
    const auto found = running->find(request.product_id);
    if (found == running->end()) return;
    // Has to be a variable: when the exchange fails, the value found in the control is written
    // into it. A job already paused or cancelled keeps its state.
    std::uint8_t go_on = net::kTransferGoOn;
    found->second->compare_exchange_strong(go_on, net::kTransferPause);
  }

  // Tries three places in turn: the waiting queue, the running job, and last the partial file of
  // an earlier download. The first two return when they match, so the file is touched only if
  // neither did.
  void operator()(requests::Cancel request) {
    std::string& id = request.product_id;
    if (brand_.runtime_catalog) {
      // The queue stays locked for the withdrawal alone; the events below are posted after its
      // release.
      std::optional<Withdrawal> withdrawn = withdraw_queued_update(*shared_.jobs.lock(), id);
      if (withdrawn) {
        post_failure(shared_, std::string(kOutcomeCancelled), id);
        // The product's own outcome goes out first, then the batch summary if the withdrawal
        // brought one.
        if (withdrawn->batch) post_event(shared_, events::Notice{std::move(*withdrawn->batch)});
        return;
      }
    }
    {
      auto running = shared_.running_jobs.lock();
      if (const auto found = running->find(id); found != running->end()) {
        // Only the request to stop is set here, and no outcome is posted. Returning now also keeps
        // the code below from discarding a file the job may still be using.
        found->second->exchange(net::kTransferCancel);
        return;
      }
    }
    if (const std::optional<ProductRef> product = ProductRef::app(brand_, id)) {
      // The preferred kinds help decide which download is meant, so the lookup uses the
      // preferences as they are now.
      const InstallPreferences preferences = snapshot_install_preferences(shared_);
      if (std::optional<KeptDownload> kept =
              services_.download_target_of(product->row(), shared_, backend_.dirs(),
                                           backend_.platform_flags(), preferences.preferred_kinds))
        net::discard_partial_download(kept->path, kept->size);
    }
    // Both events go out even when no file was found, so the window drops any download state it
    // still shows. The id is copied into this one and moved into the next, so their order matters.
    post_event(shared_, events::PartialDownload{.partial = std::nullopt, .product_id = id});
    post_event(shared_, events::DownloadReady{.product_id = std::move(id), .complete = false});
  }

  void operator()(requests::SelfUpdate) { start_job(brand_.launcher.id, JobKind::Launcher); }

  void operator()(requests::InstallManually request) {
    std::optional<ManualInstallResult> result =
        services_.open_launcher_installer(backend_, request.installer);
    // No result means there is nothing to tell the window.
    if (!result) return;
    if (result->failed) log::warn(kLogTarget, "install manually: {}", result->text);
    post_event(shared_, events::JobOutcome{.failed = result->failed,
                                           .text = std::move(result->text),
                                           .product_id = brand_.launcher.id});
  }

  void operator()(requests::FetchScreenshots request) {
    // An unknown product leaves before the mark is set, so no mark is left behind for it.
    const catalog::ProductDetails* details = find_details(brand_, request.product_id);
    if (!details) return;
    // Testing and marking are one insert under one lock. A second request for the same product
    // gets false and ends here while the first fetch runs.
    if (!shared_.screenshot_fetches.lock()->insert(request.product_id).second) return;
    // Made right after the mark is set, so the mark is cleared even if starting the worker throws.
    OnExit busy([shared = backend_.shared(), id = request.product_id] { clear_busy_mark(*shared, id); });
    // The details are copied into the closure, because the pointer leads into a brand record the
    // worker does not keep alive.
    backend_.workers().spawn([busy = std::move(busy), shared = backend_.shared(), details = *details,
                              agents = backend_.agents(), dirs = backend_.dirs(),
                              fetch = backend_.screenshot_fetch()] {
      ScreenshotPoster poster(*shared);
      fetch(channel::ScreenshotJob{.agents = agents, .dirs = dirs, .events = poster}, details);
    });
  }

  // Stores the new preferences, has what depends on them recomputed and published for each
  // product, and starts a check only if the change can alter which releases are offered.
  void operator()(requests::SetInstallPreferences request) {
    bool matters = false;
    {
      auto stored = shared_.install_preferences.lock();
      // Must be worked out before the old values are overwritten. Kinds are compared in order, so
      // a mere reordering counts, though only with a runtime catalogue. Changing keep_installers
      // alone leaves this false and starts no check.
      matters = request.prereleases != stored->prereleases ||
                (brand_.runtime_catalog && request.preferred_kinds != stored->preferred_kinds);
      *stored = InstallPreferences{.preferred_kinds = std::move(request.preferred_kinds),
                                   .keep_installers = request.keep_installers,
                                   .prereleases = request.prereleases};
    }
    services_.refresh_package_preferences(shared_);
    // Read back from the shared state because the request's list of kinds has been moved away.
    const InstallPreferences preferences = snapshot_install_preferences(shared_);
    // Another preferred kind can mean another download, so the state published earlier may no
    // longer hold for a product.
    for (const catalog::KnownProduct& product : brand_.products)
      services_.publish_download_state(product, shared_, backend_.dirs(), backend_.platform_flags(),
                                       preferences.preferred_kinds);
    // Manual, so the spacing of automatic checks does not hold it back.
    if (matters) services_.start_update_check(backend_, true);
  }

 private:
  // The id proven a product of the record for a job of `kind`, or refused;
  // off the signed road a refused request is dropped, as it has no queue
  // to end in.
  void start_job(std::string_view id, JobKind kind) {
    // Comes before the id is examined, so in a build without job workers even an unknown product
    // yields only a log line and no outcome.
    if (!backend_.job_workers()) {
      log::debug(kLogTarget, "{} jobs are not part of this build; the request for {} is dropped",
                 job_kind_name(kind), id);
      return;
    }
    // The kind takes part in the proof: the launcher's id arrives here with JobKind::Launcher, the
    // apps' ids with the other kinds.
    const std::optional<ProductRef> product = ProductRef::for_job(brand_, id, kind);
    if (product) return start_product_job(backend_, *product, kind);
    if (!brand_.runtime_catalog) return;
    log::warn(kLogTarget, "{}: {} refused: not a Vakro product this launcher manages", id,
              job_kind_name(kind));
    post_failure(shared_, "Unknown Vakro product", std::string(id));
  }

  Backend& backend_;
  BackendShared& shared_;
  BackendServices& services_;
  const catalog::Brand& brand_;  // the record in force when the request arrived
};

}  // namespace

// The request is moved into the visit and each handler takes its payload by value, which is why
// handlers may move strings out of it. A Request alternative without a matching overload does not
// compile.
void Backend::dispatch_request(Request request) {
  std::visit(Dispatcher(*this), std::move(request));
}

}  // namespace vakro::backend
