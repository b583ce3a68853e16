// The downloads folder opened from the File menu, end to end: the whole
// frame drawn headless on a real Backend over the launcher's services and
// the explorer.exe stand-in. Where nothing can open a folder: the error
// toast and the settings' cache section. Where the opener stays, as a
// foreground file manager keeps it: the cache state all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_environment.h"
#include "services/services_fixture.h"
#include "support/scoped_environment.h"
#include "support/staying_child.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/library/library_driver.h"

namespace vakro::backend::testing::downloads_folder {
namespace {

using ui::Ui;
using ui::WidgetRecord;
using ui::WidgetType;

constexpr auto kPatience = std::chrono::seconds(60);

using ui::library::testing::labels_of;

class DownloadsFolderTest : public ServicesTest {
 protected:
  // The desktop's xdg-open runs `opener`; none: there is no xdg-open. The
  // launcher waits `wait` for explorer, which waits for xdg-open longer
  // than any opener here runs.
  void use_opener(const std::optional<std::string>& opener, std::chrono::nanoseconds wait) {
    fs::create_directories(path("opener"));
    if (opener) {
      std::ofstream(path("opener/xdg-open")) << "#!/bin/sh\n" << *opener << "\n";
      fs::permissions(path("opener/xdg-open"), fs::perms::owner_all);
    }
    environment.set("PATH", path("opener").c_str());
    std::ofstream(path("scenario.txt")) << "explorer: wait 600000\n";
    environment.set("VAKRO_STANDIN_SCENARIO", path("scenario.txt").c_str());
    LauncherServicesOptions made = services_options();
    made.children = install::ChildContext{
        .environment = platform::windows_environment(platform::process_environment()), .workers = &workers};
    made.folder_opener_wait = wait;
    launcher = std::make_shared<TestServices>(std::move(made));
  }

  // The window over the launcher's backend, with the File menu's "Open
  // downloads folder" clicked.
  void open_from_the_file_menu() {
    settings::Settings chosen = settings::default_settings();
    chosen.language = "en";
    std::unique_ptr<Backend> backend = launcher_backend();
    folder = (backend->dirs().cache / "downloads").string();
    app.emplace(ui::state::build_launcher_app(frame_context, std::move(backend), std::move(chosen)));
    ASSERT_TRUE(wait_for(named("File"))) << labels_of(driver.gui().accessibility());
    ASSERT_TRUE(driver.click("File", pass));
    driver.run(pass);
    ASSERT_TRUE(driver.click("Open downloads folder", pass)) << labels_of(driver.gui().accessibility());
  }

  // Passes until `done` holds.
  bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      driver.run(pass);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // Passes until `found` holds of the last one's record.
  bool wait_for(const std::function<bool(const WidgetRecord&)>& found) {
    return wait_until([&] { return std::ranges::any_of(driver.gui().accessibility(), found); });
  }
  static std::function<bool(const WidgetRecord&)> named(std::string label) {
    return [label](const WidgetRecord& record) { return record.label == label; };
  }

  test_support::Environment environment;
  ui::library::testing::LibraryDriver driver;
  ui::GuiFrameContext frame_context{driver.gui()};
  ui::state::testing::FakeShell shell;
  std::optional<ui::state::LauncherApp> app;
  std::string folder;
  std::function<void(Ui&)> pass = [this](Ui& root) {
    ui::state::poll_backend(*app, frame_context, shell);
    ui::frame::draw_frame(*app, root, shell);
  };
};

TEST_F(DownloadsFolderTest, AFolderNothingOpensShowsAnErrorToastAndTheCacheSectionsLine) {
  // A desktop without xdg-open: explorer.exe has nothing to hand the folder to.
  use_opener(std::nullopt, std::chrono::minutes(10));
  open_from_the_file_menu();

  const std::string why = "explorer: xdg-open was not found";
  ASSERT_TRUE(wait_for([&](const WidgetRecord& record) {
    return record.type == WidgetType::Alert && record.label == "Couldn't open " + folder + ": " + why;
  })) << labels_of(driver.gui().accessibility());
  EXPECT_TRUE(std::ranges::any_of(app->toasts, [](const ui::state::Toast& toast) { return toast.is_error; }));

  app->open_dialog = ui::state::dialogs::Settings{};
  EXPECT_TRUE(wait_for(named("The cache action could not be completed.")))
      << labels_of(driver.gui().accessibility());
  EXPECT_TRUE(wait_for(named(why))) << labels_of(driver.gui().accessibility());
}

// The answer to the open itself: the settings, not yet opened, have asked
// for no state of their own.
TEST_F(DownloadsFolderTest, AnOpenerThatStaysStillGetsTheCacheStateAnswered) {
  test_support::StayingChild staying(path("staying"));
  use_opener(staying.lines(), std::chrono::milliseconds(20));
  open_from_the_file_menu();

  ASSERT_TRUE(wait_until([&] { return ui::state::stored_download_cache(frame_context) != nullptr; }));
  EXPECT_FALSE(staying.has_ended()) << "the state waited for the opener's end";
  const ui::state::DownloadCacheRecord* stored = ui::state::stored_download_cache(frame_context);
  EXPECT_EQ(stored->report.folder, folder);
  EXPECT_EQ(stored->report.message, std::nullopt);
  EXPECT_FALSE(
      std::ranges::any_of(app->toasts, [](const ui::state::Toast& toast) { return toast.is_error; }));

  app->open_dialog = ui::state::dialogs::Settings{};
  EXPECT_TRUE(wait_for(named(folder))) << labels_of(driver.gui().accessibility());
  EXPECT_FALSE(
      std::ranges::any_of(driver.gui().accessibility(), named("The cache action could not be completed.")));
  EXPECT_FALSE(staying.has_ended());
}

}  // namespace
}  // namespace vakro::backend::testing::downloads_folder
