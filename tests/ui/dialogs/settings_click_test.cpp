// What the settings window returned, carried out on a window state over the
// fakes: each click does its one thing, and the signed form's pass keeps the
// download-cache record fresh.
#include "ui/state/settings_click.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "text/language.h"
#include "ui/state/about_state.h"

namespace vakro::ui::state {
namespace {

using namespace testing;
namespace requests = backend::requests;

// A click with one field set by `set`.
SettingsClick click_with(const std::function<void(SettingsClick&)>& set) {
  SettingsClick click;
  set(click);
  return click;
}

// `click` receives the app because some clicks carry an edited copy of its settings; `expect`
// receives the whole fixture, as effects may land in the app, the shell, the host or the context.
struct ClickCase {
  std::string_view name;
  std::function<SettingsClick(const LauncherApp&)> click;
  std::function<void(StateFixture&)> expect;
};

TEST(SettingsClickTest, EachClickDoesItsOwnThing) {
  const std::vector<ClickCase> table{
      {"nothing", [](const LauncherApp&) { return SettingsClick{}; },
       [](StateFixture& state) {
         EXPECT_FALSE(state.app.open_dialog);
         EXPECT_TRUE(state.app.toasts.empty());
       }},
      {"settings",
       [](const LauncherApp& app) {
         SettingsClick click;
         // The window hands back a whole settings value, so a case starts from the stored one and
         // changes the fields it is about.
         click.settings = app.settings;
         click.settings->theme = settings::ThemeChoice::Dark;
         click.settings->vakro.check_hours = 9;
         return click;
       },
       [](StateFixture& state) {
         EXPECT_EQ(state.app.settings.theme, settings::ThemeChoice::Dark);
         EXPECT_EQ(state.app.settings.vakro.check_hours, 9);
       }},
      {"language",
       [](const LauncherApp&) {
         SettingsClick click;
         // Checked through the current language, which is global to the process and outlives this
         // row's fixture.
         click.language = text::language_by_code("de");
         return click;
       },
       [](StateFixture&) { EXPECT_EQ(text::current_language().code, "de"); }},
      // The stored copy still holds the switch as it was; it must not undo it.
      {"automatic installation with other edits",
       [](const LauncherApp& app) {
         SettingsClick click;
         click.settings = app.settings;
         click.settings->notify = !app.settings.notify;
         click.auto_update = true;
         return click;
       },
       [](StateFixture& state) {
         EXPECT_TRUE(state.app.settings.auto_update);
         // Compared with the defaults because the app's own value has already been replaced by the
         // time this runs.
         EXPECT_EQ(state.app.settings.notify, !settings::default_settings().notify);
       }},
      {"log-in item",
       [](const LauncherApp&) {
         SettingsClick click;
         click.autostart = true;
         return click;
       },
       [](StateFixture& state) {
         EXPECT_EQ(state.shell.autostart_calls, std::vector<bool>{true});
         EXPECT_TRUE(state.app.toasts.empty());
       }},
      {"cache",
       [](const LauncherApp&) {
         SettingsClick click;
         click.cache_action = requests::DownloadCache{requests::kClearCache};
         return click;
       },
       [](StateFixture& state) {
         // The list must match exactly: the feed form sends the button's request and puts no
         // report request of its own before it.
         EXPECT_EQ(state.host->sent<requests::DownloadCache>(),
                   std::vector{requests::DownloadCache{requests::kClearCache}});
       }},
      {"add repository",
       [](const LauncherApp&) { return click_with([](SettingsClick& c) { c.add_repository = true; }); },
       [](StateFixture& state) {
         const AddRepositoryState* page = add_repository_page(state.context);
         ASSERT_NE(page, nullptr);
         // Comparing with a default state whose `open` is set proves that every compared field
         // starts fresh, not just that the page is there.
         AddRepositoryState fresh;
         fresh.open = true;
         EXPECT_EQ(*page, fresh);
         // The page lives in the context's state, so it does not occupy the app's dialog slot,
         // unlike the about page in the next row.
         EXPECT_FALSE(state.app.open_dialog);
       }},
      {"about", [](const LauncherApp&) { return click_with([](SettingsClick& c) { c.about = true; }); },
       [](StateFixture& state) {
         ASSERT_TRUE(state.app.open_dialog);
         EXPECT_TRUE(std::holds_alternative<dialogs::About>(*state.app.open_dialog));
         ASSERT_NE(about_page_state(state.context), nullptr);
         // The opening moment is the frame's time, so it compares exactly.
         EXPECT_EQ(about_page_state(state.context)->opened_at, state.context.time);
       }},
      {"quit", [](const LauncherApp&) { return click_with([](SettingsClick& c) { c.quit = true; }); },
       [](StateFixture& state) { EXPECT_EQ(state.shell.quits, 1); }},
  };
  for (const ClickCase& row : table) {
    SCOPED_TRACE(row.name);
    // The language row changes a global, so each row begins from English; the reset after the loop
    // does the same for the tests that follow.
    text::set_language(text::english());
    StateFixture state;
    // The feed view is used on purpose: the signed one would add a cache report to every row and
    // break the empty transcript expected below.
    apply_settings_click(feed_view(), state.app, state.context, state.shell, row.click(state.app));
    row.expect(state);
    // These checks make sure a click has no side effect that belongs to another row. They go by
    // the row's name, so renaming "cache", "quit" or "log-in item" means changing them too.
    if (row.name != "cache") {
      EXPECT_TRUE(state.host->transcript.empty());
    }
    if (row.name != "quit") {
      EXPECT_EQ(state.shell.quits, 0);
    }
    if (row.name != "log-in item") {
      EXPECT_TRUE(state.shell.autostart_calls.empty());
    }
  }
  text::set_language(text::english());
}

TEST(SettingsClickTest, ARefusedLogInItemToastsTheShellsReason) {
  StateFixture state;
  state.shell.autostart_error = "denied";
  apply_settings_click(feed_view(), state.app, state.context, state.shell,
                       click_with([](SettingsClick& c) { c.autostart = false; }));
  EXPECT_EQ(state.shell.autostart_calls, std::vector<bool>{false});
  ASSERT_EQ(state.app.toasts.size(), 1u);
  EXPECT_EQ(state.app.toasts.front().text, "Couldn't change the login item: denied");
  EXPECT_TRUE(state.app.toasts.front().is_error);
}

// On the signed channel every pass of the window keeps the record fresh,
// and the report is asked for before the button's own request.
TEST(SettingsClickTest, TheSignedFormsPassRefreshesTheCacheRecordFirst) {
  StateFixture state;
  const SettingsClick open = click_with(
      [](SettingsClick& c) { c.cache_action = requests::DownloadCache{requests::kOpenCacheFolder}; });
  // With no record yet, this pass sends the report request and then the folder request. The next
  // pass runs at the same time, finds the record fresh and adds nothing, so two requests are
  // expected.
  apply_settings_click(current_view(), state.app, state.context, state.shell, open);
  apply_settings_click(current_view(), state.app, state.context, state.shell, SettingsClick{});
  EXPECT_EQ(state.host->sent<requests::DownloadCache>(),
            (std::vector{requests::DownloadCache{requests::kReportCache},
                         requests::DownloadCache{requests::kOpenCacheFolder}}));
  // The age must exceed the limit, not just reach it, hence the extra second. The third request is
  // then the new report.
  state.context.time += kCacheRefreshSeconds + 1;
  apply_settings_click(current_view(), state.app, state.context, state.shell, SettingsClick{});
  EXPECT_EQ(state.host->sent<requests::DownloadCache>().size(), 3u);
}

}  // namespace
}  // namespace vakro::ui::state
