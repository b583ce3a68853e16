// A repository the user added, end to end: the window state on a real
// Backend over the launcher's services, its repositories drawn headless
// as the settings list draws them after each poll, a signed repository of
// three apps served over HTTPS on 127.0.0.1, then the same repository gone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/brand.h"
#include "channel/repository_fixture.h"
#include "channel/repository_registry.h"
#include "services/services_fixture.h"
#include "settings/repository_list.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/repository_group.h"
#include "ui/library/library_driver.h"
#include "ui/state/repository_view.h"

namespace vakro::backend::testing {
namespace {

using ui::Ui;

constexpr auto kPatience = std::chrono::seconds(60);

using ui::library::testing::labels_of;

class SettingsRepositoryTest : public net::testing::ServerTest, public ServicesTest {
 protected:
  SettingsRepositoryTest() {
    clock.set_unix_seconds(channel::fixture::kNow);
    // The list the window sends reaches the process's registry, as in the launcher.
    LauncherServicesOptions made = services_options();
    made.brand = catalog::current_brand;
    made.repositories = &channel::process_repository_registry();
    launcher = std::make_shared<TestServices>(std::move(made));
  }
  ~SettingsRepositoryTest() override {
    workers.drain();
    channel::process_repository_registry().set_repository_configs({});
  }

  std::unique_ptr<Backend> started_backend() {
    BackendOptions made = options();
    made.brand = catalog::current_brand;
    made.services = launcher;
    auto backend = std::make_unique<Backend>(std::move(made));
    workers.drain();
    return backend;
  }

  channel::fixture::ServedRepository extra{server, "extra"};
};

// Polls the backend and draws the list as the settings do, one group per
// entry in its own id scope, the frame's edits applied after the last.
void draw_repositories(Ui& root, ui::state::LauncherApp& app) {
  std::vector<model::RepositoryConfig>& live = app.settings.vakro.repositories;
  settings::ensure_core_repository(live);
  const std::vector<model::RepositoryConfig> snapshot = ui::state::clone_repository_configs(live);
  ui::state::RepositoryEdits edits;
  Ui column = ui::dialogs::content_column(root, 480, false, "repositories");
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    Ui entry = column.child(column.available_rect(), ui::Direction::TopDown, snapshot[i].id);
    entry.set_clip_rect(column.clip_rect());
    ui::dialogs::repository_group(entry,
                                  {.world = ui::state::testing::current_view(&ui::palette(root.context())),
                                   .repository = snapshot[i],
                                   .live = live,
                                   .index = i,
                                   .length = snapshot.size(),
                                   .edits = edits});
    ui::dialogs::reserve_column(column, entry);
  }
  ui::state::apply_repository_edits(live, edits);
}

TEST_F(SettingsRepositoryTest, AnAddedRepositoryShowsItsAppsThenItsCachedCopyOnceGone) {
  ASSERT_TRUE(catalog::current_brand().runtime_catalog);
  extra.publish({"tool", "kit", "gizmo"});

  ui::library::testing::LibraryDriver driver;
  ui::GuiFrameContext frame_context(driver.gui());
  ui::state::testing::FakeShell shell;
  settings::Settings chosen = settings::default_settings();
  chosen.language = "en";
  chosen.vakro.repositories = {settings::builtin_repository(), extra.config()};
  ui::state::LauncherApp app =
      ui::state::build_launcher_app(frame_context, started_backend(), std::move(chosen));
  const auto pass = [&](Ui& ui) {
    ui::state::poll_backend(app, frame_context, shell);
    draw_repositories(ui, app);
  };
  // Passes until the extra group's status line reads `line`.
  const auto wait_for = [&](const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!driver.record(line) && std::chrono::steady_clock::now() < deadline) {
      driver.run(pass);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return driver.record(line).has_value();
  };

  driver.run(pass);  // the first poll hands the list to the backend
  EXPECT_TRUE(driver.record("Never refreshed \u00B7 Offline")) << labels_of(driver.gui().accessibility());
  app.host->dispatch_request(requests::CheckUpdates{true});
  const std::string fresh = ui::state::utc_minute_text(channel::fixture::kNow) + " \u00B7 OK";
  ASSERT_TRUE(wait_for(fresh)) << labels_of(driver.gui().accessibility());
  EXPECT_TRUE(driver.record("3 apps"));
  EXPECT_TRUE(driver.record(extra.config().url));
  // The document names the repository.
  EXPECT_TRUE(driver.record("Extra"));

  // A check asked for while one runs is dropped: the first ends first.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (app.check_running && std::chrono::steady_clock::now() < deadline) {
    driver.run(pass);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(app.check_running);

  extra.go_offline();
  clock.set_unix_seconds(channel::fixture::kNow + 600);
  app.host->dispatch_request(requests::CheckUpdates{true});
  const std::string cached = ui::state::utc_minute_text(channel::fixture::kNow) + " \u00B7 Offline (cached)";
  ASSERT_TRUE(wait_for(cached)) << labels_of(driver.gui().accessibility());
  EXPECT_TRUE(driver.record("3 apps"));
}

}  // namespace
}  // namespace vakro::backend::testing
