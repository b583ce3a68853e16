#pragma once
// Fetching the pictures a product's details list: each picture missing from
// the screenshot cache (store/screenshots.h) is fetched over HTTPS, kept
// there, and handed to the window one event per picture. Runs on a worker
// thread of its own, one per request; the events go through the backend's
// queue.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "net/http_agents.h"
#include "store/user_dirs.h"

namespace vakro::channel {

// The picture's bytes, or the text that the window shows in its place.
using ScreenshotPicture = std::expected<std::vector<std::uint8_t>, std::string>;

// What the worker reports to the backend: one event per picture, then the
// end of the run (the product's busy mark is cleared). Called on the worker.
class ScreenshotEvents {
 public:
  virtual ~ScreenshotEvents() = default;
  virtual void post_screenshot_event(std::string_view product_id, std::string_view name,
                                     ScreenshotPicture picture) = 0;
  virtual void clear_busy_mark(std::string_view product_id) = 0;
};

using ScreenshotUrl =
    std::function<std::optional<std::string>(const catalog::ProductDetails&, std::string_view)>;

struct ScreenshotJob {
  std::optional<net::HttpAgents> agents;  // none when secure connections are unavailable
  store::UserDirs dirs;
  ScreenshotEvents& events;
  ScreenshotUrl screenshot_url = catalog::screenshot_url;
};

// A failure of one picture. A hard one (no HTTPS, a failed fetch) is given
// to every later uncached picture of the run without asking the network.
struct PictureFailure {
  std::string text;
  bool hard = false;

  bool operator==(const PictureFailure&) const = default;
};

void run_screenshot_fetch(const ScreenshotJob& job, const catalog::ProductDetails& details);

// Fetches a picture of at most 2 MiB, checks that it is a JPEG picture and
// keeps it at `path` (a failure to keep it is only logged).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PictureFailure> fetch_screenshot(
    const net::HttpAgents& agents, std::string_view url, const std::filesystem::path& path);

}  // namespace vakro::channel
