#pragma once
// The download cache behind the window's cache actions: listing the kept
// files, clearing them and reporting their total size. Only plain files
// directly in the folder count; subfolders and links are never listed,
// counted or deleted. Runs on the backend's cache-action worker.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vakro::store {

struct CacheFileEntry {
  std::filesystem::path path;
  std::uint64_t size = 0;  // from the file's own metadata

  bool operator==(const CacheFileEntry&) const = default;
};

// In the order the system lists them; a missing folder lists empty.
[[nodiscard]] std::expected<std::vector<CacheFileEntry>, std::string> list_download_cache(
    const std::filesystem::path& folder);

// Refused while downloads are active; otherwise deletes the listed files in
// order and stops at the first that fails (those deleted stay deleted).
[[nodiscard]] std::expected<void, std::string> clear_download_cache(const std::filesystem::path& folder,
                                                                    bool downloads_active);

enum class DownloadCacheAction : std::uint8_t { None, Open, Clear };

struct DownloadCacheReport {
  std::filesystem::path folder;
  std::optional<std::uint64_t> total_bytes;  // none when the folder cannot be listed
  bool downloads_active = false;
  std::optional<std::string> error;  // the action's first failure

  bool operator==(const DownloadCacheReport&) const = default;
};

// Performs the action, then reports the folder's total size (saturating at
// the largest 64-bit value). Open makes sure the folder exists as a real
// directory, then hands it to `show_folder` (the desktop's file manager).
[[nodiscard]] DownloadCacheReport run_download_cache_action(
    const std::filesystem::path& folder, DownloadCacheAction action, bool downloads_active,
    const std::function<void(const std::filesystem::path&)>& show_folder);

}  // namespace vakro::store
