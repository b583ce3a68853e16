// The downloads folder opened from the File menu where nothing can open
// a folder, end to end: the whole frame drawn headless on a real Backend
// over the launcher's services, the explorer.exe stand-in finding no
// opener, then the error toast and the settings' cache section.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_environment.h"
#include "services/services_fixture.h"
#include "support/scoped_environment.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/library/library_driver.h"

namespace vakro::backend::testing::downloads_folder {
namespace {

using ui::Ui;
using ui::WidgetRecord;
using ui::WidgetType;

constexpr auto kPatience = std::chrono::seconds(60);

std::string labels_of(const std::vector<WidgetRecord>& records) {
  std::string all;
  for (const WidgetRecord& record : records) all += "[" + record.label + "] ";
  return all;
}

class DownloadsFolderTest : public ServicesTest {
 protected:
  DownloadsFolderTest() {
    // A desktop without xdg-open: explorer.exe has nothing to hand the folder to.
    fs::create_directories(path("no-opener"));
    environment.set("PATH", path("no-opener").c_str());
    LauncherServicesOptions made = services_options();
    made.children = install::ChildContext{
        .environment = platform::windows_environment(platform::process_environment()), .workers = &workers};
    launcher = std::make_shared<TestServices>(std::move(made));
  }

  test_support::Environment environment;
};

TEST_F(DownloadsFolderTest, AFolderNothingOpensShowsAnErrorToastAndTheCacheSectionsLine) {
  ui::library::testing::LibraryDriver driver;
  ui::GuiFrameContext frame_context(driver.gui());
  ui::state::testing::FakeShell shell;
  settings::Settings chosen = settings::default_settings();
  chosen.language = "en";
  std::unique_ptr<Backend> backend = launcher_backend();
  const std::string folder = (backend->dirs().cache / "downloads").string();
  ui::state::LauncherApp app =
      ui::state::build_launcher_app(frame_context, std::move(backend), std::move(chosen));
  const auto pass = [&](Ui& root) {
    ui::state::poll_backend(app, frame_context, shell);
    ui::frame::draw_frame(app, root, shell);
  };
  // Passes until `found` holds of the last one's record.
  const auto wait_for = [&](const std::function<bool(const WidgetRecord&)>& found) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    const auto seen = [&] { return std::ranges::any_of(driver.gui().accessibility(), found); };
    while (!seen() && std::chrono::steady_clock::now() < deadline) {
      driver.run(pass);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return seen();
  };
  const auto named = [](std::string label) {
    return [label](const WidgetRecord& record) { return record.label == label; };
  };

  ASSERT_TRUE(wait_for(named("File"))) << labels_of(driver.gui().accessibility());
  ASSERT_TRUE(driver.click("File", pass));
  driver.run(pass);
  ASSERT_TRUE(driver.click("Open downloads folder", pass)) << labels_of(driver.gui().accessibility());

  const std::string why = "explorer: xdg-open was not found";
  ASSERT_TRUE(wait_for([&](const WidgetRecord& record) {
    return record.type == WidgetType::Alert && record.label == "Couldn't open " + folder + ": " + why;
  })) << labels_of(driver.gui().accessibility());
  EXPECT_TRUE(std::ranges::any_of(app.toasts, [](const ui::state::Toast& toast) { return toast.is_error; }));

  app.open_dialog = ui::state::dialogs::Settings{};
  EXPECT_TRUE(wait_for(named("The cache action could not be completed.")))
      << labels_of(driver.gui().accessibility());
  EXPECT_TRUE(wait_for(named(why))) << labels_of(driver.gui().accessibility());
}

}  // namespace
}  // namespace vakro::backend::testing::downloads_folder
