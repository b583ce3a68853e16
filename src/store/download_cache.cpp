/*
 * Lists, clears and measures the files kept in one folder. Clearing and measuring both start from
 * the same listing function, so they agree on which entries count. An action runs first and the
 * folder is measured afterwards, whatever the action's result.
 */
#include "store/download_cache.h"

#include <system_error>

#include <fmt/format.h>

#include "base/saturating.h"
#include "platform/real_directory.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> inspect_failure(const std::error_code& error) {
  return std::unexpected(fmt::format("Could not inspect a cache file ({}).", error.message()));
}

// Subfolders and links (of any kind) are left alone.
std::expected<bool, std::string> is_plain_entry(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the entry itself; status would follow a link, so a link to a file
  // would pass as plain.
  const fs::file_status own = fs::symlink_status(path, error);
  if (error) return inspect_failure(error);
  return !fs::is_directory(own) && !fs::is_symlink(own);
}

std::expected<std::uint64_t, std::string> own_size(const fs::directory_entry& entry) {
  std::error_code error;
  const bool regular = entry.is_regular_file(error);
  if (error) return inspect_failure(error);
  // Pipes, sockets and the like are listed with size 0: they add nothing to the total, yet
  // clearing still removes them.
  if (!regular) return 0;
  const std::uintmax_t size = entry.file_size(error);
  if (error) return inspect_failure(error);
  return size;
}

std::optional<std::uint64_t> total_size(const fs::path& folder) {
  auto entries = list_download_cache(folder);
  // The message is dropped here; no value means the folder could not be listed, while an empty one
  // gives 0.
  if (!entries) return std::nullopt;
  std::uint64_t total = 0;
  for (const CacheFileEntry& entry : *entries) {
    total = saturating_add(total, entry.size);
  }
  return total;
}

}  // namespace

std::expected<std::vector<CacheFileEntry>, std::string> list_download_cache(const fs::path& folder) {
  if (auto checked = platform::check_real_directory(folder, platform::FolderNaming::DownloadCache); !checked)
    return std::unexpected(std::move(checked.error()));
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error == std::errc::no_such_file_or_directory) return std::vector<CacheFileEntry>{};
  if (error) return std::unexpected(fmt::format("Could not read the download cache ({}).", error.message()));
  std::vector<CacheFileEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return inspect_failure(error);
    auto plain = is_plain_entry(it->path());
    if (!plain) return std::unexpected(std::move(plain.error()));
    if (!*plain) continue;
    auto size = own_size(*it);
    if (!size) return std::unexpected(std::move(size.error()));
    entries.push_back({it->path(), *size});
  }
  // An increment that fails makes the iterator equal to the end, so the loop stops without running
  // its own check. Without this line a listing cut short would pass as complete.
  if (error) return inspect_failure(error);
  return entries;
}

std::expected<void, std::string> clear_download_cache(const fs::path& folder, bool downloads_active) {
  if (downloads_active) return std::unexpected("Downloads are active; cache clearing is unavailable.");
  auto entries = list_download_cache(folder);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (const CacheFileEntry& entry : *entries) {
    // The entry may have changed since it was listed. Looking again skips a path that has become a
    // link or a folder; fs::remove would delete a link or an empty folder.
    auto plain = is_plain_entry(entry.path);
    if (!plain) return std::unexpected(std::move(plain.error()));
    if (!*plain) continue;
    std::error_code error;
    fs::remove(entry.path, error);
    if (error) return std::unexpected(fmt::format("Could not clear a cache file ({}).", error.message()));
  }
  return {};
}

DownloadCacheReport run_download_cache_action(const fs::path& folder, DownloadCacheAction action,
                                              bool downloads_active,
                                              const std::function<void(const fs::path&)>& show_folder) {
  DownloadCacheReport report;
  report.folder = folder;
  report.downloads_active = downloads_active;
  if (action == DownloadCacheAction::Clear) {
    if (auto cleared = clear_download_cache(folder, downloads_active); !cleared)
      report.error = cleared.error();
  } else if (action == DownloadCacheAction::Open) {
    if (auto ensured = platform::ensure_real_directory(folder, platform::FolderNaming::DownloadCache);
        !ensured) {
      report.error = ensured.error();
    } else {
      show_folder(folder);
    }
  }
  // Measured even after a failure: if three 10-byte files are cleared and the second cannot be
  // deleted, the report carries the error and 20 bytes.
  report.total_bytes = total_size(folder);
  return report;
}

}  // namespace vakro::store
