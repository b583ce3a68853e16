// The launcher's own update job with a scripted update in place of the real
// one: its outcome, the restart flag and the wait for other jobs.
#include <gtest/gtest.h>

#include "install/job_workers.h"
#include "net/download.h"
#include "net/net_fixture.h"
#include "support/fake_time.h"
#include "support/named_rows.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {

using namespace std::chrono_literals;
namespace events = backend::events;
using rows::PrintTo;
using rows::row_name;

// Runs the launcher's update job on a fake clock and returns the events it posted. The scripted
// update calls the wait it is given and then yields a chosen result, so a test steers the job
// through dry_run, wait_limit and the entries in running_jobs, and afterwards looks at the events,
// the elapsed time and the restarting flag.
class SelfUpdateJobTest : public ::testing::Test {
 protected:
  SelfUpdateJobTest() {
    // The value is looked up at the time of the call, so a test may change dry_run between two
    // runs. Other names come back unset, which keeps the machine's real environment out of the
    // result.
    setup.msi.child.environment = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "VEZUZORARI_INSTALL_DRY_RUN") return dry_run;
      return std::nullopt;
    };
    // Hands out the fixture's own brand by reference, so the change on the next line is seen
    // through it as well.
    setup.brand = [this]() -> const catalog::Brand& { return brand; };
    brand.runtime_catalog = false;  // no operation lock to take here
  }

  // Runs the job with a scripted update that first waits as the real one does.
  std::vector<backend::BackendEvent> run(std::expected<void, std::string> result) {
    // The workers are built anew in each run and take wait_limit here, so a test must set it
    // before calling run().
    InstallerJobWorkers workers(
        setup,
        [result](const backend::LauncherInstallKind&, const catalog::Release&, backend::PlatformBytes,
                 const net::HttpAgents&, const store::UserDirs&, const backend::JobControl&,
                 const ProgressSink&, const SelfUpdateWait& wait) -> std::expected<void, std::string> {
          // A failed wait becomes the update's own error and the scripted result is dropped. That
          // is how the text about other jobs, or "paused", reaches the outcome.
          if (auto waited = wait(); !waited) return waited;
          return result;
        },
        {.clock = &time, .sleep = [this](std::chrono::milliseconds step) { time.sleep(step); }}, wait_limit);
    auto control = std::make_shared<backend::JobControl>(net::kTransferGoOn);
    // The job is listed under the launcher's id with the same control it receives, as a running
    // job would be. The wait must not count this entry, or the launcher would hold itself up; the
    // Paused row also finds the control through it.
    shared->running_jobs.lock()->emplace(brand.launcher.id, control);
    catalog::Release release;
    release.name = "Vakro Launcher 0.5.0";
    workers.run_self_update_job({.release = release,
                                 .dirs = store::user_dirs_for(folder.path()),
                                 .agents = net::testing::direct_agents(),
                                 .install_kind = backend::install_kind::Msi{},
                                 .shared = shared,
                                 .control = control,
                                 .platform = {},
                                 .brand = setup.brand});
    std::vector<backend::BackendEvent> posted;
    // Swapping under the lock empties the queue, so a second run() in the same test returns only
    // its own events.
    posted.swap(*shared->events.lock());
    return posted;
  }

  test_support::TemporaryFolder folder;
  catalog::Brand brand = catalog::builtin_brand();
  std::optional<std::string> dry_run;
  InstallerSetup setup;
  vakro::testing::FakeTime time;
  std::chrono::seconds wait_limit = kOtherJobsWaitLimit;
  std::shared_ptr<backend::BackendShared> shared =
      std::make_shared<backend::BackendShared>([] {}, store::Manifest{}, store::FeedThrottle{});
};

TEST_F(SelfUpdateJobTest, AStartedUpdateAsksTheWindowToQuitAndStaysRestarting) {
  // The empty braces make an expected without an error, which is a successful update.
  const auto posted = run({});
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<events::RestartingForUpdate>(posted[0]));
  // The flag stays set after the job has ended, while the job's own entry is gone from
  // running_jobs.
  EXPECT_TRUE(shared->restarting);
  EXPECT_TRUE(shared->running_jobs.copy().empty());
}

