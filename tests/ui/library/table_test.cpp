// The app table drawn headless on the release-feed record: header clicks
// by pointer and keyboard, the sort marks and rules read from the draw
// lists, the App cell's details click, the cells' texts and colours, and
// the columns' widths in a narrow window.
#include "ui/library/app_table.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "library_driver.h"
#include "text/format.h"
#include "ui/state/table_view.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/toolkit/theme.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using settings::SortKey;

// Height of the area the table is given in each pass; the width varies by test through width_.
constexpr float kListHeight = 740;
// A fixed clock, handed both to the fake host and to the view context, so the two agree on the
// time and the age of a release does not depend on when the tests run.
constexpr std::int64_t kNow = 1'700'000'000;

// Gathers the vertices whose packed colour equals `colour` in all four channels, so one drawn with
// a different alpha does not count. It looks at vertices, not at filled area: a shape that crosses
// `within` with all its corners outside is not found. The vertices are copied, so the result
// outlives the draw data.
std::vector<ImDrawVert> vertices_of(const ImDrawData& data, Colour colour, const Rect& within) {
  const ImU32 wanted = colour_to_imgui(colour);
  std::vector<ImDrawVert> found;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
      if (v.col == wanted && within.contains(Vec2{v.pos.x, v.pos.y})) found.push_back(v);
    }
  }
  return found;
}

struct SortMarkSeen {
  // Starts as the empty rectangle so that uniting it with the first vertex gives just that vertex;
  // a zero Rect would drag the origin into the bounds.
  Rect bounds = Rect::nothing();
  bool down = false;
};

// A filled triangle's vertices: its centroid lies nearer its base.
std::optional<SortMarkSeen> mark_in(const ImDrawData& data, Colour colour, const Rect& within) {
  // Finds a sort mark by colour alone, so `within` must leave out everything else drawn in that
  // colour, such as the column's title.
  const std::vector<ImDrawVert> found = vertices_of(data, colour, within);
  if (found.empty()) return std::nullopt;
  SortMarkSeen mark;
  float sum_y = 0;
  for (const ImDrawVert& v : found) {
    mark.bounds = mark.bounds.unite(Rect{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}});
    sum_y += v.pos.y;
  }
  // Y grows downwards. Corners at heights 0, 0 and 5 average 1.67, above the middle at 2.5, so the
  // base is on top and the mark points down; 0, 5 and 5 average 3.33 and point up.
  mark.down = sum_y / static_cast<float>(found.size()) < mark.bounds.center().y;
  return mark;
}

// The heights of the horizontal lines in `colour` that start at `left`.
std::vector<float> lines_from(const ImDrawData& data, Colour colour, float left) {
  std::vector<float> ys;
  // The narrow band around `left` keeps only the vertices at a line's left end, whatever its
  // length or right end.
  for (const ImDrawVert& v : vertices_of(data, colour, {{left - 0.1f, -1e6f}, {left + 1.0f, 1e6f}})) {
    ys.push_back(v.pos.y);
  }
  std::sort(ys.begin(), ys.end());
  std::vector<float> lines;
  std::size_t start = 0;
  // Vertices no more than 2 pixels below their neighbour belong to one line, whose height is their
  // mean: 40.5, 41.5, 80.5 and 81.5 give 41 and 81. The loop runs one step past the last vertex to
  // close the final group, and the size test comes first so that ys[i] is not read there. With no
  // vertices it does not run at all.
  for (std::size_t i = 1; i <= ys.size(); ++i) {
    if (i == ys.size() || ys[i] - ys[i - 1] > 2.0f) {
      float sum = 0;
      for (std::size_t j = start; j < i; ++j) sum += ys[j];
      lines.push_back(sum / static_cast<float>(i - start));
      start = i;
    }
  }
  return lines;
}

// The fixture keeps what a pass draws in members, and painter() reads them anew in each pass. A
// test therefore changes the app, ids_, width_ or in_scroll_area_, calls settle(), and then reads
// the widget records or the draw lists.
class AppTable : public ::testing::Test {
 protected:
  void SetUp() override { begin(); }

