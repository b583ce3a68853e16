/*
 * Builds the This computer section's rows and its JSON report from the app's machine profile,
 * afresh on each call.
 */
#include "ui/state/this_computer_view.h"

#include "probe/profile.h"

namespace vakro::ui::state {

ThisComputerView this_computer_view(const ViewContext& world, const LauncherApp& app) {
  ThisComputerView view;
  view.rtl = world.right_to_left;
  // Before the first profile the view stays detecting, with its direction already set.
  if (!app.machine_profile) return view;
  view.detecting = false;
  view.rows = probe::profile_report_rows(*app.machine_profile, world.code());
  return view;
}

std::optional<std::string> machine_report(const LauncherApp& app) {
  if (!app.machine_profile) return std::nullopt;
  return probe::profile_to_json_pretty(*app.machine_profile);
}

}  // namespace vakro::ui::state
