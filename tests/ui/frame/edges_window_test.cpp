// Edges that show whole in the main window under Xvfb, probed by pixel in
// both themes and in Arabic: the toolbar's buttons, every card's "Product
// page", File ▸ "Refresh catalog" with "Ctrl+R" on its baseline, a hovered
// card's lifted icon, a menu that opens upward at the window's bottom and a
// settings group beside the scroll bar; Japanese on a button's centre line
// and a title of two lines with room between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "catalog/brand.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/state/toolbar_view.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/theme.h"
#include "window_script.h"

namespace vakro::ui::frame {
namespace {

using namespace window_script;
using state::testing::StateFixture;

struct Look {
  const char* name;
  settings::ThemeChoice theme;
  const char* language;
  const ThemePalette& palette;
};

constexpr Look kLooks[] = {
    {"light", settings::ThemeChoice::Light, "en", kLightPalette},
    {"dark", settings::ThemeChoice::Dark, "en", kDarkPalette},
    {"arabic", settings::ThemeChoice::Light, "ar", kLightPalette},
};

// The look's settings, with its language in force for the texts the test looks for.
settings::Settings settings_of(const Look& look) {
  text::set_language(*text::language_by_code(look.language));
  settings::Settings chosen = settings::default_settings();
  chosen.theme = look.theme;
  chosen.language = look.language;
  chosen.view = settings::ViewMode::Grid;
  return chosen;
}

// The pointer rests on the title, away from every control.
Step resting(std::string name) {
  return {std::move(name), [](GuiContext& c, state::LauncherApp&) { move_pointer(c, {8, 8}); }, {}};
}

std::string describe_gaps(const std::vector<int>& gaps) {
  std::string out;
  for (const int at : gaps) out += std::to_string(at) + " ";
  return out;
}

// Every side of `rect` shows a 1 px `stroke` over `under`.
void expect_whole(const Shot& shot, const Rect& rect, Colour stroke, const Rgb& under,
                  const std::string& what) {
  for (const auto& [side, name] : {std::pair{Side::Top, "top"}, std::pair{Side::Bottom, "bottom"},
                                   std::pair{Side::Left, "left"}, std::pair{Side::Right, "right"}}) {
    const std::vector<int> gaps = gaps_along(shot.image, rect, side, stroke, under);
    EXPECT_TRUE(gaps.empty()) << what << ": its " << name << " edge is missing at " << describe_gaps(gaps);
  }
}

// The lowest row of ink (text or glyph) in the columns [x0, x1) of `rect`.
int ink_bottom(const Screenshot& shot, const Rect& rect, int x0, int x1, const Rgb& under) {
  int bottom = -1;
  for (int y = static_cast<int>(rect.min.y) + 2; y < static_cast<int>(rect.max.y) - 2; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (ink(pixel(shot, x, y), under) > 150) bottom = y;
    }
  }
  return bottom;
}

// The rows of `rect` (its border left out) that hold ink.
std::vector<bool> ink_rows(const Screenshot& shot, const Rect& rect, const Rgb& under) {
  std::vector<bool> rows;
  for (int y = static_cast<int>(rect.min.y) + 2; y < static_cast<int>(rect.max.y) - 2; ++y) {
    bool any = false;
    for (int x = static_cast<int>(rect.min.x) + 2; x < static_cast<int>(rect.max.x) - 2 && !any; ++x) {
      any = ink(pixel(shot, x, y), under) > 90;
    }
    rows.push_back(any);
  }
  return rows;
}

class EdgesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << display_.reason();
  }
  const test_support::XvfbDisplay& display_ = test_support::program_display();
};