  // Builds the state afresh; the table is handed a context of `record`
  // (the release-feed record when none).
  void begin(const catalog::Brand* record = nullptr) {
    // Only the address is kept, so a record passed in must live as long as the fixture draws; the
    // tests hold theirs in static locals.
    record_ = record != nullptr ? record : &release_feed_record();
    // The colour checks compare with kLightPalette, so the light theme has to be in force before
    // anything is drawn.
    apply_theme(driver_.gui(), settings::ThemeChoice::Light);
    state_ = std::make_unique<StateFixture>();
    state_->host->now = kNow;
    // The ids come from the new state's apps, so this must follow the making of state_. A second
    // begin() in one test also undoes any shortening of ids_.
    ids_.clear();
    for (const AppRow& row : app().apps) ids_.push_back(row.id());
  }

  LauncherApp& app() { return state_->app; }
  state::ViewContext world() { return view_of(*record_, &palette(driver_.gui()), kNow); }

  // The closure holds `this` rather than copies. What the table returns is applied to the app
  // within the same pass, so a test can read a click's effect as soon as the driver is done.
  std::function<void(Ui&)> painter() {
    return [this](Ui& root) {
      Ui list = root.child(Rect::from_min_size({0, 0}, {width_, kListHeight}), Direction::TopDown, "list");
      if (!in_scroll_area_) {
        apply_returned(list, world(), app(), draw_app_table(list, world(), app(), ids_));
        return;
      }
      // As the central panel holds it: scrolling both ways, its content unbounded sideways.
      scrolled_ = ScrollArea::both().id_source("vakro-app-list").show(list, [this](Ui& content) {
        apply_returned(content, world(), app(), draw_app_table(content, world(), app(), ids_));
      });
    };
  }
  // Draws one pass with the given input. The tests read the returned draw data before they draw
  // again, and take it afresh after a later pass.
  ImDrawData& draw(std::vector<InputEvent> events = {}) { return driver_.run(painter(), std::move(events)); }
  // Two passes: hit testing reads the last pass's widgets.
  ImDrawData& settle() {
    draw();
    return draw();
  }
  // Rests the pointer there past the tooltip delay.
  ImDrawData& hover(Vec2 at) {
    // The move is sent once; the passes after it carry no events, so the pointer stays where it is
    // while the delay runs out.
    draw({PointerMoved{at}});
    for (int i = 0; i < 40; ++i) draw();
    return draw();
  }
  bool click(std::string_view label) { return driver_.click(label, painter(), WidgetType::Button); }
  Rect header(std::string_view title) {
    const auto found = driver_.record(title, WidgetType::Button);
    // ASSERT macros need a function that returns void, so a missing header is recorded as a
    // failure and an empty Rect stands in for it.
    EXPECT_TRUE(found.has_value()) << title;
    return found ? found->rect : Rect{};
  }
  // Read from the settings, so a header click counts only once it has reached them.
  state::SortOrder order() { return {app().settings.sort, app().settings.sort_descending}; }
  bool has_label(std::string_view label) { return driver_.record(label).has_value(); }
  float title_width(std::string_view title) {
    // The marks' expected places are worked out from this width, so the font and size here have to
    // follow those of the header titles.
    return layout_text_block(driver_.gui(), title, 11, FontFamily::named("mono"), 1.65f)->size.x;
  }
  // Every row's rectangle, from the App cells' details buttons.
  Rect details(std::size_t row) {
    // `row` indexes the app's list, not ids_. The two agree only while ids_ is the unsorted front
    // of that list, as in these tests. A row without a details button fails here.
    const auto found =
        driver_.record(app().apps.at(row).product->display_name + " details", WidgetType::Button);
    EXPECT_TRUE(found.has_value()) << row;
    return found ? found->rect : Rect{};
  }

  LibraryDriver driver_;
  std::unique_ptr<StateFixture> state_;
  const catalog::Brand* record_ = nullptr;
  std::vector<std::string> ids_;
  float width_ = 1000;
  bool in_scroll_area_ = false;
  // Filled only when in_scroll_area_ is set; it holds the result of the latest pass.
  ScrollOutput scrolled_;
};

