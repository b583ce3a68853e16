/*
 * Works out the settings window's sizes and labels and keeps its download-cache record fresh. The
 * record lives in the frame context: a refresh stamps it and sends a request, and the painters
 * read whatever is stored. The size functions are plain arithmetic on the screen and measured
 * widths, with floors so that a tiny window never gives a negative size.
 */
#include "ui/state/settings_view.h"

#include <algorithm>

#include "backend/messages.h"
#include "text/translate.h"
#include "ui/state/poll.h"

namespace vakro::ui::state {
namespace {

constexpr float kSideRoom = 80;
constexpr float kSignedWidthLimit = 560;
constexpr float kFeedWidthLimit = 520;
constexpr float kScrollRoom = 210;
constexpr float kMinScrollHeight = 100;

}  // namespace

DownloadCacheRecord download_cache_record(FrameContext& context) {
  const DownloadCacheRecord* stored = stored_download_cache(context);
  // Returns a copy, or a default record when nothing is stored yet, so reading never creates an
  // entry.
  return stored != nullptr ? *stored : DownloadCacheRecord{};
}

bool download_cache_stale(const DownloadCacheRecord* stored, double now) {
  // A clock that went back is not a reason to ask; NaN never is one either.
  return stored == nullptr || now - stored->received_at > kCacheRefreshSeconds;
}

bool refresh_download_cache(const ViewContext& world, LauncherApp& app, FrameContext& context) {
  const double now = context.input_time();
  const DownloadCacheRecord* stored = stored_download_cache(context);
  if (!download_cache_stale(stored, now)) return false;
  // The old report is kept, so the window goes on showing it while the new one is awaited.
  DownloadCacheRecord record = stored != nullptr ? *stored : DownloadCacheRecord{};
  // Stamped when asking, not when answered; otherwise each pass would find the record stale and
  // send another request until the answer came.
  record.received_at = now;
  keep_download_cache(context, std::move(record));
  send_request(world, app, backend::requests::DownloadCache{backend::requests::kReportCache});
  return true;
}

std::string cache_folder_line(const DownloadCacheRecord& record) {
  if (record.report.folder.empty()) return std::string(text::tr("Loading…"));
  return record.report.folder;
}

float settings_content_width(float screen_width, bool feed_form) {
  const float limit = feed_form ? kFeedWidthLimit : kSignedWidthLimit;
  // A 400 wide screen gives 320 in both forms; at 1000 the feed form stops at 520 and the signed
  // one at 560. Below 80 the width is 0.
  return std::clamp(screen_width - kSideRoom, 0.0f, limit);
}

float settings_max_height(float screen_height) {
  return std::max(screen_height - kSideRoom, 0.0f);
}

float settings_scroll_height(float screen_height) {
  // The floor takes over on screens lower than 310, where the area stays 100 high even if the
  // window has less room.
  return std::max(screen_height - kScrollRoom, kMinScrollHeight);
}

FeedFooter feed_footer(bool can_install, float quit_width, float done_width, float spacing_x, float spacing_y,
                       float available_width) {
  // Without an install option the footer is one row, whatever the measured widths.
  if (!can_install) return {false, kFooterRowHeight};
  const float needed = quit_width + done_width + spacing_x;
  // Widths 60 and 70 with spacing 8 need 138: at 138 available they share a row, at 137 they take
  // two, and the height grows by one row and the vertical spacing.
  if (needed > available_width) return {true, spacing_y + 2 * kFooterRowHeight};
  return {false, kFooterRowHeight};
}

float feed_body_height(float max_height, float header_height, float footer_height, float spacing_y) {
  // Takes the footer height from feed_footer, so a footer of two rows shortens the body.
  return std::max(max_height - header_height - footer_height - kFeedBodyGap - spacing_y, 0.0f);
}

std::string_view auto_check_label(settings::AutoCheck schedule) {
  switch (schedule) {
    case settings::AutoCheck::Never:
      return "Never";
    case settings::AutoCheck::OnStart:
      return "On start";
    case settings::AutoCheck::EveryHours:
      return "Every N hours";
    case settings::AutoCheck::Off:
      return "Off";
    case settings::AutoCheck::Daily:
      return "Daily";
    case settings::AutoCheck::Weekly:
      return "Weekly";
  }
  // Serves a value that matches no case.
  return "Never";
}

// Matches the exact code only, so "ar-EG" selects no chip.
std::optional<std::uint8_t> language_chip(std::string_view language) {
  if (language == "en") return 0;
  if (language == "ar") return 1;
  return std::nullopt;
}

}  // namespace vakro::ui::state
