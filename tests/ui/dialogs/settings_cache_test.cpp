// The settings window's download-cache section against a real backend in a
// temporary home: the window's own report request reaches the cache
// worker, whose answer fills the folder line and the size.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "services/launcher_services.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dialogs_applied.h"
#include "ui/library/library_driver.h"
#include "ui/state/apply_event.h"

namespace vakro::ui::dialogs {
namespace {

namespace fs = std::filesystem;
using library::testing::LibraryDriver;

// An output stream does not create missing folders, so the parent path is made first. The content
// is a run of one letter because only the size matters.
void write_bytes(const fs::path& file, std::size_t count) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(count, 'x');
}

class SettingsCacheTest : public backend::testing::BackendTest {
 protected:
  SettingsCacheTest() {
    backend::BackendOptions made = options();
    // The lambda captures the fixture and names a reference as its return type, so the services
    // read the fixture's own brand and not a copy of it.
    made.services = std::make_shared<backend::LauncherServices>(backend::LauncherServicesOptions{
        .brand = [this]() -> const catalog::Brand& { return brand; },
        .clock = &clock,
        .environment = [](std::string_view) { return std::optional<std::string>(); },
        .registry = &registry});
    auto owned = std::make_unique<backend::Backend>(std::move(made));
    // Whatever the backend did while starting is finished and its events dropped, so apply_answers
    // later sees only what the window caused.
    workers.drain();
    (void)owned->take_events();
    // The plain pointer has to be taken before ownership moves into the app on the next lines.
    backend = owned.get();
    state::testing::FakeFrameContext start;
    app = state::build_launcher_app(start, std::move(owned), settings::default_settings(),
                                    [](std::string_view) { return std::optional<std::string>(); });
    app.open_dialog = state::dialogs::Settings{};
  }
  // Members are destroyed after this body, so work still queued finishes while the app and the
  // fixture's services exist.
  ~SettingsCacheTest() override { workers.drain(); }

  std::function<void(Ui&)> draw() {
    return [this](Ui& root) { testing::show_dialogs_applied(root, driver.world(), app, shell); };
  }
  // The backend's answers, applied as the window's poll applies them.
  void apply_answers() {
    // The request runs on a worker; waiting here ensures its answer is among the events taken
    // below.
    workers.drain();
    GuiFrameContext context(driver.gui());
    state::ViewContext world = driver.world();
    for (backend::BackendEvent& event : backend->take_events())
      (void)state::apply_backend_event(world, app, context, std::move(event));
  }

  LibraryDriver driver;
  state::testing::FakeShell shell;
  backend::Backend* backend = nullptr;
  state::LauncherApp app;
};

TEST_F(SettingsCacheTest, TheWindowsReportShowsTheFolderAndItsSize) {
  const fs::path downloads = backend->dirs().cache / "downloads";
  // The two files add up to 2,001,500 bytes, which the window shows as "2.0 MB" in decimal units;
  // in units of 1,048,576 it would read 1.9.
  write_bytes(downloads / "daduded" / "setup.msi", 1'500);
  write_bytes(downloads / "other.zip", 2'000'000);

  // This first frame sends the report request, and no answer has been applied yet, so the folder
  // line still reads as loading.
  driver.run(draw());
  EXPECT_TRUE(driver.record("Loading…", WidgetType::Label));
  apply_answers();
  for (int pass = 0; pass < 4; ++pass) driver.run(draw());
  EXPECT_TRUE(driver.record(downloads.string(), WidgetType::Label));
  EXPECT_TRUE(driver.record("2.0 MB", WidgetType::Label));
  EXPECT_FALSE(driver.record("The cache action could not be completed."));
  EXPECT_TRUE(driver.record("Clear cache")->enabled);

  // The clearing's own answer carries the new size, so no further report has to be requested
  // before the window reads zero.
  ASSERT_TRUE(driver.click("Clear cache", draw()));
  apply_answers();
  driver.run(draw());
  EXPECT_TRUE(driver.record("0.0 KB", WidgetType::Label));
  EXPECT_FALSE(fs::exists(downloads / "other.zip"));
}

}  // namespace
}  // namespace vakro::ui::dialogs
