/*
 * Checks how calls to the feed are spaced and how a cached feed is read. feed_call_allowed gives
 * the seconds still to wait, with 0 for go ahead; record_feed_call notes a call, and
 * record_feed_outcome turns its result into a pause and counts that are saved to a file. A
 * throttle starts in a burst of up to ten calls and, once settled, allows one a minute. The time
 * and the jitter are passed in, so the expected seconds are exact.
 */
#include "store/feed_throttle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/bounded_read.h"
#include "platform/system_fakes.h"
#include "store/state_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

// The cases take this as the present. Times written out in file texts are counted from it:
// 1700000100 is kNow + 100.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kMaxTime = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
// The largest jitter random_unit can give.
const double kAlmostOne = std::nextafter(1.0, 0.0);
constexpr std::string_view kLogTarget = "brusvorn_launcher_native::feed_throttle";

class FeedThrottleFile : public testing::Test {
 protected:
  fs::path path() const { return folder_.path() / "feed-throttle.json"; }

  void put(const fs::path& target, std::string_view bytes) const {
    ASSERT_TRUE(write_file_atomic(target, bytes).has_value());
  }

  // The text for an unreadable file equals none of the expected contents, so a missing file fails
  // the comparison.
  std::string stored() const {
    return platform::read_bounded(path(), {.max_bytes = 4096}).value_or("(unreadable)");
  }

  // A throttle whose file cannot be written: its folder is a plain file.
  FeedThrottle unwritable() const {
    put(folder_.path() / "blocker", "");
    FeedThrottle throttle;
    throttle.path = folder_.path() / "blocker" / "feed-throttle.json";
    return throttle;
  }

