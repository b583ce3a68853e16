#pragma once
// The navigation pane's sections and the "New" test: which rows belong to
// which section, in what order the central panel lists them, and when an
// app counts as new. No drawing.
#include <string>
#include <string_view>
#include <vector>

#include "ui/state/launcher_app.h"

namespace vakro::ui::state {

struct NavigationEntry {
  std::string key;  // "all", "installed", "updates", "new", "hidden" or "category:" and the English name
};

// The pane's entries in pane order.
[[nodiscard]] std::vector<NavigationEntry> navigation_entries(const LauncherApp& app);
// Whether `row` belongs to the section `key`.
[[nodiscard]] bool navigation_includes(const LauncherApp& app, const AppRow& row, std::string_view key);
// The ids of the section's rows that are among `matches`, in the section's order.
[[nodiscard]] std::vector<std::string> navigation_members(const LauncherApp& app, std::string_view key,
                                                          const std::vector<std::string>& matches);
// The section's rows that match the pane's search text, in order.
[[nodiscard]] std::vector<std::string> navigation_app_ids(const LauncherApp& app, std::string_view key);
[[nodiscard]] bool is_app_new(const LauncherApp& app, std::string_view product_id);

}  // namespace vakro::ui::state
