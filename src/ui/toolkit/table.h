#pragma once
// A table layout: columns side by side (from the right in a right-to-left
// area), each row a line of cells, each cell an area of its own. The
// columns' widths are kept under the table's id; the header's column edges
// drag them within each column's range, and a remainder column takes what
// the others leave. Window thread only.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

struct TableColumn {
  float width = 100;  // before any was kept
  float min_width = 24;
  float max_width = 1e6f;
  bool resizable = true;
  bool remainder = false;  // takes the width left (at least its minimum)
};

class Table {
 public:
  Table(Ui& ui, std::string_view id_source, std::vector<TableColumn> columns);

  Id id() const { return id_; }
  // The widths of this pass, in column order.
  const std::vector<float>& widths() const { return widths_; }
  // The header row: `cell` draws each column's title; the edges between
  // resizable columns drag their widths.
  void header(float height, const std::function<void(Ui& cell, std::size_t column)>& cell);
  // One row; `key` names it (an app id, say), so its cells' ids stay put.
  Rect row(std::string_view key, float height, const std::function<void(Ui& cell, std::size_t column)>& cell);
  // The cell rectangles of a row at `top`, in column order.
  [[nodiscard]] std::vector<Rect> cells(float top, float height) const;

 private:
  Ui* ui_;
  Id id_;
  std::vector<TableColumn> columns_;
  std::vector<float> widths_;
  Rect area_;
};

}  // namespace vakro::ui