TEST_F(AppTable, HeaderClicksSortByPointerAndByKeyboard) {
  settle();
  ASSERT_EQ(order(), (state::SortOrder{SortKey::Suite, false}));
  struct Step {
    std::string_view title;
    state::SortOrder after;
  };
  // Each step starts from the order the last one left. A click on a new column takes that column's
  // own first direction, descending for Released and Latest, ascending for App and Status; a
  // second click on the same column flips it.
  const Step steps[] = {
      {"Released", {SortKey::Released, true}}, {"Released", {SortKey::Released, false}},
      {"App", {SortKey::Name, false}},         {"Status", {SortKey::Status, false}},
      {"Latest", {SortKey::Latest, true}},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(click(step.title)) << step.title;
    EXPECT_EQ(order(), step.after) << step.title;
  }

  // Back to the starting order, so the keyboard has to produce the same first step as the pointer
  // did.
  app().settings.sort = SortKey::Suite;
  app().settings.sort_descending = false;
  settle();
  const Id released = driver_.record("Released", WidgetType::Button)->id;
  // The limit on Tab presses turns a header that cannot be reached into a failed assertion instead
  // of an endless loop.
  for (int tabs = 0; tabs < 8 && driver_.gui().focused() != released; ++tabs)
    driver_.press(keys::kTab, painter());
  ASSERT_EQ(driver_.gui().focused(), released);
  // Moving the focus onto a header must not sort by itself.
  EXPECT_EQ(order(), (state::SortOrder{SortKey::Suite, false}));
  driver_.press(keys::kEnter, painter());
  EXPECT_EQ(order(), (state::SortOrder{SortKey::Released, true}));
  driver_.press(keys::kSpace, painter());
  EXPECT_EQ(order(), (state::SortOrder{SortKey::Released, false}));
}

TEST_F(AppTable, TheMarksShowTheOrderAndWhatAClickWouldGive) {
  const ThemePalette& p = kLightPalette;
  app().settings.sort = SortKey::Name;
  settle();
  // These rectangles serve the whole test, which is sound because neither the width nor the rows
  // change between its passes.
  const Rect app_cell = header("App");
  const Rect latest = header("Latest");
  // Starts one pixel past the title so that letters in the mark's colour are not taken for the
  // mark.
  const auto right_of_title = [&](const Rect& cell, std::string_view title) {
    return Rect{{cell.min.x + title_width(title) + 1, cell.min.y}, cell.max};
  };

  // Resting: only the current key's accent mark, upward for ascending.
  ImDrawData* data = &draw();
  std::optional<SortMarkSeen> mark = mark_in(*data, p.link, right_of_title(app_cell, "App"));
  ASSERT_TRUE(mark.has_value());
  EXPECT_FALSE(mark->down);
  // The mark is 7 wide and 5 high with its centre 8 past the title, so its outline spans 4.5 to
  // 11.5 pixels beyond the title's end.
  EXPECT_NEAR(mark->bounds.center().x, app_cell.min.x + title_width("App") + 8, 0.75f);
  // The fill's inner edge lies half a pixel inside the outline.
  EXPECT_NEAR(mark->bounds.width(), 7 - 1.9f, 0.5f);
  EXPECT_NEAR(mark->bounds.height(), 5 - 1.4f, 0.5f);
  EXPECT_FALSE(mark_in(*data, p.text_faint, right_of_title(latest, "Latest")));

  // Hovering "Latest": a muted downward preview and the sort tooltip.
  data = &hover(latest.center());
  mark = mark_in(*data, p.text_faint, right_of_title(latest, "Latest"));
  ASSERT_TRUE(mark.has_value());
  // The preview points down because a first click on Latest sorts descending.
  EXPECT_TRUE(mark->down);
  EXPECT_TRUE(has_label("Click to sort by this column"));
  EXPECT_FALSE(has_label("Click to reverse the order"));
  EXPECT_EQ(driver_.gui().cursor(), CursorIcon::PointingHand);
  // Previewing another column leaves the mark of the current order in place.
  mark = mark_in(*data, p.link, right_of_title(app_cell, "App"));
  ASSERT_TRUE(mark.has_value());
  EXPECT_FALSE(mark->down);

  // Hovering the current key: the reverse tooltip, the accent mark unchanged.
  data = &hover(app_cell.center());
  EXPECT_TRUE(has_label("Click to reverse the order"));
  mark = mark_in(*data, p.link, right_of_title(app_cell, "App"));
  ASSERT_TRUE(mark.has_value());
  // The mark keeps showing the order in force, not the reversed one that a click would give.
  EXPECT_FALSE(mark->down);

  // Descending turns it down.
  app().settings.sort_descending = true;
  mark = mark_in(draw(), p.link, right_of_title(app_cell, "App"));
  ASSERT_TRUE(mark.has_value());
  EXPECT_TRUE(mark->down);
}

