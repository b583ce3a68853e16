/*
 * Turns the widgets a pass recorded into JSON and puts it in a file. demo_record_writer reads the
 * environment once and returns an observer that holds the path. Each call of the observer sends
 * the context's widgets and the window's placement through demo_record_json and replaces the file.
 */
#include "shell/demo_record.h"

#include <cmath>
#include <string_view>

#include "base/json_writer.h"
#include "base/log.h"
#include "platform/environment.h"
#include "platform/text_file.h"

namespace vakro::shell {
namespace {

std::string_view type_name(ui::WidgetType type) {
  switch (type) {
    case ui::WidgetType::Label:
      return "label";
    case ui::WidgetType::Button:
      return "button";
    case ui::WidgetType::Link:
      return "link";
    case ui::WidgetType::CheckBox:
      return "check_box";
    case ui::WidgetType::RadioButton:
      return "radio_button";
    case ui::WidgetType::TextEdit:
      return "text_edit";
    case ui::WidgetType::Image:
      return "image";
    case ui::WidgetType::Other:
      return "other";
    case ui::WidgetType::ToggleSwitch:
      return "toggle_switch";
    case ui::WidgetType::ComboBox:
      return "combo_box";
    case ui::WidgetType::MenuButton:
      return "menu_button";
    case ui::WidgetType::ScrollBar:
      return "scroll_bar";
    case ui::WidgetType::Alert:
      return "alert";
  }
  return "other";
}

// Rounds to the nearest unit, halves away from zero: 10.5 points at 1.5 units per point make
// 15.75, so 16. A NaN or infinite product gives 0, because llround has no defined result for it.
std::int64_t units(float points, float units_per_point) {
  const double value = static_cast<double>(points) * units_per_point;
  return std::isfinite(value) ? std::llround(value) : 0;
}

}  // namespace

std::string demo_record_json(const std::vector<ui::WidgetRecord>& widgets,
                             const ui::ScreenPlacement& placement) {
  json::Writer out;
  out.begin_array();
  for (const ui::WidgetRecord& widget : widgets) {
    const float scale = placement.units_per_point;
    out.begin_object().key("type").string(type_name(widget.type)).key("label").string(widget.label);
    // The key is written before the choice below, so each object has it; null marks a widget
    // without a selected state.
    out.key("enabled").boolean(widget.enabled).key("selected");
    if (widget.selected) {
      out.boolean(*widget.selected);
    } else {
      out.null();
    }
    // The placement is in screen units already, so only the widget's offset is scaled. Position
    // and size are rounded apart: at scale 1, a left edge of 0.4 and a width of 0.4 both give 0,
    // though the right edge at 0.8 would round to 1.
    out.key("rect")
        .begin_object()
        .key("x")
        .integer(placement.x + units(widget.rect.min.x, scale))
        .key("y")
        .integer(placement.y + units(widget.rect.min.y, scale))
        .key("width")
        .integer(units(widget.rect.width(), scale))
        .key("height")
        .integer(units(widget.rect.height(), scale))
        .end_object();
    out.end_object();
  }
  out.end_array();
  return out.take();
}

ui::PassObserver demo_record_writer() {
  const std::optional<std::string> file = platform::process_environment()("VAKRO_DEMO_A11Y_FILE");
  // A variable set to empty text counts as unset too.
  if (!file || file->empty()) return {};
  // Mutable, because warned lives in the closure and changes from one pass to the next.
  return [path = std::filesystem::path(*file), warned = false](const ui::GuiContext& gui,
                                                               const ui::ScreenPlacement& placement) mutable {
    auto written = platform::write_file_atomically(path, demo_record_json(gui.accessibility(), placement));
    if (!written && !warned) {
      warned = true;  // once, not every frame
      log::warn("VakroLauncher", "the window record was not written: {}", written.error());
    }
  };
}

}  // namespace vakro::shell
