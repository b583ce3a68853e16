// The header's two designs: the compact title under the signed-channel
// catalogue, and under a record without that flag the full bar with its
// logo, toolbar and brand, placed by the frame style and acting on clicks.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "header_driver.h"
#include "support/named_rows.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/frame/title_bar.h"
#include "ui/widgets/area.h"

namespace vakro::ui::frame {
namespace {

using namespace testing;
using rows::PrintTo;
using rows::row_name;

// A record without the signed-channel flag; `community`, `logo_scale` and
// `family` vary what the full bar shows. Kept for the process, as records
// must be.
const catalog::Brand& feed_record(bool community, float logo_scale, std::string_view family) {
  static std::vector<std::unique_ptr<catalog::Brand>> kept;
  auto record = std::make_unique<catalog::Brand>(catalog::builtin_brand());
  record->runtime_catalog = false;
  if (community) record->discord_link = "https://chat.vakro.example/invite";
  if (record->launcher_icon) record->launcher_icon->scale = logo_scale;
  if (!family.empty()) record->family_name = std::string(family);
  kept.push_back(std::move(record));
  return *kept.back();
}

class TitleBar : public ::testing::Test {
 protected:
  std::function<void(Ui&)> draw(StyleShell& with) {
    // Drawn and then carried out, as the frame does.
    return [this, &with](Ui& header) {
      if (const TitleBarClicked click = draw_title_bar(header, world(header.context()), state.app, with))
        state::apply_title_bar_click(state.app, *click);
    };
  }
  // The bar is handed a context of that record.
  void use_feed_record(bool community = false, float logo_scale = 1.0f, std::string_view family = {}) {
    record_ = &feed_record(community, logo_scale, family);
  }
  state::ViewContext world(const GuiContext& gui) const { return view_of(*record_, &palette(gui)); }
  void show(StyleShell& with) {
    ui.run(draw(with));
    ui.run(draw(with));
  }
  Rect rect_of(std::string_view label) const {
    const auto found = ui.record(label);
    EXPECT_TRUE(found) << label;
    return found ? found->rect : Rect{};
  }

  StateFixture state;
  StyleShell shell{state::WindowFrame::Own};
  HeaderDriver ui;
  const catalog::Brand* record_ = &catalog::current_brand();
};

TEST_F(TitleBar, TheCompactBarNamesTheLauncherUntranslatedAndCarriesNoToolbar) {
  for (const std::string_view code : {"en", "ar", "de"}) {
    text::set_language(*text::language_by_code(code));
    show(shell);
    const auto name = ui.record("Vakro Launcher");
    ASSERT_TRUE(name) << code;
    EXPECT_EQ(name->type, WidgetType::Label);
    EXPECT_FALSE(ui.record(text::tr("Settings"))) << code;
    EXPECT_FALSE(ui.record(text::tr("Grid"))) << code;
  }
  text::set_language(text::english());
  show(shell);
  // 18 px in from the leading edge, centred in the 48 px header.
  const Rect name = rect_of("Vakro Launcher");
  EXPECT_FLOAT_EQ(name.min.x, ui.context().screen_rect().min.x + 18);
  EXPECT_NEAR(name.center().y, 24, 0.5);
}

TEST_F(TitleBar, AClickOnSettingsOpensItWithoutMovingTheWindow) {
  use_feed_record();
  state.app.open_dialog = state::dialogs::About{};
  show(shell);
  ui.context().take_window_commands();
  ui.click(text::tr("Settings"), draw(shell));
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Settings{}));
  EXPECT_TRUE(ui.context().take_window_commands().empty());
  EXPECT_TRUE(state.host->transcript.empty());
}

TEST_F(TitleBar, CheckForUpdatesSendsAManualCheckAndTakesNoClickWhileOneRuns) {
  use_feed_record();
  show(shell);
  state.app.check_running = true;
  show(shell);
  EXPECT_FALSE(ui.record("Check for updates")->enabled);
  ui.click("Check for updates", draw(shell));
  EXPECT_TRUE(state.host->transcript.empty());

  state.app.check_running = false;
  show(shell);
  EXPECT_TRUE(ui.record("Check for updates")->enabled);
  ui.click("Check for updates", draw(shell));
  EXPECT_EQ(state.host->sent<requests::CheckUpdates>(), std::vector{requests::CheckUpdates{true}});
}

TEST_F(TitleBar, TableAndGridShowAndSetTheView) {
  use_feed_record();
  show(shell);
  EXPECT_EQ(ui.record("Grid")->selected, std::optional(true));
  EXPECT_EQ(ui.record("Table")->selected, std::optional(false));
  ui.click("Table", draw(shell));
  EXPECT_EQ(state.app.settings.view, settings::ViewMode::Table);
  show(shell);
  EXPECT_EQ(ui.record("Table")->selected, std::optional(true));
  ui.click("Grid", draw(shell));
  EXPECT_EQ(state.app.settings.view, settings::ViewMode::Grid);
}

TEST_F(TitleBar, TheCommunityButtonOpensItsLinkAndItsGapsStayWithoutIt) {
  use_feed_record();
  show(shell);
  EXPECT_FALSE(ui.record("Discord"));
  // 6 px, then the separator's gap of 6, the separator and 6 more.
  EXPECT_FLOAT_EQ(rect_of("Check for updates").min.x - rect_of("Table").max.x, 6 + 6 + 1 + 6);

  catalog::reset_catalog_for_tests();
  use_feed_record(true);
  show(shell);
  EXPECT_FLOAT_EQ(rect_of("Check for updates").min.x - rect_of("Discord").max.x, 6);
  EXPECT_FLOAT_EQ(rect_of("Discord").min.x - rect_of("Table").max.x, 6 + 1 + 6);
  ui.click("Discord", draw(shell));
  EXPECT_EQ(ui.context().take_opened_urls(), std::vector<std::string>{"https://chat.vakro.example/invite"});
}