TEST_F(SelfUpdateJobTest, ADryRunOrAFailureEndsWithAnOutcomeAndNoRestart) {
  // The update itself succeeds here; the variable alone turns the restart event into a plain
  // outcome.
  dry_run = "1";
  EXPECT_EQ(run({}),
            (std::vector<backend::BackendEvent>{events::JobOutcome{
                .failed = false,
                .text = "Dry run: the self-update to Vakro Launcher 0.5.0 was downloaded and verified; "
                        "stopped before the installer. Nothing was replaced.",
                .product_id = "vezuzorari",
                .from_job = true}}));
  EXPECT_FALSE(shared->restarting);
  dry_run = "true";
  // With the variable still set, a failed update reports its own error and not the dry run text.
  EXPECT_EQ(run(std::unexpected("checksum mismatch")),
            (std::vector<backend::BackendEvent>{events::JobOutcome{
                .failed = true, .text = "checksum mismatch", .product_id = "vezuzorari", .from_job = true}}));
  EXPECT_FALSE(shared->restarting);
}

TEST_F(SelfUpdateJobTest, OtherRunningJobsHoldTheRestartBackForTenMinutesAtMost) {
  // Nothing takes this entry out again, so the wait can only end at its limit.
  shared->running_jobs.lock()->emplace("daduded", std::make_shared<backend::JobControl>(net::kTransferGoOn));
  const auto posted = run({});
  // Waiting is posted once and not at each poll, so the whole ten minutes add one progress event
  // before the outcome.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0],
            backend::BackendEvent(events::JobProgress{"vezuzorari", backend::progress::Waiting{}}));
  const auto& outcome = std::get<events::JobOutcome>(posted[1]);
  EXPECT_TRUE(outcome.failed);
  EXPECT_TRUE(outcome.text.starts_with("Vakro Launcher didn't restart to update: ")) << outcome.text;
  // The time passes on the fake clock through the sleep callback, so the test doesn't take ten
  // real minutes.
  EXPECT_EQ(time.elapsed(), 600s);
  EXPECT_FALSE(shared->restarting);
}

// The wait the backend runs: how it ends while other products install.
// The limit is cut to 5 s, so a row takes 50 polls, not 6,000.
struct WaitRow {
  const char* name;
  std::vector<std::string> running;
  // When set, the launcher's own job is paused during a sleep, so the row ends before the limit.
  bool pause = false;
  std::string outcome;
};

class SelfUpdateWaitEnds : public SelfUpdateJobTest, public ::testing::WithParamInterface<WaitRow> {};

TEST_P(SelfUpdateWaitEnds, WithTheTextTheUserReads) {
  for (const std::string& id : GetParam().running)
    shared->running_jobs.lock()->emplace(id, std::make_shared<backend::JobControl>(net::kTransferGoOn));
  wait_limit = 5s;
  if (GetParam().pause) {
    // Runs inside the fake sleep, so the pause arrives while the wait is under way. Only the
    // launcher's control is changed; the other product goes on running.
    time.on_sleep = [this] {
      for (auto& [id, control] : *shared->running_jobs.lock())
        if (id == brand.launcher.id) *control = net::kTransferPause;
    };
  }
  const auto posted = run({});
  ASSERT_EQ(posted.size(), 2u);
  const auto& outcome = std::get<events::JobOutcome>(posted[1]);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.text, GetParam().outcome);
  // 5 s in 50 polls is 100 ms a poll. The pause is set in the first sleep and noticed right after
  // it, so that row stops at 100 ms while the others use the full 5 s.
  EXPECT_EQ(time.elapsed(), GetParam().pause ? 100ms : 5s);
  EXPECT_FALSE(shared->restarting);
}

// The names are sorted as displayed: "Vakro PDF" comes before "Vakro Photo", although the id
// daduded, which is Photo, sorts before raded. The sentence also changes from "was" and "it" to
// "were" and "them" for two products.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelfUpdateWaitEnds,
    ::testing::Values(
        WaitRow{
            .name = "OneProduct",
            .running = {"daduded"},
            .outcome = "Vakro Launcher didn't restart to update: Vakro Photo was still installing. Answer or "
                       "close any password prompt, let it finish or cancel it, then press Update and restart "
                       "again."},
        WaitRow{.name = "TwoProductsSorted",
                .running = {"raded", "daduded"},
                .outcome =
                    "Vakro Launcher didn't restart to update: Vakro PDF, Vakro Photo were still "
                    "installing. Answer or close any password prompt, let them finish or cancel them, then "
                    "press Update and restart again."},
        WaitRow{.name = "Paused", .running = {"daduded"}, .pause = true, .outcome = "paused"}),
    row_name<WaitRow>);

}  // namespace
}  // namespace vakro::install
