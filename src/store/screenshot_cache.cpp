/*
 * Reads and writes cached pictures; a file that fails the size or leading-byte test counts as
 * missing, while writing tests nothing.
 */
#include "store/screenshot_cache.h"

#include "base/embedded.h"
#include "base/log.h"
#include "platform/icon_file.h"
#include "store/state_file.h"

namespace vakro::store {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<std::vector<std::uint8_t>> cached_screenshot(const std::filesystem::path& path) {
  // The limit is one byte above the allowed 2,097,152, so a file of 2,097,153 bytes that comes
  // back still fails the size test.
  auto bytes = platform::read_icon_file(path.string(), kMaxScreenshotBytes + 1);
  if (!bytes || bytes->size() > kMaxScreenshotBytes || !looks_like_jpeg(*bytes)) return std::nullopt;
  return bytes;
}

void keep_screenshot(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (auto kept = write_file_atomic(path, as_text(bytes)); !kept) {
    log::warn(kScreenshotLogTarget, "couldn't keep {}: {}", path.string(), kept.error());
  }
}

}  // namespace vakro::store
