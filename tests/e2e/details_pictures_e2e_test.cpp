// A picture brought into the details drawer end to end: the window state
// on a real Backend whose record points its pictures at a local HTTPS
// server with an authority of its own, the drawer opened headless, its
// request fetched, kept and handed back, and the bytes decoded on the
// image cache's thread into a texture.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend_fixture.h"
#include "catalog/catalog_lookup.h"
#include "support/details_record.h"
#include "support/https_test_server.h"
#include "ui/context/gui_frame_context.h"
#include "ui/library/details_overlay.h"
#include "ui/library/library_driver.h"
#include "ui/library/screenshot_gallery.h"
#include "ui/state/details_click.h"
#include "ui/state/details_view.h"
#include "ui/widgets/area.h"

namespace vakro::e2e {
namespace {

using ui::Ui;
using ui::WidgetType;
namespace shots = ui::state::screenshots;

constexpr auto kPatience = std::chrono::seconds(30);

// A solid 320 × 200 JPEG, made here.
std::string solid_jpeg() {
  std::vector<std::uint8_t> rgb(320 * 200 * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 60;
    rgb[i + 2] = 30;
  }
  std::string out;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &out, 320, 200, 3, rgb.data(), 90);
  return out;
}

class DetailsPicturesTest : public backend::testing::BackendTest {
 protected:
  vakro::testing::HttpsTestServer server;
  vakro::testing::TrustedTestAuthority trust{server.ca_file()};
};

TEST_F(DetailsPicturesTest, OpeningTheDrawerFetchesAndDecodesItsPicture) {
  static catalog::Brand record;
  record = vakro::testing::details_record({.pictures = 1, .screenshot_base = server.url("")});
  vakro::testing::install_details_record(record);
  brand = record;
  const catalog::ProductDetails& details = record.details.front();
  const std::string id = details.id;
  const std::string name = details.screenshots.front().name;

  const std::optional<std::string> address = catalog::screenshot_url(details, name);
  ASSERT_TRUE(address.has_value());
  const std::string origin = server.url("");
  ASSERT_TRUE(address->starts_with(origin)) << *address;
  const std::string path = address->substr(origin.size());
  const std::string jpeg = solid_jpeg();
  server.script(path, {{.status = 200, .headers = {{"Content-Type", "image/jpeg"}}, .body = jpeg}});

  auto owned = std::make_unique<backend::Backend>(options());
  workers.drain();
  (void)owned->take_events();

  ui::library::testing::LibraryDriver driver;
  ui::GuiFrameContext frame_context(driver.gui());
  ui::state::testing::FakeShell shell;
  settings::Settings chosen = settings::default_settings();
  chosen.language = "en";
  ui::state::LauncherApp app =
      ui::state::build_launcher_app(frame_context, std::move(owned), std::move(chosen));
  const ui::ImageEntry* entry = nullptr;
  const auto pass = [&](Ui& root) {
    ui::state::poll_backend(app, frame_context, shell);
    const ui::state::ViewContext world = driver.world();
    (void)ui::state::take_opened_app(world, app);
    ui::state::apply_details_pass(world, app, frame_context,
                                  ui::library::draw_details_overlay(root, world, app));
    // The drawer's gallery asked for the picture at this size: the same entry.
    if (const auto source = ui::state::screenshot_uri(app, id, name)) {
      entry = ui::library::picture_image(root.context(), *source);
    }
  };

  app.selected_app = id;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((entry == nullptr || entry->state == ui::ImageState::Pending) &&
         std::chrono::steady_clock::now() < deadline) {
    driver.run(pass);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto kept = app.screenshots.find(ui::state::ScreenshotKey{id, name});
  ASSERT_NE(kept, app.screenshots.end());
  const auto* loaded = std::get_if<shots::Loaded>(&kept->second);
  ASSERT_NE(loaded, nullptr) << "the picture never arrived";
  EXPECT_EQ(std::string(loaded->bytes->begin(), loaded->bytes->end()), jpeg);

  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->state, ui::ImageState::Ready) << entry->error;
  EXPECT_EQ(entry->width, 320);
  EXPECT_EQ(entry->height, 200);
  EXPECT_EQ(ui::state::screenshot_uri(app, id, name)->uri, "bytes://screenshots/" + id + "/" + name + ".jpg");

  // One request for the one picture, at its own address.
  std::vector<std::string> asked;
  for (const vakro::testing::ReceivedRequest& request : server.requests()) asked.push_back(request.target);
  EXPECT_EQ(asked, std::vector<std::string>{path});
  EXPECT_TRUE(path.ends_with("/" + id + "/" + name + ".jpg")) << path;

  // The drawer's lead picture offers to enlarge it.
  driver.run(pass);
  EXPECT_TRUE(driver.record("Enlarge picture"));
}

}  // namespace
}  // namespace vakro::e2e
