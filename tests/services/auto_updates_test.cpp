// The update queue as the window's poll drives it: which outcome frees the
// running job's slot, the automatic-update step and the consents it
// publishes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "install/managed_registration.h"
#include "services_fixture.h"

namespace vakro::backend::testing {
namespace {

// The tag and the parsed version come from the same text, so they can't disagree. The single asset
// gives the release an installer to name; nothing in these tests downloads it.
catalog::Release offer(std::string_view version) {
  catalog::Release release;
  release.tag = std::string(version);
  release.version = catalog::parse_version_tag(version);
  release.name = fmt::format("Photo {}", version);
  catalog::Asset asset;
  asset.name = "photo.msi";
  asset.size = 10;
  asset.url = "https://127.0.0.1/photo.msi";
  release.assets.push_back(asset);
  return release;
}

class AutoUpdatesTest : public ServicesTest {
 protected:
  // The jobs' workers only record what runs; an outcome is the test's to post.
  AutoUpdatesTest() {
    // Default member initialisers run before the constructor body, so job_workers already exists
    // here although it is declared further down.
    job_workers->answer = false;
    LauncherServicesOptions made = services_options();
    made.workers = job_workers;
    launcher = std::make_shared<TestServices>(std::move(made));
  }
  // Drains the shared workers first, so that work still queued is recorded before the list is
  // read. The list grows over the whole test: a second run is seen as a second entry.
  std::vector<std::string> spawned() {
    workers.drain();
    return job_workers->runs();
  }

