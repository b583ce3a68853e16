// The "…" menu, the build-status block and the "Product page" link drawn
// headless: what they record, paint, send and open on clicks and keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library_driver.h"
#include "support/painted_text.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/library/build_status.h"
#include "ui/library/overflow_menu.h"
#include "ui/library/product_links.h"
#include "ui/toolkit/theme.h"
#include "ui/widgets/area.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using state::UpdateState;

// Vertices of exactly `colour` inside `within`.
int painted_in_menu(const ImDrawData& data, Colour colour, const Rect& within) {
  const ImU32 wanted = colour_to_imgui(colour);
  int count = 0;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
      // The colour must match exactly, so a faded or blended vertex does not count, while the
      // half-unit margin still takes in vertices just past the edge. The result counts vertices,
      // not pixels or letters, so tests ask whether it is zero or more and not how large it is.
      if (v.col == wanted && within.expand(0.5f).contains(Vec2{v.pos.x, v.pos.y})) ++count;
    }
  }
  return count;
}

// Fixture that draws the menu for one row and applies the click it returns. The draw closure reads
// row, update, with_links and rtl through `this`, so a test changes them between passes and sees
// the effect at the next one.
class OverflowMenu : public ::testing::Test {
 protected:
  OverflowMenu() {
    // Working on a clone keeps changes to the row out of the state's own list. Offering and
    // installing 2.0.0 fits the default UpToDate, which is set by hand because the menu takes the
    // update state as an argument.
    row = clone_app_row(state.app.apps.front());
    row.offer(release_of("2.0.0"), state::testing::kTestMachine);
    row.installed = installed_at("2.0.0");
    id = row.id();
  }

  std::function<void(Ui&)> draw() {
    return [this](Ui& ui) {
      ui.set_rtl(rtl);
      const state::ViewContext world = driver.world();
      if (const state::LibraryClicked click =
              app_overflow_menu(ui, world, state.app, row, update, with_links)) {
        // The menu reports a click instead of acting on it. Applying it here puts requests,
        // dialogs and settings in place before the same pass ends.
        GuiFrameContext memory(ui.context());
        state::apply_library_click(world, state.app, memory, *click);
      }
      // Read after the click is applied, so it holds the filter that anything drawn later in this
      // pass would see.
      filter_after_menu = state.app.settings.filter;
    };
  }
  // Two passes: a popup takes its size in the first.
  void settle() {
    driver.run(draw());
    driver.run(draw());
  }
  // The first settle gives the click a drawn button to find, and the last one gives the popup its
  // size before its entries are looked up. A failed assertion leaves this helper, not the test
  // that called it.
  void open_by_click() {
    settle();
    ASSERT_TRUE(driver.click(text::tr("More actions"), draw()));
    settle();
  }
  // The last entry carries one of these two labels, so finding either means the popup is drawn.
  // They are the English labels, so this works only while the interface is English.
  bool menu_open() const { return driver.record("Hide App").has_value() || driver.record("Unhide App"); }
  // The opener is recorded as a MenuButton, so filtering on Button leaves the entries themselves,
  // in the order of the records.
  std::vector<std::string> entries() const {
    std::vector<std::string> labels;
    for (const WidgetRecord& r : driver.records(WidgetType::Button)) labels.push_back(r.label);
    return labels;
  }

  StateFixture state;
  LibraryDriver driver;
  AppRow row;
  std::string id;
  UpdateState update = UpdateState::UpToDate;
  bool with_links = true;
  bool rtl = false;
  settings::Filter filter_after_menu = settings::Filter::All;
};

TEST_F(OverflowMenu, TheButtonIsAFramedSquareNamedForAssistiveTechnologyWithoutATooltip) {
  settle();
  const auto button = driver.record("More actions", WidgetType::MenuButton);
  ASSERT_TRUE(button);
  EXPECT_FLOAT_EQ(button->rect.width(), 34);
  EXPECT_FLOAT_EQ(button->rect.height(), 34);
  // The value is present and false: the button reports an open state, and for now it is closed.
  EXPECT_EQ(button->selected, std::optional(false));
  const ImDrawData& data = driver.run(draw(), {PointerMoved{button->rect.center()}});
  EXPECT_GT(painted_in_menu(data, palette(driver.gui()).text_muted, button->rect), 0);
  // The pointer still rests on the button from the pass before, so these passes give a tooltip
  // ample time to appear. It would be recorded as a Label, so there must be none.
  for (int pass = 0; pass < 60; ++pass) driver.run(draw());
  EXPECT_TRUE(driver.records(WidgetType::Label).empty());
  EXPECT_FALSE(menu_open());
}

