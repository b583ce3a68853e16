// The app table's pure parts: the header's sort rule and look, the column
// widths, and the texts of a row.
#include "ui/state/table_view.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "library_driver.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

using settings::SortKey;
using namespace testing;

// A click on the current key only flips its direction. A click on another key ignores the old
// direction: Released, Installed and Latest start descending, Name and Status ascending, so Latest
// descending followed by a click on Name gives Name ascending.
TEST(TableSortRule, AClickReversesTheCurrentKeyOrStartsAnotherInItsOwnDirection) {
  struct Case {
    SortOrder before;
    SortKey clicked;
    SortOrder after;
  };
  const Case cases[] = {
      {{SortKey::Suite, false}, SortKey::Released, {SortKey::Released, true}},
      {{SortKey::Released, true}, SortKey::Released, {SortKey::Released, false}},
      {{SortKey::Released, false}, SortKey::Name, {SortKey::Name, false}},
      {{SortKey::Name, false}, SortKey::Status, {SortKey::Status, false}},
      {{SortKey::Status, false}, SortKey::Status, {SortKey::Status, true}},
      {{SortKey::Name, true}, SortKey::Installed, {SortKey::Installed, true}},
      {{SortKey::Suite, true}, SortKey::Latest, {SortKey::Latest, true}},
      {{SortKey::Latest, true}, SortKey::Name, {SortKey::Name, false}},
  };
  for (const Case& c : cases) {
    const SortOrder after = after_header_click(c.before, c.clicked);
    EXPECT_EQ(after.key, c.after.key)
        << static_cast<int>(c.before.key) << " + " << static_cast<int>(c.clicked);
    EXPECT_EQ(after.descending, c.after.descending)
        << static_cast<int>(c.before.key) << " + " << static_cast<int>(c.clicked);
  }
}

TEST(TableColumns, TheAppColumnTakesTheRestButNeverLessThan220) {
  struct Case {
    float inner;
    float app;
  };
  // The five fixed columns add up to 176 + 84 + 84 + 104 + 206 = 654. An inner width of 1000
  // leaves 346 for the app column, and 874 leaves exactly the minimum of 220. Below that the
  // columns together stay 874 wide and no longer fit the inner width.
  for (const Case c : {Case{1000, 346}, Case{874, 220}, Case{600, 220}, Case{0, 220}}) {
    const std::array<float, 6> widths = app_table_widths(c.inner);
    EXPECT_FLOAT_EQ(widths[0], c.app) << c.inner;
    // The extra parentheses keep the macro from splitting its arguments at the commas of the
    // template and the braces.
    EXPECT_EQ((std::array<float, 5>{widths[1], widths[2], widths[3], widths[4], widths[5]}),
              (std::array<float, 5>{176, 84, 84, 104, 206}));
  }
}

TEST(TableHeader, TitleTooltipAndMarkFollowTheSortAndTheHover) {
  constexpr std::string_view kReverse = "Click to reverse the order";
  constexpr std::string_view kSort = "Click to sort by this column";
  struct Case {
    std::string_view label;
    // An index into kAppTableColumns. The cases rely on the order of that array, with Name at 0,
    // Installed at 2 and Released at 4.
    std::size_t column;
    SortOrder order;
    bool hovered;
    bool strong;
    // On the current key's column the mark shows the order in force, hovered or not. On another
    // column it appears only under the pointer and shows the order a click would start, so column
    // 1 shows Up although Name is sorted descending.
    SortMark mark;
    bool accent;
    std::string_view tooltip;
  };
  const Case cases[] = {
      {"resting, another key", 0, {SortKey::Suite, false}, false, false, SortMark::None, false, kSort},
      {"hovered, a click would sort descending",
       3,
       {SortKey::Name, false},
       true,
       true,
       SortMark::Down,
       false,
       kSort},
      {"hovered, a click would sort ascending",
       1,
       {SortKey::Name, true},
       true,
       true,
       SortMark::Up,
       false,
       kSort},
      {"current key ascending, hovered: unchanged mark",
       0,
       {SortKey::Name, false},
       true,
       true,
       SortMark::Up,
       true,
       kReverse},
      {"current key descending", 4, {SortKey::Released, true}, false, true, SortMark::Down, true, kReverse},
      {"current key ascending, a descending kind",
       2,
       {SortKey::Installed, false},
       false,
       true,
       SortMark::Up,
       true,
       kReverse},
  };
  for (const Case& c : cases) {
    const HeaderCellView view =
        header_cell_view(current_view(), kAppTableColumns[c.column], c.order, c.hovered);
    EXPECT_TRUE(view.clickable) << c.label;
    EXPECT_EQ(view.title, kAppTableColumns[c.column].title) << c.label;
    EXPECT_EQ(view.strong, c.strong) << c.label;
    EXPECT_EQ(view.mark, c.mark) << c.label;
    // Without a mark its accent has no meaning, so the accent value of the resting case is never
    // compared.
    if (c.mark != SortMark::None) {
      EXPECT_EQ(view.mark_accent, c.accent) << c.label;
    }
    EXPECT_EQ(view.tooltip, c.tooltip) << c.label;
  }
  // The sixth column cannot be sorted by: hovered or not, its view equals a default-built one,
  // without title, mark or tooltip.
  for (const bool hovered : {false, true}) {
    EXPECT_EQ(header_cell_view(current_view(), kAppTableColumns[5], {SortKey::Suite, false}, hovered),
              HeaderCellView{});
  }
}

