/*
 * Works out how long to wait before the next feed call and keeps the pause across restarts.
 * Loading builds the state; feed_call_allowed computes a wait without changing it, so the caller
 * has to record each call and each outcome for the next answer to be right. An outcome picks the
 * overload of apply that updates the counters and the earliest next time. The settled flag
 * switches both the call limit and the pause after failures, and nothing here clears it.
 */
#include "store/feed_throttle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "base/log.h"
#include "base/saturating.h"
#include "base/unicode.h"
#include "platform/bounded_read.h"
#include "store/state_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "brusvorn_launcher_native::feed_throttle";
constexpr std::string_view kCachedFeedName = "feed.json";

// The stored record is under a hundred bytes; anything far larger was not
// written by us and is treated as unreadable.
constexpr std::size_t kMaxThrottleFileBytes = 64 * 1024;
// The copy is a feed that was fetched, so it is bounded as text fetches are
// (4 MiB).
constexpr std::size_t kMaxCachedFeedBytes = 4 * 1024 * 1024;

constexpr std::int64_t kWindowSeconds = 60;
constexpr std::size_t kBurstCalls = 10;
constexpr std::int64_t kLongestLoadedWait = 43200;
constexpr std::int64_t kLongestRetryAfter = 86400;
// Limits the shift in doubled_base, since a count read from the file can be any 32-bit number and
// a shift of 64 or more is undefined. At 16 even the smaller base, 120, gives 7864320, well above
// both caps.
constexpr std::uint32_t kLargestExponent = 16;
constexpr std::int64_t kFailureBase = 120;
constexpr std::int64_t kFailureCap = 3600;
constexpr std::int64_t kRateLimitBase = 900;
constexpr std::int64_t kRateLimitCap = 21600;

constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min();

// Stored times come from a file, so sums and differences with them saturate
// instead of overflowing.
std::int64_t seconds_until(std::int64_t deadline, std::int64_t now) {
  return deadline <= now ? 0 : saturating_sub(deadline, now);
}

// Nearest whole second, halves away from zero; not a number counts as 0.
std::int64_t whole_seconds(double seconds) {
  // 2^63 is exact as a double but the largest 64-bit integer is not, so the upper test is >= and
  // the lower one <. Outside that range llround has no defined result.
  constexpr double kRange = 0x1p63;
  if (std::isnan(seconds)) return 0;
  if (seconds >= kRange) return kMaxSeconds;
  if (seconds < -kRange) return kMinSeconds;
  return std::llround(seconds);
}

// The count excludes the current failure, so the first one gets the plain base: 120, 240, 480,
// 960, 1920, then 3600 instead of 3840.
std::int64_t doubled_base(std::int64_t base, std::uint32_t earlier, std::int64_t cap) {
  return std::min(base << std::min(earlier, kLargestExponent), cap);
}

// Gives 1, 2, 4, 8, 16 and then 32 seconds between calls as failures add up.
std::int64_t spacing_before_settled(std::uint32_t failures) {
  return std::int64_t{1} << std::min(failures, 5U);
}

std::optional<std::int64_t> honoured(std::optional<std::int64_t> retry_after) {
  // A delay above a day is ignored, not shortened, and the computed pause applies alone.
  if (retry_after && *retry_after <= kLongestRetryAfter) return retry_after;
  return std::nullopt;
}

std::int64_t not_before_after(std::int64_t now, std::int64_t delay) {
  return delay <= 0 ? now : saturating_add(now, delay);
}

json::Result<Saved> parse_saved(std::string_view text) {
  return json::read_document(text, [](const json::Value& root) {
    using json::Presence;
    Saved saved;
    const std::array fields{
        json::Field{"not_before", Presence::Defaulted, json::into(saved.not_before, json::read_i64)},
        json::Field{"failures", Presence::Defaulted, json::into(saved.failures, json::read_u32)},
        json::Field{"throttles", Presence::Defaulted, json::into(saved.throttles, json::read_u32)},
    };
    return json::read_record_into(root, {.name = "struct Saved"}, fields, saved);
  });
}

std::string format_saved(const Saved& saved) {
  json::Writer writer(json::Style::Compact);
  writer.begin_object()
      .key("not_before")
      .integer(saved.not_before)
      .key("failures")
      .unsigned_integer(saved.failures)
      .key("throttles")
      .unsigned_integer(saved.throttles)
      .end_object();
  return writer.take();
}

void apply(FeedThrottle& throttle, const FeedOutcome::Success&, std::int64_t, double) {
  throttle.settled = true;
  throttle.saved = {};
}

void apply(FeedThrottle& throttle, const FeedOutcome::Failure& failure, std::int64_t now, double x) {
  const std::uint32_t earlier = throttle.saved.failures;
  // Failures in the burst are counted though they add no backoff. From a fresh start, nine failed
  // calls leave the tenth, which settles the throttle, with a base of 120 << 9, capped to 3600.
  throttle.saved.failures = saturating_add(earlier, 1U);
  throttle.saved.throttles = 0;
  // During the start-up burst the spacing of calls is the only pause.
  const std::int64_t base = throttle.settled ? doubled_base(kFailureBase, earlier, kFailureCap) : 0;
  // The factor runs from 0.8 to just under 1.2, so a base of 120 gives 96 to 144 seconds.
  const std::int64_t backoff = whole_seconds((x * 0.4 - 0.2 + 1) * static_cast<double>(base));
  const std::int64_t asked = honoured(failure.retry_after).value_or(0);
  throttle.saved.not_before = not_before_after(now, std::max(asked, backoff));
}