  // A new process's state, whatever an earlier case left in the file.
  FeedThrottle fresh() const {
    // Unlike load_feed_throttle this does not read the file, so its counts start at zero.
    FeedThrottle throttle;
    throttle.path = path();
    return throttle;
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

// The three numbers of expected are not_before, failures and throttles, in the same order as in
// the array form of the file.
struct LoadCase {
  std::string_view name;
  std::optional<std::string> file;  // none: no file
  Saved expected;
};

TEST_F(FeedThrottleFile, LoadReadsWhatItCanAndStartsFreshOtherwise) {
  // The record at the start is valid and white space may follow it, so the size is the one reason
  // to reject it.
  const std::string padded_past_bound = R"({"failures":5})" + std::string(70 * 1024, ' ');
  // Malformed content gives a wholly fresh state, even when some of it could be read. A pause too
  // far ahead is treated differently: 43200 seconds, or 12 hours, is kept, while at 43201 the
  // pause alone is dropped and the failure count stays.
  const std::vector<LoadCase> cases = {
      {"missing file", std::nullopt, {}},
      {"all keys", R"({"not_before":1700000100,"failures":2,"throttles":3})", {kNow + 100, 2, 3}},
      {"only failures", R"({"failures":4})", {0, 4, 0}},
      {"keys in any order", R"({"throttles":1,"not_before":-5})", {-5, 0, 1}},
      {"unknown key skipped", R"({"extra":[1,{"a":null}],"failures":1})", {0, 1, 0}},
      {"array form", "[1700000100,2,3]", {kNow + 100, 2, 3}},
      {"short array form", "[1700000100]", {kNow + 100, 0, 0}},
      {"surrounding white space", " \r\n{\"failures\":7}\n", {0, 7, 0}},
      {"not_before 11 hours ahead kept", R"({"not_before":1700039600})", {kNow + 39600, 0, 0}},
      {"not_before 12 hours ahead kept", R"({"not_before":1700043200,"failures":1})", {kNow + 43200, 1, 0}},
      {"not_before past 12 hours dropped", R"({"not_before":1700043201,"failures":1})", {0, 1, 0}},
      {"not_before 13 hours ahead dropped", R"({"not_before":1700046800})", {}},
      {"duplicate key", R"({"failures":1,"failures":2})", {}},
      {"negative count", R"({"failures":-1})", {}},
      {"count beyond 32 bits", R"({"throttles":4294967296})", {}},
      {"fractional time", R"({"not_before":1.5})", {}},
      {"string count", R"({"failures":"1"})", {}},
      {"long array", "[1,2,3,4]", {}},
      {"trailing characters", R"({"failures":1} x)", {}},
      {"byte order mark", "\xEF\xBB\xBF{\"failures\":1}", {}},
      {"not a record", "7", {}},
      {"empty file", "", {}},
      {"larger than the size bound", padded_past_bound, {}},
  };
  for (const LoadCase& test : cases) {
    SCOPED_TRACE(test.name);
    std::error_code ignored;
    fs::remove(path(), ignored);
    if (test.file) put(path(), *test.file);
    const FeedThrottle throttle = load_feed_throttle(path(), kNow);
    EXPECT_EQ(throttle.saved, test.expected);
    // The path is set whether or not the file could be used, so that a later save knows where to
    // write.
    EXPECT_EQ(throttle.path, path());
    EXPECT_TRUE(throttle.recent_calls.empty());
    EXPECT_EQ(throttle.calls_made, 0U);
    // Being settled is not stored, so each load begins with a new burst.
    EXPECT_FALSE(throttle.settled);
  }
}

TEST_F(FeedThrottleFile, TenCallsFitTheStartUpBurstAndTheEleventhWaitsTheRestOfTheMinute) {
  FeedThrottle throttle = load_feed_throttle(path(), kNow);
  for (std::int64_t second = 0; second < 10; ++second) {
    SCOPED_TRACE(second);
    EXPECT_EQ(feed_call_allowed(throttle, kNow + second), 0);
    record_feed_call(throttle, kNow + second);
    // Right after each of the first nine calls the wait is one second. The tenth settles the
    // throttle, so the one-second rule no longer holds there.
    if (second < 9) {
      EXPECT_EQ(feed_call_allowed(throttle, kNow + second), 1) << "spaced by a second";
    }
  }
  EXPECT_TRUE(throttle.settled);
  // The tenth call ends the burst: one call a minute from then on.
  EXPECT_EQ(feed_call_allowed(throttle, kNow + 10), 59);
  EXPECT_EQ(feed_call_allowed(throttle, kNow + 68), 1);
  EXPECT_EQ(feed_call_allowed(throttle, kNow + 69), 0);
  record_feed_call(throttle, kNow + 69);
  // By kNow + 69 even the tenth call is 60 seconds old, so recording a new call drops all ten.
  EXPECT_EQ(throttle.recent_calls, std::deque<std::int64_t>{kNow + 69});
  EXPECT_EQ(feed_call_allowed(throttle, kNow + 100), 29);
}

TEST_F(FeedThrottleFile, FailuresDuringTheBurstOnlyStretchTheSpacing) {
  FeedThrottle throttle = fresh();
  std::int64_t now = kNow;
  // The spacing is 2 to the power of the failures so far, at most 32 seconds: the fifth failure
  // reaches 32 and the sixth stays there.
  for (const std::int64_t spacing : {2, 4, 8, 16, 32, 32}) {
    SCOPED_TRACE(spacing);
    ASSERT_EQ(feed_call_allowed(throttle, now), 0);
    record_feed_call(throttle, now);
    record_feed_outcome(throttle, {FeedOutcome::Failure{}}, now, kAlmostOne);
    // In the burst a failure without a retry time sets no pause ahead. Only the spacing makes the
    // next call wait.
    EXPECT_EQ(throttle.saved.not_before, now);
    EXPECT_EQ(feed_call_allowed(throttle, now + spacing - 1), 1);
    now += spacing;
  }
  EXPECT_FALSE(throttle.settled);
  // The sixth call comes after spacings of 2, 4, 8, 16 and 32 seconds, 62 in all, which gives the
  // stored time 1700000062.
  EXPECT_EQ(stored(), R"({"not_before":1700000062,"failures":6,"throttles":0})");
  EXPECT_EQ(load_feed_throttle(path(), now).saved, throttle.saved);
}

struct WaitCase {
  std::string_view name;
  bool settled;
  std::uint32_t failures;
  std::vector<std::int64_t> recent_calls;  // relative to kNow
  std::int64_t not_before;
  std::int64_t expected;
};

// Sets the fields directly, without a file, to check the waiting time alone. The longest of the
// waits that apply is the answer.
TEST(FeedThrottleWait, CountsTheLastMinuteAndTheStoredPause) {
  constexpr std::int64_t kMinTime = std::numeric_limits<std::int64_t>::min();
  // Three failures mean 8 seconds between calls, so 6 remain after a call 2 seconds ago. With ten
  // calls in the minute, the oldest, 50 seconds back, has to age 10 more. A call stamped 5 seconds
  // ahead counts until 65. The extreme stored times check that the subtraction does not overflow:
  // the earliest one gives 0.
  const std::vector<WaitCase> cases = {
      {"nothing recorded", false, 0, {}, 0, 0},
      {"stored pause ahead", true, 0, {}, kNow + 500, 500},
      {"stored pause passed", true, 0, {}, kNow - 500, 0},
      {"earliest stored time", true, 0, {}, kMinTime, 0},
      {"latest stored time", true, 0, {}, kMaxTime, kMaxTime - kNow},
      {"settled, call 30 s ago", true, 0, {-30}, 0, 30},
      {"settled, call 60 s ago no longer counts", true, 0, {-60}, 0, 0},
      {"settled, call stamped in the future", true, 0, {5}, 0, 65},
      {"settled, pause beyond the minute", true, 0, {-30}, kNow + 100, 100},
      {"burst, spacing by failures", false, 3, {-2}, 0, 6},
      {"burst, spacing capped at 32 s", false, kMaxCount, {-2}, 0, 30},
      {"burst, spacing over", false, 0, {-1}, 0, 0},
      {"burst, ten calls in the minute", false, 0, {-50, -9, -8, -7, -6, -5, -4, -3, -2, -1}, 0, 10},
      {"burst, nine calls in the minute", false, 0, {-61, -50, -9, -8, -7, -6, -5, -4, -3, -2}, 0, 0},
  };
  for (const WaitCase& test : cases) {
    SCOPED_TRACE(test.name);
    FeedThrottle throttle;
    throttle.settled = test.settled;
    throttle.saved = {test.not_before, test.failures, 0};
    for (const std::int64_t offset : test.recent_calls) throttle.recent_calls.push_back(kNow + offset);
    EXPECT_EQ(feed_call_allowed(throttle, kNow), test.expected);
  }
}

// x is the random part of the pause, from 0 up to just below 1 in normal use. The cases choose it
// so that the result can be worked out.
struct OutcomeCase {
  std::string_view name;
  bool settled;
  Saved before;
  FeedOutcome outcome;
  double x;
  Saved after;
};

TEST_F(FeedThrottleFile, OutcomesSetThePauseAndTheCounts) {
  using Failure = FeedOutcome::Failure;
  using RateLimited = FeedOutcome::RateLimited;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A failure waits 120 seconds, doubled for each earlier one: four give 1920, and five would give
  // 3840 but stop at 3600. Jitter scales this by 0.8 to 1.2, so a first failure waits 96 to 144. A
  // rate limit starts at 900, doubles up to 21600, and jitter adds up to half. A retry time over
  // 86400 seconds is ignored.
  const std::vector<OutcomeCase> cases = {
      {"success clears everything", false, {kNow + 900, 3, 2}, {FeedOutcome::Success{}}, 0.5, {}},
      {"first failure, least jitter", true, {}, {Failure{}}, 0.0, {kNow + 96, 1, 0}},
      {"first failure, most jitter", true, {}, {Failure{}}, kAlmostOne, {kNow + 144, 1, 0}},
      {"failure clears rate limits", true, {0, 0, 3}, {Failure{}}, 0.5, {kNow + 120, 1, 0}},
      {"four earlier failures", true, {0, 4, 0}, {Failure{}}, 0.5, {kNow + 1920, 5, 0}},
      {"five earlier failures", true, {0, 5, 0}, {Failure{}}, 0.5, {kNow + 3600, 6, 0}},
      {"failure count saturates", true, {0, kMaxCount, 0}, {Failure{}}, 0.5, {kNow + 3600, kMaxCount, 0}},
      {"retry_after above the back-off", true, {}, {Failure{600}}, 0.0, {kNow + 600, 1, 0}},
      {"retry_after below the back-off", true, {}, {Failure{60}}, 0.5, {kNow + 120, 1, 0}},
      {"retry_after of a day", true, {}, {Failure{86400}}, 0.5, {kNow + 86400, 1, 0}},
      {"retry_after beyond a day ignored", true, {}, {Failure{90000}}, 0.5, {kNow + 120, 1, 0}},
      {"burst failure honours retry_after", false, {}, {Failure{600}}, 0.5, {kNow + 600, 1, 0}},
      {"burst failure without retry_after", false, {}, {Failure{}}, 0.5, {kNow, 1, 0}},
      {"failure jitter not a number", true, {}, {Failure{}}, nan, {kNow, 1, 0}},
      {"failure delay beyond range", true, {}, {Failure{}}, 1e300, {kMaxTime, 1, 0}},
      {"first rate limit, least jitter", false, {}, {RateLimited{}}, 0.0, {kNow + 900, 0, 1}},
      {"first rate limit, most jitter", false, {}, {RateLimited{}}, kAlmostOne, {kNow + 1350, 0, 1}},
      {"rate limit keeps failures", true, {0, 2, 0}, {RateLimited{}}, 0.0, {kNow + 900, 2, 1}},
      {"retry_after raises the base", true, {}, {RateLimited{3000}}, 0.0, {kNow + 3000, 0, 1}},
      {"raised base is jittered", true, {}, {RateLimited{3000}}, kAlmostOne, {kNow + 4500, 0, 1}},
      {"retry_after below the base", true, {}, {RateLimited{600}}, 0.0, {kNow + 900, 0, 1}},
      {"rate-limit retry_after beyond a day", true, {}, {RateLimited{90000}}, 0.0, {kNow + 900, 0, 1}},
      {"five earlier rate limits", true, {0, 0, 4}, {RateLimited{}}, 0.0, {kNow + 14400, 0, 5}},
      {"sixth rate limit", true, {0, 0, 5}, {RateLimited{}}, 0.0, {kNow + 21600, 0, 6}},
      {"half a second rounds up", true, {}, {RateLimited{1024}}, 1.0 / 1024, {kNow + 1025, 0, 1}},
      {"rate-limit jitter not a number", true, {}, {RateLimited{}}, nan, {kNow, 0, 1}},
  };
  for (const OutcomeCase& test : cases) {
    SCOPED_TRACE(test.name);
    FeedThrottle throttle = fresh();
    throttle.settled = test.settled;
    throttle.saved = test.before;
    record_feed_outcome(throttle, test.outcome, kNow, test.x);
    // Not a number as jitter gives no pause at all, and a delay too large for the type ends at its
    // maximum instead of wrapping.
    EXPECT_EQ(throttle.saved, test.after);
    // The saved file must agree with the state in memory after each outcome.
    EXPECT_EQ(stored(), fmt::format(R"({{"not_before":{},"failures":{},"throttles":{}}})",
                                    test.after.not_before, test.after.failures, test.after.throttles));
  }
}

TEST_F(FeedThrottleFile, SuccessAndRateLimitsEndTheBurstButFailuresDoNot) {
  struct Case {
    std::string_view name;
    FeedOutcome outcome;
    bool settled;
    std::int64_t wait_a_second_later;
  };
  // One second after the call, a success leaves 59 of the settled minute. A rate limit with jitter
  // 0.5 pauses 900 * 1.25 = 1125 seconds, so 1124 are left. One failure keeps the burst going with
  // a spacing of 2 seconds, so 1 is left.
  const std::vector<Case> cases = {
      {"success", {FeedOutcome::Success{}}, true, 59},
      {"rate limit", {FeedOutcome::RateLimited{}}, true, 1124},
      {"failure", {FeedOutcome::Failure{}}, false, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FeedThrottle throttle = fresh();
    record_feed_call(throttle, kNow);
    record_feed_outcome(throttle, test.outcome, kNow, 0.5);
    EXPECT_EQ(throttle.settled, test.settled);
    EXPECT_EQ(feed_call_allowed(throttle, kNow + 1), test.wait_a_second_later);
  }
}

TEST_F(FeedThrottleFile, TheFileIsWrittenOnlyWhenAStoredValueChanges) {
  struct Case {
    std::string_view name;
    bool settled;
    Saved before;
    FeedOutcome outcome;
    bool written;
  };
  // In the saturated case the count is already at its maximum and the pause already equals kNow.
  // The failure changes nothing, so nothing is written.
  const std::vector<Case> cases = {
      {"success with nothing stored", false, {}, {FeedOutcome::Success{}}, false},
      {"success after a failure", true, {0, 1, 0}, {FeedOutcome::Success{}}, true},
      {"success after a passed pause", true, {kNow - 10, 0, 0}, {FeedOutcome::Success{}}, true},
      {"saturated failure, same second", false, {kNow, kMaxCount, 0}, {FeedOutcome::Failure{}}, false},
      {"burst failure", false, {}, {FeedOutcome::Failure{}}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::error_code ignored;
    // Without this, a file from an earlier case would pass for a write by this one.
    fs::remove(path(), ignored);
    FeedThrottle throttle = fresh();
    throttle.settled = test.settled;
    throttle.saved = test.before;
    record_feed_outcome(throttle, test.outcome, kNow, 0.5);
    EXPECT_EQ(fs::exists(path()), test.written);
  }
}

TEST_F(FeedThrottleFile, AFailedWriteIsLoggedAndTheNewStateKept) {
  log::Capture capture;
  FeedThrottle throttle = unwritable();
  record_feed_outcome(throttle, {FeedOutcome::Success{}}, kNow, 0.5);
  // The path cannot be written, yet nothing is logged: a success with nothing stored changes no
  // value, so no write is tried.
  EXPECT_TRUE(capture.records().empty());

  record_feed_outcome(throttle, {FeedOutcome::RateLimited{}}, kNow, 0.0);
  // The pause holds in memory although it could not be saved, so this process still waits.
  EXPECT_EQ(throttle.saved, (Saved{kNow + 900, 0, 1}));
  const std::vector<log::Record> records = capture.records();
  ASSERT_EQ(records.size(), 1U);
  const log::Record& record = records.front();
  EXPECT_EQ(record.level, log::Level::Warn);
  EXPECT_EQ(record.target, kLogTarget);
  EXPECT_TRUE(record.message.starts_with("couldn't save the Vakro API backoff: ")) << record.message;
  // The message goes on after the fixed text, so it also carries a cause.
  EXPECT_GT(record.message.size(), std::string_view("couldn't save the Vakro API backoff: ").size());
}

TEST(FeedThrottleRandom, GivesVaryingUnitsSeededPerThread) {
  std::vector<double> values;
  for (int i = 0; i < 1000; ++i) values.push_back(random_unit());
  for (const double value : values) {
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  std::ranges::sort(values);
  // Sorting has put equal values side by side, which is what unique needs to find them.
  EXPECT_EQ(std::ranges::unique(values).begin(), values.end()) << "a value repeated";
  // With 1000 even draws, the chance that none falls below 0.1 is 0.9 to the power of 1000, so
  // this does not fail by bad luck. The same holds for the upper end.
  EXPECT_LT(values.front(), 0.1);
  EXPECT_GT(values.back(), 0.9);

  // A fixed seed would give every thread the same first value.
  double first_here = 0;
  double first_there = 0;
  // Each thread is joined before the next line, so the two never run together and each value is
  // written before it is compared.
  std::jthread([&first_here] { first_here = random_unit(); }).join();
  std::jthread([&first_there] { first_there = random_unit(); }).join();
  EXPECT_NE(first_here, first_there);
}

class CachedFeedFolder : public testing::Test {
 protected:
  const fs::path& folder() const { return folder_.path(); }
  void put(std::string_view bytes) const {
    ASSERT_TRUE(write_file_atomic(folder() / "feed.json", bytes).has_value());
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

// A small text that is accepted as a feed, with a single app. The cases build on it so that one
// flaw at a time decides the result.
constexpr std::string_view kTinyFeed = R"({"release_info":{"apps":{"x":{}}}})";

TEST_F(CachedFeedFolder, AMissingUnreadableOrOversizedCopyIsNoFeed) {
  EXPECT_EQ(load_cached_feed(folder()), std::nullopt) << "no file";
  EXPECT_EQ(load_cached_feed(folder() / "absent"), std::nullopt) << "no folder";

  fs::create_directory(folder() / "feed.json");
  EXPECT_EQ(load_cached_feed(folder()), std::nullopt) << "a folder in its place";
  // The folder has to go, or put() could not write a file under the same name.
  fs::remove(folder() / "feed.json");

  // Each of these would be a feed but for its bytes.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"not UTF-8", R"({"release_info":{"apps":{"x":{}}},"note":")" + std::string("\xC3\x28") + "\"}"},
      {"larger than a fetched feed", std::string(kTinyFeed) + std::string(4 * 1024 * 1024, ' ')},
  };
  // In the first case 0xC3 opens a two-byte character, but 0x28 cannot continue one. In the
  // second, 4 MiB of spaces follow a valid feed, so its size alone is at fault.
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    put(bytes);
    EXPECT_EQ(load_cached_feed(folder()), std::nullopt);
  }
}

TEST_F(CachedFeedFolder, AValidCopyIsTheFeed) {
  put(kTinyFeed);
  const auto feed = load_cached_feed(folder());
  ASSERT_TRUE(feed.has_value());
  EXPECT_TRUE(feed->apps.contains("x"));
  // The text breaks off in the middle. The result is no feed rather than the one loaded before, so
  // an earlier copy is not remembered.
  put(R"({"release_info":)");
  EXPECT_EQ(load_cached_feed(folder()), std::nullopt);
}

}  // namespace
}  // namespace vakro::store