TEST_F(EdgesWindow, ToolbarButtonsAndEveryProductPageShowAllFourEdges) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    StateFixture state(settings_of(look));
    state.shell.reduce_motion = true;
    const auto shots = run_script(state.app, state.shell, {resting("main")});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->front();
    keep_for_eyes(shot, std::string("edges-") + look.name);
    const Rgb under = rgb(look.palette.background);

    const std::string update_all =
        state::toolbar_view(state::testing::current_view(), state.app).update_all_label;
    for (const std::string& label : {std::string(text::tr("Check for updates")), update_all}) {
      const auto button = find_widget(shot.widgets, label, WidgetType::Button);
      ASSERT_TRUE(button) << label;
      expect_whole(shot, button->rect, look.palette.border, under, label);
    }
    // Each "Product page" that shows whole between the toolbar and the footer.
    const float top = static_cast<float>(shot.image.height) / 4;
    const float bottom = static_cast<float>(shot.image.height) - kFooterHeight;
    int seen = 0;
    for (const WidgetRecord& record : shot.widgets) {
      if (record.label != text::tr("Product page") || record.rect.min.y < top || record.rect.max.y > bottom)
        continue;
      ++seen;
      expect_whole(shot, record.rect, look.palette.border, under,
                   "Product page at " + std::to_string(static_cast<int>(record.rect.min.x)));
    }
    EXPECT_GE(seen, 2);
  }
}

TEST_F(EdgesWindow, RefreshCatalogShowsWholeWithItsShortcutOnTheBaseline) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    StateFixture state(settings_of(look));
    const std::string refresh(text::tr("Refresh catalog"));
    const auto shots = run_script(
        state.app, state.shell,
        {resting("main"),
         {"file",
          [](GuiContext& c, state::LauncherApp&) {
            if (const auto file = find_widget(c, text::tr("File"), WidgetType::MenuButton))
              click(c, file->rect.center());
          },
          // The menu grows to hold the row, shortcut and all, a pass
          // after it drew it: a menu that never does fails the step.
          [&](const GuiContext& c, const state::LauncherApp&) {
            const auto keys = find_widget(c, "Ctrl+R", WidgetType::Label);
            const auto layer =
                keys ? c.layer_at({keys->rect.min.x + 0.5f, keys->rect.center().y}) : std::nullopt;
            return find_widget(c, refresh).has_value() && layer && layer->order == LayerOrder::Popup;
          }}});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("file-menu-") + look.name);
    const Rgb under = rgb(look.palette.background);
    const auto entry = find_widget(shot.widgets, refresh, WidgetType::Button);
    const auto keys = find_widget(shot.widgets, "Ctrl+R", WidgetType::Label);
    ASSERT_TRUE(entry && keys);
    expect_whole(shot, entry->rect, look.palette.border, under, refresh);
    // The shortcut stands inside the menu (the step waits for that), after
    // the entry in reading order.
    if (std::string_view(look.language) == "ar") {
      EXPECT_LE(keys->rect.max.x, entry->rect.min.x);
      continue;
    }
    EXPECT_GE(keys->rect.min.x, entry->rect.max.x);
    // The entry's "R" and the shortcut's letters (none descends) end on one line.
    const int padding = static_cast<int>(entry->rect.min.x + 12);
    const int entry_bottom = ink_bottom(shot.image, entry->rect, padding, padding + 7, under);
    const int keys_bottom = ink_bottom(shot.image, keys->rect.expand(3), static_cast<int>(keys->rect.min.x),
                                       static_cast<int>(keys->rect.max.x), under);
    ASSERT_GT(entry_bottom, 0);
    ASSERT_GT(keys_bottom, 0);
    EXPECT_NEAR(keys_bottom, entry_bottom, 1);
  }
}

TEST_F(EdgesWindow, AHoveredCardLiftsItsWholeIcon) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    StateFixture state(settings_of(look));
    state.shell.reduce_motion = true;  // the whole lift at once
    const catalog::KnownProduct& product = catalog::current_brand().products.front();
    const std::string card =
        text::fill_placeholders(text::tr("{name} details"), {{"name", product.display_name}});
    const std::string icon =
        text::fill_placeholders(text::tr("{name} icon"), {{"name", product.display_name}});
    const auto shots = run_script(state.app, state.shell,
                                  {resting("main"),
                                   {"hovered",
                                    [&](GuiContext& c, state::LauncherApp&) {
                                      if (const auto found = find_widget(c, card, WidgetType::Button))
                                        move_pointer(c, found->rect.center());
                                    },
                                    {}}});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("lifted-") + look.name);
    const auto cell = find_widget(shot.widgets, icon, WidgetType::Image);
    ASSERT_TRUE(cell);
    // The icon, lifted 4 px out of its cell, fills its top rows too: none
    // shows the card's tinted fill, as a cut would.
    const int x = static_cast<int>(cell->rect.center().x);
    const int lifted_top = static_cast<int>(std::ceil(cell->rect.center().y - 28 - 4));
    const Rgb tint{static_cast<int>(look.palette.background.r * 0.95 + product.accent.red * 0.05 + 0.5),
                   static_cast<int>(look.palette.background.g * 0.95 + product.accent.green * 0.05 + 0.5),
                   static_cast<int>(look.palette.background.b * 0.95 + product.accent.blue * 0.05 + 0.5)};
    for (int y = lifted_top + 1; y < lifted_top + 6; ++y) {
      EXPECT_GT(ink(pixel(shot.image, x, y), tint), 60) << "row " << y << " of the icon shows the card";
    }
  }
}

