// The navigation pane drawn headless: the sections chosen by click and by
// the arrow keys (and not while something above takes the keys), the
// search box's focus and what a paste puts in it, the right-to-left
// layout, and the "New" badge with its seen timer.
#include "ui/frame/navigation_pane.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.h"
#include "catalog/runtime_catalog.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/pane_driver.h"
#include "ui/library/new_app_badges.h"
#include "ui/state/navigation.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/popup.h"

namespace vakro::ui::frame {
namespace {

using namespace testing;

// Serves both as the pane's area and, in the badge tests, as the clip rectangle that decides which
// cards are visible.
constexpr Rect kPane{{0, 0}, {230, 700}};

// The drawing methods are public because the set-up functions of the blocked-key cases call them
// from outside the class.
class Pane : public ::testing::Test {
 public:
  // The returned function reads the fixture's members when a pass runs, not when it is made, so a
  // test can switch the direction or the notice between passes. `focus_search` alone is fixed at
  // the time of the call.
  std::function<void(Ui&)> painter(bool focus_search = false) {
    return [this, focus_search](Ui& root) {
      Ui pane = root.child(kPane, Direction::TopDown, "vakro-navigation");
      // The pane only reports what happened in it, and this call writes the outcome into the
      // state. Both belong to the same pass, so a test can check the state right after draw().
      state::apply_navigation_pass(
          fixture_.app, draw_navigation_pane(pane, world(root.context()), fixture_.app, focus_search));
      // Drawn after the frame, as the close-to-tray notice is.
      if (notice_)
        show_modal(root, "notice", [](Ui& ui) { ui.allocate_exact_size({200, 80}, Sense::hover()); });
    };
  }
  // Runs a single pass; the events are what the pane sees as input in that pass.
  void draw(std::vector<InputEvent> events = {}, bool focus_search = false) {
    gui_.run(painter(focus_search), std::move(events));
  }
  // A reference to the live setting, so a test can also assign to it and start from any section.
  std::string& selected() { return fixture_.app.settings.vakro.selected_navigation; }