TEST_F(OverflowMenu, AClickOpensTheItemsBelowTheButtonAndAnItemActsOnceAndCloses) {
  open_by_click();
  // An up-to-date row with links gives these entries. Separators leave no Button record and so are
  // missing here; the view's own tests check where they stand.
  EXPECT_EQ(entries(), (std::vector<std::string>{"Release notes", "Open", "Show in Explorer", "Reinstall",
                                                 "Roll back to previous version", "Uninstall…",
                                                 "Product page", "Hide App"}));
  const Rect button = driver.record("More actions")->rect;
  const Rect first = driver.record("Release notes")->rect;
  EXPECT_GE(first.min.y, button.max.y);
  // The menu is at least 200 wide and an entry loses the margin on both sides. With a margin of 6,
  // say, it must reach 200 - 12 - 1 = 187, the 1 being slack.
  EXPECT_GE(first.width(), 200 - 2 * driver.gui().style().spacing.menu_margin - 1);

  ASSERT_TRUE(driver.click("Open", draw()));
  settle();
  // Comparing the full transcript shows that one click sent one request, although more passes were
  // drawn after it.
  EXPECT_EQ(state.host->transcript, (std::vector<backend::Request>{requests::Open{id}}));
  EXPECT_FALSE(menu_open());

  // A second click on the button closes what the first opened.
  open_by_click();
  ASSERT_TRUE(driver.click(text::tr("More actions"), draw()));
  settle();
  EXPECT_FALSE(menu_open());
  EXPECT_EQ(state.host->transcript.size(), 1u);
}

TEST_F(OverflowMenu, EachItemDoesItsOwnThing) {
  // Starting with another dialog open shows that the menu's dialogs replace it: Uninstall takes
  // the place of Settings, and Notes that of Uninstall.
  state.app.open_dialog = state::dialogs::Settings{};
  const struct {
    const char* label;
    std::vector<backend::Request> sent;
  } sending[]{
      {"Show in Explorer", {requests::Reveal{id}}},
      {"Reinstall", {requests::Install{id}}},
  };
  for (const auto& c : sending) {
    // Cleared for each case so that the comparison sees this entry's request alone. Acting on an
    // entry closes the menu, hence the reopening.
    state.host->transcript.clear();
    open_by_click();
    ASSERT_TRUE(driver.click(c.label, draw())) << c.label;
    EXPECT_EQ(state.host->transcript, c.sent) << c.label;
  }
  open_by_click();
  ASSERT_TRUE(driver.click("Uninstall…", draw()));
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Uninstall{id}));
  open_by_click();
  ASSERT_TRUE(driver.click("Release notes", draw()));
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Notes{id}));
  open_by_click();
  ASSERT_TRUE(driver.click("Product page", draw()));
  EXPECT_EQ(driver.gui().take_opened_urls(), std::vector{text::product_page_url(id, "en")});
  open_by_click();
  ASSERT_TRUE(driver.click("Hide App", draw()));
  EXPECT_TRUE(state.app.settings.hidden.contains(id));

  // A kept download together with an available update brings in "Download again". It has to send
  // Cancel before Install, and the transcript is compared in order.
  row.download_kept = true;
  update = UpdateState::UpdateAvailable;
  state.host->transcript.clear();
  open_by_click();
  ASSERT_TRUE(driver.click("Download again", draw()));
  EXPECT_EQ(state.host->transcript,
            (std::vector<backend::Request>{requests::Cancel{id}, requests::Install{id}}));
}

