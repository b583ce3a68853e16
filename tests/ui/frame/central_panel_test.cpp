// The central panel: the release-feed bar with its chips, search, sort
// menu and "Update all" (on the built-in record with its signed-channel
// flag clear), the visible rows and their order, and the signed-channel
// panel that has none of the bar.
#include "ui/frame/central_panel.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ui/context/gui_frame_context.h"
#include "ui/frame/pane_driver.h"
#include "ui/state/navigation.h"
#include "ui/state/table_view.h"

namespace vakro::ui::frame {
namespace {

using namespace testing;
using settings::Filter;
using settings::SortKey;

// Exercises the central panel on two roads, the release feed with its bar and the signed channel
// without it. Rows are put into known install states, then the panel is painted into a headless
// interface or its row walk is called directly. In a painted pass the panel first draws and
// returns the user's choices, and a second call then applies them to settings, search text and
// host requests. Tests of the walk skip the drawing and compare product ids, which must agree with
// what the painted list would show.
void make_installed(AppRow& row, std::string_view installed, std::string_view latest) {
  row.installed_reported = true;
  row.installed = installed_at(installed);
  row.offer(release_of(latest), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{}, false};
}

// Turns row positions into product ids in the order given, so an expectation can state an order as
// well as a set.
std::vector<std::string> ids_of(const LauncherApp& app, std::initializer_list<std::size_t> rows) {
  std::vector<std::string> ids;
  for (const std::size_t row : rows) ids.push_back(app.apps[row].id());
  return ids;
}

// Versions and dates start with the newest first, the other keys in ascending order. A value
// outside the enum, here 9, must behave as Suite order and not fail.
TEST(SortKeys, LabelsAndTheDirectionAChoiceStartsIn) {
  struct Case {
    SortKey key;
    std::string_view label;
    bool descending;
  };
  const Case cases[] = {
      {SortKey::Suite, "Suite order", false},
      {SortKey::Name, "Name", false},
      {SortKey::Status, "Status", false},
      {SortKey::Installed, "Installed version", true},
      {SortKey::Latest, "Latest version", true},
      {SortKey::Released, "Newest release", true},
      {static_cast<SortKey>(9), "Suite order", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sort_key_label(c.key), c.label);
    EXPECT_EQ(state::starts_descending(c.key), c.descending) << c.label;
  }
  // A single app gets its own wording, and from there on the count stands in brackets.
  EXPECT_EQ(update_all_label(1), "Update 1 app");
  EXPECT_EQ(update_all_label(3), "Update all (3)");
}

// The panel on the release-feed road: handed a context of the record without
// the signed-channel flag.
class ReleaseFeed : public ::testing::Test {
 protected:
  LauncherApp& app() { return fixture_->app; }

  // Builds one complete pass in a fixed area of 900 by 700. The panel is drawn while the arguments
  // are evaluated, so its choices are known before the apply step changes the app. The lambda
  // refers to this fixture and must not outlive it.
  std::function<void(Ui&)> painter() {
    return [this](Ui& root) {
      Ui panel = root.child(Rect::from_min_size({0, 0}, {900, 700}), Direction::TopDown, "central");
      GuiFrameContext memory(root.context());
      const state::ViewContext world = feed_view(&kDarkPalette);
      state::apply_central_panel_pass(world, app(), memory, draw_central_panel(panel, world, app()));
    };
  }
  // Two passes, so that checks and clicks work on a layout that has already seen one pass.
  void draw() {
    gui_.run(painter());
    gui_.run(painter());
  }
  // A chip is told from an ordinary button by having a selected state at all, whether on or off.
  std::vector<std::string> chip_labels() const {
    std::vector<std::string> labels;
    for (const WidgetRecord& r : gui_.records(WidgetType::Button)) {
      if (r.selected.has_value()) labels.push_back(r.label);
    }
    return labels;
  }

