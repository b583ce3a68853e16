// The menu bar driven as a user would, by pointer and by keyboard alone:
// what each entry sends to the backend or changes in the window state,
// which entries are disabled, and the bar's order in Arabic.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "header_driver.h"
#include "probe/profile.h"
#include "support/named_rows.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame_probe.h"
#include "ui/frame/menu_bar.h"
#include "ui/state/about_state.h"
#include "ui/toolkit/containers.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"

namespace vakro::ui::frame {
namespace {

using namespace testing;
using rows::PrintTo;
using rows::row_name;
using ui::testing::painted_bounds;

// Googletest builds a new fixture object for each test, so the state, the shell's quit count and
// the toolkit's memory all start fresh.
class MenuBar : public ::testing::Test {
 protected:
  // The returned function holds `this`, so it sees whatever the test has changed in `state` by the
  // time a pass runs. It can be kept and reused, but not beyond the fixture.
  std::function<void(Ui&)> draw() {
    // Drawn and then carried out, as the frame does.
    return [this](Ui& strip) {
      // Built anew in every pass, so a change of language or theme shows in the next one.
      const state::ViewContext world = current_view(&palette(strip.context()));
      // Drawing only reports what was clicked, and the change is made after the bar has been
      // drawn. The pass that takes a click therefore still shows the old state, and tests run one
      // more pass before they look at the result.
      if (const MenuBarClicked click = draw_menu_bar(strip, world, state.app)) {
        GuiFrameContext memory(strip.context());
        state::apply_menu_bar_click(world, state.app, memory, shell, *click);
      }
    };
  }
  // Opens `menu` (and `submenu` in it, when given) by pointer.
  void open(std::string_view menu, std::string_view submenu = {}) {
    // `menu` and `submenu` are the English texts and are translated here. The first pass is needed
    // because a click finds its target in what the last pass drew; the last one draws the opened
    // menu.
    const auto paint = draw();
    ui.run(paint);
    ui.click(text::tr(menu), paint);
    ui.run(paint);
    if (!submenu.empty()) {
      // A submenu opens under a resting pointer, without a click, and gets two more passes to
      // appear. A failed assertion here leaves only this method, and the calling test goes on.
      const auto opener = ui.record(text::tr(submenu));
      ASSERT_TRUE(opener) << submenu;
      ui.run(paint, {PointerMoved{opener->rect.center()}});
      ui.run(paint);
      ui.run(paint);
    }
  }
  // Opens the menu and clicks `entry` in it.
  void pick(std::string_view menu, std::string_view entry, std::string_view submenu = {}) {
    // Unlike the menu names, `entry` is looked up as given, so it must be the label as it stands
    // on screen. The final pass draws the bar after the click was carried out.
    open(menu, submenu);
    ui.click(entry, draw());
    ui.run(draw());
  }
  // Looks for one entry from each of the four menus: File, View, Tools and Help in that order. If
  // one of these entries is renamed or moved to a submenu, its menu would count as closed even
  // when open.
  bool menu_open() const {
    return ui.record(text::tr("Quit")) || ui.record(text::tr("Language")) ||
           ui.record(text::tr("This computer\u2026")) || ui.record(text::tr("About Vakro Launcher"));
  }