TEST(TableHeader, TitlesAreLookedUpInTheirContext) {
  text::set_language(*text::language_by_code("de"));
  const text::Language& de = text::current_language();
  // The expected title is looked up under the context "column", so a translation of the same
  // English word for another use does not count.
  EXPECT_EQ(header_cell_view(current_view(), kAppTableColumns[2], {}, false).title,
            text::catalog_lookup_in_context(de, "column", "Installed"));
  EXPECT_EQ(header_cell_view(current_view(), kAppTableColumns[1], {}, false).title, text::tr("Status"));
  // Were the German text not found, both sides of the check above could fall back to the English
  // word and still agree. This one proves that a translation took place.
  EXPECT_NE(header_cell_view(current_view(), kAppTableColumns[1], {}, false).title, "Status");
}

// The rows on the release-feed road, at the fakes' clock.
class TableRows : public ::testing::Test {
 protected:
  // Builds the view of the first app's row after `setup` has changed it. Each call starts from a
  // new state and a cloned row, so no case sees what another one did.
  TableRowView view_of(const std::function<void(AppRow&)>& setup) {
    StateFixture state;
    AppRow row = clone_app_row(state.app.apps.at(0));
    row.installed_reported = true;
    setup(row);
    const ViewContext world = feed_view();
    // The update state is worked out from the row, so this has to come after `setup`; otherwise an
    // offer made there would not show in the view.
    const UpdateState update = update_target_of(world, row, state.app.can_install);
    return table_row_view(world, row, update, state.app.can_install);
  }

  static constexpr std::int64_t kNow = kFakeNow;
};

