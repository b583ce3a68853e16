#pragma once
// A scroll area: content larger than its view, moved by the wheel (in
// points, through the toolkit's wheel sum; the innermost area under the
// pointer takes it), by dragging its bar (solid or floating, as the style
// says) and by keyboard focus, which brings the focused widget into view.
// The content is clipped to the view. A list of rows draws only the rows
// that show. The offset and the content's size are kept under the area's
// id. Window thread only.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

struct ScrollOutput {
  Id id;
  Rect viewport;  // where the content shows
  Vec2 offset;
  Vec2 content_size;
  // With rows: those drawn, [first_row, end_row).
  std::size_t first_row = 0;
  std::size_t end_row = 0;
};

// The rows of `row_height` that meet a view of `view_height` scrolled by
// `offset`: [first, end), a row partly shown included.
[[nodiscard]] std::pair<std::size_t, std::size_t> visible_rows(float offset, float view_height,
                                                               float row_height, std::size_t rows);

// A bar's sizes for one area, in place of the style's. The track's opacity
// has three steps: dormant (the pointer is elsewhere), active (over the
// area) and dragged. The handle takes the style's bar colours: at rest,
// under the pointer and dragged.
struct ScrollBarLook {
  bool floating = false;
  float width = 6;
  float handle_min_length = 12;
  float inner_margin = 4;  // between the content and the bar
  float outer_margin = 0;  // between the bar and the area's edge
  std::array<float, 3> track_opacity{0.0f, 0.4f, 0.7f};
  bool operator==(const ScrollBarLook&) const = default;
};

class ScrollArea {
 public:
  static ScrollArea vertical() { return {true, false}; }
  static ScrollArea horizontal() { return {false, true}; }
  static ScrollArea both() { return {true, true}; }
  ScrollArea& id_source(std::string_view source);
  ScrollArea& max_height(float height);
  // A vertical area no taller than its content as the last pass measured
  // it; the first pass takes the whole room.
  ScrollArea& shrink_to_content();
  ScrollArea& max_width(float width);
  // Scrolls to this offset in this pass.
  ScrollArea& scroll_offset(Vec2 offset);
  ScrollArea& bar_look(const ScrollBarLook& look);

  // Takes the room left in `ui` (up to the maximums) and draws `content`.
  ScrollOutput show(Ui& ui, const std::function<void(Ui&)>& content);
  // `rows` rows of exactly `row_height` each; `row` draws one row in an
  // area of its own and is called only for the rows that show.
  ScrollOutput show_rows(Ui& ui, float row_height, std::size_t rows,
                         const std::function<void(Ui& row, std::size_t index)>& row);

 private:
  ScrollArea(bool vertical, bool horizontal) : vertical_(vertical), horizontal_(horizontal) {}
  ScrollOutput run(Ui& ui, std::optional<Vec2> known_content,
                   const std::function<void(Ui& content, const ScrollOutput& output)>& draw);

  bool vertical_;
  bool horizontal_;
  std::string_view id_source_ = "vakro-scroll";
  float max_height_ = 1e9f;
  float max_width_ = 1e9f;
  std::optional<Vec2> set_offset_;
  std::optional<ScrollBarLook> look_;
  bool shrink_ = false;
};

}  // namespace vakro::ui
