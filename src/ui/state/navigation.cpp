#include "ui/state/navigation.h"

namespace vakro::ui::state {

std::vector<NavigationEntry> navigation_entries(const LauncherApp&) {
  return {{"all"}};
}

bool navigation_includes(const LauncherApp&, const AppRow&, std::string_view) {
  return true;
}

std::vector<std::string> navigation_members(const LauncherApp&, std::string_view,
                                            const std::vector<std::string>& matches) {
  return matches;
}

std::vector<std::string> navigation_app_ids(const LauncherApp& app, std::string_view) {
  std::vector<std::string> ids;
  for (const AppRow& row : app.apps) ids.push_back(row.id());
  return ids;
}

bool is_app_new(const LauncherApp&, std::string_view) {
  return false;
}

}  // namespace vakro::ui::state
