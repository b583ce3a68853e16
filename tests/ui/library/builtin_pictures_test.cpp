// The window's own icons as its views draw them at each scale the build
// drew them for: every one comes from its pixels drawn at build time, and
// this process, as the window's, never maps librsvg or what it brings.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "catalog/catalog_lookup.h"
#include "library_driver.h"
#include "ui/library/app_table.h"
#include "ui/library/card_grid.h"
#include "ui/library/details_drawer.h"
#include "ui/toolkit/prebuilt_pictures.h"

namespace vakro::ui::library {
namespace {

using namespace testing;

// Draws the table, the framed rows, the cards and the details drawer at five scales and checks
// that the icons they load have pixels prepared at exactly the decoded size. Each scale gets a
// fresh context, so no picture carries over to the next scale, while the four views share one. At
// the end the process's own memory map is searched for the libraries that SVG rendering would
// bring in.
std::vector<std::string> svg_libraries_mapped() {
  std::vector<std::string> found;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    for (const char* name :
         {"librsvg", "libcairo", "libpixman", "libpango", "libglib-2", "libgobject", "libgio-2"}) {
      // A library usually has several mappings, one line each, so a name already found is not
      // added again.
      if (line.find(name) != std::string::npos && std::ranges::find(found, name) == found.end())
        found.emplace_back(name);
    }
  }
  return found;
}

TEST(BuiltInPictures, EveryIconTheViewsDrawIsItsPixelsDrawnAtBuildTime) {
  StateFixture state;
  std::vector<std::string> ids;
  for (const AppRow& row : state.app.apps) ids.push_back(row.id());
  ASSERT_FALSE(ids.empty());
  state.app.selected_app = ids.front();
  const AppRow& first = state.app.apps.front();
  const catalog::ProductDetails* details = catalog::product_details(first.id());
  ASSERT_NE(details, nullptr);
  for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale);
    const auto gui = GuiContext::create();
    install_fonts(*gui, nullptr);
    // The window is taller than the 7800 the views draw into, so rows and cards are not left out
    // for lying below the view.
    HeadlessDriver driver(gui, {1120, 8000}, scale);
    const state::ViewContext world = view_of(catalog::current_brand(), &palette(*gui));
    const auto in_list = [&](auto draw) {
      // `draw` is copied into the returned function because the parameter is gone once `in_list`
      // returns.
      return [&, draw](Ui& ui) {
        Ui list = ui.child(Rect::from_min_size(ui.cursor(), {1000, 7800}), Direction::TopDown, "list");
        draw(list);
      };
    };
    // Smallest first, so each view asks for the icons larger than the one before.
    const std::vector<std::pair<const char*, std::function<void(Ui&)>>> views{
        {"table", in_list([&](Ui& list) { (void)draw_app_table(list, world, state.app, ids); })},
        {"rows", in_list([&](Ui& list) { (void)draw_framed_rows(list, world, state.app, ids); })},
        {"cards", in_list([&](Ui& list) { (void)draw_card_grid(list, world, state.app, ids); })},
        {"drawer", in_list([&](Ui& list) {
           (void)draw_details_drawer(list, world, state.app, state.app.picture_index, first, *details);
         })},
    };
    for (const auto& [name, draw] : views) {
      SCOPED_TRACE(name);
      driver.run(draw);
      // Waits at most 12000 × 5 ms, a minute, and draws again each turn. If loading is still
      // unfinished then, the Ready check below fails.
      for (int i = 0; i < 12000 && gui->images().busy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        driver.run(draw);
      }
      std::size_t drawn = 0;
      for (const catalog::BrandIcon& icon : catalog::current_brand().icons) {
        const ImageEntry* entry = gui->images().find(icon.uri);
        // No entry means that no view has asked for this icon at this scale, so there is no size
        // to look up.
        if (entry == nullptr) continue;
        ++drawn;
        ASSERT_EQ(entry->state, ImageState::Ready) << icon.uri << ": " << entry->error;
        EXPECT_NE(PrebuiltPictures::window().find(icon.bytes, entry->width, entry->height), nullptr)
            << icon.uri << " at " << entry->width << " × " << entry->height;
      }
      EXPECT_GT(drawn, 0u);
    }
  }
  EXPECT_EQ(svg_libraries_mapped(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vakro::ui::library