  StateFixture state;
  StyleShell shell{state::WindowFrame::Own};
  HeaderDriver ui;
};

TEST_F(MenuBar, KeyboardAloneTabToFileEnterEnterSendsOneManualCheck) {
  const auto paint = draw();
  ui.run(paint);
  // The first Tab must land on File, with no pointer event before it. Enter then opens the menu
  // with the focus already on its first entry, so a second Enter is enough to choose it.
  ui.run(paint, {key(keys::kTab)});
  ui.run(paint);
  ASSERT_TRUE(ui.record("File")->focused);
  ui.run(paint, {key(keys::kEnter)});
  ui.run(paint);
  ASSERT_TRUE(ui.record("Refresh catalog"));
  EXPECT_TRUE(ui.record("Refresh catalog")->focused);
  ui.run(paint, {key(keys::kEnter)});
  ui.run(paint);
  // The whole list of sent requests is compared, so a second check, or one with another flag,
  // would fail. The same entry also asks for a new machine profile, once.
  EXPECT_EQ(state.host->sent<requests::CheckUpdates>(), std::vector{requests::CheckUpdates{true}});
  EXPECT_EQ(state.host->sent<requests::RefreshProfile>().size(), 1u);
  EXPECT_FALSE(menu_open());
}

TEST_F(MenuBar, FileEntriesSendTheirRequestsOnEveryClickAndQuitAsksTheShell) {
  pick("File", "Open downloads folder");
  EXPECT_FALSE(menu_open());
  // The same entry is picked again to show that a repeated request is not swallowed: two clicks
  // must give two equal requests.
  pick("File", "Open downloads folder");
  EXPECT_EQ(state.host->sent<requests::DownloadCache>(),
            (std::vector{requests::DownloadCache{1}, requests::DownloadCache{1}}));
  EXPECT_EQ(shell.quits, 0);
  pick("File", "Quit");
  EXPECT_EQ(shell.quits, 1);
  pick("Help", "Check for Vakro Launcher updates");
  // The list must hold exactly one check, so this also shows that none of the File entries picked
  // before had sent one.
  EXPECT_EQ(state.host->sent<requests::CheckUpdates>(), std::vector{requests::CheckUpdates{true}});
}

TEST_F(MenuBar, TheRefreshShortcutIsThePlainLabelsTone) {
  open("File");
  // The colours are searched for in the draw data of the same pass that the shortcut's rectangle
  // is recorded from, so the two fit together.
  const ImDrawData& drawn = ui.run(draw());
  const auto keys = ui.record("Ctrl+R");
  ASSERT_TRUE(keys.has_value());
  const Visuals& visuals = ui.context().style().visuals;
  // The search is limited to the shortcut's own rectangle. Finding the normal tone is not enough,
  // so the weak tone must also be absent there.
  EXPECT_TRUE(painted_bounds(drawn, tone_colour(visuals, LabelTone::Normal), keys->rect).has_value());
  EXPECT_FALSE(painted_bounds(drawn, tone_colour(visuals, LabelTone::Weak), keys->rect).has_value());
}

TEST_F(MenuBar, ArabicRunsTheTitlesRightToLeftWithFileRightmost) {
  ui.run(draw());
  // The left-to-right order is checked first, so that the later comparison shows a real reversal
  // and not a fixed order.
  EXPECT_LT(ui.record("File")->rect.max.x, ui.record("Help")->rect.min.x);

  text::set_language(*text::language_by_code("ar"));
  // Two passes follow the change of language, so the positions read below come from a bar already
  // drawn once in Arabic.
  ui.run(draw());
  ui.run(draw());
  const auto file = ui.record(text::tr("File"));
  ASSERT_TRUE(file);
  for (const std::string_view other : {"View", "Tools", "Help"}) {
    const auto title = ui.record(text::tr(other));
    ASSERT_TRUE(title) << other;
    EXPECT_LT(title->rect.max.x, file->rect.min.x) << other;
  }
  // The language names stay in their own script.
  pick("View", "English", "Language");
  // The setting holds the language's code, not the label that was clicked.
  EXPECT_EQ(state.app.settings.language, "en");
}

// In Arabic a menu opens with its right edge under its title's, and every
// entry reads from there: against the popup's right padding, whatever its
// width, the shortcut to the left of its entry, and the popup grown to hold
// the widest.
TEST_F(MenuBar, ArabicMenuEntriesStandAgainstThePopupsRightPadding) {
  text::set_language(*text::language_by_code("ar"));
  // The popup's frame style supplies the padding, so the expected positions follow the style if it
  // changes.
  const float padding = Frame::popup(ui.context().style()).inner_margin.right;
  // A popup's edges are found by asking which layer lies at a point. A probe half a pixel inside
  // an edge must hit the popup layer, and one half a pixel outside must not.
  const auto on_popup = [this](Vec2 point) {
    const auto layer = ui.context().layers().layer_at(point);
    return layer && layer->order == LayerOrder::Popup;
  };
  const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> menus{
      {"File", {"Refresh catalog", "Open downloads folder", "Quit"}},
      {"Tools", {"This computer\u2026", "Copy machine report"}},
      {"Help",
       {"Vakro Launcher product page", "Release notes of the selected app",
        "Check for Vakro Launcher updates", "About Vakro Launcher"}}};
  for (const auto& [menu, entries] : menus) {
    open(menu);
    // A popup takes its size from what it held in the pass before, and
    // glyphs may come a pass late: drawn until it holds every entry.
    const auto holds_all = [&, &entries = entries] {
      // An entry is held once the popup reaches as far left of it as the padding requires. An
      // entry not recorded yet counts as not held, which keeps the loop below drawing.
      return std::ranges::all_of(entries, [&](std::string_view name) {
        const auto entry = ui.record(text::tr(name));
        return entry && on_popup({entry->rect.min.x - padding + 0.5f, entry->rect.center().y});
      });
    };
    // The limit of ten passes makes a popup that never grows end in the failed checks below
    // instead of an endless loop.
    for (int pass = 0; pass < 10 && !holds_all(); ++pass) ui.run(draw());
    const auto title = ui.record(text::tr(menu));
    ASSERT_TRUE(title) << menu;
    // With the title ending at x = 900 and a padding of 6, each entry must end at 894, the point
    // 899.5 must be on the popup and 900.5 must not.
    const float edge = title->rect.max.x;
    for (const std::string_view name : entries) {
      const auto entry = ui.record(text::tr(name));
      ASSERT_TRUE(entry) << name;
      const float y = entry->rect.center().y;
      EXPECT_FLOAT_EQ(entry->rect.max.x, edge - padding) << name;
      EXPECT_TRUE(on_popup({edge - 0.5f, y})) << name;
      EXPECT_FALSE(on_popup({edge + 0.5f, y})) << name;
      EXPECT_TRUE(on_popup({entry->rect.min.x - padding + 0.5f, y})) << name << " sticks out on the left";
    }
    // The menu is closed again before the next title is clicked, and one pass draws the bar
    // without it.
    ui.run(draw(), {key(keys::kEscape)});
    ui.run(draw());
  }
  open("File");
  const auto refresh = ui.record(text::tr("Refresh catalog"));
  const auto keys = ui.record("Ctrl+R");
  ASSERT_TRUE(refresh && keys);
  // The shortcut ends before the entry begins, and their vertical spans overlap, which together
  // mean the same row with the shortcut on the left.
  EXPECT_LT(keys->rect.max.x, refresh->rect.min.x);
  EXPECT_GT(keys->rect.max.y, refresh->rect.min.y);
  EXPECT_LT(keys->rect.min.y, refresh->rect.max.y);
  // The menu holds the shortcut too, the widest row's far end, which stands
  // on the entry's baseline.
  ui.context().record_painted_text(true);
  ui.run(draw());
  // The shortcut's rectangle is looked up anew each time, as it can shift while the popup grows;
  // the earlier record serves only for the height of the row.
  for (int pass = 0; pass < 10 && !on_popup({ui.record("Ctrl+R")->rect.min.x + 0.5f, keys->rect.center().y});
       ++pass)
    ui.run(draw());
  const auto shortcut = ui.record("Ctrl+R");
  EXPECT_TRUE(on_popup({shortcut->rect.min.x + 0.5f, shortcut->rect.center().y}));
  std::set<float> baselines;
  // The joined rectangle covers the entry, the shortcut and the gap between them. A glyph belongs
  // to the row when its centre is inside, and its baseline sits at the same index in the parallel
  // list.
  const Rect row = ui.record(text::tr("Refresh catalog"))->rect.unite(shortcut->rect);
  for (const PaintedText& painted : ui.context().pass_record().painted_text()) {
    for (std::size_t i = 0; i < painted.glyphs.size(); ++i) {
      if (row.contains(painted.glyphs[i].center())) baselines.insert(painted.baselines[i]);
    }
  }
  // The set drops equal values, so one element means that all these glyphs share a baseline. No
  // glyphs at all would give 0 and fail too.
  EXPECT_EQ(baselines.size(), 1u);
}

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores. The
// last three fields are the complete expected settings after the pick, including those the entry
// must not touch.
struct ViewCase {
  std::string_view name;
  std::string_view submenu;
  std::string_view entry;
  settings::ThemeChoice theme;
  settings::ViewMode view;
  std::string_view language;
};

class ViewMenu : public MenuBar, public ::testing::WithParamInterface<ViewCase> {};

// Each starts from Dark, Grid and "auto", so every pick shows in one field.
TEST_P(ViewMenu, AnEntryWritesItsSettingAndClosesTheMenu) {
  const ViewCase& c = GetParam();
  state.app.settings.theme = settings::ThemeChoice::Dark;
  state.app.settings.view = settings::ViewMode::Grid;
  state.app.settings.language = "auto";
  pick("View", c.entry, c.submenu);
  // All three settings are checked in each case, so an entry that writes its own field but also
  // disturbs another one fails.
  EXPECT_EQ(state.app.settings.theme, c.theme);
  EXPECT_EQ(state.app.settings.view, c.view);
  EXPECT_EQ(state.app.settings.language, c.language);
  EXPECT_FALSE(menu_open());
}

using settings::ThemeChoice;
using settings::ViewMode;
// The entry called "List" stores ViewMode::Table. The two languages are given by the names shown
// in the menu, which stay the same in whatever language the interface is.
INSTANTIATE_TEST_SUITE_P(
    Entries, ViewMenu,
    ::testing::Values(ViewCase{"LayoutList", "Layout", "List", ThemeChoice::Dark, ViewMode::Table, "auto"},
                      ViewCase{"ThemeSystem", "Theme", "System", ThemeChoice::System, ViewMode::Grid, "auto"},
                      ViewCase{"ThemeLight", "Theme", "Light", ThemeChoice::Light, ViewMode::Grid, "auto"},
                      ViewCase{"LanguageArabic", "Language", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629",
                               ThemeChoice::Dark, ViewMode::Grid, "ar"},
                      ViewCase{"LanguageEnglish", "Language", "English", ThemeChoice::Dark, ViewMode::Grid,
                               "en"}),
    row_name<ViewCase>);

TEST_F(MenuBar, ThemeEntriesAreListedSystemLightDarkAndGridComesBackFromList) {
  // Starts from the list view, since picking Grid could not show a change if the grid were already
  // set.
  state.app.settings.view = ViewMode::Table;
  pick("View", "Grid", "Layout");
  EXPECT_EQ(state.app.settings.view, ViewMode::Grid);
  pick("View", "Dark", "Theme");
  EXPECT_EQ(state.app.settings.theme, ThemeChoice::Dark);
  open("View", "Theme");
  // The three positions come from one and the same pass, with the submenu open; a smaller y is
  // higher on the screen.
  const float system = ui.record("System")->rect.min.y;
  const float light = ui.record("Light")->rect.min.y;
  const float dark = ui.record("Dark")->rect.min.y;
  EXPECT_LT(system, light);
  EXPECT_LT(light, dark);
}

TEST_F(MenuBar, TheNavigationPaneBoxTogglesTheSettingAndClosesTheMenu) {
  // The starting value is asserted because the entry toggles: the checks below expect true, then
  // false, then true again.
  ASSERT_TRUE(state.app.settings.vakro.navigation_visible);
  pick("View", "Navigation pane");
  EXPECT_FALSE(state.app.settings.vakro.navigation_visible);
  EXPECT_FALSE(menu_open());
  pick("View", "Navigation pane");
  EXPECT_TRUE(state.app.settings.vakro.navigation_visible);
}

TEST_F(MenuBar, CopyMachineReportIsDisabledUntilAProfileArrivesThenCopiesItPretty) {
  open("Tools");
  EXPECT_FALSE(ui.record("Copy machine report")->enabled);
  // A disabled entry is still drawn and can be clicked at, but the clipboard must stay empty.
  // Escape then puts the menu away, so the next open() starts from a closed bar.
  ui.click("Copy machine report", draw());
  EXPECT_EQ(ui.context().clipboard_text(), "");
  ui.run(draw(), {key(keys::kEscape)});
  ui.run(draw());

  probe::Profile profile;
  profile.ram_mb = 16384;
  profile.notes = {"no display adapters found"};
  // The profile arrives as JSON in an event, as the backend would send it. The copied text is
  // later compared with one made from the original, so the fields set here must survive the way
  // there and back.
  state.apply(events::MachineProfile{probe::profile_to_json(profile)});
  ASSERT_TRUE(state.app.machine_profile);
  open("Tools");
  EXPECT_TRUE(ui.record("Copy machine report")->enabled);
  ui.click("Copy machine report", draw());
  EXPECT_EQ(ui.context().clipboard_text(), probe::profile_to_json_pretty(profile));
  // A line break, two spaces and a quote occur only in the indented form, so a compact report
  // would fail here.
  EXPECT_NE(ui.context().clipboard_text().find("\n  \""), std::string::npos);
  ui.run(draw());
  EXPECT_FALSE(menu_open());
}

TEST_F(MenuBar, ThisComputerOpensTheSettingsWindowAndAboutOpensItsFirstPage) {
  // A dialog is already open, so the entry has to replace it and not merely fill an empty place.
  state.app.open_dialog = state::dialogs::Notes{"daduded"};
  pick("Tools", "This computer\u2026");
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Settings{}));

