// The release feed's settings body drawn headless with the real toolkit:
// edits by injected clicks, requests from the fake host's transcript, the
// shell's answers from the fake shell.
#include "ui/dialogs/settings_body.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dialogs_applied.h"
#include "ui/dialogs/settings_window.h"
#include "ui/library/library_driver.h"
#include "ui/toolkit/font_record.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;
using model::PackageKind;

constexpr Vec2 kSettingsBodyScreen{1120, 1600};
// The right-to-left test measures a row against this width, from the label's right edge to the
// control's left edge.
constexpr float kSettingsBodyWidth = 480;
// Looked up as one label, so the joined pieces must equal the drawn text to the letter, including
// the space between the sentences.
constexpr std::string_view kFontWarning =
    "No font for this language was found on this system, so the interface stays in English. "
    "Installing one (for example Noto Sans CJK) and restarting fixes it.";

// The body is handed a context of `record_`, the release-feed record unless a case names another.
class SettingsBodyTest : public ::testing::Test {
 public:
  SettingsBodyTest() : driver(kSettingsBodyScreen) {}

  LauncherApp& app() { return state.app; }
  // One frame of the body: draw it in a column, reserve the column's space, then apply the click
  // it returned. record_ and the state are read when the frame runs, not when the function is
  // made, so a test can change them between frames.
  std::function<void(Ui&)> draw(float width = kSettingsBodyWidth) {
    return [this, width](Ui& root) {
      const state::ViewContext world = driver.world(*record_);
      Ui column = content_column(root, width, world.right_to_left, "body");
      const state::SettingsClick click = settings_body(column, world, state.app, state.shell, find_cjk_font);
      reserve_column(root, column);
      GuiFrameContext memory(root.context());
      // Applied in the frame that drew the click. State can therefore be checked right after
      // driver.click, while the widgets show the change from the next frame on.
      state::apply_settings_click(world, state.app, memory, state.shell, click);
    };
  }
  void settle() {
    for (int pass = 0; pass < 2; ++pass) driver.run(draw());
  }
  // Matches a widget of whatever type, and speaks of what was last drawn: after a change of state
  // a frame has to run first.
  bool shows(std::string_view label) const { return driver.record(label).has_value(); }
  // Opens the drop-down `id` and picks the entry `entry`.
  void pick(std::string_view id, std::string_view entry) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(driver.click(id, draw(), WidgetType::ComboBox)) << id;
    // The entries must have been drawn in the opened list before one of them can be clicked.
    driver.run(draw());
    ASSERT_TRUE(driver.click(entry, draw(), WidgetType::Button)) << entry;
  }
  std::string choice(std::string_view id) const {
    const auto found = driver.record(id, WidgetType::ComboBox);
    return found ? found->value : "<none>";
  }
  // Also false when there is no such box, so a false answer alone doesn't prove that the box is
  // shown.
  bool checked(std::string_view label) const {
    const auto found = driver.record(label, WidgetType::CheckBox);
    return found && found->selected == std::optional<bool>(true);
  }

  StateFixture state;
  LibraryDriver driver;
  // Not owned: a record put here must outlive the frames drawn from it.
  const catalog::Brand* record_ = &release_feed_record();
  bool font_exists = false;
  // Reads font_exists at each call, so a test can set the flag after the fixture is built. An
  // empty FontRecord is enough to say that a font was found.
  GuiFrameContext::CjkFontFinder find_cjk_font = [this](const text::Language&) {
    return font_exists ? std::optional<FontRecord>(FontRecord{}) : std::nullopt;
  };
};

TEST_F(SettingsBodyTest, JapaneseWithoutItsFontKeepsEnglishAndWarns) {
  settle();
  EXPECT_EQ(choice("language"), "Auto");
  EXPECT_FALSE(shows(kFontWarning));
  pick("language", "Japanese");
  // The choice is stored even though the language can't be shown; only the switch of the interface
  // is held back.
  EXPECT_EQ(app().settings.language, "ja");
  EXPECT_EQ(text::current_language().code, "en");
  driver.run(draw());
  EXPECT_TRUE(shows(kFontWarning));
  // Without the font the entry has its English name alone. The next test, with the font, expects
  // the Japanese name beside it.
  EXPECT_EQ(choice("language"), "Japanese");
  // The warning stays while the choice does.
  driver.run(draw());
  EXPECT_TRUE(shows(kFontWarning));
}