  std::optional<StateFixture> fixture_{std::in_place};
  PaneDriver gui_;
};

// Row 0 has a newer version on offer, yet with installing switched off neither an update chip nor
// the update button may appear. Hiding one app takes it out of "All" and brings in a chip of its
// own with count 1.
TEST_F(ReleaseFeed, WithoutInstallingOnlyAllAndHiddenAppsAreChipsAndNoAppIsUpdated) {
  app().can_install = false;
  make_installed(app().apps[0], "1.0.0", "2.0.0");
  draw();
  const std::size_t all = app().apps.size();
  EXPECT_EQ(chip_labels(), std::vector<std::string>{"All " + std::to_string(all)});
  EXPECT_FALSE(gui_.record("Update 1 app"));
  app().settings.hidden.insert(app().apps[1].id());
  draw();
  EXPECT_EQ(chip_labels(), (std::vector<std::string>{"All " + std::to_string(all - 1), "Hidden Apps 1"}));
}

// Row 0 is behind its latest version and row 1 is level with it, which makes two installed and one
// update. The search for "photo" must not lower any of these counts. No chip for hidden apps
// shows, as none is hidden.
TEST_F(ReleaseFeed, TheChipsCountEveryFilterWhateverTheSearchAndAClickChoosesOne) {
  make_installed(app().apps[0], "1.0.0", "2.0.0");
  make_installed(app().apps[1], "1.0.0", "1.0.0");
  app().pane_query = "photo";
  draw();
  const std::size_t all = app().apps.size();
  EXPECT_EQ(chip_labels(), (std::vector<std::string>{"All " + std::to_string(all), "Installed 2", "Updates 1",
                                                     "Not installed " + std::to_string(all - 2)}));
  // The bar's search edits the same text as the pane's, in a box 200 wide and 34 high.
  const std::vector<WidgetRecord> fields = gui_.records(WidgetType::TextEdit);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].value, "photo");
  EXPECT_FLOAT_EQ(fields[0].rect.width(), 200);
  EXPECT_GE(fields[0].rect.height(), 34);
  gui_.click(gui_.record("Updates 1")->rect.center(), painter());
  EXPECT_EQ(app().settings.filter, Filter::Updates);
}

// The list follows the bar's search in the very pass that types it.
TEST_F(ReleaseFeed, TheListFollowsTheSearchInThePassThatTypesIt) {
  draw();
  // A row that does not match the query. It is checked as visible first, so its absence later is
  // due to the typing.
  const std::string other = app().apps[1].product->display_name;
  ASSERT_TRUE(gui_.record(other));
  gui_.click(gui_.records(WidgetType::TextEdit).front().rect.center(), painter());
  // A single pass both receives the text and draws the list. Filtering by the query from before
  // the pass would still show the other row here.
  gui_.run(painter(), {TextEvent{"photo"}});
  EXPECT_EQ(app().pane_query, "photo");
  EXPECT_TRUE(gui_.record(app().apps[0].product->display_name));
  EXPECT_FALSE(gui_.record(other));
}

// The label and the requests count differently. All four apps have an update; the hidden one is
// left out of both, while the one with a running job counts in the label but gets no second
// install. So the button says 3 and two requests go out.
TEST_F(ReleaseFeed, UpdateAllSendsOneInstallPerUpdatableAppWithoutAJob) {
  make_installed(app().apps[0], "1.0.0", "2.0.0");
  make_installed(app().apps[1], "1.0.0", "2.0.0");
  make_installed(app().apps[2], "1.0.0", "2.0.0");
  make_installed(app().apps[3], "1.0.0", "2.0.0");
  app().apps[1].job_phase = backend::InstallProgress{backend::progress::Installing{}};
  app().settings.hidden.insert(app().apps[3].id());
  draw();
  const auto button = gui_.record("Update all (3)");
  ASSERT_TRUE(button);
  gui_.click(button->rect.center(), painter());
  std::vector<std::string> sent;
  for (const auto& install : fixture_->host->sent<requests::Install>()) sent.push_back(install.product_id);
  EXPECT_EQ(sent, ids_of(app(), {0, 2}));
}

TEST_F(ReleaseFeed, TheWalkKeepsTheFilterAndASearchOfAnyCaseAndSpacing) {
  struct Case {
    Filter filter;
    std::string_view query;
    std::vector<std::size_t> rows;
  };
  make_installed(app().apps[0], "1.0.0", "2.0.0");  // Vakro Photo
  make_installed(app().apps[1], "1.0.0", "1.0.0");  // Vakro PDF
  app().settings.hidden.insert(app().apps[2].id());
  // Row 2 is hidden and turns up under the Hidden filter alone. The query is matched without
  // regard to case or outer spaces, and "productivity" finds row 1, so more than the display name
  // is searched.
  const Case cases[] = {
      {Filter::Installed, "", {0, 1}}, {Filter::Updates, "", {0}},  {Filter::Hidden, "", {2}},
      {Filter::All, "  PHOTO  ", {0}}, {Filter::All, "photo", {0}}, {Filter::Installed, "productivity", {1}},
  };
  for (const Case& c : cases) {
    app().settings.filter = c.filter;
    app().pane_query = std::string(c.query);
    std::vector<std::string> ids;
    // Made after the filter and query are set, and made anew for each case, because a walk keeps
    // its place and would otherwise go on from where the last one ended.
    VisibleRowWalk walk(app());
    while (const auto row = next_visible_row(feed_view(), app(), walk)) ids.push_back(row->row->id());
    std::vector<std::string> expected;
    for (const std::size_t row : c.rows) expected.push_back(app().apps[row].id());
    EXPECT_EQ(ids, expected) << c.query;
  }
  app().settings.filter = Filter::All;
  // A query of nothing but spaces counts as no search, so all apps but the hidden one are listed.
  app().pane_query = "   ";
  EXPECT_EQ(release_feed_ids(feed_view(), app()).size(), app().apps.size() - 1);
}