TEST_F(EdgesWindow, AMenuAtTheWindowsBottomOpensUpwardWithItsBottomBorder) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    StateFixture state(settings_of(look));
    const std::string more(text::tr("More actions"));
    const std::string hide(text::tr("Hide App"));
    // Short enough that the first card's menu finds no room below its button.
    const auto shots = run_script(
        state.app, state.shell,
        {resting("main"),
         {"menu",
          [&](GuiContext& c, state::LauncherApp&) {
            if (const auto button = find_widget(c, more, WidgetType::MenuButton))
              click(c, button->rect.center());
          },
          [&](const GuiContext& c, const state::LauncherApp&) { return find_widget(c, hide).has_value(); }}},
        {1120, 600});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("menu-up-") + look.name);
    const auto button = find_widget(shot.widgets, more, WidgetType::MenuButton);
    const auto last = find_widget(shot.widgets, hide, WidgetType::Button);
    ASSERT_TRUE(button && last);
    // The popup's frame: the style's 4 px menu margin past its last entry.
    const float menu_bottom = last->rect.max.y + 4;
    EXPECT_LE(menu_bottom, button->rect.min.y + 0.5f) << "the menu covers the button it opened from";
    const Rect frame{{last->rect.min.x - 4, last->rect.min.y}, {last->rect.max.x + 4, menu_bottom}};
    const std::vector<int> gaps =
        gaps_along(shot.image, frame, Side::Bottom, look.palette.border_strong, rgb(look.palette.background));
    EXPECT_TRUE(gaps.empty()) << "the menu's bottom border is missing at " << describe_gaps(gaps);
  }
}

TEST_F(EdgesWindow, ASettingsGroupKeepsItsRightBorderBesideTheScrollBar) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    StateFixture state(settings_of(look));
    std::vector<Step> steps{
        resting("main"),
        {"settings",
         [](GuiContext&, state::LauncherApp& app) { app.open_dialog = state::dialogs::Settings{}; },
         [](const GuiContext& c, const state::LauncherApp&) {
           return find_widget(c, text::tr("Done")).has_value();
         }},
        {"over the page",
         [](GuiContext& c, state::LauncherApp&) {
           move_pointer(c, {560, 400});
         },
         {}},
        {"scrolled",
         [](GuiContext& c, state::LauncherApp&) {
           for (int i = 0; i < 20; ++i)
             c.push_input(MouseWheel{WheelUnit::Line, {0, -3}, WheelPhase::Moving, {}});
         },
         {}},
        // At rest again: the pointer off the page.
        resting("rest")};
    const auto shots = run_script(state.app, state.shell, steps);
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->back();
    keep_for_eyes(shot, std::string("settings-group-") + look.name);
    // The built-in repository's group: its address is a label of its own.
    std::optional<WidgetRecord> url;
    for (const WidgetRecord& record : shot.widgets) {
      if (record.type == WidgetType::Label && record.label.starts_with("https://")) url = record;
    }
    ASSERT_TRUE(url) << "the core repository's group is not in view";
    const Rgb under = rgb(look.palette.background);
    const int expected = ink(over(look.palette.border, under), under);
    // The group's far edge: the first ink past its address, on the address's line.
    const bool rtl = std::string_view(look.language) == "ar";
    const int y = static_cast<int>(url->rect.center().y);
    std::optional<int> edge;
    const int start = static_cast<int>(rtl ? url->rect.min.x - 2 : url->rect.max.x + 2);
    for (int step = 0; step < 700 && !edge; ++step) {
      const int x = rtl ? start - step : start + step;
      if (ink(pixel(shot.image, x, y), under) * 2 >= expected) edge = x;
    }
    ASSERT_TRUE(edge) << "no edge beside the address";
    // A border, not the bar: the same ink all down the group.
    const Rect border{{static_cast<float>(*edge), url->rect.min.y - 40},
                      {static_cast<float>(*edge + 1), url->rect.max.y + 60}};
    const std::vector<int> gaps =
        gaps_along(shot.image, border, rtl ? Side::Left : Side::Right, look.palette.border, under);
    EXPECT_TRUE(gaps.empty()) << "the group's edge is missing at " << describe_gaps(gaps);
    for (const int at : {y - 30, y, y + 50}) {
      EXPECT_LE(ink(pixel(shot.image, *edge, at), under), expected + 30) << "something else lies on the edge";
    }
  }
}

