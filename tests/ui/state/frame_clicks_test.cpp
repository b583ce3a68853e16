// Each click the frame's title bar and menu bar return does its one thing
// to the window state, and nothing else.
#include "ui/state/frame_clicks.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "ui/state/about_state.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// Applies title bar and menu bar clicks to a fresh window and compares the result with an Outcome,
// whose defaults mean that nothing happened. The builders sets, opens, sends and quits each fill
// in one field, so a table row states its single effect and the remaining defaults assert that the
// rest stayed put. expect_outcome does the comparing for both tables. The last test looks at the
// about page's state, which is kept in the context and which an Outcome does not cover.
struct Outcome {
  std::function<void(settings::Settings&)> setting = [](settings::Settings&) {};
  std::optional<OpenDialog> dialog;
  std::vector<Request> sent;
  int quits = 0;
};

// What `apply` did to a fresh window, beside the settings' other fields,
// the dialog (an open one is replaced), the requests and the shell.
void expect_outcome(const std::function<void(StateFixture&)>& apply, const Outcome& expected) {
  StateFixture fixture;
  // With a dialog already open, a click that wrongly closes it can be told from one that leaves it
  // alone.
  fixture.app.open_dialog = dialogs::Notes{"daduded"};
  const std::size_t before = fixture.host->transcript.size();
  // Copied before the click and then edited by the row, so a change to any other compared setting
  // fails the case.
  settings::Settings settings = fixture.app.settings;
  expected.setting(settings);
  apply(fixture);
  EXPECT_EQ(fixture.app.settings, settings);
  EXPECT_EQ(fixture.app.open_dialog, expected.dialog.value_or(dialogs::Notes{"daduded"}));
  EXPECT_EQ(std::vector<Request>(fixture.host->transcript.begin() + static_cast<std::ptrdiff_t>(before),
                                 fixture.host->transcript.end()),
            expected.sent);
  EXPECT_EQ(fixture.shell.quits, expected.quits);
}

Outcome sets(std::function<void(settings::Settings&)> edit) {
  Outcome outcome;
  outcome.setting = std::move(edit);
  return outcome;
}
Outcome opens(OpenDialog dialog) {
  Outcome outcome;
  outcome.dialog = std::move(dialog);
  return outcome;
}
Outcome sends(std::vector<Request> requests) {
  Outcome outcome;
  outcome.sent = std::move(requests);
  return outcome;
}
Outcome quits() {
  Outcome outcome;
  outcome.quits = 1;
  return outcome;
}

// Shared by the title bar's and the menu bar's check. The order matters, because the lists are
// compared element by element.
const std::vector<Request> kCheck{requests::CheckUpdates{true}, requests::RefreshProfile{}};

struct TitleCase {
  std::string_view name;
  TitleBarClick click;
  Outcome outcome;
};

TEST(TitleBarClicks, EachDoesItsOneThing) {
  const std::vector<TitleCase> cases{
      {"settings", TitleBarClick::Settings, opens(dialogs::Settings{})},
      {"check", TitleBarClick::Check, sends(kCheck)},
      {"table", TitleBarClick::Table, sets([](auto& s) { s.view = settings::ViewMode::Table; })},
      {"grid", TitleBarClick::Grid, sets([](auto& s) { s.view = settings::ViewMode::Grid; })},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(
        [&](StateFixture& f) {
          // Starting from Table gives the Grid click something to change, whatever the default
          // view is. The expected settings still match, since the click overwrites this value.
          if (c.click == TitleBarClick::Grid) f.app.settings.view = settings::ViewMode::Table;
          apply_title_bar_click(f.app, c.click);
        },
        c.outcome);
  }
}

struct MenuCase {
  std::string_view name;
  MenuBarClick click;
  Outcome outcome;
};

TEST(MenuBarClicks, EachDoesItsOneThing) {
  namespace m = menu_bar_clicks;
  // Send carries a complete request, so the row expects this same object back unchanged.
  const Request folder = requests::DownloadCache{1};
  const std::vector<MenuCase> cases{
      {"check", m::Check{}, sends(kCheck)},
      {"send", m::Send{folder}, sends({folder})},
      {"quit", m::Quit{}, quits()},
      {"language", m::Language{"ar"}, sets([](auto& s) { s.language = "ar"; })},
      {"theme", m::Theme{settings::ThemeChoice::Light},
       sets([](auto& s) { s.theme = settings::ThemeChoice::Light; })},
      {"layout", m::Layout{settings::ViewMode::Table},
       sets([](auto& s) { s.view = settings::ViewMode::Table; })},
      {"navigation pane", m::NavigationPane{false},
       sets([](auto& s) { s.vakro.navigation_visible = false; })},
      {"dialog", m::Dialog{dialogs::Settings{}}, opens(dialogs::Settings{})},
      {"about", m::About{}, opens(dialogs::About{})},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_outcome(
        [&](StateFixture& f) {
          // Built inside the callback because it takes its times from the fixture that
          // expect_outcome creates for the row.
          const ViewContext world = view_of(catalog::current_brand(), nullptr, f.host->now, f.context.time);
          apply_menu_bar_click(world, f.app, f.context, f.shell, c.click);
        },
        c.outcome);
  }
}

TEST(MenuBarClicks, AboutOpensOnItsFirstPageFromNow) {
  StateFixture fixture;
  fixture.context.time = 12.5;
  // Leaves a used page behind, opened at 1 with the licences showing, so a click that opened the
  // dialog without resetting this state would fail below.
  keep_about_page_state(fixture.context, AboutPageState{.opened_at = 1, .show_licences = true});
  const ViewContext world =
      view_of(catalog::current_brand(), nullptr, fixture.host->now, fixture.context.time);
  apply_menu_bar_click(world, fixture.app, fixture.context, fixture.shell, menu_bar_clicks::About{});
  const AboutPageState* page = about_page_state(fixture.context);
  ASSERT_NE(page, nullptr);
  // Exact comparison works here because 12.5 has an exact binary form and is stored without
  // arithmetic.
  EXPECT_EQ(page->opened_at, 12.5);
  EXPECT_FALSE(page->show_licences);
}

}  // namespace
}  // namespace vakro::ui::state
