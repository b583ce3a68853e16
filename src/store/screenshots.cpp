/*
 * Delivers a product's pictures one after another, from the cache where possible and from the
 * network otherwise. Each listed picture gets exactly one event, holding either its bytes or a
 * reason text, and the busy mark is cleared once after the last. A hard failure ends fetching for
 * the rest of the run, though cached pictures are still delivered; a soft one concerns its own
 * picture alone.
 */
#include "store/screenshots.h"

#include <span>
#include <utility>

#include "base/embedded.h"
#include "base/log.h"
#include "net/capped_fetch.h"
#include "platform/icon_file.h"
#include "store/state_file.h"

namespace vakro::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "brusvorn_launcher_native::screenshots";

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Marks a failure that leaves the next picture worth trying.
PictureFailure soft(std::string text) {
  return {std::move(text), false};
}

// One uncached picture: the fetch, or the reason there is none.
std::expected<std::vector<std::uint8_t>, PictureFailure> obtain(const ScreenshotJob& job,
                                                                const catalog::ProductDetails& details,
                                                                std::string_view name, const fs::path& path) {
  // Hard, because without agents no later picture could be fetched either.
  if (!job.agents) return std::unexpected(PictureFailure{"HTTPS isn't available", true});
  const std::optional<std::string> url = job.screenshot_url(details, name);
  if (!url) return std::unexpected(soft("this page has no such picture"));
  return fetch_screenshot(*job.agents, *url, path);
}

}  // namespace

void run_screenshot_fetch(const ScreenshotJob& job, const catalog::ProductDetails& details) {
  // Text of the first hard failure; once set, it answers every later picture that is not in the
  // cache.
  std::optional<std::string> hard;
  for (const catalog::ScreenshotRef& picture : details.screenshots) {
    const std::string& name = picture.name;
    // Only checked ids and names become paths; any other name cannot be one
    // of this page's pictures.
    const std::optional<fs::path> path = screenshot_cache_path(job.dirs, details.id, name);
    if (path) {
      if (auto cached = cached_screenshot(*path)) {
        job.events.post_screenshot_event(details.id, name, std::move(*cached));
        continue;
      }
    }
    // Tested after the cache, so a picture already on disk is shown even when the network has
    // failed. With three uncached pictures and a hard failure on the first, one fetch is made and
    // three events carry the same text.
    if (hard) {
      job.events.post_screenshot_event(details.id, name, std::unexpected(*hard));
      continue;
    }
    auto fetched =
        path ? obtain(job, details, name, *path) : std::unexpected(soft("this page has no such picture"));
    if (fetched) {
      job.events.post_screenshot_event(details.id, name, std::move(*fetched));
      continue;
    }
    log::warn(kLogTarget, "picture {}/{} unavailable: {}", details.id, name, fetched.error().text);
    // Copied, not moved, since the event below still needs the text.
    if (fetched.error().hard) hard = fetched.error().text;
    job.events.post_screenshot_event(details.id, name, std::unexpected(std::move(fetched.error().text)));
  }
  job.events.clear_busy_mark(details.id);
}

std::optional<std::vector<std::uint8_t>> cached_screenshot(const fs::path& path) {
  auto bytes = platform::read_icon_file(path.string(), kMaxScreenshotBytes + 1);
  if (!bytes || bytes->size() > kMaxScreenshotBytes || !looks_like_jpeg(*bytes)) return std::nullopt;
  return bytes;
}

std::expected<std::vector<std::uint8_t>, PictureFailure> fetch_screenshot(const net::HttpAgents& agents,
                                                                          std::string_view url,
                                                                          const fs::path& path) {
  auto body = net::fetch_body_capped(agents, url, kMaxScreenshotBytes);
  // Any failed fetch counts as hard, whereas a fetch that succeeds without a body, tested next, is
  // soft.
  if (!body) return std::unexpected(PictureFailure{std::move(body.error()), true});
  if (!*body) return std::unexpected(soft("this picture isn't published"));
  std::vector<std::uint8_t> bytes = std::move(**body);
  // Checked before the write, so an answer that cached_screenshot would reject never reaches the
  // cache.
  if (!looks_like_jpeg(bytes)) return std::unexpected(soft("the answer isn't a JPEG picture"));
  // A failed write costs only the cached copy: the bytes are still returned and shown, and the
  // next run fetches them again.
  if (auto kept = write_file_atomic(path, as_text(bytes)); !kept) {
    log::warn(kLogTarget, "couldn't keep {}: {}", path.string(), kept.error());
  }
  return bytes;
}

}  // namespace vakro::store