  // Clicked without pick(), which would run one more pass. The stored time is compared with the
  // input time of the pass that took the release, and that has to remain the last pass.
  open("Help");
  ui.click("About Vakro Launcher", draw());
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::About{}));
  const auto* about = ui.context().find_memory<state::AboutPageState>(Id::from(state::kAboutStateId));
  ASSERT_NE(about, nullptr);
  // Stored in the pass of the release that clicked it, the last one run.
  EXPECT_EQ(*about, (state::AboutPageState{ui.context().input_time(), false}));
}

TEST_F(MenuBar, TheProductPageOpensInTheBrowserInTheInterfaceLanguage) {
  pick("Help", "Vakro Launcher product page");
  EXPECT_EQ(ui.context().take_opened_urls(), std::vector{text::product_page_url("vezuzorari", "en")});
}

// An empty `selected` leaves no app chosen, and an empty `status` leaves the row without any
// offer. The status goes to the "daduded" row, whichever app is selected.
struct NotesCase {
  std::string_view name;
  std::optional<std::string_view> selected;
  std::optional<backend::ReleaseStatus> status;
  bool enabled;
};

class ReleaseNotesEntry : public MenuBar, public ::testing::WithParamInterface<NotesCase> {};

TEST_P(ReleaseNotesEntry, IsEnabledOnlyForASelectedAppWithARelease) {
  const NotesCase& c = GetParam();
  if (c.selected) state.app.selected_app = std::string(*c.selected);
  if (c.status) state.app.find_row("daduded")->offer(*c.status, state::testing::kTestMachine);
  const auto paint = draw();
  ui.run(paint);
  ui.click("Help", paint);
  ui.run(paint);
  const auto entry = ui.record("Release notes of the selected app");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->enabled, c.enabled);
  // The click goes to the entry's place whether it is enabled or not, so a disabled one is also
  // shown to open no dialog.
  ui.click(entry->rect.center(), paint);
  if (c.enabled) {
    EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Notes{"daduded"}));
  } else {
    EXPECT_FALSE(state.app.open_dialog.has_value());
  }
}

// Each disabled case differs from the enabled last one in just one thing, the selection or the
// status, so it shows that this alone turns the entry off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseNotesEntry,
    ::testing::Values(NotesCase{"NothingSelected", std::nullopt, release_of("1.2.0"), false},
                      NotesCase{"NoReleaseYet", "daduded", std::nullopt, false},
                      NotesCase{"Unlisted", "daduded", backend::ReleaseStatus(backend::Unlisted{}), false},
                      NotesCase{"Failed", "daduded", backend::ReleaseStatus(backend::ReleaseError{"offline"}),
                                false},
                      NotesCase{"UnknownApp", "no-such-app", release_of("1.2.0"), false},
                      NotesCase{"Release", "daduded", release_of("1.2.0"), true}),
    row_name<NotesCase>);

}  // namespace
}  // namespace vakro::ui::frame