void apply(FeedThrottle& throttle, const FeedOutcome::RateLimited& limited, std::int64_t now, double x) {
  const std::uint32_t earlier = throttle.saved.throttles;
  throttle.saved.throttles = saturating_add(earlier, 1U);
  throttle.settled = true;
  std::int64_t base = doubled_base(kRateLimitBase, earlier, kRateLimitCap);
  if (const auto asked = honoured(limited.retry_after); asked && *asked > base) base = *asked;
  // The factor starts at 1, so jitter cannot cut short an accepted server delay: 1000 seconds
  // become 1000 to 1500.
  throttle.saved.not_before = not_before_after(now, whole_seconds((x * 0.5 + 1) * static_cast<double>(base)));
}

// xoroshiro128++: 128 bits of state, one step per 64-bit output.
class Generator {
 public:
  explicit Generator(std::array<std::uint64_t, 2> seed) : state_(seed) {}

  std::uint64_t next() {
    const std::uint64_t s0 = state_[0];
    std::uint64_t s1 = state_[1];
    const std::uint64_t result = std::rotl(s0 + s1, 17) + s0;
    s1 ^= s0;
    state_[0] = std::rotl(s0, 49) ^ s1 ^ (s1 << 21);
    state_[1] = std::rotl(s1, 28);
    return result;
  }

 private:
  std::array<std::uint64_t, 2> state_;
};

// 16 bytes from the kernel. The source cannot fail on the systems we run on;
// if it ever did, the exception ends the process through random_unit's
// noexcept rather than leaving the library.
std::array<std::uint64_t, 2> seed_from_system() {
  std::random_device source("getentropy");
  const auto word = [&source] {
    // Each draw gives 32 bits. The high half has its own statement because the order of two calls
    // within one expression is unspecified.
    const std::uint64_t high = source();
    return (high << 32) | source();
  };
  const std::uint64_t first = word();
  return {first, word()};
}

}  // namespace

FeedThrottle load_feed_throttle(fs::path path, std::int64_t now) {
  Saved saved;
  if (auto text = platform::read_bounded(path, {.max_bytes = kMaxThrottleFileBytes})) {
    saved = parse_saved(*text).value_or(Saved{});
  }
  // Bounds how long a stored pause can silence the feed after a restart,
  // whatever clock or file left it there.
  if (saved.not_before > saturating_add(now, kLongestLoadedWait)) saved.not_before = 0;
  // Only the path and the stored part are filled in, so each process starts with a new burst, held
  // back by any pause still running.
  FeedThrottle throttle;
  throttle.path = std::move(path);
  throttle.saved = saved;
  return throttle;
}

std::int64_t feed_call_allowed(const FeedThrottle& throttle, std::int64_t now) {
  // now - t < 60; calls stamped in the future count.
  const std::int64_t window_start = saturating_add(now, -kWindowSeconds);
  std::vector<std::int64_t> recent;
  std::ranges::copy_if(throttle.recent_calls, std::back_inserter(recent),
                       [window_start](std::int64_t call) { return call > window_start; });
  if (recent.empty()) return seconds_until(throttle.saved.not_before, now);

  const std::size_t limit = throttle.settled ? 1 : kBurstCalls;
  std::int64_t deadline = throttle.saved.not_before;
  if (recent.size() >= limit) {
    // This is the call that has to leave the window before another fits. Once settled it is the
    // newest one: with a call at 1000 and now 1020, the deadline is 1060 and the wait 40 seconds,
    // unless not_before is later.
    deadline = std::max(deadline, saturating_add(recent[recent.size() - limit], kWindowSeconds));
  }
  if (!throttle.settled) {
    deadline =
        std::max(deadline, saturating_add(recent.back(), spacing_before_settled(throttle.saved.failures)));
  }
  return seconds_until(deadline, now);
}

void record_feed_call(FeedThrottle& throttle, std::int64_t now) {
  throttle.recent_calls.push_back(now);
  // Keeps calls from now - 59 on, the same ones feed_call_allowed counts. The loop needs no empty
  // test, because the call just added is not older than that bound.
  const std::int64_t oldest_kept = saturating_add(now, -(kWindowSeconds - 1));
  while (throttle.recent_calls.front() < oldest_kept) throttle.recent_calls.pop_front();
  if (throttle.settled) return;
  ++throttle.calls_made;
  if (throttle.calls_made >= kBurstCalls) throttle.settled = true;
}

void record_feed_outcome(FeedThrottle& throttle, const FeedOutcome& outcome, std::int64_t now, double x) {
  const Saved before = throttle.saved;
  std::visit([&](const auto& kind) { apply(throttle, kind, now, x); }, outcome.kind);
  // Repeated successes change nothing stored, so they cost no write; settled and calls_made are
  // not in the file.
  if (throttle.saved == before) return;
  if (auto written = write_file_atomic(throttle.path, format_saved(throttle.saved)); !written) {
    log::warn(kLogTarget, "couldn't save the Vakro API backoff: {}", written.error());
  }
}

double random_unit() noexcept {
  thread_local Generator generator(seed_from_system());
  // Dropping 11 bits leaves 53, which a double holds exactly; the largest result is 1 - 2^-53, so
  // rounding cannot reach 1.
  return static_cast<double>(generator.next() >> 11) * 0x1p-53;
}

std::optional<catalog::ReleaseFeed> load_cached_feed(const fs::path& folder) {
  auto text = platform::read_bounded(folder / kCachedFeedName, {.max_bytes = kMaxCachedFeedBytes});
  if (!text || !unicode::is_valid_utf8(*text)) return std::nullopt;
  return catalog::parse_release_feed(*text);
}

}  // namespace vakro::store
