// The header row of the dialogs: where the title stands beside the image
// or its gap, in both reading directions, and when the subtitle shows.
#include "ui/dialogs/dialog_header.h"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "ui/library/library_driver.h"
#include "ui/widgets/area.h"

namespace vakro::ui::dialogs {
namespace {

using library::testing::LibraryDriver;

constexpr Rect kBox{{100, 50}, {520, 400}};

struct HeaderCase {
  const char* name;
  bool image;
  bool rtl;
  const char* subtitle;
  float title_edge;  // the title's near edge, from the box's start edge
};

class DialogHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DialogHeaderTest, TitleFollowsTheImageOrItsGap) {
  const HeaderCase& c = GetParam();
  const catalog::Brand& record = catalog::current_brand();
  ASSERT_FALSE(record.icons.empty());
  const catalog::BrandIcon* icon = c.image ? &record.icons.front() : nullptr;
  LibraryDriver driver;
  float below = 0;
  driver.run([&](Ui& root) {
    Ui ui = root.child(kBox, Direction::TopDown, "box");
    ui.set_rtl(c.rtl);
    ui.set_layout({c.rtl ? CrossAlign::End : CrossAlign::Start, 0.0f});
    dialog_header(ui, icon, "Uninstall Vakro Photo?", c.subtitle);
    below = ui.cursor().y;
  });
  const auto title = driver.record("Uninstall Vakro Photo?", WidgetType::Label);
  ASSERT_TRUE(title.has_value());
  if (c.rtl) {
    EXPECT_FLOAT_EQ(kBox.max.x - title->rect.max.x, c.title_edge);
  } else {
    EXPECT_FLOAT_EQ(title->rect.min.x - kBox.min.x, c.title_edge);
  }
  EXPECT_EQ(driver.record("Released 3 May 2026", WidgetType::Button).has_value(), *c.subtitle != '\0');
  // The row is as high as the image or the text, then 14 px of space.
  EXPECT_GE(below - kBox.min.y,
            std::max(c.image ? kHeaderImageSide : 0.0f, title->rect.height()) + kHeaderBelow);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DialogHeaderTest,
    ::testing::Values(HeaderCase{"ImageAndSubtitle", true, false, "Released 3 May 2026", 44},
                      HeaderCase{"NoImageKeepsTheGap", false, false, "", 4},
                      HeaderCase{"RightToLeftImageAtTheRight", true, true, "", 44},
                      HeaderCase{"RightToLeftNoImage", false, true, "Released 3 May 2026", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogFrameTest, ThemeDecidesTheShadow) {
  const Frame dark = dialog_frame(kDarkPalette);
  const Frame light = dialog_frame(kLightPalette);
  EXPECT_EQ(dark.fill, kDarkPalette.background);
  EXPECT_EQ(light.stroke.colour, kLightPalette.border_strong);
  EXPECT_EQ(dark.shadow.colour, Colour::black_alpha(140));
  EXPECT_EQ(light.shadow.colour, Colour::black_alpha(36));
  EXPECT_EQ(light.inner_margin, Margin::same(24));
}

}  // namespace
}  // namespace vakro::ui::dialogs
