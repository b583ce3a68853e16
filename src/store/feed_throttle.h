#pragma once
// Pacing of calls to the release-information service: a short burst at
// start, then at most one call a minute, with a jittered exponential pause
// after failures and rate-limit answers. The pause survives restarts in
// "feed-throttle.json"; the recent calls do not. Also reads "feed.json", the
// copy of the last feed fetched.
//
// A FeedThrottle is plain state: its owner keeps it behind one mutex, and
// record_feed_outcome writes the file while that mutex is held, so there is
// one writer. Times are Unix seconds given by the caller; nothing here reads
// the clock. random_unit may be called from any thread.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <variant>

#include "catalog/release_feed.h"

namespace vakro::store {

// What "feed-throttle.json" holds: one line of compact JSON with these keys
// in this order, each of which may be absent when read.
struct Saved {
  std::int64_t not_before = 0;  // no call before this time
  std::uint32_t failures = 0;   // failed calls since the last success
  std::uint32_t throttles = 0;  // rate-limit answers since the last success or failure

  bool operator==(const Saved&) const = default;
};

struct FeedThrottle {
  std::deque<std::int64_t> recent_calls;  // calls of the last minute, oldest first
  std::filesystem::path path;             // where every change is written back
  Saved saved;
  std::uint32_t calls_made = 0;  // calls placed by this process until settled
  bool settled = false;          // the start-up burst is over
};

// How one call ended, as the release-feed worker saw it. retry_after is the
// delay in seconds the server asked for, if any.
struct FeedOutcome {
  struct Success {
    bool operator==(const Success&) const = default;
  };
  struct Failure {
    std::optional<std::int64_t> retry_after;
    bool operator==(const Failure&) const = default;
  };
  struct RateLimited {  // HTTP 429
    std::optional<std::int64_t> retry_after;
    bool operator==(const RateLimited&) const = default;
  };

  std::variant<Success, Failure, RateLimited> kind;
};

// Never fails: a missing, oversized or malformed file gives a fresh start,
// silently. A stored not_before more than 12 hours after `now` is dropped.
[[nodiscard]] FeedThrottle load_feed_throttle(std::filesystem::path path, std::int64_t now);

// Seconds to wait before the next call; 0 means call now.
[[nodiscard]] std::int64_t feed_call_allowed(const FeedThrottle& throttle, std::int64_t now);

// Notes a call placed at `now`; the tenth call of the process ends the burst.
void record_feed_call(FeedThrottle& throttle, std::int64_t now);

// Applies the outcome of a call with jitter `x` in [0, 1) (random_unit) and
// writes the file when a stored value changed. A failed write is logged and
// the state in memory keeps the new values.
void record_feed_outcome(FeedThrottle& throttle, const FeedOutcome& outcome, std::int64_t now, double x);

// A uniform number in [0, 1) with 53 random bits, from a generator of this
// thread seeded once from the operating system's random source.
[[nodiscard]] double random_unit() noexcept;

// The feed held in folder/"feed.json"; none when the file is missing,
// unreadable, larger than a fetched feed may be, not UTF-8 or not a feed.
[[nodiscard]] std::optional<catalog::ReleaseFeed> load_cached_feed(const std::filesystem::path& folder);

}  // namespace vakro::store