TEST_F(AppTable, TheSixthHeaderCellHasNoTitleTooltipMarkOrClick) {
  settle();
  const Rect released = header("Released");
  // The sixth column has no button to measure, so its cell is built from the end of the fifth. Its
  // width of 206 is what remains of the 654 for the columns after App once 176, 84, 84 and 104 are
  // taken off.
  const Rect sixth{{released.max.x, released.min.y}, {released.max.x + 206, released.max.y}};
  const ImDrawData& data = hover(sixth.center());
  for (const WidgetRecord& record : driver_.gui().accessibility()) {
    // Only an overlap with real area counts, so the Released header may share its edge with this
    // cell.
    EXPECT_FALSE(sixth.intersect(record.rect).is_positive()) << record.label;
  }
  EXPECT_FALSE(has_label("Click to sort by this column"));
  EXPECT_FALSE(has_label("Click to reverse the order"));
  // The two mark colours and the strong text colour: neither a mark nor a title in them may have a
  // vertex here.
  for (const Colour colour : {kLightPalette.link, kLightPalette.text_faint, kLightPalette.text_strong}) {
    EXPECT_TRUE(vertices_of(data, colour, sixth).empty());
  }
  EXPECT_EQ(driver_.gui().cursor(), CursorIcon::Default);
  driver_.click(sixth.center(), painter());
  EXPECT_EQ(order(), (state::SortOrder{SortKey::Suite, false}));
}

TEST_F(AppTable, HairlinesRunUnderTheHeaderAndBetweenRowsButNotUnderTheLast) {
  // A full copy, because each round cuts ids_ down.
  const std::vector<std::string> all = ids_;
  for (const std::size_t rows : {1u, 3u}) {
    ids_.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rows));
    const ImDrawData& data = settle();
    const Rect head = header("App");
    const float gap = driver_.gui().style().spacing.item_spacing.y;
    // A rule lies in the middle of the gap below its row. One row expects only the header's rule;
    // three rows expect that one and two more.
    std::vector<float> expected{head.max.y + gap / 2};
    for (std::size_t row = 0; row + 1 < rows; ++row) expected.push_back(details(row).max.y + gap / 2);
    const float top = head.min.y;
    // The band reaches past the last row so that a wrong rule there would be seen. With a gap of 6
    // such a rule would lie 3 below the row, while the band ends 4 below it, so the count would no
    // longer match.
    const float bottom = details(rows - 1).max.y + gap;
    // The outline's own bottom edge runs half a pixel inside the last row's bottom.
    const float outline = details(rows - 1).max.y - 0.5f;
    std::vector<float> seen;
    for (const float y : lines_from(data, kLightPalette.border, 0)) {
      if (y > top + 2 && y < bottom - 2 && std::abs(y - outline) > 0.25f) seen.push_back(y);
    }
    ASSERT_EQ(seen.size(), expected.size()) << rows << " rows";
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1.0f) << i;
  }
}

TEST_F(AppTable, OnlyAnAppWithADetailsRecordOpensItsDetails) {
  // Static because the fixture keeps a pointer to the record it is given.
  static const catalog::Brand without_first = [] {
    catalog::Brand copy = catalog::builtin_brand();
    copy.runtime_catalog = false;
    // Removes the details of the first product alone, so row 0 cannot open while row 1 still can.
    std::erase_if(copy.details,
                  [&](const catalog::ProductDetails& d) { return d.id == copy.products.at(0).id; });
    return copy;
  }();
  begin(&without_first);
  ids_.resize(2);
  settle();
  const std::string first = app().apps[0].product->display_name;
  const std::string second_id = app().apps[1].id();
  EXPECT_FALSE(driver_.record(first + " details").has_value());
  // Row 0 has no button to measure, so its place is worked out from this one.
  const Rect opening = details(1);
  EXPECT_FLOAT_EQ(opening.height(), state::kTableRowHeight);

  // The first row's App cell lies right above the second's.
  const Vec2 plain = opening.center() - Vec2{0, state::kTableRowHeight + 6};
  hover(plain);
  EXPECT_EQ(driver_.gui().cursor(), CursorIcon::Default);
  driver_.click(plain, painter());
  EXPECT_EQ(app().selected_app, std::nullopt);

  hover(opening.center());
  EXPECT_EQ(driver_.gui().cursor(), CursorIcon::PointingHand);
  driver_.click(opening.center(), painter());
  EXPECT_EQ(app().selected_app, second_id);

  // Clears the pointer's result so that the keyboard has to set it again.
  app().selected_app.reset();
  const Id button = driver_.record(app().apps[1].product->display_name + " details")->id;
  for (int tabs = 0; tabs < 10 && driver_.gui().focused() != button; ++tabs)
    driver_.press(keys::kTab, painter());
  ASSERT_EQ(driver_.gui().focused(), button);
  driver_.press(keys::kEnter, painter());
  EXPECT_EQ(app().selected_app, second_id);
  // Opening details by pointer or keyboard left no entry in the host's transcript.
  EXPECT_TRUE(state_->host->transcript.empty());
}

