/*
 * Delivers a product's pictures one by one, from the cache where possible and otherwise from the
 * network. Failures come in two kinds: a soft one concerns a single picture, while a hard one ends
 * fetching for the rest of the run. Each listed picture gets exactly one event, in list order, and
 * the busy mark is cleared after the last.
 */
#include "channel/screenshots.h"

#include <utility>

#include "base/log.h"
#include "net/capped_fetch.h"
#include "store/screenshot_cache.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;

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
  std::optional<std::string> hard;
  for (const catalog::ScreenshotRef& picture : details.screenshots) {
    const std::string& name = picture.name;
    // Only checked ids and names become paths; any other name cannot be one
    // of this page's pictures.
    const std::optional<fs::path> path = store::screenshot_cache_path(job.dirs, details.id, name);
    if (path) {
      // The cache is asked before the hard failure is considered, so pictures already kept still
      // appear after the network has failed.
      if (auto cached = store::cached_screenshot(*path)) {
        job.events.post_screenshot_event(details.id, name, std::move(*cached));
        continue;
      }
    }
    // If the second of five pictures fails hard, the uncached ones among the last three get its
    // text without a request.
    if (hard) {
      job.events.post_screenshot_event(details.id, name, std::unexpected(*hard));
      continue;
    }
    // Without a checked path nothing is fetched, and the failure is soft, so the pictures after it
    // are still tried.
    auto fetched =
        path ? obtain(job, details, name, *path) : std::unexpected(soft("this page has no such picture"));
    if (fetched) {
      job.events.post_screenshot_event(details.id, name, std::move(*fetched));
      continue;
    }
    log::warn(store::kScreenshotLogTarget, "picture {}/{} unavailable: {}", details.id, name,
              fetched.error().text);
    // Copied here because the next line moves the text away.
    if (fetched.error().hard) hard = fetched.error().text;
    job.events.post_screenshot_event(details.id, name, std::unexpected(std::move(fetched.error().text)));
  }
  job.events.clear_busy_mark(details.id);
}

std::expected<std::vector<std::uint8_t>, PictureFailure> fetch_screenshot(const net::HttpAgents& agents,
                                                                          std::string_view url,
                                                                          const fs::path& path) {
  auto body = net::fetch_body_capped(agents, url, store::kMaxScreenshotBytes);
  if (!body) return std::unexpected(PictureFailure{std::move(body.error()), true});
  // The request succeeded but brought no body, which tells nothing about the other pictures, hence
  // soft.
  if (!*body) return std::unexpected(soft("this picture isn't published"));
  std::vector<std::uint8_t> bytes = std::move(**body);
  // Checked before the picture is kept, so an error page sent in place of a picture never enters
  // the cache.
  if (!store::looks_like_jpeg(bytes)) return std::unexpected(soft("the answer isn't a JPEG picture"));
  store::keep_screenshot(path, bytes);
  return bytes;
}

}  // namespace vakro::channel