TEST_F(OverflowMenu, AGreyedItemIgnoresClicksAndTheMenuStaysOpen) {
  // The verdict blocks without listing an issue, which is enough to grey Reinstall.
  row.requirement_verdict = RequirementVerdict{{}, true};
  open_by_click();
  const auto reinstall = driver.record("Reinstall");
  ASSERT_TRUE(reinstall);
  EXPECT_FALSE(reinstall->enabled);
  EXPECT_FALSE(driver.record("Roll back to previous version")->enabled);
  driver.click(reinstall->rect.center(), draw());
  driver.click(driver.record("Roll back to previous version")->rect.center(), draw());
  settle();
  EXPECT_TRUE(state.host->transcript.empty());
  EXPECT_TRUE(menu_open());
}

TEST_F(OverflowMenu, TheKeyboardOpensMovesActsAndEscCloses) {
  settle();
  // Nothing but the menu is drawn, so a single Tab reaches its button.
  driver.press(keys::kTab, draw());
  ASSERT_TRUE(driver.record("More actions")->focused);
  driver.press(keys::kEnter, draw());
  settle();
  ASSERT_TRUE(menu_open());
  EXPECT_TRUE(driver.record("Release notes")->focused);
  driver.press(keys::kDown, draw());
  // The extra pass lets the moved focus reach the records before they are read.
  driver.run(draw());
  EXPECT_TRUE(driver.record("Open")->focused);
  driver.press(keys::kEnter, draw());
  settle();
  EXPECT_EQ(state.host->transcript, (std::vector<backend::Request>{requests::Open{id}}));
  EXPECT_FALSE(menu_open());

  open_by_click();
  ASSERT_TRUE(menu_open());
  driver.press(keys::kEscape, draw());
  settle();
  EXPECT_FALSE(menu_open());
  // Still the one request from the first half, so Esc closed the menu without acting on an entry.
  EXPECT_EQ(state.host->transcript.size(), 1u);
}

TEST_F(OverflowMenu, ShowingTheLastHiddenAppUnderTheHiddenFilterShowsAllInTheSameFrame) {
  // The set holds this row's id alone, so unhiding it empties the set, which is the condition for
  // leaving the Hidden filter.
  state.app.settings.hidden = {id};
  state.app.settings.filter = settings::Filter::Hidden;
  open_by_click();
  const auto unhide = driver.record("Unhide App");
  ASSERT_TRUE(unhide);
  // The click is split into move, press and release so that the filter can be read after each
  // pass. The press must leave it at Hidden; the release must turn it to All before that same pass
  // ends.
  driver.run(draw(), {PointerMoved{unhide->rect.center()}});
  driver.run(draw(), {button(unhide->rect.center(), true)});
  EXPECT_EQ(filter_after_menu, settings::Filter::Hidden);
  driver.run(draw(), {button(unhide->rect.center(), false)});
  EXPECT_EQ(filter_after_menu, settings::Filter::All);
  EXPECT_TRUE(state.app.settings.hidden.empty());
}

TEST_F(OverflowMenu, UninstallIsInTheThemesDangerColourAndArabicDoesNotMirrorTheMenu) {
  for (const settings::ThemeChoice theme : {settings::ThemeChoice::Dark, settings::ThemeChoice::Light}) {
    apply_theme(driver.gui(), theme);
    open_by_click();
    const Rect uninstall = driver.record("Uninstall…")->rect;
    const ImDrawData& data = driver.run(draw());
    EXPECT_GT(painted_in_menu(data, palette(driver.gui()).danger, uninstall), 0);
    // The menu must be closed before the next round, since open_by_click would otherwise click an
    // open menu shut.
    driver.press(keys::kEscape, draw());
  }

  text::set_language(*text::language_by_code("ar"));
  rtl = true;
  open_by_click();
  const Rect button = driver.record(text::tr("More actions"))->rect;
  const auto notes = driver.record(text::tr("Release notes"));
  ASSERT_TRUE(notes);
  // Below the button, from its left edge upwards, whatever the area's direction.
  EXPECT_GE(notes->rect.min.y, button.max.y);
  // The button is 34 wide and the menu about 200 or more. A mirrored menu lined up with the
  // button's right edge would start some 166 to the left of the button, so a left edge within the
  // button's width rules that out.
  EXPECT_GE(notes->rect.min.x, button.min.x);
  EXPECT_LT(notes->rect.min.x, button.max.x);
}

