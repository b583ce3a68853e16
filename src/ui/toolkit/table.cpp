/*
 * Lays out a table's columns and draws its rows, with the column widths kept in the context's
 * memory between passes. The constructor settles the widths for this pass, cells turns them into
 * rectangles, and row draws into those and then claims the space. header is a row with drag
 * handles on its edges. A drag changes the kept widths only, so it shows once a Table with the
 * same id is built again.
 */
#include "ui/toolkit/table.h"

#include <algorithm>
#include <numeric>

namespace vakro::ui {
namespace {

struct TableWidths {
  std::vector<float> widths;
};

}  // namespace

Table::Table(Ui& ui, std::string_view id_source, std::vector<TableColumn> columns)
    : ui_(&ui), id_(ui.make_id(id_source)), columns_(std::move(columns)), area_(ui.available_rect()) {
  TableWidths& kept = ui.context().memory<TableWidths>(id_);
  // Kept widths are matched to columns by index alone, so a changed number of columns starts again
  // from the defaults.
  if (kept.widths.size() != columns_.size()) {
    kept.widths.clear();
    for (const TableColumn& column : columns_) kept.widths.push_back(column.width);
  }
  widths_.resize(columns_.size());
  float fixed = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // The upper bound is raised to the minimum because std::clamp needs its bounds in order.
    widths_[i] = std::clamp(kept.widths[i], columns_[i].min_width,
                            std::max(columns_[i].min_width, columns_[i].max_width));
    if (!columns_[i].remainder) fixed += widths_[i];
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // In an area 500 wide with 250 taken by the others, this column gets 250; when less than its
    // minimum is left, the row runs past the area.
    if (columns_[i].remainder) widths_[i] = std::max(columns_[i].min_width, area_.width() - fixed);
  }
}

std::vector<Rect> Table::cells(float top, float height) const {
  std::vector<Rect> out;
  out.reserve(widths_.size());
  const bool rtl = ui_->rtl();
  // From the right in a right-to-left area: with the edge at 300 and widths 100 and 50, the cells
  // span 200 to 300 and 150 to 200.
  float x = rtl ? area_.max.x : area_.min.x;
  for (const float width : widths_) {
    out.push_back(rtl ? Rect{{x - width, top}, {x, top + height}}
                      : Rect{{x, top}, {x + width, top + height}});
    x += rtl ? -width : width;
  }
  return out;
}

Rect Table::row(std::string_view key, float height, const std::function<void(Ui&, std::size_t)>& cell) {
  const float total = std::accumulate(widths_.begin(), widths_.end(), 0.0f);
  const Rect available = ui_->available_rect();
  const std::vector<Rect> rects = cells(available.min.y, height);
  const Id row_id = id_.with(key);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    Ui cell_ui = ui_->child(rects[i], ui_->row_direction(), row_id.with(std::uint64_t{i}));
    if (cell) cell(cell_ui, i);
  }
  const float left = ui_->rtl() ? area_.max.x - total : area_.min.x;
  const Rect rect{{left, available.min.y}, {left + total, available.min.y + height}};
  ui_->allocate_rect(rect, Sense::hover());
  return rect;
}

void Table::header(float height, const std::function<void(Ui&, std::size_t)>& cell) {
  const Rect rect = row("vakro-header", height, cell);
  GuiContext& context = ui_->context();
  TableWidths& kept = context.memory<TableWidths>(id_);
  const std::vector<Rect> rects = cells(rect.min.y, height);
  const bool rtl = ui_->rtl();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    // A remainder column's width is worked out anew in each pass, so a dragged one would be
    // overwritten.
    if (!columns_[i].resizable || columns_[i].remainder) continue;
    // The column's far edge in reading order.
    const float edge = rtl ? rects[i].min.x : rects[i].max.x;
    const Rect handle{{edge - 3, rects[i].min.y}, {edge + 3, rects[i].max.y}};
    const Response response =
        ui_->interact(handle, id_.with("resize").with(std::uint64_t{i}), Sense::drags());
    if (response.hovered || response.held) context.set_cursor(CursorIcon::ResizeHorizontal);
    if (response.dragged) {
      if (const auto at = context.pointer().position) {
        // Measured from the column's near edge, which stays put: a column starting at 40 with the
        // pointer at 190 becomes 150 wide.
        const float wanted = rtl ? rects[i].max.x - at->x : at->x - rects[i].min.x;
        // widths_ is left alone so that the rows still to come line up with the header already
        // drawn; the repaint brings the new width in.
        kept.widths[i] =
            std::clamp(wanted, columns_[i].min_width, std::max(columns_[i].min_width, columns_[i].max_width));
        context.request_repaint();
      }
    }
  }
}

}  // namespace vakro::ui
