// What a pass of the central panel returns changes only what it names, in
// the order the panel met it.
#include "ui/state/central_panel_click.h"

#include <functional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Feeds one CentralPanelPass per row to apply_central_panel_pass, then compares the window with a
// second fixture that the row's `expected` function has edited directly. The comparison covers the
// settings, the search text, the selected app and whether a launcher offer is present, and the
// requests must match in order. A row whose function does nothing therefore asserts that all of
// these stayed as they were.
struct CentralCase {
  std::string_view name;
  CentralPanelPass pass;
  std::function<void(LauncherApp&)> expected;
  std::vector<Request> sent;
};

// Leaves the banner, dismissals and library click at their defaults, so any change a row sees
// comes from the bar.
CentralPanelPass with_bar(FeedBarPass bar) {
  CentralPanelPass pass;
  pass.bar = std::move(bar);
  return pass;
}

TEST(CentralPanelPasses, EachChangesWhatItNames) {
  CentralPanelPass banner;
  banner.banner = BannerClick::DismissLauncherUpdate;
  CentralPanelPass dismissed;
  dismissed.dismissed = {"key-1", "key-2"};
  CentralPanelPass select;
  select.library.click = library_clicks::SelectApp{"daduded"};
  // The bar's initialisers are positional: filter, search text, sort order, then the ids to
  // install. A nullopt or an empty list means the pass leaves that part alone.
  const std::vector<CentralCase> cases{
      {"nothing", {}, [](LauncherApp&) {}, {}},
      {"banner", banner, [](LauncherApp& app) { app.launcher_update.reset(); }, {}},
      {"announcements",
       dismissed,
       [](LauncherApp& app) {
         app.settings.dismissed_notices.insert({"key-1", "key-2"});
       },
       {}},
      {"filter",
       with_bar({settings::Filter::Updates, std::nullopt, std::nullopt, {}}),
       [](LauncherApp& app) { app.settings.filter = settings::Filter::Updates; },
       {}},
      {"search",
       with_bar({std::nullopt, "photo", std::nullopt, {}}),
       [](LauncherApp& app) { app.pane_query = "photo"; },
       {}},
      {"sort",
       with_bar({std::nullopt, std::nullopt, SortOrder{settings::SortKey::Name, true}, {}}),
       [](LauncherApp& app) {
         app.settings.sort = settings::SortKey::Name;
         app.settings.sort_descending = true;
       },
       {}},
      {"update all",
       with_bar({std::nullopt, std::nullopt, std::nullopt, {"daduded", "vuzidoz"}}),
       [](LauncherApp&) {},
       {requests::Install{"daduded"}, requests::Install{"vuzidoz"}}},
      {"the list's click", select, [](LauncherApp& app) { app.selected_app = "daduded"; }, {}},
  };
  for (const CentralCase& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture fixture;
    // Every row starts with an offer, so the banner row has one to dismiss and the other rows show
    // that theirs survives.
    fixture.app.launcher_update = release_of("0.5.0");
    StateFixture expected;
    expected.app.launcher_update = fixture.app.launcher_update;
    c.expected(expected.app);
    // Taken just before the pass, so that for "update all" the slice holds the install of daduded
    // followed by that of vuzidoz and nothing else.
    const std::size_t before = fixture.host->transcript.size();
    apply_central_panel_pass(current_view(), fixture.app, fixture.context, c.pass);
    EXPECT_EQ(fixture.app.settings, expected.app.settings);
    EXPECT_EQ(fixture.app.pane_query, expected.app.pane_query);
    EXPECT_EQ(fixture.app.selected_app, expected.app.selected_app);
    EXPECT_EQ(fixture.app.launcher_update.has_value(), expected.app.launcher_update.has_value());
    EXPECT_EQ(std::vector<Request>(fixture.host->transcript.begin() + static_cast<std::ptrdiff_t>(before),
                                   fixture.host->transcript.end()),
              c.sent);
  }
}

}  // namespace
}  // namespace vakro::ui::state
