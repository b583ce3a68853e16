/*
 * Answers which release of a repository is the latest, from the release pages while the request
 * limit is in force and otherwise from the cache. A page lookup reads the tag from a redirect,
 * reuses the cached release when the tag is unchanged, and otherwise builds a release from the
 * checksum list and puts it in the cache. If the pages fail, fetch_latest_release falls back to
 * the cache and returns the error only when that has no entry. Cache changes stay in memory until
 * save_release_cache is called.
 */
#include "channel/release_source.h"

#include <utility>
#include <vector>

#include "base/log.h"
#include "channel/channel_context.h"
#include "net/capped_fetch.h"
#include "store/state_file.h"

namespace vakro::channel {
namespace {

// The real failure goes to the log only; callers see the request limit text whatever went wrong.
LookupOutcome page_failure(std::string_view repository, std::string_view failure) {
  log::warn(kSourceLogTarget, "{}: release pages: {}", repository, failure);
  return std::unexpected(std::string(kRequestLimitText));
}

LookupOutcome fetched(std::optional<catalog::Release> release) {
  return LookupAnswer{.release = std::move(release), .origin = LookupOrigin::Fetched};
}

}  // namespace

// The clock is kept by reference, so options.clock must not be null and must outlive this source.
CodeHostReleaseSource::CodeHostReleaseSource(std::unique_ptr<store::ReleaseCache> cache,
                                             net::HttpAgents agents, CodeHostSourceOptions options)
    : cache_(std::move(cache)),
      agents_(std::move(agents)),
      clock_(*options.clock),
      web_address_(std::move(options.web_address)),
      limit_until_(options.limit_until) {}

LookupOutcome CodeHostReleaseSource::fetch_latest_release(std::string_view repository,
                                                          bool include_prereleases) {
  LookupOutcome outcome = std::unexpected(std::string(kLookupsDisabledText));
  if (release_limit_active()) {
    // The page road looks up the latest full release, so a request that includes prereleases is
    // refused here and can be answered from the cache alone.
    outcome =
        include_prereleases ? std::unexpected(std::string(kRequestLimitText)) : fetch_from_pages(repository);
    if (outcome) return outcome;
  }
  if (auto cached = cached_release(repository, include_prereleases)) {
    // A cached entry with no release is an answer too: the repository is known to have none.
    return LookupAnswer{.release = std::move(*cached), .origin = LookupOrigin::Cached};
  }
  return outcome;
}

std::optional<std::optional<catalog::Release>> CodeHostReleaseSource::cached_release(
    std::string_view repository, bool include_prereleases) const {
  std::optional<store::Entry> entry = store::lookup_cached_release(*cache_, repository, include_prereleases);
  if (!entry) return std::nullopt;
  return std::move(entry->release);
}

bool CodeHostReleaseSource::release_limit_active() const {
  const std::optional<std::int64_t> limit = limit_until();
  // The deadline itself is outside the limit: with 1000 set, 999 is active and 1000 is not.
  return limit && unix_now(clock_) < *limit;
}

std::optional<std::int64_t> CodeHostReleaseSource::release_limit_until() const {
  if (!release_limit_active()) return std::nullopt;
  return limit_until();
}

void CodeHostReleaseSource::save_release_cache() {
  const auto text = cache_->format();
  if (!text) {
    log::warn(kSourceLogTarget, "release cache: {}", text.error());
    return;
  }
  // Reached only with a complete text, so a formatting failure leaves the existing file untouched.
  if (const auto written = store::write_file_atomic(cache_->path(), *text); !written) {
    log::warn(kSourceLogTarget, "release cache: {}", written.error());
  }
}

std::optional<std::int64_t> CodeHostReleaseSource::limit_until() const {
  const std::scoped_lock lock(limit_mutex_);
  return limit_until_;
}

LookupOutcome CodeHostReleaseSource::fetch_from_pages(std::string_view repository) {
  const auto redirect =
      net::fetch_redirect_location(agents_, on_web_address(catalog::latest_release_url(repository)));
  if (!redirect) return page_failure(repository, redirect.error());
  // A missing redirect or location is a successful answer of no release, not a failure, so the
  // cache is not consulted afterwards.
  if (!*redirect || !(*redirect)->location) return fetched(std::nullopt);
  const std::optional<std::string> tag = catalog::tag_from_release_url(*(*redirect)->location, repository);
  if (!tag) return fetched(std::nullopt);

  // The stored release of the same tag is still the latest: nothing to fetch.
  if (auto entry = store::lookup_cached_release(*cache_, repository, false);
      entry && entry->release && entry->release->tag == *tag) {
    // The origin is Fetched although the release comes from the cache, because the tag was just
    // confirmed; the entry keeps its old fetched_at.
    return fetched(std::move(entry->release));
  }

  const auto list =
      net::fetch_text_capped(agents_, on_web_address(catalog::checksum_list_url(repository, *tag)));
  if (!list) return page_failure(repository, list.error());
  // Without a checksum list the release is still built, from an empty list.
  const std::vector<catalog::ChecksumEntry> checksums =
      *list ? catalog::parse_checksum_list(**list) : std::vector<catalog::ChecksumEntry>{};
  catalog::Release release = catalog::release_from_github_assets(repository, *tag, checksums);
  // Stored with prereleases false, the same setting that the tag comparison above looks up.
  cache_->replace_entry(
      repository,
      store::Entry{
          .etag = std::nullopt, .release = release, .prereleases = false, .fetched_at = unix_now(clock_)});
  return fetched(std::move(release));
}

std::string CodeHostReleaseSource::on_web_address(std::string url) const {
  const std::string canonical = catalog::code_host_web_address();
  // Only a leading canonical address is swapped; any other url passes through unchanged.
  if (url.starts_with(canonical)) url.replace(0, canonical.size(), web_address_);
  return url;
}

}  // namespace vakro::channel
