#pragma once
// The release cache: for each code-hosting repository the release last
// looked up there, kept in "releases.json" in the cache folder. It is read
// once at start into memory behind its own mutex; lookups copy what they
// return, so nothing inside the map outlives the lock. Any thread.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "store/stored_records.h"

namespace vakro::store {

class ReleaseCache {
 public:
  ReleaseCache(std::filesystem::path path, CacheFile entries);

  const std::filesystem::path& path() const { return path_; }

  // Puts `entry` in place of whatever the repository had.
  void replace_entry(std::string_view repository, Entry entry);
  // The whole cache as the compact "releases.json" document, taken under the
  // lock so a concurrent replacement is either wholly in or wholly out.
  [[nodiscard]] std::expected<std::string, std::string> format() const;

  friend std::optional<Entry> lookup_cached_release(const ReleaseCache& cache, std::string_view repository,
                                                    bool prereleases);

 private:
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  CacheFile entries_;  // guarded by mutex_
};

// Far more than any real cache holds; a larger file is never read.
inline constexpr std::size_t kMaxReleaseCacheBytes = 16 * 1024 * 1024;

// Never fails: a missing, unreadable or malformed file gives an empty cache.
// A FIFO or a device there, or a file of more than kMaxReleaseCacheBytes, is
// logged as a warning and never waited on.
[[nodiscard]] std::unique_ptr<ReleaseCache> load_release_cache(std::filesystem::path path);

// A copy of the entry stored under exactly this repository key (bytes, case
// included) for the same pre-release setting, else none.
[[nodiscard]] std::optional<Entry> lookup_cached_release(const ReleaseCache& cache,
                                                         std::string_view repository, bool prereleases);

}  // namespace vakro::store
