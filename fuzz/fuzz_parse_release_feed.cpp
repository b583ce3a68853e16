// Any bytes as a release-information document. No feed, or a feed that
// keeps the caps and name rules of its model; never a crash, however deep
// the nesting.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "catalog/release_feed.h"

namespace {

using vakro::catalog::ReleaseFeed;

constexpr std::size_t kCutMark = 3;  // "…"

bool keeps_its_rules(const ReleaseFeed& feed) {
  for (const auto& [id, app] : feed.apps) {
    if (app.repo && std::ranges::count(*app.repo, '/') != 1) return false;
    if (!app.latest_release) continue;
    const auto& release = *app.latest_release;
    if (release.tag.empty() || release.tag.size() > 64 || release.assets.size() > 300) return false;
  }
  for (const auto& rename : feed.repo_renames) {
    if (!vakro::catalog::is_release_repository(rename.old_name) ||
        !vakro::catalog::is_release_repository(rename.new_name)) {
      return false;
    }
  }
  for (const auto& rename : feed.app_renames) {
    if (rename.old_name_lower.empty() || rename.new_name_lower.empty()) return false;
  }
  // The announcements read from the document come first, one rename notice per app rename after them.
  if (feed.announcements.size() < feed.app_renames.size()) return false;
  const std::span read(feed.announcements.data(), feed.announcements.size() - feed.app_renames.size());
  if (read.size() > 20 || feed.alerts.size() > 20) return false;
  const auto fits = [](const vakro::catalog::FeedNotice& notice) {
    return notice.title.size() <= 200 + kCutMark && notice.body.size() <= 4000 + kCutMark &&
           (!notice.maybe_web_link || notice.maybe_web_link->size() <= 2000);
  };
  return std::ranges::all_of(read, fits) && std::ranges::all_of(feed.alerts, fits) && !feed.mirror_base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const auto feed = vakro::catalog::parse_release_feed(document);
  if (feed && !keeps_its_rules(*feed)) __builtin_trap();
  return 0;
}
