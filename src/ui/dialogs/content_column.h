#pragma once
// The layout pieces the notes and launcher update dialogs share: a column
// of the content's own width that the dialog frame grows around, and rows
// one control high across it. Window thread only.
#include <algorithm>
#include <string_view>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/ui.h"
#include "ui/widgets/area.h"

namespace vakro::ui::dialogs {

// What the window's content area leaves for a dialog's content, at most `limit`.
[[nodiscard]] inline float dialog_content_width(const GuiContext& context, float limit) {
  constexpr float kSideRoom = 80;
  return std::clamp(context.screen_rect().width() - kSideRoom, 0.0f, limit);
}

// A top-down column `width` wide at the frame's next place, its items at
// the start edge of the reading direction.
[[nodiscard]] inline Ui content_column(Ui& frame, float width, bool rtl, std::string_view id) {
  const Rect available = frame.available_rect();
  Ui column = frame.child(Rect::from_min_size(available.min, {width, std::max(available.height(), 0.0f)}),
                          Direction::TopDown, id);
  column.set_clip_rect(frame.clip_rect());
  column.set_rtl(rtl);
  column.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  return column;
}

// The frame takes the column's width and the height its items took.
inline void reserve_column(Ui& frame, const Ui& column) {
  const Rect top = column.max_rect();
  const float bottom = column.placed_any() ? std::max(column.min_rect().max.y, top.min.y) : top.min.y;
  frame.allocate_rect(Rect{top.min, {top.max.x, bottom}}, Sense::hover());
}

// A row as wide as what is left of `column` and one control high (or
// `min_height`, so that taller buttons share the centre line with the
// rest), its items centred across it, running right to left when asked.
[[nodiscard]] inline Ui control_row(Ui& column, bool right_to_left, std::string_view id,
                                    float min_height = 0) {
  const Rect available = column.available_rect();
  const Rect rect = Rect::from_min_size(
      available.min,
      {std::max(available.width(), 0.0f), std::max(column.style().spacing.interact_size.y, min_height)});
  Ui row = column.child(rect, right_to_left ? Direction::RightToLeft : Direction::LeftToRight, id);
  row.set_clip_rect(column.clip_rect());
  row.set_layout({CrossAlign::Center, std::nullopt});
  return row;
}

// The column takes the row's height, or more when an item overflowed it.
inline void reserve_row(Ui& column, const Ui& row) {
  const Rect floor = row.max_rect();
  column.allocate_rect(row.placed_any() ? row.min_rect().unite(floor) : floor, Sense::hover());
}

// What is left of `row` past its items, as an area running from its right
// edge towards the left.
[[nodiscard]] inline Ui right_aligned_rest(Ui& row, std::string_view id) {
  Ui rest = row.child(row.available_rect(), Direction::RightToLeft, id);
  rest.set_clip_rect(row.clip_rect());
  rest.set_layout({CrossAlign::Center, std::nullopt});
  return rest;
}

}  // namespace vakro::ui::dialogs
