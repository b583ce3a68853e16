#pragma once
// The central panel: the banners, the release-feed filter bar and the app
// list with the ids it shows, in order. With the signed-channel flag the
// navigation pane's section and search choose the apps in catalogue order;
// without it the filter chips, the search field and the sort key do. Main
// thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "ui/state/central_panel_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/orderings.h"
#include "ui/state/table_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

// Returns what the pass asks of the window, for state::apply_central_panel_pass.
[[nodiscard]] state::CentralPanelPass draw_central_panel(Ui& ui, const state::ViewContext& world,
                                                         const state::LauncherApp& app);

// The release-feed bar: the chips, then draw_filter_bar_controls.
[[nodiscard]] state::FeedBarPass draw_filter_bar(Ui& ui, const state::ViewContext& world,
                                                 const state::LauncherApp& app);
// The bar's right-hand group, placed from the right edge leftwards; it
// fills in the search text, the sort and "Update all" of `pass`.
void draw_filter_bar_controls(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                              std::size_t updatable, state::FeedBarPass& pass);
// The sort menu's entries.
void draw_sort_menu(Ui& ui, settings::SortKey& sort, bool& sort_descending);

// ---- the pure parts ----

[[nodiscard]] std::string sort_key_label(settings::SortKey key);

// Whether `row` passes the filter `filter`.
[[nodiscard]] bool passes_filter(const state::ViewContext& world, const state::LauncherApp& app,
                                 const state::AppRow& row, settings::Filter filter);
// Rows that are not hidden and have an update on offer.
[[nodiscard]] std::size_t updatable_count(const state::ViewContext& world, const state::LauncherApp& app);

// The filter the bar shows: "Hidden Apps" falls back to every app while
// nothing is hidden.
[[nodiscard]] settings::Filter shown_filter(const state::LauncherApp& app);

// The walk over the rows visible in release-feed mode, under the settings'
// filter and the search text, or those given.
struct VisibleRowWalk {
  explicit VisibleRowWalk(const state::LauncherApp& app);
  VisibleRowWalk(std::string_view typed, settings::Filter filter);
  std::size_t position = 0;
  std::string typed;  // as typed
  std::string query;  // trimmed, lower case
  settings::Filter filter = settings::Filter::All;
  // The pane's search matches, made once a row is met on the signed-channel road.
  std::optional<std::vector<std::string>> matches;
};
[[nodiscard]] std::optional<state::RowRef> next_visible_row(const state::ViewContext& world,
                                                            const state::LauncherApp& app,
                                                            VisibleRowWalk& walk);
// Every visible row's id, sorted by the settings' key and direction.
[[nodiscard]] std::vector<std::string> release_feed_ids(const state::ViewContext& world,
                                                        const state::LauncherApp& app);
// The same under `walk`'s filter and search and the order `sort`.
[[nodiscard]] std::vector<std::string> release_feed_ids(const state::ViewContext& world,
                                                        const state::LauncherApp& app, VisibleRowWalk walk,
                                                        state::SortOrder sort);

// The next id "Update all" updates from `position` on (which moves past it):
// not hidden, an update on offer and no job running.
[[nodiscard]] std::optional<std::string> next_update_all_id(const state::ViewContext& world,
                                                            const state::LauncherApp& app,
                                                            std::size_t& position);

[[nodiscard]] std::string update_all_label(std::size_t updatable);

}  // namespace vakro::ui::frame