TEST_F(SettingsBodyTest, JapaneseWithItsFontTakesEffectInTheSameFrame) {
  font_exists = true;
  settle();
  pick("language", "Japanese");
  EXPECT_EQ(app().settings.language, "ja");
  // No frame is run between the pick and this check, so the switch must have happened in the frame
  // of the click.
  EXPECT_EQ(text::current_language().code, "ja");
  driver.run(draw());
  EXPECT_EQ(choice("language"), "Japanese (日本語)");
  EXPECT_FALSE(shows(kFontWarning));
}

TEST_F(SettingsBodyTest, AutoStoresAutoAndSwitchesToTheDetectedLanguage) {
  // The setting and the active language are separate, so both are set to start from a consistent
  // German interface.
  app().settings.language = "de";
  text::set_language(*text::language_by_code("de"));
  settle();
  EXPECT_EQ(choice("language"), "Deutsch");
  // Translated while German is active, so it equals the entry as the list draws it.
  pick("language", text::tr("Auto"));
  EXPECT_EQ(app().settings.language, "auto");
  // Compared with the detected language and not a fixed code, so the result doesn't depend on the
  // machine's locale.
  EXPECT_EQ(text::current_language().code, text::detected_language().code);
}

TEST_F(SettingsBodyTest, ScheduleShowsAutomaticallyForEveryIntervalAndStoresHour) {
  app().settings.check_every = settings::CheckEvery::Day;
  settle();
  EXPECT_EQ(choice("every"), "Automatically");
  pick("every", "Only when I ask");
  EXPECT_EQ(app().settings.check_every, settings::CheckEvery::Never);
  driver.run(draw());
  EXPECT_EQ(choice("every"), "Only when I ask");
  pick("every", "Automatically");
  // Going back to "Automatically" stores Hour, not the Day the test began with: the list has one
  // entry for the intervals, so the earlier one isn't restored.
  EXPECT_EQ(app().settings.check_every, settings::CheckEvery::Hour);
}

// Two installed apps with a newer release: switching automatic installation
// on sends their installs in the frame of the click; off sends nothing.
TEST_F(SettingsBodyTest, AutomaticInstallationQueuesDueUpdatesAtOnce) {
  // Each app gets the three facts an install depends on here: an installed 1.0.0, a verdict that
  // doesn't block and a 2.0.0 release.
  std::vector<BackendEvent> batch;
  for (const std::string_view id : {"daduded", "raded"}) {
    batch.emplace_back(installed_event(std::string(id), "1.0.0"));
    batch.emplace_back(verdict_event(std::string(id), false));
    batch.emplace_back(status_event(std::string(id), release_of("2.0.0")));
  }
  state.poll(std::move(batch));
  // Shows that the news alone sends no install, so those found later come from the click.
  ASSERT_TRUE(state.host->sent<requests::Install>().empty());
  settle();
  const std::string label = "Automatically download and install updates";
  ASSERT_TRUE(driver.click(label, draw(), WidgetType::CheckBox));
  EXPECT_TRUE(app().settings.auto_update);
  EXPECT_EQ(state.host->sent<requests::Install>(), (std::vector<requests::Install>{{"daduded"}, {"raded"}}));
  ASSERT_TRUE(driver.click(label, draw(), WidgetType::CheckBox));
  EXPECT_FALSE(app().settings.auto_update);
  // The transcript keeps earlier requests, so a total still at 2 means that switching off added
  // none.
  EXPECT_EQ(state.host->sent<requests::Install>().size(), 2u);
}

