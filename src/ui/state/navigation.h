#pragma once
// The navigation pane's sections and the "New" test: which rows belong to
// which section, in what order the central panel lists them, when an app
// counts as new, and the timer that makes a card shown long enough seen.
// No drawing. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

struct NavigationEntry {
  std::string key;    // "all", "installed", "updates", "new", "hidden" or "category:" and the English name
  std::string label;  // in the interface language
  std::string icon;   // one symbol, or empty
  std::uint64_t count = 0;  // the section's apps that match the pane's search text
  // "updates": count is not 0; the others: some counted app is new.
  bool emphasised = false;

  bool operator==(const NavigationEntry&) const = default;
};

inline constexpr std::string_view kCategoryPrefix = "category:";

// The pane's entries in pane order.
[[nodiscard]] std::vector<NavigationEntry> navigation_entries(const ViewContext& world,
                                                              const LauncherApp& app);
// The same, counted over the search text `query` rather than the pane's.
[[nodiscard]] std::vector<NavigationEntry> navigation_entries(const ViewContext& world,
                                                              const LauncherApp& app, std::string_view query);
// Whether `row` belongs to the section `key`.
[[nodiscard]] bool navigation_includes(const ViewContext& world, const LauncherApp& app, const AppRow& row,
                                       std::string_view key);
// The ids of the section's rows that are among `matches`, in the section's order.
[[nodiscard]] std::vector<std::string> navigation_members(const ViewContext& world, const LauncherApp& app,
                                                          std::string_view key,
                                                          const std::vector<std::string>& matches);
// The section's rows that match the pane's search text, in order.
[[nodiscard]] std::vector<std::string> navigation_app_ids(const ViewContext& world, const LauncherApp& app,
                                                          std::string_view key);
[[nodiscard]] bool is_app_new(const LauncherApp& app, std::string_view product_id);

// The entry selected after an Up (-1) or Down (+1) step from `selected`
// (the first entry when none has that key), kept within the entries.
[[nodiscard]] std::string step_navigation(const std::vector<NavigationEntry>& entries,
                                          std::string_view selected, int step);

// ---- the seen timer ----

// When an app's card began to show without a break, and when it last
// showed; GUI clock seconds. Kept in the toolkit's memory, never persisted.
inline constexpr std::string_view kCardSeenTimesId = "vakro-card-seen-times";
struct CardSeenTime {
  double start = 0;
  double last = 0;
  bool operator==(const CardSeenTime&) const = default;
};
using CardSeenTimes = std::map<std::string, CardSeenTime, std::less<>>;
// The times the toolkit's memory keeps, made empty when absent.
[[nodiscard]] CardSeenTimes& card_seen_times(FrameContext& context);

// A card shown this long without a gap longer than kSeenGapSeconds is seen.
inline constexpr double kSeenAfterSeconds = 1.0;
inline constexpr double kSeenGapSeconds = 0.25;
inline constexpr double kSeenTimerRepaintSeconds = 0.1;

enum class SeenTimerStep : std::uint8_t {
  Stopped,  // not timed: not new, not eligible, or off screen
  Running,  // the caller asks for a repaint after kSeenTimerRepaintSeconds
  Seen,     // the app is now in `seen_apps`
};

// One frame of the timer of `product_id`'s card: `on_screen` when the card
// meets the visible part of the panel that shows it, `now` the GUI clock.
// Only the sections "all", "new" and the categories count, and only while
// no dialog and no details drawer is open.
SeenTimerStep advance_seen_timer(LauncherApp& app, CardSeenTimes& times, std::string_view product_id,
                                 bool on_screen, double now);

}  // namespace vakro::ui::state
