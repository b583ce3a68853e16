// When an update check may start, and how one that cannot go on ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "services_fixture.h"

namespace vakro::backend::testing {
namespace {

// Only the distance from this time matters; each row sets the clock relative to it.
constexpr std::int64_t kLastCheck = 1'800'000'000;

class UpdateCheckTest : public ServicesTest {
 protected:
  // The check's events: the consents each CheckFinished publishes are left out.
  static std::vector<std::string> check_events(const std::vector<BackendEvent>& events) {
    std::vector<std::string> lines = describe(events);
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("AutoUpdateConsent"); });
    return lines;
  }
  // The expected end of a check that failed as a whole: one error per product in catalogue order,
  // then the launcher's, then CheckFinished. CheckStarted is not included; a test whose check got
  // that far puts it in front.
  std::vector<std::string> failure_events(std::string_view text) const {
    std::vector<std::string> lines;
    for (const catalog::KnownProduct& row : brand.products)
      lines.push_back(fmt::format("ProductStatus {} error {}", row.id, text));
    lines.push_back(fmt::format("LauncherUpdateCleared {}", text));
    lines.push_back("CheckFinished");
    return lines;
  }
};

struct StartRow {
  std::string name;
  std::int64_t seconds_after_last;
  bool manual;
  bool starts;
};

// A refusal at 100 seconds and a start at 240 put the spacing between the two. A manual check
// ignores it, and a negative distance counts as too soon for an automatic one.
TEST_F(UpdateCheckTest, AutomaticChecksKeepTheirSpacingOnTheClock) {
  const std::vector<StartRow> rows{
      {"AutomaticSoonAfterIsRefused", 100, false, false},
      {"ManualSoonAfterStarts", 100, true, true},
      {"AutomaticAfterTheSpacingStarts", 240, false, true},
      {"AutomaticWithTheClockSetBackIsRefused", -10, false, false},
  };
  // One backend serves all rows, so the last check time is set again for each: a check that ran
  // may have moved it.
  auto backend = launcher_backend();
  for (const StartRow& row : rows) {
    SCOPED_TRACE(row.name);
    *backend->shared()->last_check.lock() = kLastCheck;
    clock.set_unix_seconds(kLastCheck + row.seconds_after_last);
    const log::Capture logs;
    backend->dispatch_request(requests::CheckUpdates{row.manual});
    const std::vector<std::string> events = check_events(events_after_workers(*backend));
    // Only the two ends are compared; what comes between them is left open here.
    if (row.starts) {
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front(), "CheckStarted");
      EXPECT_EQ(events.back(), "CheckFinished");
    } else {
      // A refused check leaves no trace, neither event nor log record.
      EXPECT_EQ(events, std::vector<std::string>{});
      EXPECT_TRUE(logs.records().empty());
    }
    EXPECT_FALSE(backend->shared()->check_running);
  }
}

TEST_F(UpdateCheckTest, WithoutSecureConnectionsEveryAppGetsTheTextAndTheCheckEnds) {
  agents_failure = "no TLS here";
  auto backend = launcher_backend();
  backend->dispatch_request(requests::CheckUpdates{false});
  // Taken without waiting for workers: the check ends inside the dispatch, with no CheckStarted.
  EXPECT_EQ(check_events(backend->take_events()), failure_events(kNoSecureConnectionsText));
  EXPECT_FALSE(backend->shared()->check_running);
  EXPECT_EQ(*backend->shared()->last_check.lock(), std::nullopt);

  // A failed check sets no time, so an automatic one may follow at once.
  backend->dispatch_request(requests::CheckUpdates{false});
  EXPECT_EQ(check_events(backend->take_events()), failure_events(kNoSecureConnectionsText));
}

TEST_F(UpdateCheckTest, AFaultInsideTheCheckEndsItOnceWithTheStoppedText) {
  auto backend = launcher_backend();
  launcher->fail_in_check = true;
  const log::Capture capture;
  backend->dispatch_request(requests::CheckUpdates{true});
  std::vector<std::string> expected{"CheckStarted"};
  // The whole list is compared, so a second CheckFinished after the fault would fail the test.
  std::ranges::copy(failure_events(kCheckStoppedText), std::back_inserter(expected));
  EXPECT_EQ(check_events(events_after_workers(*backend)), expected);
  EXPECT_FALSE(backend->shared()->check_running);
  EXPECT_TRUE(capture.contains(log::Level::Error, kLogTarget,
                               "internal error: std::runtime_error: a fault inside the check"));

  // The fault ended only that check: the next one runs.
  launcher->fail_in_check = false;
  // Manual, so the spacing can't refuse it.
  backend->dispatch_request(requests::CheckUpdates{true});
  const auto next = check_events(events_after_workers(*backend));
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front(), "CheckStarted");
  EXPECT_EQ(std::ranges::count(next, "CheckStarted"), 1);
}

TEST_F(UpdateCheckTest, AThreadThatCannotStartEndsTheCheckWithTheStoppedText) {
  auto backend = launcher_backend();
  // Set only now, so that building the backend still has its workers.
  workers.refuse = true;
  backend->dispatch_request(requests::CheckUpdates{true});
  // With no worker to end the check, the dispatch itself must publish the ending and clear the
  // running flag.
  EXPECT_EQ(check_events(backend->take_events()), failure_events(kCheckStoppedText));
  EXPECT_FALSE(backend->shared()->check_running);
}

}  // namespace
}  // namespace vakro::backend::testing
