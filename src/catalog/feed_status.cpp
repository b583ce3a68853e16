/*
 * Decides whether the feed's entry for an app can be used and, if so, converts its latest release
 * into the common record. app_update_status first checks the entry's age and repository, with
 * follow_repo_renames supplying the repository's present name. release_from_feed then rebuilds the
 * release around that repository: texts are cut to size, a foreign page address is replaced, and
 * assets with an unsafe name or a disallowed address are left out.
 */
#include "catalog/feed_status.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/saturating.h"
#include "base/unicode.h"
#include "catalog/code_host_release.h"

namespace vakro::catalog {
namespace {

// Bounds the walk when renames form a circle: with a to b and b to a, it stops after eight hops,
// back at a.
constexpr int kMaxRenameHops = 8;
constexpr std::size_t kTitleLimitBytes = 120;
constexpr std::size_t kNotesLimitBytes = 65536;

// Address prefixes on the repository the app is published from.
struct RepositoryPrefixes {
  std::string download;  // ".../releases/download/"
  std::string releases;  // ".../releases/"
};

// A mirror's copy is trusted only below its base and without a way back out of it.
bool is_allowed_download_url(std::string_view url, const RepositoryPrefixes& prefixes,
                             const std::optional<std::string>& mirror_base) {
  const bool on_repository = url.starts_with(prefixes.download);
  const bool on_mirror = mirror_base && url.starts_with(*mirror_base) && !url.contains("..");
  if (!on_repository && !on_mirror) return false;
  // Applies to repository and mirror addresses alike. A query or fragment would end the path
  // early, and many URL readers take a backslash for a slash.
  return url.find_first_of("#?\\") == std::string_view::npos;
}

// Drops single assets, not the release, so the result may be empty.
std::vector<Asset> accept_feed_assets(const std::vector<FeedAsset>& assets,
                                      const RepositoryPrefixes& prefixes,
                                      const std::optional<std::string>& mirror_base) {
  std::vector<Asset> accepted;
  for (const FeedAsset& asset : assets) {
    if (!is_safe_file_name(asset.name) ||
        !is_allowed_download_url(asset.download_url, prefixes, mirror_base)) {
      continue;
    }
    // A malformed digest becomes none and the asset is still kept; users of the record must expect
    // an asset without one.
    accepted.push_back(Asset{
        .name = asset.name,
        .size = asset.size_bytes,
        .url = asset.download_url,
        .sha256 = asset.sha256 ? lower_case_sha256(*asset.sha256) : std::nullopt,
    });
  }
  return accepted;
}

Release release_from_feed(const FeedRelease& feed_release, SemanticVersion version,
                          std::string_view repository, const std::optional<std::string>& mirror_base) {
  const RepositoryPrefixes prefixes{
      .download = release_download_prefix(repository),
      .releases = code_host_web_address() + std::string(repository) + "/releases/",
  };
  Release release;
  release.tag = feed_release.tag;
  release.version = std::move(version);
  release.name = feed_release.name.empty()
                     ? feed_release.tag
                     : unicode::truncate_with_ellipsis(feed_release.name, kTitleLimitBytes);
  release.published_at = feed_release.published_at;
  // A page address outside the repository is replaced by the one built from the tag.
  release.html_url = feed_release.html_url.starts_with(prefixes.releases)
                         ? feed_release.html_url
                         : release_page_url(repository, feed_release.tag);
  release.notes = unicode::truncate_with_ellipsis(feed_release.notes_markdown, kNotesLimitBytes);
  release.prerelease = feed_release.prerelease;
  release.assets = accept_feed_assets(feed_release.assets, prefixes, mirror_base);
  return release;
}

}  // namespace

std::string follow_repo_renames(const ReleaseFeed& feed, const KnownProduct& product) {
  std::string current = product.repo;
  for (int hop = 0; hop < kMaxRenameHops; ++hop) {
    const auto rename = std::ranges::find_if(feed.repo_renames, [&](const FeedRepoRename& r) {
      return equals_ignoring_ascii_case(r.old_name, current);
    });
    // A rename to the same name, ignoring case, ends the walk like a missing one.
    if (rename == feed.repo_renames.end() || equals_ignoring_ascii_case(rename->new_name, current)) break;
    current = rename->new_name;
  }
  return current;
}

FeedUpdateStatus app_update_status(const ReleaseFeed& feed, const KnownProduct& product, std::int64_t now) {
  // The parser lower-cases the map's keys and find compares exactly, so product.id must be in
  // lower case.
  const auto entry = feed.apps.find(product.id);
  if (entry == feed.apps.end()) return NotInFeed{};
  const FeedApp& app = entry->second;
  // Without a fetch time the entry is unusable even from a mirror. The subtraction below
  // saturates, so an extreme time in the feed cannot overflow it.
  if (!app.app_last_fetched) return NotInFeed{};
  // Mirrors are refreshed on their own schedule, so their copies are not judged by age.
  if (!feed.mirror_base && saturating_sub(now, *app.app_last_fetched) > kFeedFreshnessSeconds)
    return NotInFeed{};

  const std::string repository = follow_repo_renames(feed, product);
  // An entry that names another repository is not this product's; one that names none is accepted.
  if (app.repo && !equals_ignoring_ascii_case(*app.repo, repository)) return NotInFeed{};
  if (!app.latest_release) return NoReleaseListed{};

  auto version = parse_version_tag(app.latest_release->tag);
  // An unreadable version counts as NotInFeed, unlike an absent release, which is NoReleaseListed.
  if (!version) return NotInFeed{};
  return ReleaseFound{
      release_from_feed(*app.latest_release, std::move(*version), repository, feed.mirror_base)};
}

}  // namespace vakro::catalog