TEST_F(SettingsBodyTest, SectionsFollowTheHostsAbilities) {
  struct Case {
    std::string_view name;
    bool can_install;
    model::PlatformOs os;
    bool linux_section;
    bool background;
  };
  // The last row is Linux again but can't install. It shows that the Linux section needs both the
  // system and the ability, and that the background section depends on the ability alone.
  const std::vector<Case> table{
      {"linux", true, model::PlatformOs::Linux, true, true},
      {"windows", true, model::PlatformOs::Windows, false, true},
      {"linux_without_actions", false, model::PlatformOs::Linux, false, false},
  };
  for (const Case& row : table) {
    // The rows share one fixture, so each sets both conditions anew and nothing carries over from
    // the row before.
    app().can_install = row.can_install;
    app().set_build_machine({row.os, app().platform_variant});
    settle();
    EXPECT_EQ(shows("Installing on Linux"), row.linux_section) << row.name;
    EXPECT_EQ(shows("Running in the background"), row.background) << row.name;
    EXPECT_EQ(shows("Automatically download and install updates"), row.can_install) << row.name;
    // Notifications and pre-releases are offered in all three cases, since they don't need the
    // host to install anything.
    EXPECT_TRUE(shows("Notify me when an installed app has an update")) << row.name;
    EXPECT_TRUE(shows("Include pre-releases (betas and release candidates)")) << row.name;
  }
}

TEST_F(SettingsBodyTest, LinuxFormatListKeepsOneKind) {
  app().set_build_machine({model::PlatformOs::Linux, app().platform_variant});
  app().settings.preferred_kinds = {PackageKind::Rpm, PackageKind::Deb};
  settle();
  // Nothing has been clicked yet: drawing the body is enough to cut a stored list of several kinds
  // down to its first, here Rpm from Rpm and Deb.
  EXPECT_EQ(app().settings.preferred_kinds, std::vector<PackageKind>{PackageKind::Rpm});
  EXPECT_EQ(choice("kind"), "RPM package (.rpm)");
  EXPECT_TRUE(shows("Updates always use the format an app was installed with."));
  pick("kind", "Flatpak bundle");
  EXPECT_EQ(app().settings.preferred_kinds, std::vector<PackageKind>{PackageKind::Flatpak});
  pick("kind", "System package (recommended)");
  // The system package is stored as an empty list, meaning no preferred kind.
  EXPECT_TRUE(app().settings.preferred_kinds.empty());
}

TEST_F(SettingsBodyTest, BackgroundOptionsFollowTheShell) {
  settle();
  EXPECT_FALSE(shows("Keep running in the tray when the window is closed"));
  EXPECT_FALSE(shows("Show the window on the current desktop"));
  EXPECT_FALSE(shows("Start Vakro Launcher when I log in"));

  state.shell.tray = true;
  // False is a known state and draws an unticked box. Before this line the login option wasn't
  // drawn at all.
  state.shell.autostart = false;
  settle();
  ASSERT_TRUE(
      driver.click("Keep running in the tray when the window is closed", draw(), WidgetType::CheckBox));
  // Compared with the opposite of the default, so the check holds whichever way the default is
  // set.
  EXPECT_EQ(app().settings.close_to_tray, !settings::default_settings().close_to_tray);
  EXPECT_FALSE(checked("Start Vakro Launcher when I log in"));
  ASSERT_TRUE(driver.click("Start Vakro Launcher when I log in", draw(), WidgetType::CheckBox));
  EXPECT_EQ(state.shell.autostart_calls, std::vector<bool>{true});
  driver.run(draw());
  // The tick is read back from the shell's state in a new frame, after the shell has accepted the
  // call.
  EXPECT_TRUE(checked("Start Vakro Launcher when I log in"));
  EXPECT_TRUE(app().toasts.empty());
  // The desktop option stays hidden even with a tray and a login item, so it doesn't hang on
  // either of them.
  EXPECT_FALSE(shows("Show the window on the current desktop"));
}