TEST_F(AppTable, CellsShowValuesOrDashesInTheirColours) {
  catalog::Release dated = release_of("1.2.0");
  // A day and a minute before the fixed clock, 86,460 seconds, which puts the release just past a
  // full day old for the "yesterday" tooltip.
  dated.published_at = kNow - 86'400 - 60;
  // Row 0 has been reported on but has neither an installed version nor a release, so its three
  // value cells show dashes. Row 1 has 1.0.0 installed and 1.2.0 on offer. Row 2 has an error in
  // place of a release.
  AppRow& bare = app().apps[0];
  bare.installed_reported = true;
  AppRow& updatable = app().apps[1];
  updatable.installed_reported = true;
  updatable.installed = installed_at("1.0.0");
  updatable.offer(dated, state::testing::kTestMachine);
  AppRow& failed = app().apps[2];
  failed.installed_reported = true;
  // The message has two parts split by a slash; the tooltip checked at the end shows only the
  // first, "E".
  failed.offer(backend::ReleaseError{"E / ع"}, state::testing::kTestMachine);
  ids_.resize(3);
  const ImDrawData& data = settle();
  const ThemePalette& p = kLightPalette;

  const Rect installed_column = header("Installed");
  const Rect latest_column = header("Latest");
  const Rect released_column = header("Released");
  // Crosses a header's horizontal span with a row's vertical one, so it needs both buttons
  // recorded in the latest pass.
  const auto cell = [&](const Rect& column, std::size_t row) {
    const Rect line = details(row);
    return Rect{{column.min.x, line.min.y}, {column.max.x, line.max.y}};
  };
  const auto label_in = [&](const Rect& area) -> std::optional<WidgetRecord> {
    for (const WidgetRecord& record : driver_.gui().accessibility()) {
      // Matches by the label's centre, since the text need not fill its cell or stay wholly inside
      // it.
      if (record.type == WidgetType::Label && area.contains(record.rect.center())) return record;
    }
    return std::nullopt;
  };
  struct Case {
    std::string_view label;
    Rect area;
    std::string text;
    Colour colour;
  };
  // The dash is not one colour: it is faint under Installed, plain under Latest and muted under
  // Released.
  const Case cases[] = {
      {"installed, none", cell(installed_column, 0), "—", p.text_faint},
      {"latest, none", cell(latest_column, 0), "—", p.text},
      {"released, none", cell(released_column, 0), "—", p.text_muted},
      {"installed", cell(installed_column, 1), "1.0.0", p.text},
      {"latest, an update", cell(latest_column, 1), "1.2.0", p.warning},
      {"released", cell(released_column, 1), text::format_date(*dated.published_at), p.text_muted},
      {"status, an update", cell(header("Status"), 1), "Update available", p.warning},
      {"status, a failed check", cell(header("Status"), 2), "Not available here", p.text_faint},
  };
  for (const Case& c : cases) {
    const std::optional<WidgetRecord> record = label_in(c.area);
    ASSERT_TRUE(record.has_value()) << c.label;
    EXPECT_EQ(record->label, c.text) << c.label;
    // The record tells only the text; the colour has to be read from the vertices inside the
    // label's rectangle.
    EXPECT_FALSE(vertices_of(data, c.colour, record->rect).empty()) << c.label;
  }

  hover(label_in(cell(released_column, 1))->rect.center());
  EXPECT_TRUE(has_label("yesterday"));
  // A dash has no date behind it, so resting on it brings up no age.
  hover(label_in(cell(released_column, 0))->rect.center());
  EXPECT_FALSE(has_label("yesterday"));

  const Rect status_column = header("Status");
  const std::optional<WidgetRecord> pill = label_in(cell(status_column, 2));
  ASSERT_TRUE(pill.has_value());
  // Checked before hovering as well, so that the label found afterwards must come from the
  // tooltip.
  EXPECT_FALSE(has_label("Couldn't check for updates: E"));
  hover(pill->rect.center());
  EXPECT_TRUE(has_label("Couldn't check for updates: E"));
}

