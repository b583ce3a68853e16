/*
 * Loads the cached releases into a mutex-guarded map and serves copies from it. Replacing an entry
 * changes memory only; to persist it, a caller takes the text from format() and writes it to
 * path().
 */
#include "store/release_cache.h"

#include <utility>

#include "base/log.h"
#include "platform/bounded_read.h"

namespace vakro::store {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kReleaseCacheLogTarget = "brusvorn_launcher_native::source";
}  // namespace

ReleaseCache::ReleaseCache(fs::path path, CacheFile entries)
    : path_(std::move(path)), entries_(std::move(entries)) {}

std::unique_ptr<ReleaseCache> load_release_cache(fs::path path) {
  CacheFile entries;
  if (auto bytes = platform::read_bounded(path, {.max_bytes = kMaxReleaseCacheBytes})) {
    // A document that does not parse is dropped without a log line, and so is a missing file; the
    // warning below is for special files and oversized ones.
    entries = parse_cache_file(*bytes).value_or(CacheFile{});
  } else if (bytes.error() == platform::not_ordinary_file() || bytes.error() == std::errc::file_too_large) {
    log::warn(kReleaseCacheLogTarget, "{} is unreadable ({}); the release cache starts empty", path.string(),
              bytes.error().message());
  }
  return std::make_unique<ReleaseCache>(std::move(path), std::move(entries));
}

void ReleaseCache::replace_entry(std::string_view repository, Entry entry) {
  const std::scoped_lock lock(mutex_);
  // A repository has one entry whatever its pre-release setting: storing a result for true
  // displaces the one for false, and a lookup for false then finds nothing.
  entries_.insert_or_assign(std::string(repository), std::move(entry));
}

std::expected<std::string, std::string> ReleaseCache::format() const {
  const std::scoped_lock lock(mutex_);
  return format_cache_file(entries_);
}

std::optional<Entry> lookup_cached_release(const ReleaseCache& cache, std::string_view repository,
                                           bool prereleases) {
  const std::scoped_lock lock(cache.mutex_);
  const auto found = cache.entries_.find(std::string(repository));
  if (found == cache.entries_.end() || found->second.prereleases != prereleases) return std::nullopt;
  // The copy is made before the lock is released.
  return found->second;
}

}  // namespace vakro::store