TEST_F(SettingsBodyTest, ARefusedLoginItemToastsTheShellsReasonAndShowsItsState) {
  state.shell.autostart = false;
  // The fake shell records the call but refuses it, so its autostart state stays false.
  state.shell.autostart_error = "denied";
  settle();
  ASSERT_TRUE(driver.click("Start Vakro Launcher when I log in", draw(), WidgetType::CheckBox));
  EXPECT_EQ(state.shell.autostart_calls, std::vector<bool>{true});
  ASSERT_EQ(app().toasts.size(), 1u);
  EXPECT_EQ(app().toasts.front().text, "Couldn't change the login item: denied");
  EXPECT_TRUE(app().toasts.front().is_error);
  driver.run(draw());
  // The box follows the shell's state and not the click, so a refused change leaves it unticked.
  EXPECT_FALSE(checked("Start Vakro Launcher when I log in"));
}

TEST_F(SettingsBodyTest, CommunityLinksOpenTheirAddresses) {
  settle();
  EXPECT_TRUE(shows("Website"));
  // The chat and code-hosting buttons are left out for this record, which shows the website alone.
  // The fixture below supplies both links.
  EXPECT_FALSE(shows("Join the Discord"));
  EXPECT_FALSE(shows("GitHub"));
  ASSERT_TRUE(driver.click("Website", draw(), WidgetType::Button));
  EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{record_->website});
}

// A record with chat and code-hosting links: three buttons, the chat strong.
class SettingsBodyLinksTest : public SettingsBodyTest {
 public:
  void SetUp() override {
    // Static, so the record outlives each fixture that points to it; it is built once, on first
    // use. record_ is set here, before the first frame reads it.
    static const catalog::Brand linked = [] {
      catalog::Brand record = catalog::builtin_brand();
      record.runtime_catalog = false;
      record.discord_link = "https://chat.vakro.example/join";
      record.code_host_link = "https://code.vakro.example/vakro";
      return record;
    }();
    record_ = &linked;
  }
};

TEST_F(SettingsBodyLinksTest, ChatAndCodeHostJoinTheWebsite) {
  settle();
  for (const std::string_view label : {"Join the Discord", "Website", "GitHub"})
    EXPECT_TRUE(shows(label)) << label;
  ASSERT_TRUE(driver.click("GitHub", draw(), WidgetType::Button));
  EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{"https://code.vakro.example/vakro"});
  // The social icons follow the buttons.
  for (const catalog::SocialLink& link : record_->social_links) {
    // A link without an icon isn't expected on screen, so the check follows social_icon and not
    // the bare list of links.
    if (social_icon(link.name)) {
      EXPECT_TRUE(driver.record(link.name, WidgetType::Link)) << link.name;
    }
  }
}

TEST_F(SettingsBodyTest, ThemeSegmentsStoreTheChoice) {
  settle();
  // No widget type is given, so the segment is found by its label alone.
  ASSERT_TRUE(driver.click("Dark", draw()));
  EXPECT_EQ(app().settings.theme, settings::ThemeChoice::Dark);
  ASSERT_TRUE(driver.click("Light", draw()));
  EXPECT_EQ(app().settings.theme, settings::ThemeChoice::Light);
  const auto system = driver.record("Match system");
  const auto light = driver.record("Light");
  ASSERT_TRUE(system && light);
  // Left to right, "Match system" comes before "Light"; the Arabic test expects the opposite.
  EXPECT_LT(system->rect.min.x, light->rect.min.x);
}

// Right to left: the label at the right edge, its control at the left, and
// the theme segments in the reverse order.
TEST_F(SettingsBodyTest, ArabicRowsRunRightToLeft) {
  app().settings.language = "ar";
  text::set_language(*text::language_by_code("ar"));
  settle();
  // The label is looked up by its translation, so this must come after the language switch. The
  // drop-down is found by its id, which isn't translated.
  const auto label = driver.record(text::tr("Language"), WidgetType::Label);
  const auto list = driver.record("language", WidgetType::ComboBox);
  ASSERT_TRUE(label && list);
  EXPECT_EQ(list->value, "العربية");
  // Compares the list's right edge with the label's left edge, so the two must not even overlap.
  EXPECT_LT(list->rect.max.x, label->rect.min.x);
  // Measured from outer edge to outer edge, the row must fill the whole 480 of the column, give or
  // take 1.
  EXPECT_NEAR(label->rect.max.x - list->rect.min.x, kSettingsBodyWidth, 1);
  const auto system = driver.record(text::tr("Match system"));
  const auto light = driver.record(text::tr("Light"));
  ASSERT_TRUE(system && light);
  EXPECT_GT(system->rect.min.x, light->rect.min.x);
}