TEST_F(ReleaseFeed, TheListFollowsTheSortKeyAndItsDirection) {
  app().settings.sort = SortKey::Name;
  app().settings.sort_descending = false;
  const std::vector<std::string> ascending = release_feed_ids(feed_view(), app());
  app().settings.sort_descending = true;
  const std::vector<std::string> descending = release_feed_ids(feed_view(), app());
  // Descending must be the exact mirror of ascending, not merely another valid order.
  EXPECT_EQ(std::vector<std::string>(ascending.rbegin(), ascending.rend()), descending);
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LE(app().find_row(ascending[i - 1])->product->display_name,
              app().find_row(ascending[i])->product->display_name);
  }
}

// Choosing a key also sets the direction that key starts in: "Latest version" turns descending on
// without a second choice.
TEST_F(ReleaseFeed, TheSortMenuChoosesTheKeyAndItsStartingDirection) {
  draw();
  const auto combo = gui_.record("sort", WidgetType::ComboBox);
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->value, "Suite order");
  EXPECT_TRUE(gui_.record("Sort"));
  gui_.click(combo->rect.center(), painter());
  // The click opens the menu, and one more pass is run before its entries are looked up.
  gui_.run(painter());
  const auto latest = gui_.record("Latest version", WidgetType::Button);
  ASSERT_TRUE(latest);
  gui_.click(latest->rect.center(), painter());
  EXPECT_EQ(app().settings.sort, SortKey::Latest);
  EXPECT_TRUE(app().settings.sort_descending);

  // The table view has neither the sort box nor its caption, while the stored key stays as it was.
  app().settings.view = settings::ViewMode::Table;
  draw();
  EXPECT_FALSE(gui_.record("sort", WidgetType::ComboBox));
  EXPECT_FALSE(gui_.record("Sort"));
}