  // The first product installed by the launcher at `version` and found on this machine.
  void install_first(Backend& backend, std::string_view version) {
    // The folder is really created, because an install record whose path is missing does not count
    // as an installation.
    const fs::path folder = path("apps/photo");
    fs::create_directories(folder);
    store::Record record;
    record.version = std::string(version);
    record.path = folder;
    backend.shared()->install_records.lock()->insert_or_assign(product(0), record);
    backend.shared()->detected_installs.lock()->insert_or_assign(
        product(0),
        DetectedInstall{.location = folder.string(), .version = catalog::parse_version_tag(version)});
  }
  std::shared_ptr<RecordingWorkers> job_workers = std::make_shared<RecordingWorkers>();
  // Replaces an earlier offer for the product, which is how a test brings out a newer version.
  void offer_first(Backend& backend, std::string_view version) {
    backend.shared()->offers.lock()->insert_or_assign(product(0), offer(version));
  }
  static void post(Backend& backend, BackendEvent event) { post_event(*backend.shared(), std::move(event)); }
  // Posts the end of a check without running one. The automatic-update step follows from this
  // event once take_events handles it.
  static void check_finished(Backend& backend) { post(backend, events::CheckFinished{}); }
  static std::vector<std::string> lines_with(const std::vector<BackendEvent>& events,
                                             std::string_view start) {
    std::vector<std::string> lines = describe(events);
    std::erase_if(lines, [&](const std::string& line) { return !line.starts_with(start); });
    return lines;
  }
};

TEST_F(AutoUpdatesTest, OnlyTheJobsOwnOutcomeFreesItsSlot) {
  auto backend = launcher_backend();
  {
    // The braces release the lock before copy() and the event handling below need the same queue.
    auto jobs = backend->shared()->jobs.lock();
    jobs->current = QueuedJob{.product = product_ref(product(0)), .in_batch = true};
    jobs->waiting.push_back({.product = product_ref(product(1)), .in_batch = true});
    jobs->batch_remaining = 2;
  }
  // A whole copy, so the comparison below catches a change to any part the queue compares, not
  // just to the current job.
  const UpdateQueue before = backend->shared()->jobs.copy();

  // An "Open" that failed while the app updates.
  post(*backend,
       events::JobOutcome{.failed = true, .text = "Photo isn't installed", .product_id = product(0)});
  (void)backend->take_events();
  // The outcome names the running product but lacks from_job, so it must leave the queue as it was
  // and start nothing.
  EXPECT_EQ(backend->shared()->jobs.copy(), before);
  EXPECT_EQ(spawned(), std::vector<std::string>{});

  // With from_job set the slot is freed: product 1 moves from waiting to current, batch_remaining
  // drops from 2 to 1, and the one install started is that of product 1.
  post(*backend, events::JobOutcome{.failed = false, .text = "", .product_id = product(0), .from_job = true});
  (void)backend->take_events();
  const UpdateQueue after = backend->shared()->jobs.copy();
  ASSERT_TRUE(after.current.has_value());
  EXPECT_EQ(after.current->product.id(), product(1));
  EXPECT_EQ(after.batch_remaining, 1u);
  EXPECT_EQ(after.batch_completed, 1u);
  EXPECT_EQ(spawned(), std::vector<std::string>{"install " + product(1)});
}

TEST_F(AutoUpdatesTest, AnOfferIsQueuedAutomaticallyOncePerVersion) {
  auto backend = launcher_backend();
  backend->dispatch_request(requests::SetAutoUpdateSwitch{true});
  install_first(*backend, "2.4.300");
  offer_first(*backend, "2.4.303");
  const log::Capture logs;

  // Two finished checks in a row see the same offer. The second must not queue it again, so one
  // install is expected below.
  check_finished(*backend);
  check_finished(*backend);
  (void)backend->take_events();
  EXPECT_EQ(spawned(), std::vector<std::string>{"install " + product(0)});
  // Starting the job posts its progress while the previous take_events is at work, so the line is
  // read with the next call.
  EXPECT_EQ(lines_with(backend->take_events(), "JobProgress"),
            std::vector<std::string>{"JobProgress " + product(0)});
  // The message gives each version twice, raw and as shown to the user: 2.4.300 reads as 2.4.3,
  // and 2.4.303 as 2.4.3 r3.
  EXPECT_TRUE(logs.contains(
      log::Level::Info, kLogTarget,
      fmt::format("auto-update: {} installed 2.4.300 -> 2.4.303 (2.4.3 -> 2.4.3 r3)", product(0))));

  // A failure frees the slot but does not make the version eligible again. The next check finds
  // 2.4.303 already tried, so the count of runs stays at 1 and no job is current.
  post(*backend,
       events::JobOutcome{.failed = true, .text = "failed", .product_id = product(0), .from_job = true});
  (void)backend->take_events();
  check_finished(*backend);
  (void)backend->take_events();
  EXPECT_EQ(spawned().size(), 1u);
  EXPECT_FALSE(backend->shared()->jobs.copy().current.has_value());

  // A different version is a new case: 2.4.304 is queued although the attempt at 2.4.303 failed.
  offer_first(*backend, "2.4.304");
  check_finished(*backend);
  (void)backend->take_events();
  EXPECT_EQ(spawned(), (std::vector<std::string>{"install " + product(0), "install " + product(0)}));
}

TEST_F(AutoUpdatesTest, WithTheSwitchOffACheckOnlyPublishesConsents) {
  auto backend = launcher_backend();
  install_first(*backend, "2.4.300");
  offer_first(*backend, "2.4.303");
  check_finished(*backend);
  (void)backend->take_events();
  // One consent is expected for each product, in catalogue order. The flag is true for product 0
  // alone, the one with both an installation and a newer offer.
  std::vector<std::string> consents;
  for (std::size_t i = 0; i < brand.products.size(); ++i)
    consents.push_back(fmt::format("AutoUpdateConsent {} {}", product(i), i == 0));
  EXPECT_EQ(lines_with(backend->take_events(), "AutoUpdateConsent"), consents);
  EXPECT_EQ(spawned(), std::vector<std::string>{});
  EXPECT_EQ(backend->shared()->jobs.copy().waiting.size(), 0u);
}

TEST_F(AutoUpdatesTest, ARunningUpdateKeepsTheRegistrationItAlreadyWrote) {
  auto backend = launcher_backend();
  // The install record says 1.0.0 while the registration written next says 2.0.0, as when a
  // running job has written the one and not yet the other.
  install_first(*backend, "1.0.0");
  const install::ManagedContext context{.registry = &registry, .clock = &clock};
  ASSERT_TRUE(install::record_managed_registration(backend->dirs(), product(0), "2.0.0", context));
  // The entry in running_jobs is what marks the product as busy; no job really runs. Without it
  // the check would put the record's 1.0.0 over the job's 2.0.0.
  backend->shared()->running_jobs.lock()->insert_or_assign(product(0), std::make_shared<JobControl>(0));

  check_finished(*backend);
  (void)backend->take_events();
  const auto registered = install::read_managed_registration(backend->dirs(), product(0), context);
  // Two levels are tested: that the read succeeded, and that it found a registration.
  ASSERT_TRUE(registered && *registered);
  EXPECT_EQ((*registered)->version, "2.0.0");

  // Once the job is over, the records are the truth again.
  backend->shared()->running_jobs.lock()->clear();
  // With no job listed, the same event now rewrites the registration from the record, back to
  // 1.0.0.
  check_finished(*backend);
  (void)backend->take_events();
  EXPECT_EQ((*install::read_managed_registration(backend->dirs(), product(0), context))->version, "1.0.0");
}

}  // namespace
}  // namespace vakro::backend::testing