TEST_F(AppTable, TheAppCellCentresNameAndCategoryAfterTheIcon) {
  static const catalog::Brand without_icons = [] {
    catalog::Brand copy = catalog::builtin_brand();
    copy.runtime_catalog = false;
    copy.icons.clear();
    return copy;
  }();
  for (const bool icons : {true, false}) {
    SCOPED_TRACE(icons ? "with icons" : "without icons");
    // A fresh state for each round, which also restores the full ids_ before it is cut to one row.
    begin(icons ? nullptr : &without_icons);
    ids_.resize(1);
    settle();
    const AppRow& row = app().apps[0];
    const Rect cell = details(0);
    const auto name = driver_.record(row.product->display_name, WidgetType::Label);
    ASSERT_TRUE(name.has_value());
    // The icon's 38 pixels and one item spacing. With a spacing of 8 the name would start 38 + 8 +
    // 4 = 50 past the cell's edge; without icons it starts 4 past it, with no empty room left
    // behind.
    const float icon_room = icons ? 38 + driver_.gui().style().spacing.item_spacing.x : 0;
    EXPECT_FLOAT_EQ(name->rect.min.x, cell.min.x + icon_room + 4);
    const auto icon = driver_.record(row.product->display_name + " icon", WidgetType::Image);
    EXPECT_EQ(icon.has_value(), icons);
    if (icon) {
      EXPECT_EQ(icon->rect.size(), (Vec2{38, 38}));
      EXPECT_NEAR(icon->rect.center().y, cell.center().y, 0.5f);
    }
    const auto category = driver_.record(text::localize_product_text(row.id(), row.product->category));
    ASSERT_TRUE(category.has_value());
    EXPECT_NEAR(category->rect.min.y - name->rect.max.y, 2, 0.01f);
    // Equal space above the name and below the category means the two lines are centred as a pair,
    // not each alone.
    EXPECT_NEAR(name->rect.min.y - cell.min.y, cell.max.y - category->rect.max.y, 0.5f);
  }
}

TEST_F(AppTable, ANarrowWindowKeepsTheAppColumnAt220AndTheTableOverflows) {
  for (const bool scrolled : {false, true}) {
    in_scroll_area_ = scrolled;
    for (const float width : {1000.0f, 700.0f, 400.0f}) {
      SCOPED_TRACE(::testing::Message() << width << (scrolled ? " in a scroll area" : ""));
      width_ = width;
      settle();
      // In a scroll area the rows' vertical bar keeps its own room beside
      // the table, from the pass after the rows were first measured.
      if (scrolled) draw();
      // In a scroll area the table has only the viewport to fill, which the vertical bar can make
      // narrower than width_.
      const float room = scrolled ? scrolled_.viewport.width() : width;
      // App takes what is left after 16 pixels on each side and 654 for the other five columns,
      // but no less than 220. Without a scroll area, 1000 gives 314, while 700 would leave 14 and
      // 400 less than nothing, so both give 220.
      const float expected = std::max(220.0f, room - 32 - 654);
      const Rect app_column = header("App");
      EXPECT_FLOAT_EQ(app_column.min.x, 16);
      EXPECT_FLOAT_EQ(app_column.width(), expected);
      // The four columns after App add up to 448, so at a plain width of 1000 this edge lies at 16
      // + 314 + 448 = 778.
      EXPECT_FLOAT_EQ(header("Released").max.x, 16 + expected + 176 + 84 + 84 + 104);
      EXPECT_FLOAT_EQ(app_column.height(), state::kTableHeaderHeight);
      if (scrolled) {
        // The least the table needs is 32 + 220 + 654 = 906. A narrower viewport has to report
        // that width as its content, so that it can scroll sideways; a wider one is just filled.
        EXPECT_FLOAT_EQ(scrolled_.content_size.x, std::max(room, 32 + 220 + 654.0f));
      }
    }
  }
}

TEST_F(AppTable, EveryFontItDrawsWithWasDeclared) {
  // An installed version with an update on offer, and the hover below, bring the version texts,
  // the update status and a tooltip into the passes whose fonts are checked.
  app().apps[1].installed_reported = true;
  app().apps[1].installed = installed_at("1.0.0");
  app().apps[1].offer(release_of("1.2.0"), state::testing::kTestMachine);
  settle();
  hover(header("Latest").center());
  // Lists the size and family of each late font, so that a failure says which ones to look for.
  std::string late;
  for (const FontId& id : driver_.gui().font_store().late_fonts())
    late += std::to_string(id.size) + " " + id.family.name + "; ";
  EXPECT_TRUE(driver_.gui().font_store().late_fonts().empty()) << late;
}

}  // namespace
}  // namespace vakro::ui::library
