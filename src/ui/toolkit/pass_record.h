#pragma once
// What a pass leaves for assistive technology and tests: the record of
// every widget it drew (type, label, state, rectangle) and, when asked
// for, the text blocks it painted, each with its characters in the order
// their glyphs reach the screen. The last finished pass's record is read
// while the next one is made. Window thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/font_id.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/layer_stack.h"

namespace vakro::ui {

// What a widget tells assistive technology, and tests.
enum class WidgetType : std::uint8_t {
  Label,
  Button,
  Link,
  CheckBox,
  RadioButton,
  TextEdit,
  Image,
  Other,
  ToggleSwitch,
  ComboBox,
  MenuButton,
  ScrollBar,
  Alert,  // a notice that shows for a while (a toast)
};
struct WidgetRecord {
  WidgetType type = WidgetType::Other;
  std::string label;
  bool enabled = true;
  std::optional<bool> selected;
  Rect rect;
  Id id;
  std::string value = {};  // a text field's text, a combo box's choice
  bool focused = false;    // filled in by the context
};

// One text block as the painter placed it: its font, its characters in the
// order they are drawn, each with its glyph's rectangle on the layer and the
// height of its row's baseline. Spaces and other glyphs without ink are
// left out.
struct PaintedText {
  FontId font;
  std::u32string characters;
  std::vector<Rect> glyphs;
  std::vector<float> baselines;
};

class PassRecord {
 public:
  void record_widget(WidgetRecord record) { record_.push_back(std::move(record)); }
  // The last finished pass's record; the focused widget's entry says so.
  const std::vector<WidgetRecord>& accessibility() const { return finished_record_; }

  void record_painted_text(bool on) { painted_on_ = on; }
  bool recording_painted_text() const { return painted_on_; }
  void note_painted_text(PaintedText text) { painted_.push_back(std::move(text)); }
  // The last finished pass's blocks, in painting order; empty unless recorded.
  const std::vector<PaintedText>& painted_text() const { return finished_painted_; }

  void begin_pass();
  // The pass's records become the finished ones.
  void end_pass(std::optional<Id> focused);

 private:
  std::vector<WidgetRecord> record_;
  std::vector<WidgetRecord> finished_record_;
  bool painted_on_ = false;
  std::vector<PaintedText> painted_;
  std::vector<PaintedText> finished_painted_;
};

}  // namespace vakro::ui
