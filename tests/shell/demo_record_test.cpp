/*
 * Compares the JSON written for recorded widgets with exact expected strings, so field order,
 * escaping and number format are fixed along with the values. The helper builds a record from
 * type, label and rectangle and leaves the other fields at their defaults.
 */
#include "shell/demo_record.h"

#include <gtest/gtest.h>

namespace vakro::shell {
namespace {

ui::WidgetRecord widget(ui::WidgetType type, std::string label, ui::Rect rect) {
  ui::WidgetRecord record;
  record.type = type;
  record.label = std::move(label);
  record.rect = rect;
  return record;
}

// Stories click at these rectangles, so they must be where the screen shows
// the widget: moved by the window's corner and scaled by its units.
TEST(DemoRecord, RectanglesAreOnTheScreenInItsUnits) {
  ui::WidgetRecord install = widget(ui::WidgetType::Button, "Install", ui::Rect{{10.5f, 20}, {110.5f, 52}});
  install.enabled = false;
  ui::WidgetRecord chip = widget(ui::WidgetType::RadioButton, "العربية \"chip\"", ui::Rect{{0, 0}, {4, 4}});
  chip.selected = true;
  // The rectangle is scaled first and the corner added unscaled: x is 10.5 * 2 + 100 = 121, y is
  // 20 * 2 + 40 = 80, and the size 100 by 32 becomes 200 by 64.
  const std::string json = demo_record_json({install, chip}, {.x = 100, .y = 40, .units_per_point = 2.0f});
  EXPECT_EQ(json, R"([{"type":"button","label":"Install","enabled":false,"selected":null,)"
                  R"("rect":{"x":121,"y":80,"width":200,"height":64}},)"
                  R"({"type":"radio_button","label":"العربية \"chip\"","enabled":true,"selected":true,)"
                  R"("rect":{"x":100,"y":40,"width":8,"height":8}}])");
}

TEST(DemoRecord, AWidgetWithoutAPlaceIsWrittenAtZeroNotAsNonsense) {
  const std::string json =
      demo_record_json({widget(ui::WidgetType::Other, "", ui::Rect::nothing())}, {.x = 5, .y = 6});
  // An empty rectangle collapses to the window's corner (5, 6) with no size.
  EXPECT_EQ(json, R"([{"type":"other","label":"","enabled":true,"selected":null,)"
                  R"("rect":{"x":5,"y":6,"width":0,"height":0}}])");
}

}  // namespace
}  // namespace vakro::shell