// The closed face draws its label at 13 px: its first letter's quad takes
// that font's glyph from the atlas, not the button text's.
TEST_F(ReleaseFeed, TheSortBoxsFaceIsDrawnAt13Px) {
  draw();
  const auto combo = gui_.record("sort", WidgetType::ComboBox);
  ASSERT_TRUE(combo);
  ASSERT_TRUE(combo->value.starts_with("S")) << combo->value;
  const ImDrawData& data = gui_.driver().run(painter());
  // Looks for a vertex inside the box whose texture position is the top-left corner of this font's
  // "S". The same letter at another size has its own place in the atlas, so the position tells the
  // sizes apart. Exact comparison works because the quad takes the glyph's coordinates unchanged.
  // The bounds check keeps out an "S" drawn elsewhere, such as in the caption "Sort".
  const auto drawn_with = [&](const FontId& id) {
    const ImFontGlyph* glyph = gui_.gui().font(id)->FindGlyphNoFallback('S');
    if (glyph == nullptr) return false;
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
        if (combo->rect.contains(Vec2{v.pos.x, v.pos.y}) && v.uv.x == glyph->U0 && v.uv.y == glyph->V0)
          return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(drawn_with({13.0f, FontFamily::proportional()}));
  // The counter-check: if both fonts gave the same glyph, the check before it would prove nothing
  // about the size.
  EXPECT_FALSE(drawn_with(gui_.gui().style().font(TextStyle::Button)));
}

// The bar's choices of this pass, not yet in the settings, order the list
// as the settings would.
TEST_F(ReleaseFeed, TheListFollowsTheBarsChoicesBeforeTheSettingsHoldThem) {
  make_installed(app().apps[0], "1.0.0", "2.0.0");
  make_installed(app().apps[1], "1.0.0", "1.0.0");
  // Passes query, filter and order as arguments and leaves the app untouched, as the bar does with
  // choices made in the current pass.
  const auto given = [&](std::string_view query, Filter filter, SortKey key, bool descending) {
    return release_feed_ids(feed_view(), app(), VisibleRowWalk(query, filter), {key, descending});
  };
  // Gets the same list by way of the app's own fields. The old query and settings are put back
  // before returning, so calls do not affect each other or the later comparison with the defaults.
  const auto stored = [&](std::string_view query, Filter filter, SortKey key, bool descending) {
    LauncherApp& a = app();
    const std::string kept_query = a.pane_query;
    const settings::Settings kept = a.settings;
    a.pane_query = std::string(query);
    a.settings.filter = filter;
    a.settings.sort = key;
    a.settings.sort_descending = descending;
    std::vector<std::string> ids = release_feed_ids(feed_view(), a);
    a.pane_query = kept_query;
    a.settings = kept;
    return ids;
  };
  EXPECT_EQ(given("photo", Filter::All, SortKey::Suite, false), ids_of(app(), {0}));
  // Suite order is reversed too when descending is asked for: the installed rows 0 and 1 come out
  // as 1, 0.
  EXPECT_EQ(given("", Filter::Installed, SortKey::Suite, true), ids_of(app(), {1, 0}));
  EXPECT_EQ(given("", Filter::All, SortKey::Name, true), stored("", Filter::All, SortKey::Name, true));
  // Shows that the order passed in has an effect. Otherwise the equality just above could hold
  // with both sides ignoring it.
  EXPECT_NE(given("", Filter::All, SortKey::Name, true), release_feed_ids(feed_view(), app()));
}

// With nothing hidden there is no chip for that filter, so keeping it would leave an empty list
// and no chip marked as chosen. The pass writes All back into the settings.
TEST_F(ReleaseFeed, AHiddenFilterWithNothingHiddenFallsBackToAll) {
  app().settings.filter = Filter::Hidden;
  draw();
  EXPECT_EQ(app().settings.filter, Filter::All);
}

TEST(SignedChannelPanel, HasNoBarAndListsThePanesSectionWhateverTheFilterAndSort) {
  StateFixture fixture;
  PaneDriver gui;
  LauncherApp& app = fixture.app;
  // Settings that would narrow and reorder the release feed. This panel must neither obey them
  // nor, as the later check on the filter shows, reset them.
  app.settings.filter = Filter::Updates;
  app.settings.sort = SortKey::Name;
  app.settings.sort_descending = true;
  const auto draw = [&](Ui& root) {
    GuiFrameContext memory(root.context());
    const state::ViewContext world = current_view(&kDarkPalette);
    state::apply_central_panel_pass(world, app, memory, draw_central_panel(root, world, app));
  };
  gui.run(draw);
  gui.run(draw);
  EXPECT_TRUE(gui.records(WidgetType::TextEdit).empty());
  EXPECT_TRUE(gui.records(WidgetType::ComboBox).empty());
  for (const WidgetRecord& r : gui.records(WidgetType::Button))
    EXPECT_FALSE(r.selected.has_value()) << r.label;
  EXPECT_EQ(app.settings.filter, Filter::Updates);
  // With the flag the walk keeps the pane's rule.
  std::vector<std::string> walked;
  VisibleRowWalk walk(app);
  while (const auto row = next_visible_row(current_view(), app, walk)) walked.push_back(row->row->id());
  std::vector<std::string> section = state::navigation_app_ids(current_view(), app, "all");
  // Both lists are sorted before comparing, so the check is about which apps are listed and not
  // about their order.
  std::sort(walked.begin(), walked.end());
  std::sort(section.begin(), section.end());
  EXPECT_EQ(walked, section);
}

// The walk yields the apps to install and the count feeds the label, and they differ on purpose.
// Of four updatable rows, row 1 is hidden and row 2 has a job, so the walk gives 0 and 3 while the
// count is 3.
TEST(UpdateAllWalk, SkipsHiddenAppsAndAppsWithAJob) {
  StateFixture fixture;
  LauncherApp& app = fixture.app;
  for (std::size_t i = 0; i < 4; ++i) make_installed(app.apps[i], "1.0.0", "2.0.0");
  app.settings.hidden.insert(app.apps[1].id());
  app.apps[2].job_phase = backend::InstallProgress{backend::progress::Installing{}};
  std::vector<std::string> ids;
  // The walk's place is held by the caller and moved on by each call. It starts at zero, and the
  // loop ends when no id is returned.
  std::size_t position = 0;
  while (auto id = next_update_all_id(current_view(), app, position)) ids.push_back(*id);
  EXPECT_EQ(ids, ids_of(app, {0, 3}));
  EXPECT_EQ(updatable_count(current_view(), app), 3u);  // the running job's app is counted
}

}  // namespace
}  // namespace vakro::ui::frame
