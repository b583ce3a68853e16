#pragma once
// What a pass of the central panel asks of the window: its banners' click,
// the announcements dismissed, the release-feed bar's choices (filter,
// search text, sort, "Update all") and the app list's pass. The painter
// returns it and draw_frame carries it out right after the panel, so the
// dialogs and pages drawn later in the pass show its effect.
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "ui/context/frame_context.h"
#include "ui/state/banner_click.h"
#include "ui/state/launcher_app.h"
#include "ui/state/library_click.h"
#include "ui/state/table_view.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// The release-feed bar: each set when it differs from the settings'.
struct FeedBarPass {
  std::optional<settings::Filter> filter;
  std::optional<std::string> query;  // the search field's text
  std::optional<SortOrder> sort;
  std::vector<std::string> update_all;  // the apps "Update all" installs, in order

  bool operator==(const FeedBarPass&) const = default;
};

struct CentralPanelPass {
  std::optional<BannerClick> banner;
  std::vector<std::string> dismissed;  // announcement keys
  FeedBarPass bar;
  LibraryPass library;
};

// In the order the panel met them: the banner, the dismissals, the bar,
// then the app list's pass.
void apply_central_panel_pass(const ViewContext& world, LauncherApp& app, FrameContext& context,
                              const CentralPanelPass& pass);

}  // namespace vakro::ui::state