TEST_F(TableRows, MissingValuesAreDashesAndAnOfferedUpdateIsMarked) {
  catalog::Release dated = release_of("1.2.0");
  // One day and one minute before the fake clock, which the released tooltip at the end of this
  // test words as "yesterday".
  dated.published_at = kNow - 86'400 - 60;
  struct Case {
    std::string_view label;
    std::function<void(AppRow&)> setup;
    // The view leaves an unknown installed version or release date empty, while the latest version
    // comes as text with the dash already in it.
    std::optional<std::string> installed;
    std::string latest;
    bool warning;
    std::optional<std::string> released;
  };
  // The second case's setup holds `dated` by reference, so `dated` has to outlive this table.
  const Case cases[] = {
      {"nothing known", [](AppRow&) {}, std::nullopt, "—", false, std::nullopt},
      {"an update on offer",
       [&](AppRow& row) {
         row.installed = installed_at("1.0.0");
         row.offer(dated, state::testing::kTestMachine);
       },
       "1.0.0", "1.2.0", true, text::format_date(*dated.published_at)},
      {"up to date, no publication time",
       [](AppRow& row) {
         row.installed = installed_at("1.2.0");
         row.offer(release_of("1.2.0"), state::testing::kTestMachine);
       },
       "1.2.0", "1.2.0", false, std::nullopt},
      {"not offered", [](AppRow& row) { row.offer(backend::Unlisted{}, state::testing::kTestMachine); },
       std::nullopt, "—", false, std::nullopt},
      {"installed, check failed",
       [](AppRow& row) {
         row.installed = installed_at("3.0.0");
         // A failed check leaves the installed version in place; only the latest version falls
         // back to the dash, without a warning.
         row.offer(backend::ReleaseError{"E / ع"}, state::testing::kTestMachine);
       },
       "3.0.0", "—", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const TableRowView view = view_of(c.setup);
    EXPECT_EQ(view.installed, c.installed) << c.label;
    EXPECT_EQ(view.latest, c.latest) << c.label;
    EXPECT_EQ(view.latest_warning, c.warning) << c.label;
    EXPECT_EQ(view.released, c.released) << c.label;
    // The tooltip comes and goes with the date: a release without a publication time has neither.
    EXPECT_EQ(view.released_tooltip.has_value(), c.released.has_value()) << c.label;
    EXPECT_TRUE(view.status_pill) << c.label;
  }
  EXPECT_EQ(view_of([&](AppRow& row) { row.offer(dated, state::testing::kTestMachine); }).released_tooltip,
            "yesterday");
}

// A copy found without a version reads as the word, in the interface
// language; a version is shown as it is.
TEST_F(TableRows, ACopyWithoutAVersionReadsInstalledInTheInterfaceLanguage) {
  const auto unversioned = [](AppRow& row) {
    row.installed = installed_at("1.0.0");
    // The row still counts as installed, since only the version inside the record is cleared.
    row.installed->version.reset();
  };
  const std::pair<std::string_view, std::string_view> languages[] = {
      {"en", "Installed"}, {"de", "Installiert"}, {"ar", "مثبّت"}};
  for (const auto& [code, word] : languages) {
    // The word is chosen while the view is built, so the language must be set before view_of runs.
    text::set_language(*text::language_by_code(code));
    EXPECT_EQ(view_of(unversioned).installed, std::string(word)) << code;
    EXPECT_EQ(view_of([](AppRow& row) { row.installed = installed_at("1.0.0"); }).installed, "1.0.0") << code;
  }
}

TEST_F(TableRows, AFailedCheckExplainsItselfInTheInterfaceLanguagesHalf) {
  const auto failed = [](AppRow& row) {
    // The error carries an English and an Arabic half around " / ". The tooltip takes one of them:
    // "E" in English, "ع" in Arabic.
    row.offer(backend::ReleaseError{"E / ع"}, state::testing::kTestMachine);
  };
  EXPECT_EQ(view_of(failed).status_tooltip, "Couldn't check for updates: E");
  EXPECT_EQ(view_of([](AppRow& row) {
              row.offer(release_of("1.0.0"), state::testing::kTestMachine);
            }).status_tooltip,
            std::nullopt);

  text::set_language(*text::language_by_code("ar"));
  const std::optional<std::string> arabic = view_of(failed).status_tooltip;
  // Stops the test here if there is no tooltip, as the lines below dereference it.
  ASSERT_TRUE(arabic.has_value());
  EXPECT_EQ(*arabic, text::fill_placeholders(text::tr("Couldn't check for updates: {f}"), {{"f", "ع"}}));
  EXPECT_EQ(arabic->find('E'), std::string::npos);
}

TEST_F(TableRows, TheLatestCellOfTheSignedChannelShowsTheReleasesShortName) {
  StateFixture state;
  AppRow row = clone_app_row(state.app.apps.at(0));
  // The release's title is the product's name followed by " 2.0 Preview". The cell drops the name
  // and shows "2.0 Preview" rather than the version 2.0.0.
  row.offer(release_of("2.0.0", 1, "", row.product->display_name + " 2.0 Preview"),
            state::testing::kTestMachine);
  // Called directly because the fixture's view_of builds its rows with feed_view. Here the update
  // state is given, not worked out from the row.
  const TableRowView view = table_row_view(current_view(), row, UpdateState::Installable, true);
  EXPECT_EQ(view.latest, "2.0 Preview");
  EXPECT_FALSE(view.status_pill);
}

TEST_F(TableRows, OnlyAProductWithADetailsRecordOpensItsDetails) {
  // Static, so the changed brand is built once and outlives the view context made from it.
  static const catalog::Brand without_first = [] {
    catalog::Brand copy = catalog::builtin_brand();
    copy.runtime_catalog = false;
    // Removes only the details record. The product itself stays in the list, so its row still
    // exists and can be asked for a label.
    std::erase_if(copy.details,
                  [&](const catalog::ProductDetails& d) { return d.id == copy.products.at(0).id; });
    return copy;
  }();
  StateFixture state;
  // Qualified because the fixture's own view_of would otherwise hide this function.
  const ViewContext world = state::testing::view_of(without_first);
  const AppRow& first = state.app.apps.at(0);
  const AppRow& second = state.app.apps.at(1);
  // Both calls share the context and the update state, so the missing record alone accounts for
  // the missing label.
  EXPECT_EQ(table_row_view(world, first, UpdateState::Installable, true).details_label, std::nullopt);
  EXPECT_EQ(table_row_view(world, second, UpdateState::Installable, true).details_label,
            second.product->display_name + " details");
}

}  // namespace
}  // namespace vakro::ui::state
