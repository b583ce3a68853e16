// The app list's choice of form and its notice when nothing shows.
#include "ui/library/app_list.h"

#include <gtest/gtest.h>

#include "library_driver.h"

namespace vakro::ui::library {
namespace {

using namespace testing;

// Draws the app list with nothing to list, once per view mode, and checks what comes back: no
// click, no shown apps, one notice placed against the free area measured in that same pass, and no
// message to the host. Both modes must give the same notice at the same place.
TEST(AppList, NothingToShowSaysSoCentredFortyPixelsDownInEitherView) {
  for (const settings::ViewMode view : {settings::ViewMode::Grid, settings::ViewMode::Table}) {
    LibraryDriver driver;
    StateFixture state;
    state.app.settings.view = view;
    Rect area;
    const auto draw = [&](Ui& ui) {
      area = ui.available_rect();
      const state::LibraryPass pass = draw_app_list(ui, current_view(&kLightPalette), state.app, {});
      EXPECT_FALSE(pass.click);
      EXPECT_TRUE(pass.shown.empty());
    };
    driver.run(draw);
    driver.run(draw);
    const std::optional<WidgetRecord> notice = driver.record("No apps match");
    ASSERT_TRUE(notice.has_value());
    EXPECT_FLOAT_EQ(notice->rect.min.y, area.min.y + 40);
    EXPECT_NEAR(notice->rect.center().x, area.center().x, 0.5f);
    EXPECT_TRUE(state.host->transcript.empty());
  }
}

}  // namespace
}  // namespace vakro::ui::library