// The menu is not mirrored, but each entry's words still read from the
// right: "صفحة المنتج", not "المنتج صفحة".
TEST_F(OverflowMenu, InArabicEachEntryReadsFromTheRight) {
  text::set_language(*text::language_by_code("ar"));
  rtl = true;
  // Recording has to be on before the menu is drawn, as the painted characters are what is
  // compared below.
  driver.gui().record_painted_text(true);
  open_by_click();
  for (const char* source : {"Product page", "Release notes", "Uninstall…"}) {
    const std::string label(text::tr(source));
    SCOPED_TRACE(label);
    const auto entry = driver.record(label);
    ASSERT_TRUE(entry);
    // The label's first letter must be the rightmost one painted. Arabic letters change shape with
    // their neighbours, so the comparison uses a letter form and not the bare character.
    EXPECT_EQ(test_support::rightmost_character(driver.gui(), entry->rect),
              test_support::first_letter_form(label));
  }
}

// Fixture for the block drawn alone. It holds no driver, so a test can set the language before
// making one, and `area` has no meaning until a pass has run.
class BuildStatus : public ::testing::Test {
 protected:
  BuildStatus() {
    row = clone_app_row(state.app.apps.front());
    row.offer(release_of("1.0.0", 1), state::testing::kTestMachine);
  }
  std::function<void(Ui&)> draw() {
    return [this](Ui& ui) {
      // Taken before the block is drawn, because drawing uses up some of the available space.
      area = ui.available_rect();
      draw_build_status(ui, current_view(&palette(ui.context())), row);
    };
  }

  StateFixture state;
  AppRow row;
  Rect area;
};

TEST_F(BuildStatus, DrawsNothingWithoutABlockOrIssues) {
  LibraryDriver driver;
  // The two ways to have nothing to show: no verdict at all, and one that neither blocks nor lists
  // an issue.
  for (const std::optional<RequirementVerdict>& verdict :
       {std::optional<RequirementVerdict>{}, std::optional(RequirementVerdict{{}, false})}) {
    row.requirement_verdict = verdict;
    driver.run(draw());
    const ImDrawData& data = driver.run(draw());
    EXPECT_TRUE(driver.gui().accessibility().empty());
    EXPECT_EQ(
        painted_in_menu(data, kDarkPalette.warning, area) + painted_in_menu(data, kDarkPalette.danger, area),
        0);
  }
}

TEST_F(BuildStatus, ABlockedHeadingTurnsFromTheDarkToTheLightRedOnTheNextFrame) {
  LibraryDriver driver;
  row.requirement_verdict = RequirementVerdict{{{"Needs more memory", "يحتاج ذاكرة أكبر"}}, true};
  apply_theme(driver.gui(), settings::ThemeChoice::Dark);
  driver.run(draw());
  const ImDrawData& dark = driver.run(draw());
  const auto heading = driver.record("Build blocked", WidgetType::Label);
  ASSERT_TRUE(heading);
  EXPECT_GT(painted_in_menu(dark, Colour::opaque(255, 98, 89), heading->rect), 0);

  apply_theme(driver.gui(), settings::ThemeChoice::Light);
  // A single pass after the theme change has to show the new red. A fade, or a colour kept from
  // the pass before, would fail one of the two checks below.
  const ImDrawData& light = driver.run(draw());
  EXPECT_GT(painted_in_menu(light, Colour::opaque(179, 38, 30), heading->rect), 0);
  EXPECT_EQ(painted_in_menu(light, Colour::opaque(255, 98, 89), heading->rect), 0);

  row.requirement_verdict = RequirementVerdict{{{"A GPU is recommended", "يُنصح بمعالج رسوميات"}}, false};
  const ImDrawData& warning = driver.run(draw());
  ASSERT_TRUE(driver.record("Build warning"));
  EXPECT_GT(painted_in_menu(warning, Colour::opaque(138, 88, 0), driver.record("Build warning")->rect), 0);
}

