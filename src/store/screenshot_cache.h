#pragma once
// The screenshot cache: the pictures a product's details list, kept at
// cache/"screenshots"/<product id>/<name>.jpg (screenshot_cache_path in
// store/user_dirs.h). A cached file is used while it looks like a JPEG
// picture; nothing here expires it. The channel client fetches what is
// missing. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vakro::store {

inline constexpr std::uint64_t kMaxScreenshotBytes = 2 * 1024 * 1024;
inline constexpr std::string_view kScreenshotLogTarget = "brusvorn_launcher_native::screenshots";

// Starts with FF D8 FF.
[[nodiscard]] bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The cached file when it is a regular file of at most 2 MiB that starts
// with FF D8 FF; any failure gives none.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> cached_screenshot(const std::filesystem::path& path);

// Keeps a fetched picture at `path`; a failure to keep it is only logged.
void keep_screenshot(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vakro::store
