#pragma once
// What the release feed says about one app's latest release, as the common
// release record. Pure functions, callable from any thread.
#include <cstdint>
#include <string>
#include <variant>

#include "catalog/brand.h"
#include "catalog/release.h"
#include "catalog/release_feed.h"

namespace vakro::catalog {

struct NotInFeed {
  bool operator==(const NotInFeed&) const = default;
};
struct NoReleaseListed {
  bool operator==(const NoReleaseListed&) const = default;
};
struct ReleaseFound {
  Release release;
  bool operator==(const ReleaseFound&) const = default;
};

using FeedUpdateStatus = std::variant<NotInFeed, NoReleaseListed, ReleaseFound>;

// An entry counts as current while now - app_last_fetched is at most this.
inline constexpr std::int64_t kFeedFreshnessSeconds = 86400;

[[nodiscard]] FeedUpdateStatus app_update_status(const ReleaseFeed& feed, const KnownProduct& product,
                                                 std::int64_t now);

// The product's repository after the feed's renames, at most eight of them.
[[nodiscard]] std::string follow_repo_renames(const ReleaseFeed& feed, const KnownProduct& product);

}  // namespace vakro::catalog