TEST_F(EdgesWindow, JapaneseSitsOnTheCentreLineOfLatinTextInAButton) {
  if (!add_cjk_fallback_font(*text::language_by_code("ja")))
    GTEST_SKIP() << "no Japanese font on this machine";
  // The ink's middle, below the button's centre, for each language.
  std::vector<float> middles;
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    Look look = kLooks[0];
    look.language = language;
    StateFixture state(settings_of(look));
    const auto shots = run_script(state.app, state.shell, {resting("main")});
    ASSERT_TRUE(shots.has_value()) << shots.error();
    const Shot& shot = shots->front();
    keep_for_eyes(shot, std::string("centre-") + language);
    const auto button = find_widget(shot.widgets, text::tr("Check for updates"), WidgetType::Button);
    ASSERT_TRUE(button);
    const std::vector<bool> rows = ink_rows(shot.image, button->rect, rgb(look.palette.background));
    const auto first = std::find(rows.begin(), rows.end(), true);
    const auto last = std::find(rows.rbegin(), rows.rend(), true);
    ASSERT_NE(first, rows.end());
    const float top = button->rect.min.y + 2 + static_cast<float>(first - rows.begin());
    const float bottom = button->rect.min.y + 2 + static_cast<float>(rows.rend() - last);
    middles.push_back((top + bottom) / 2 - button->rect.center().y);
  }
  ASSERT_EQ(middles.size(), 2u);
  EXPECT_NEAR(middles[1], middles[0], 1.0f);
}

TEST_F(EdgesWindow, AWrappedDialogTitleKeepsRoomBetweenItsLines) {
  if (!add_cjk_fallback_font(*text::language_by_code("ja")))
    GTEST_SKIP() << "no Japanese font on this machine";
  Look look = kLooks[0];
  look.language = "ja";
  StateFixture state(settings_of(look));
  const state::AppRow& row = state.app.apps.front();
  const std::string title =
      text::fill_placeholders(text::tr("Uninstall {name}?"), {{"name", row.product->display_name}});
  const std::string id = row.id();
  const auto shots = run_script(
      state.app, state.shell,
      {resting("main"),
       {"uninstall",
        [&](GuiContext&, state::LauncherApp& app) { app.open_dialog = state::dialogs::Uninstall{id}; },
        [&](const GuiContext& c, const state::LauncherApp&) { return find_widget(c, title).has_value(); }}});
  ASSERT_TRUE(shots.has_value()) << shots.error();
  const Shot& shot = shots->back();
  keep_for_eyes(shot, "wrapped-title");
  const auto label = find_widget(shot.widgets, title, WidgetType::Label);
  ASSERT_TRUE(label);
  const std::vector<bool> rows = ink_rows(shot.image, label->rect.expand(2), rgb(look.palette.background));
  // Two runs of inked rows with the widest blank run between them.
  const auto first = std::find(rows.begin(), rows.end(), true);
  const auto last = std::find(rows.rbegin(), rows.rend(), true).base();
  ASSERT_NE(first, rows.end());
  int widest = 0;
  int blank = 0;
  for (auto it = first; it != last; ++it) {
    blank = *it ? 0 : blank + 1;
    widest = std::max(widest, blank);
  }
  EXPECT_GE(widest, 4) << "the title's lines touch";
}

}  // namespace
}  // namespace vakro::ui::frame
