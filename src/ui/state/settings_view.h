#pragma once
// What the settings window shows and asks for: the download-cache record
// and its refresh, the window's geometry, the schedule labels, the chosen
// language chip and the hours field's values. Pure but for the refresh,
// which stores the record and sends the request. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/va_settings.h"
#include "ui/context/frame_context.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// The record is asked for again when it is older than this.
inline constexpr double kCacheRefreshSeconds = 5.0;

// The stored record, or a default one when none is stored.
[[nodiscard]] DownloadCacheRecord download_cache_record(FrameContext& context);
// Whether a record read at `now` is due for a refresh.
[[nodiscard]] bool download_cache_stale(const DownloadCacheRecord* stored, double now);
// When the stored record is absent or stale: stores it with `received_at`
// = now and sends DownloadCache{kReportCache}. True when it sent.
bool refresh_download_cache(const ViewContext& world, LauncherApp& app, FrameContext& context);
// The folder, or "Loading…" while none has been reported.
[[nodiscard]] std::string cache_folder_line(const DownloadCacheRecord& record);

// The content width (W − 80 within 0..560 for the signed form, 0..520 for
// the feed form), the maximum height and the signed form's scroll height.
[[nodiscard]] float settings_content_width(float screen_width, bool feed_form);
[[nodiscard]] float settings_max_height(float screen_height);
[[nodiscard]] float settings_scroll_height(float screen_height);

// The feed form's footer: "Quit" and "Done" in one row of 34 px, or one
// above the other when they do not fit the width.
struct FeedFooter {
  bool stacked = false;
  float height = 0;
  bool operator==(const FeedFooter&) const = default;
};
inline constexpr float kFooterRowHeight = 34;
[[nodiscard]] FeedFooter feed_footer(bool can_install, float quit_width, float done_width, float spacing_x,
                                     float spacing_y, float available_width);
inline constexpr float kFeedBodyGap = 24;
[[nodiscard]] float feed_body_height(float max_height, float header_height, float footer_height,
                                     float spacing_y);

// "Never", "On start", "Every N hours", "Off", "Daily", "Weekly" (English sources).
[[nodiscard]] std::string_view auto_check_label(settings::AutoCheck schedule);

// The language chip the settings' language selects: 0 "en", 1 "ar", none
// for anything else ("auto" included).
[[nodiscard]] std::optional<std::uint8_t> language_chip(std::string_view language);

// The hours field's limits.
inline constexpr std::uint16_t kMinCheckHours = 1;
inline constexpr std::uint16_t kMaxCheckHours = 168;

}  // namespace vakro::ui::state
