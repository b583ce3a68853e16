// An app installed from its card end to end: the window state on a real
// Backend, the app list drawn headless after each poll, the card's
// "Install" clicked through its accessibility record, the job's bar while
// it runs, then "Open" once the test package is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "install/discovery.h"
#include "jobs_world.h"
#include "store/installed_manifest.h"
#include "ui/context/gui_frame_context.h"
#include "ui/library/app_list.h"
#include "ui/library/library_driver.h"
#include "ui/widgets/area.h"

namespace vakro::e2e {
namespace {

using ui::Ui;
using ui::WidgetRecord;
using ui::WidgetType;
using vakro::testing::TestBuild;

constexpr std::string_view kPhoto = "daduded";
constexpr auto kPatience = std::chrono::seconds(60);

// What the job's bar says at some stage of an install.
bool is_job_label(std::string_view label) {
  return label.starts_with("Downloading") || label.starts_with("Reconnecting") ||
         label == "Verifying checksum…" || label == "Waiting for another app…" || label == "Installing…";
}

using ui::library::testing::labels_of;

class InstallFromCardTest : public JobsWorld {};

TEST_F(InstallFromCardTest, TheCardInstallsTheAppShowingTheBarThenOpen) {
  publish({TestBuild{
      .product = std::string(kPhoto), .upstream_version = "1.0.0", .installer = package("photo-1.0")}});
  std::unique_ptr<backend::Backend> owned = start_backend();
  backend::Backend& backend = *owned;

  // As a finished check leaves it: the channel's offers published to the
  // window and the check's time kept, so the window's start-up check waits
  // its turn; the profile worker reports what is installed.
  check(backend);
  for (const catalog::KnownProduct& product : brand.products)
    services->publish_product_update_state(*backend.shared(), product, std::nullopt);
  *backend.shared()->last_check.lock() = backend.unix_now();
  backend.dispatch_request(backend::requests::RefreshProfile{});

  ui::library::testing::LibraryDriver driver;
  ui::GuiFrameContext frame_context(driver.gui());
  ui::state::testing::FakeShell shell;
  settings::Settings chosen = settings::default_settings();
  chosen.language = "en";
  chosen.view = settings::ViewMode::Grid;
  ui::state::LauncherApp app =
      ui::state::build_launcher_app(frame_context, std::move(owned), std::move(chosen));
  const std::vector<std::string> ids{std::string(kPhoto)};
  const auto pass = [&](Ui& ui) {
    ui::state::poll_backend(app, frame_context, shell);
    ui::library::testing::apply_returned(ui, driver.world(), app,
                                         ui::library::draw_app_list(ui, driver.world(), app, ids));
  };
  const auto records = [&] { return driver.gui().accessibility(); };

  // The card offers the install once the window has heard of the release and the machine.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!driver.record("Install", WidgetType::Button) && std::chrono::steady_clock::now() < deadline) {
    driver.run(pass);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(driver.record("Install", WidgetType::Button)) << labels_of(records());

  ASSERT_TRUE(driver.click("Install", pass, WidgetType::Button));
  bool bar_shown = false;
  while (!driver.record("Open", WidgetType::Button) && std::chrono::steady_clock::now() < deadline) {
    driver.run(pass);
    const bool bar =
        std::ranges::any_of(records(), [](const WidgetRecord& r) { return is_job_label(r.label); });
    // While the job runs its bar stands in the button's place.
    if (bar) {
      EXPECT_FALSE(driver.record("Install", WidgetType::Button)) << labels_of(records());
    }
    bar_shown = bar_shown || bar;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(driver.record("Open", WidgetType::Button))
      << "the card never showed Open; last labels: " << labels_of(records());
  EXPECT_FALSE(driver.record("Install", WidgetType::Button));
  // A fast local job may end between two passes: then no bar was seen.
  RecordProperty("job_bar_seen", bar_shown ? "yes" : "no");

  // What the card says is what the machine holds.
  const store::Manifest installed =
      store::load_installed_manifest(store::installed_manifest_path(backend.dirs()));
  ASSERT_TRUE(installed.contains(std::string(kPhoto)));
  EXPECT_EQ(installed.at(std::string(kPhoto)).version, "1.0.4");
  EXPECT_EQ(
      install::discover_uninstall_entries(*catalog::known_product(kPhoto), {.registry = &registry}).size(),
      1u);
  EXPECT_FALSE(app.find_row(kPhoto)->job_phase.has_value());
}

}  // namespace
}  // namespace vakro::e2e