// The signed-channel entries belong to the other settings form.
TEST_F(SettingsBodyTest, NeitherThisComputerNorAbout) {
  settle();
  EXPECT_FALSE(shows("This computer"));
  EXPECT_FALSE(shows("About Vakro Launcher"));
}

TEST_F(SettingsBodyTest, ARowPutsItsControlAtTheFarEdgeOrBelowWhenNarrow) {
  const auto row = [this](float width) {
    return [this, width](Ui& root) {
      Ui column = content_column(root, width, false, "row");
      // The control asks for 180. At a width of 400 that leaves 220 for the label, at 200 just 20,
      // so the narrow row has to put the control underneath.
      settings_row(column, driver.world(), "Language", 180,
                   [](Ui& area) { (void)primary_button(area, "Control", ButtonKind::Primary, 180); });
      reserve_column(root, column);
    };
  };
  for (const float width : {400.0f, 200.0f}) {
    driver.run(row(width));
    driver.run(row(width));
    const auto label = driver.record("Language");
    const auto control = driver.record("Control", WidgetType::Button);
    ASSERT_TRUE(label && control) << width;
    // Both widths are measured from the label's left edge, so the test needn't know where the
    // column sits on the screen.
    const float left = label->rect.min.x;
    if (width == 400.0f) {
      EXPECT_NEAR(control->rect.max.x, left + width, 1);
      EXPECT_NEAR(control->rect.center().y, label->rect.center().y, 1);
    } else {
      // Below means clear of the label: the control's top may touch the label's bottom but not
      // overlap it, and it starts at the same left edge.
      EXPECT_GE(control->rect.min.y, label->rect.max.y);
      EXPECT_NEAR(control->rect.min.x, left, 1);
    }
  }
}

// The feed form of the whole settings window, drawn through the dispatcher
// (its footer's cases are the window's own tests).
class SettingsFeedWindowTest : public ::testing::Test {
 public:
  // Opened before the first frame, because the dispatcher draws the dialog held in open_dialog.
  void SetUp() override { state.app.open_dialog = state::dialogs::Settings{}; }
  std::function<void(Ui&)> draw() {
    return [this](Ui& root) {
      // The view takes the palette from the running frame's context, so it is built inside the
      // frame and not kept between passes.
      testing::show_dialogs_applied(root, feed_view(&palette(root.context())), state.app, state.shell,
                                    find_cjk_font);
    };
  }
  // The window asks for Arabic glyphs: its texts settle a pass later.
  void settle(LibraryDriver& driver) {
    for (int pass = 0; pass < 4; ++pass) driver.run(draw());
  }

  StateFixture state;
  // Never finds a font, so a stored language that needs one must lead to the warning.
  GuiFrameContext::CjkFontFinder find_cjk_font = [](const text::Language&) { return std::nullopt; };
};

TEST_F(SettingsFeedWindowTest, ShowsNeitherThisComputerNorAbout) {
  LibraryDriver driver;
  settle(driver);
  EXPECT_FALSE(driver.record("This computer"));
  EXPECT_FALSE(driver.record("About Vakro Launcher"));
}

// The frame's font finder reaches the body's language choice.
TEST_F(SettingsFeedWindowTest, TheDispatchersFontFinderReachesTheBody) {
  // Stored directly, without a click. The warning then appears only if the finder handed to the
  // dispatcher, which finds nothing, is the one the body asks.
  state.app.settings.language = "ja";
  LibraryDriver driver;
  settle(driver);
  EXPECT_TRUE(driver.record(kFontWarning));
}

}  // namespace
}  // namespace vakro::ui::dialogs