TEST_F(TitleBar, EveryToolbarButtonWorksByKeyboardAlone) {
  use_feed_record(true);
  show(shell);
  // Tabs until `label` has the focus, then Enter.
  const auto press = [&](std::string_view label) {
    for (int tabs = 0; tabs < 20 && !ui.record(label)->focused; ++tabs) {
      ui.run(draw(shell), {key(keys::kTab)});
      ui.run(draw(shell));
    }
    ASSERT_TRUE(ui.record(label)->focused) << label;
    ui.run(draw(shell), {key(keys::kEnter)});
    ui.run(draw(shell));
  };
  press("Table");
  EXPECT_EQ(state.app.settings.view, settings::ViewMode::Table);
  press("Check for updates");
  EXPECT_EQ(state.host->sent<requests::CheckUpdates>(), std::vector{requests::CheckUpdates{true}});
  press("Discord");
  EXPECT_EQ(ui.context().take_opened_urls(), std::vector<std::string>{"https://chat.vakro.example/invite"});
  press("Settings");
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Settings{}));
}

struct StyleCase {
  std::string_view name;
  state::WindowFrame style;
  float buttons;  // the window buttons' width at the trailing edge
  float leading;  // the gap before the logo cell
};

class FullBarStyle : public TitleBar, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(FullBarStyle, LeavesRoomForTheWindowButtonsOrTheSystemOnes) {
  const StyleCase& c = GetParam();
  use_feed_record();
  StyleShell styled{c.style};
  show(styled);
  const Rect screen = ui.context().screen_rect();
  EXPECT_FLOAT_EQ(rect_of("Settings").max.x, screen.max.x - c.buttons);
  EXPECT_FLOAT_EQ(rect_of("Settings").width(), 48);
  EXPECT_FLOAT_EQ(rect_of("Check for updates").max.x, screen.max.x - c.buttons - 48);
  // The 14 px logo is centred in a cell of 54 × 48.
  const Rect logo = rect_of(record_->brand_word);
  EXPECT_FLOAT_EQ(logo.min.x, screen.min.x + c.leading + 20);
  EXPECT_FLOAT_EQ(logo.width(), 14);
  EXPECT_FLOAT_EQ(logo.center().y, 24);
  ui.click("Settings", draw(styled));
  EXPECT_EQ(state.app.open_dialog, state::OpenDialog(state::dialogs::Settings{}));
}

INSTANTIATE_TEST_SUITE_P(Styles, FullBarStyle,
                         ::testing::Values(StyleCase{"SystemFrame", state::WindowFrame::System, 0, 0},
                                           StyleCase{"OwnFrame", state::WindowFrame::Own, 139, 0},
                                           StyleCase{"SystemButtons", state::WindowFrame::OwnSystemButtons, 0,
                                                     72}),
                         row_name<StyleCase>);

TEST_F(TitleBar, ALogoOfScaleTwoTakesACellOf68) {
  use_feed_record(false, 2.0f);
  show(shell);
  const Rect logo = rect_of("Vakro");
  EXPECT_FLOAT_EQ(logo.width(), 28);
  EXPECT_FLOAT_EQ(logo.height(), 14);
  EXPECT_FLOAT_EQ(logo.center().x, ui.context().screen_rect().min.x + 34);
}

// The brand alone in a region of `width`.
class HeaderBrand : public TitleBar {
 protected:
  void show_brand(float width) {
    const auto paint = [this, width](Ui& strip) {
      Ui row = strip.child(Rect::from_min_size(strip.max_rect().min, {width, 48}), Direction::LeftToRight,
                           "vakro-brand-test");
      row.set_layout({CrossAlign::Center, 0.0f});
      draw_header_brand(row, world(row.context()), 48);
    };
    ui.run(paint);
    ui.run(paint);
  }
};

TEST_F(HeaderBrand, ThePillGoesFirstWhenTooNarrowAndTheFamilyFollowsAfterItsGap) {
  // A family name shorter than the pill, so that it can fit where the pill does not.
  use_feed_record(false, 1.0f, "Vx");
  show_brand(600);
  const Rect pill = rect_of("Launcher");
  const Rect family = rect_of("Vx");
  const float left = ui.context().screen_rect().min.x;
  // A separator, 16 px, the pill, 12 px, the family name.
  EXPECT_FLOAT_EQ(pill.min.x, left + 1 + 16);
  EXPECT_FLOAT_EQ(family.min.x, pill.max.x + 12);
  const float pill_needs = pill.width() + 1 + 16;  // its text and 33
  ASSERT_LT(family.width() + 12, pill_needs);

  show_brand(pill_needs);
  EXPECT_TRUE(ui.record("Launcher"));
  show_brand(pill_needs - 1);
  EXPECT_FALSE(ui.record("Launcher"));
  const auto alone = ui.record("Vx");
  ASSERT_TRUE(alone);
  EXPECT_FLOAT_EQ(alone->rect.min.x, left + 12);

  show_brand(family.width() + 11);
  EXPECT_FALSE(ui.record("Vx"));
  EXPECT_FALSE(ui.record("Launcher"));
}

}  // namespace
}  // namespace vakro::ui::frame
