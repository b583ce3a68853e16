// What a pass of the navigation pane returns changes only what it names.
#include "ui/state/navigation_click.h"

#include <functional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Runs each pass against one fixture and makes the expected edit by hand on a second, identical
// one, then compares the two. An empty field in a pass means "leave alone".
struct NavigationCase {
  std::string_view name;
  NavigationPanePass pass;
  std::function<void(LauncherApp&)> expected;
};

TEST(NavigationPanePasses, EachChangesWhatItNames) {
  // An empty string is still a value: "cleared search" wipes the query, whereas an absent one
  // keeps it.
  const std::vector<NavigationCase> cases{
      {"nothing", {}, [](LauncherApp&) {}},
      {"search", {"text", std::nullopt, std::nullopt}, [](LauncherApp& app) { app.pane_query = "text"; }},
      {"cleared search", {"", std::nullopt, std::nullopt}, [](LauncherApp& app) { app.pane_query.clear(); }},
      {"section",
       {std::nullopt, "updates", std::nullopt},
       [](LauncherApp& app) { app.settings.vakro.selected_navigation = "updates"; }},
      {"width",
       {std::nullopt, std::nullopt, 240},
       [](LauncherApp& app) { app.settings.vakro.navigation_width = 240; }},
  };
  for (const NavigationCase& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture fixture;
    // Starting from text makes an unwanted clearing visible.
    fixture.app.pane_query = "before";
    StateFixture expected;
    expected.app.pane_query = "before";
    c.expected(expected.app);
    apply_navigation_pass(fixture.app, c.pass);
    EXPECT_EQ(fixture.app.pane_query, expected.app.pane_query);
    // Compares the settings whole, so a stray change to another setting fails too.
    EXPECT_EQ(fixture.app.settings, expected.app.settings);
  }
}

}  // namespace
}  // namespace vakro::ui::state