TEST_F(BuildStatus, TheTooltipListsTheIssuesInOrderOnePerLineInTheTooltipsOwnColour) {
  LibraryDriver driver;
  row.requirement_verdict =
      RequirementVerdict{{{"Needs more memory", "يحتاج ذاكرة أكبر"}, {"No GPU", "لا معالج رسوميات"}}, true};
  driver.run(draw());
  const auto heading = driver.record("Build blocked");
  ASSERT_TRUE(heading);
  driver.run(draw(), {PointerMoved{heading->rect.min + Vec2{4, 4}}});
  // The pointer rests on the heading while these passes use up the delay before a tooltip shows.
  for (int pass = 0; pass < 40; ++pass) driver.run(draw());
  const ImDrawData& data = driver.run(draw());
  const auto tooltip = driver.record("Needs more memory\nNo GPU", WidgetType::Label);
  ASSERT_TRUE(tooltip);
  EXPECT_GT(painted_in_menu(data, driver.gui().style().visuals.text_colour(), tooltip->rect), 0);
  // The tooltip may overlap the heading, whose own red would then be counted. With a tooltip top
  // at 20 and a heading bottom at 24, say, the area starts at 24 and leaves the heading out.
  const Rect below_heading{{tooltip->rect.min.x, std::max(tooltip->rect.min.y, heading->rect.max.y)},
                           tooltip->rect.max};
  EXPECT_EQ(painted_in_menu(data, palette(driver.gui()).danger, below_heading), 0);

  // One line is a row lower than two.
  row.requirement_verdict = RequirementVerdict{{{"Needs more memory", "يحتاج ذاكرة أكبر"}}, true};
  // The pointer has not moved, so the tooltip stays and takes the new text in this pass. `tooltip`
  // is a copied record and still has the two-line height.
  driver.run(draw());
  const auto single = driver.record("Needs more memory", WidgetType::Label);
  ASSERT_TRUE(single);
  EXPECT_GT(tooltip->rect.height(), single->rect.height() + 8);
}

TEST_F(BuildStatus, ArabicReadsRightToLeftAlignedToTheRightEdge) {
  text::set_language(*text::language_by_code("ar"));
  LibraryDriver driver;
  row.requirement_verdict = RequirementVerdict{{{"Needs more memory", "يحتاج ذاكرة أكبر"}}, true};
  driver.run(draw());
  const ImDrawData& data = driver.run(draw());
  const auto heading = driver.record(text::tr("Build blocked"));
  ASSERT_TRUE(heading);
  EXPECT_NE(heading->label, "Build blocked");
  // The area is cut at its centre: red in the right half and none in the left means the heading
  // hugs the right edge.
  Rect right_half = area;
  right_half.min.x = area.center().x;
  Rect left_half = area;
  left_half.max.x = area.center().x;
  EXPECT_GT(painted_in_menu(data, palette(driver.gui()).danger, right_half), 0);
  EXPECT_EQ(painted_in_menu(data, palette(driver.gui()).danger, left_half), 0);
}

TEST(ProductPageLink, OpensTheAppsPageInTheInterfaceLanguageByClickOrKey) {
  for (const std::string_view code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    StateFixture state;
    text::set_language(*text::language_by_code(code));
    LibraryDriver driver;
    const std::string id = state.app.apps.front().id();
    const auto draw = [&](Ui& ui) { product_page_link(ui, driver.world(), id); };
    driver.run(draw);
    const auto link = driver.record(text::tr("Product page"), WidgetType::Button);
    ASSERT_TRUE(link);
    EXPECT_GE(link->rect.height(), 28);
    ASSERT_TRUE(driver.click(text::tr("Product page"), draw));
    EXPECT_EQ(driver.gui().take_opened_urls(), std::vector{text::product_page_url(id, code)});
    driver.press(keys::kTab, draw);
    driver.press(keys::kEnter, draw);
    // Again a single address: the take above emptied the list, so this one comes from Enter.
    EXPECT_EQ(driver.gui().take_opened_urls(), std::vector{text::product_page_url(id, code)});
    EXPECT_TRUE(state.host->transcript.empty());
  }
}

}  // namespace
}  // namespace vakro::ui::library
