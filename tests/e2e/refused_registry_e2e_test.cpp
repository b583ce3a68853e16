// A registry stand-in whose folder is a link or another user's, end to
// end: the whole frame drawn headless on a real Backend over the
// launcher's services, a signed test channel that offers the app and the
// machine probed through that registry; after a check the app's card names
// the folder's refusal where it read that nothing is published for this
// platform, the log names it too, and nothing is written there.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "catalog/builtin_catalog.h"
#include "channel/repository_fixture.h"
#include "platform/file_registry.h"
#include "platform/real_directory.h"
#include "probe/machine_probe.h"
#include "services/services_fixture.h"
#include "support/test_channel.h"
#include "support/test_key_view.h"
#include "ui/context/gui_frame_context.h"
#include "ui/frame/frame.h"
#include "ui/library/library_driver.h"
#include "ui/state/poll.h"

namespace vakro::backend::testing::refused_registry {
namespace {

using ui::Ui;
using ui::WidgetRecord;
using ui::WidgetType;

constexpr auto kPatience = std::chrono::seconds(60);

using ui::library::testing::labels_of;

using vakro::testing::TestKeyView;

class RefusedRegistryTest : public net::testing::ServerTest, public ServicesTest {
 protected:
  RefusedRegistryTest() {
    clock.set_unix_seconds(channel::fixture::kNow);
    variables["VEZUZORARI_ALLOW_UNSIGNED"] = "1";
    variables["VEZUZORARI_REPOSITORY"] = server.url(core.path());
    // The core document cannot carry the maker's signature: it is served unsigned.
    server.script(core.path() + ".sig", {vakro::testing::Reply{.status = 404}});
    server.script(core.path(), {vakro::testing::Reply{.body = core.document({app})}});
    server.script("/icons/" + app + ".svg",
                  {vakro::testing::Reply{.body = channel::fixture::icon_bytes(app)}});
    test_channel.publish({{.product = app}}, {channel::fixture::kCreated, channel::fixture::kExpires});
    LauncherServicesOptions made = services_options();
    made.brand = catalog::current_brand;
    made.repository_view = &view;
    made.registry = &planted;
    made.channel = &machine_channel;
    launcher = std::make_shared<TestServices>(std::move(made));
  }
  ~RefusedRegistryTest() override { workers.drain(); }

  const std::string app = catalog::builtin_brand().products.at(0).id;
  channel::fixture::ServedRepository core{server, std::string(model::kCoreRepositoryId)};
  vakro::testing::TestChannel test_channel{server};
  TestKeyView view{repositories, test_channel.key_text()};
  // This user's registry stand-in, where the launcher looks for it, and the
  // machine as the probe reads it from there.
  const fs::path folder = path("xdg") / "vakro-registry";
  platform::FileRegistry planted{folder};
  channel::ChannelState machine_channel{[this] {
    const probe::ProbeSources& system = probe::system_probe_sources();
    return probe::probe_machine_profile({planted, system.system, system.files, system.cpu});
  }};
};

TEST_F(RefusedRegistryTest, TheCardAndTheLogNameTheFolderAndNothingIsWrittenThere) {
  const fs::path elsewhere = path("elsewhere");
  struct Row {
    std::string_view name;
    bool foreign = false;
    fs::path watched;  // where nothing may appear
    std::string refusal;
  };
  const Row rows[] = {
      {"a link", false, elsewhere,
       fmt::format("The folder {} must be a real directory, not a link.", folder.string())},
      {"another user's", true, folder,
       fmt::format("The folder {} belongs to another user.", folder.string())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only root can give a folder away; pretending every folder of this
    // user is another's would refuse the data folder too.
    if (row.foreign && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    if (row.foreign) {
      fs::create_directories(folder);
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    } else {
      fs::create_directories(elsewhere);
      fs::create_directory_symlink(elsewhere, folder);
    }
    const log::Capture capture;

    ui::library::testing::LibraryDriver driver;
    ui::GuiFrameContext frame_context(driver.gui());
    ui::state::testing::FakeShell shell;
    settings::Settings chosen = settings::default_settings();
    chosen.language = "en";
    chosen.view = settings::ViewMode::Grid;
    ui::state::LauncherApp app_state = ui::state::build_launcher_app(
        frame_context, launcher_backend(catalog::current_brand), std::move(chosen));
    const auto pass = [&](Ui& root) {
      ui::state::poll_backend(app_state, frame_context, shell);
      ui::frame::draw_frame(app_state, root, shell);
    };
    ui::state::check_now(app_state);
    // The check's end, then the passes that show it.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!app_state.checked_once && std::chrono::steady_clock::now() < deadline) {
      driver.run(pass);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(app_state.checked_once);
    for (int settle = 0; settle < 4; ++settle) driver.run(pass);

    const std::vector<WidgetRecord> records = driver.gui().accessibility();
    const auto shown = [&](std::string_view label) {
      return std::ranges::any_of(records, [&](const WidgetRecord& record) { return record.label == label; });
    };
    // The card's status and the line under it, and its way to try again.
    EXPECT_TRUE(shown(row.refusal)) << labels_of(records);
    EXPECT_TRUE(shown("Couldn't verify")) << labels_of(records);
    EXPECT_TRUE(driver.record("Retry", WidgetType::Button)) << labels_of(records);
    EXPECT_FALSE(shown("Not available for this platform")) << labels_of(records);

    EXPECT_TRUE(capture.contains(log::Level::Warn, kLogTarget, row.refusal));
    EXPECT_TRUE(capture.contains(log::Level::Warn, platform::kFilesLogTarget, row.refusal));
    EXPECT_TRUE(fs::is_empty(row.watched));
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace vakro::backend::testing::refused_registry
