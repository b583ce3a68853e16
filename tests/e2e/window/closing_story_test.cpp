// Closing the demo's window to the tray and bringing it back; its look in
// the light theme and in Arabic.
#include <gtest/gtest.h>

#include "e2e/window/story.h"

namespace vakro::e2e {
namespace {

using ClosingStory = Story;

TEST_F(ClosingStory, ToTheTrayAndBackThenLightAndArabic) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(wait_for("Vakro Photo details", "button"));
  ASSERT_TRUE(click("Close", "button"));
  ASSERT_TRUE(wait_for("OK", "button"));
  shot("the tray notice");
  ASSERT_TRUE(click("OK", "button"));
  ASSERT_TRUE(wait_true("the window unmapped", [&] { return windows("Vakro Launcher", true).empty(); }));
  EXPECT_EQ(launcher()->wait_exit(0ms), std::nullopt);  // still running, in the tray

  // A second start hands over to the first, which shows its window.
  EXPECT_EQ(run_again({}), 0);
  ASSERT_TRUE(wait_true("the window shown again", [&] { return !windows("Vakro Launcher", true).empty(); }));
  shot("shown again");

  // The header: dark, then light.
  const std::optional<Widget> title = wait_for("Vakro Launcher", "label");
  const std::optional<Widget> minimise = wait_for("Minimize", "button");
  ASSERT_TRUE(title && minimise);
  const int header_x = (title->x + title->width + minimise->x) / 2;
  const int header_y = minimise->centre_y();
  const auto header = [&] {
    const std::optional<test_support::ScreenImage> image = screen();
    return image ? image->hex_at(header_x, header_y) : std::string();
  };
  EXPECT_EQ(header(), "121316");
  ASSERT_TRUE(click("View", "menu_button"));
  ASSERT_TRUE(click("Theme", "menu_button"));
  ASSERT_TRUE(click("Light", "button"));
  ASSERT_TRUE(wait_true("the light header", [&] { return header() == "f2f1ee"; }));
  shot("light");

  ASSERT_TRUE(click("View", "menu_button"));
  ASSERT_TRUE(click("Language", "menu_button"));
  ASSERT_TRUE(click("العربية", "button"));
  // "File" is the rightmost menu title, and the pane is at the window's right edge.
  ASSERT_TRUE(wait_for("ملف", "menu_button"));
  shot("Arabic");
  const std::vector<Widget> widgets = record();
  const std::optional<Widget> file = find(widgets, "ملف", "menu_button");
  ASSERT_TRUE(file);
  int right_edge = 0;
  for (const Widget& w : widgets) {
    if (w.type == "menu_button" && w.y == file->y) {
      EXPECT_LE(w.x, file->x) << w.label;
    }
    if (w.y < minimise->y + minimise->height) right_edge = std::max(right_edge, w.x + w.width);
  }
  const std::optional<Widget> search = find(widgets, "vakro-pane-search", "text_edit");
  ASSERT_TRUE(search);
  EXPECT_GT(search->x, right_edge / 2);
  EXPECT_GE(search->x + search->width, right_edge - 8);
}

}  // namespace
}  // namespace vakro::e2e