 protected:
  StateFixture fixture_;
  PaneDriver gui_;
  // Right to left is Arabic's direction, with the texts of the language set.
  state::ViewContext world(const GuiContext& gui) const {
    const text::Language& language =
        left_to_right_ ? text::current_language() : *text::language_by_code("ar");
    return view_in(language, catalog::current_brand(), &palette(gui));
  }
  bool left_to_right_ = true;
  bool notice_ = false;
};

TEST_F(Pane, DownAndUpStepThroughTheSectionsAndStopAtTheEnds) {
  draw();
  draw({key(keys::kDown)});
  // Down from "all" reaches "installed", so the first Up returns to "all", and the second has
  // nowhere to go. It must stay there and not wrap round to the last entry.
  EXPECT_EQ(selected(), "installed");
  draw({key(keys::kUp)});
  draw({key(keys::kUp)});
  EXPECT_EQ(selected(), "all");
  // Ctrl+Down is not the pane's.
  draw({key(keys::kDown, {.ctrl = true})});
  EXPECT_EQ(selected(), "all");
  selected() = "category:Security";  // the last entry
  draw({key(keys::kDown)});
  EXPECT_EQ(selected(), "category:Security");
}

// The fixture's members are protected, so `set_up` is handed the parts it may need, and the notice
// flag by reference so that it can switch it on.
struct Blocker {
  std::string_view name;
  std::function<void(Pane&, StateFixture&, PaneDriver&, bool& notice)> set_up;
};

// Googletest finds this by argument-dependent lookup and prints the case's name in its messages,
// where it would otherwise dump the object's bytes.
void PrintTo(const Blocker& blocker, std::ostream* out) {
  *out << blocker.name;
}

class PaneKeysBlocked : public Pane, public ::testing::WithParamInterface<Blocker> {};

TEST_P(PaneKeysBlocked, TheArrowsLeaveTheSectionAlone) {
  draw();
  // The pass after the set-up puts the blocker on screen or into effect before any key comes. Down
  // from "all" normally selects "installed", so a section still at "all" after two presses shows
  // that the keys were held back.
  GetParam().set_up(*this, fixture_, gui_, notice_);
  draw();
  draw({key(keys::kDown)});
  draw({key(keys::kDown)});
  EXPECT_EQ(selected(), "all");
}

// The blockers live in different places: the keyboard focus, records in the toolkit's memory, the
// fixture's notice flag, and the app state's open dialog and selected app. The pane has to heed
// each of them by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneKeysBlocked,
    ::testing::Values(
        Blocker{"TheSearchBoxHasTheFocus",
                [](Pane& pane, StateFixture&, PaneDriver&, bool&) { pane.draw({}, true); }},
        Blocker{"TheUpdateReviewIsOpen",
                [](Pane&, StateFixture&, PaneDriver& gui, bool&) {
                  gui.gui().memory<state::UpdateReviewRecord>(Id::from(state::kUpdateReviewId),
                                                              {{"daduded"}, false});
                }},
        Blocker{"TheCloseToTrayNoticeShows",
                [](Pane&, StateFixture&, PaneDriver&, bool& notice) { notice = true; }},
        Blocker{"TheAddRepositoryPageIsOpen",
                [](Pane&, StateFixture&, PaneDriver& gui, bool&) {
                  gui.gui().memory<state::AddRepositoryState>(Id::from(state::kAddRepositoryId)).open = true;
                }},
        Blocker{"ADialogIsOpen", [](Pane&, StateFixture& fixture, PaneDriver&,
                                    bool&) { fixture.app.open_dialog = state::dialogs::Settings{}; }},
        Blocker{"TheDetailsDrawerIsOpen", [](Pane&, StateFixture& fixture, PaneDriver&,
                                             bool&) { fixture.app.selected_app = "daduded"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pane, AClickOnARowSelectsItsSectionAndEachRowShowsItsCount) {
  draw();
  draw();
  // Records are looked up by label and widget type together, because a row is a button while its
  // count is a separate label.
  const auto installed = gui_.record("Installed", WidgetType::Button);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->selected, false);
  EXPECT_EQ(gui_.record("All apps", WidgetType::Button)->selected, true);
  gui_.click(installed->rect.center(), painter());
  EXPECT_EQ(selected(), "installed");
  // The number of apps must appear as a label of its own, as the count of the section that holds
  // them all.
  EXPECT_TRUE(gui_.record(std::to_string(fixture_.app.apps.size()), WidgetType::Label));
}

// Hovered, the selected section keeps its selected fill and gets no hover
// fill over it, in either theme.
TEST_F(Pane, TheSelectedSectionStaysDrawnSelectedUnderThePointer) {
  for (const bool dark : {true, false}) {
    gui_.gui().set_system_dark(dark);
    draw();
    draw();
    const auto all = gui_.record("All apps", WidgetType::Button);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->selected, true);
    // The first pass brings the pointer over the row, and the draw data is taken from the next
    // one, when the row is already known to be hovered.
    gui_.run(painter(), {PointerMoved{all->rect.center()}});
    const ImDrawData& data = gui_.driver().run(painter());
    const Visuals& visuals = gui_.gui().style().visuals;
    // A filled shape carries its colour on its vertices, so a vertex of that colour inside the
    // row's rectangle means the fill was painted there. The colour must match exactly.
    const auto painted = [&](Colour colour) {
      for (int i = 0; i < data.CmdListsCount; ++i) {
        for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
          if (v.col == colour_to_imgui(colour) && all->rect.contains(Vec2{v.pos.x, v.pos.y})) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(painted(visuals.selection.bg_fill)) << (dark ? "dark" : "light");
    // The absence of the hover fill matters as much as the presence of the selected one, since it
    // would be painted over the same row.
    EXPECT_FALSE(painted(visuals.hovered.weak_bg_fill)) << (dark ? "dark" : "light");
  }
}

TEST_F(Pane, FocusSearchFocusesTheBoxInThatVeryPass) {
  draw();
  draw({}, true);
  const auto box = gui_.record("vakro-pane-search", WidgetType::TextEdit);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->focused);
  // The request is made for one pass only, and the box has to keep the focus without it being
  // repeated.
  draw();
  EXPECT_TRUE(gui_.record("vakro-pane-search", WidgetType::TextEdit)->focused);
}

// The counts follow the text typed in the very pass that typed it.
TEST_F(Pane, TheCountsFollowTheSearchInThePassThatTypesIt) {
  draw({}, true);
  const std::string all = std::to_string(fixture_.app.apps.size());
  EXPECT_TRUE(gui_.record(all, WidgetType::Label));
  // The text enters the box in this pass, so the query must be updated before the counts are
  // drawn. No app matches it, and the label with the full number must already be gone.
  draw({TextEvent{"zzzz"}});
  EXPECT_EQ(fixture_.app.pane_query, "zzzz");
  EXPECT_FALSE(gui_.record(all, WidgetType::Label));
}

TEST_F(Pane, APasteOfBrokenUtf8EntersReplacementCharacters) {
  draw({}, true);
  // The literal is split because "c" is a hex digit and would otherwise be read as part of the
  // escape before it. The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence that
  // the text ends without completing. Each gives one replacement character, and the letters around
  // them survive.
  gui_.gui().copy_text(
      "ab\xff"
      "c\xc3");
  draw({key(keys::kV, {.ctrl = true})});
  EXPECT_EQ(fixture_.app.pane_query,
            "ab\uFFFD"
            "c\uFFFD");
}

TEST_F(Pane, AMegabytePasteFillsTheBoxToItsLimitAndTheNextPassCompletes) {
  draw({}, true);
  // 1 << 20 is 1,048,576 characters, of which the box keeps the first 2048. The cut happens in the
  // pass of the paste, so the query never holds more.
  gui_.gui().copy_text(std::string(1 << 20, 'x'));
  draw({key(keys::kV, {.ctrl = true})});
  EXPECT_EQ(fixture_.app.pane_query, std::string(2048, 'x'));
  draw();
  EXPECT_EQ(gui_.record("vakro-pane-search", WidgetType::TextEdit)->value.size(), 2048u);
  // Nothing matches, so every section counts 0.
  EXPECT_EQ(gui_.record("All apps", WidgetType::Button)->selected, true);
  EXPECT_FALSE(gui_.record(std::to_string(fixture_.app.apps.size()), WidgetType::Label));
}

TEST_F(Pane, RightToLeftPutsTheTitleAndRowsAgainstTheRightEdge) {
  struct Case {
    bool left_to_right;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    left_to_right_ = c.left_to_right;
    draw();
    draw();
    const auto title = gui_.record("Apps", WidgetType::Label);
    const auto button = gui_.record("All apps", WidgetType::Button);
    const auto count = gui_.record(std::to_string(fixture_.app.apps.size()), WidgetType::Label);
    ASSERT_TRUE(title && button && count);
    if (c.left_to_right) {
      // Ten pixels are allowed for the margin: the title starts left of x = 10, or in the mirrored
      // layout ends right of x = 220. The count stands on the far side of its button in both.
      EXPECT_LT(title->rect.min.x, kPane.min.x + 10);
      EXPECT_LT(button->rect.max.x, count->rect.min.x);
    } else {
      EXPECT_GT(title->rect.max.x, kPane.max.x - 10);
      EXPECT_GT(button->rect.min.x, count->rect.max.x);
    }
  }
}

// The section icons are symbols beyond the general ranges: the fonts have
// them, and the first atlas does too, so the pane's first pass draws no
// fallback "?" in their place, in either direction.
TEST_F(Pane, TheFirstPassDrawsEveryIconAndLetterWithItsGlyph) {
  // A hidden app is what makes the "Hidden" section appear, and the assertion below makes sure
  // that it was drawn.
  fixture_.app.settings.hidden.insert(fixture_.app.apps[0].id());  // the "Hidden" section's icon too
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    text::set_language(*text::language_by_code(code));
    left_to_right_ = std::string_view(code) != "ar";
    // A new driver for each direction brings a font store of its own. One that had already drawn
    // the pane could have loaded the missing glyphs by then and would hide the problem.
    PaneDriver fresh;
    fresh.run(painter());
    ASSERT_TRUE(fresh.record(text::tr("Hidden"), WidgetType::Button).has_value());
    // The message reads the first late glyph, which exists only when the check fails; Googletest
    // evaluates the streamed part only then.
    EXPECT_TRUE(fresh.gui().font_store().late_glyphs().empty())
        << std::hex << static_cast<std::uint32_t>(*fresh.gui().font_store().late_glyphs().begin());
  }
  // The language is shared by the whole program, so it is put back for the tests that follow.
  text::set_language(text::english());
}

// A card of the first app, inside a visible area or scrolled out of it.
class Badges : public ::testing::Test {
 protected:
  Badges() {
    id_ = fixture_.app.apps[0].id();
    // The app is taken out of the seen list under its prefixed key, so that it counts as new when
    // the test begins.
    fixture_.app.settings.vakro.seen_apps.erase("vakro:" + id_);
  }
  void draw(bool on_screen) {
    gui_.run([&](Ui& root) {
      // The clip rectangle ends at y = 700, so a card at 20 is visible and one at 900 lies wholly
      // below it.
      Ui card = root.child(Rect::from_min_size({20, on_screen ? 20.0f : 900.0f}, {200, 120}),
                           Direction::TopDown, "card");
      card.set_clip_rect(kPane);
      const state::ViewContext world = current_view(&palette(card.context()));
      // The badge reports how the card was shown, and apply_library_pass gets that report in the
      // same pass. The seen timer depends on both, so drawing the badge alone would not show it at
      // work.
      const state::CardShown shown = library::new_app_badges(card, world, fixture_.app, fixture_.app.apps[0]);
      GuiFrameContext memory(card.context());
      state::apply_library_pass(world, fixture_.app, memory, {std::nullopt, {shown}});
    });
  }
  // Passes of 1/60 s for about `seconds`.
  void show_for(double seconds, bool on_screen) {
    // For 1.1 seconds this makes 66 passes, for 2 seconds 120. A fraction of a pass is dropped.
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) draw(on_screen);
  }
  StateFixture fixture_;
  PaneDriver gui_;
  std::string id_;
};

TEST_F(Badges, ACardShownForASecondLosesItsBadgeAndTheTimerAsksForRepaints) {
  draw(true);
  draw(true);
  EXPECT_TRUE(gui_.record("New", WidgetType::Label));
  // A deadline must be set while the badge shows, or without input no later pass would come to end
  // its time.
  EXPECT_TRUE(gui_.gui().repaint_deadline());
  // The app counts as seen in the state first; one more pass is then drawn before the badge is
  // looked for.
  show_for(1.1, true);
  EXPECT_FALSE(state::is_app_new(fixture_.app, id_));
  draw(true);
  EXPECT_FALSE(gui_.record("New", WidgetType::Label));
}

TEST_F(Badges, ACardOutsideTheVisibleAreaOrUnderAnotherSectionStaysNew) {
  show_for(2, false);
  EXPECT_TRUE(state::is_app_new(fixture_.app, id_));
  // The card is now fully visible, so only the selected section differs from the case in which the
  // badge goes away.
  fixture_.app.settings.vakro.selected_navigation = "installed";
  show_for(2, true);
  EXPECT_TRUE(state::is_app_new(fixture_.app, id_));
  EXPECT_TRUE(gui_.record("New", WidgetType::Label));
}

TEST(BadgeNotes, NameTheRepositoryOfAnotherSourceAndWhatTheCatalogueSaysOfTheProduct) {
  std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
  // Returns a reference into `products`, so the changes below alter the list itself. The id must
  // be in the built-in catalogue, as the result of the search is used unchecked.
  const auto product = [&products](std::string_view id) -> feed::RepositoryProduct& {
    return *std::find_if(products.begin(), products.end(), [id](const auto& p) { return p.id == id; });
  };
  product("daduded").repository_id = "community";
  product("raded").repository_id = "elsewhere";  // no configured repository has it
  product("raded").unlisted = true;
  product("zuzadov").source = feed::Unsupported{};
  // The changed catalogue is put in place before the fixture is made, and the rows are looked up
  // only afterwards.
  ASSERT_TRUE(catalog::apply_repository_catalog(products).has_value());
  StateFixture fixture;
  PaneDriver gui;
  LauncherApp& app = fixture.app;
  model::RepositoryConfig community;
  community.id = "community";
  community.name = {"Friends of Vakro", "\u0623\u0635\u062F\u0642\u0627\u0621"};
  // Only "community" is configured. Its badge can show a name, while "elsewhere" has to appear as
  // the bare id.
  app.settings.vakro.repositories.push_back(community);
  struct Case {
    std::string_view id;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"daduded", {"Friends of Vakro"}},
      {"raded", {"elsewhere", "No longer listed"}},
      {"zuzadov", {"Not supported by this Vakro Launcher version"}},
      {"rududeda", {}},
  };
  for (const Case& c : cases) {
    const AppRow* row = app.find_row(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    const auto draw = [&](Ui& root) {
      Ui card = root.child(Rect::from_min_size({20, 20}, {300, 200}), Direction::TopDown, "card");
      (void)library::new_app_badges(card, current_view(&palette(card.context())), app, *row);
    };
    gui.run(draw);
    gui.run(draw);
    std::vector<std::string> labels;
    for (const WidgetRecord& r : gui.records(WidgetType::Label)) labels.push_back(r.label);
    // The complete list is compared in drawing order, so an extra label fails as well. The
    // unchanged product must have none, not even a "New" badge.
    EXPECT_EQ(labels, c.labels) << c.id;
  }

  // The Arabic interface names the repository by its Arabic half.
  text::set_language(*text::language_by_code("ar"));
  const AppRow* row = app.find_row("daduded");
  const auto draw = [&](Ui& root) {
    Ui card = root.child(Rect::from_min_size({20, 20}, {300, 200}), Direction::TopDown, "card");
    (void)library::new_app_badges(card, current_view(&palette(card.context())), app, *row);
  };
  gui.run(draw);
  gui.run(draw);
  // Same product and same configuration as the first case; only the language has changed, and the
  // label must now be the other half of the name.
  EXPECT_TRUE(gui.record(community.name.ar, WidgetType::Label));
}

}  // namespace
}  // namespace vakro::ui::frame
