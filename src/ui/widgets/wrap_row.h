#pragma once
// Items in a row that continue on a new line when the width runs out.
// Window thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

// Each line is at least `min_height` high with its items centred on it, and
// `line_gap` below the one before. Whether an item fits is judged by the
// width it took in the last pass; an item not seen before is taken to fit.
// The parent takes the row's whole width and height when it ends.
class WrapRow {
 public:
  WrapRow(Ui& parent, bool rtl, float min_height, std::string_view id, float line_gap);
  ~WrapRow();
  WrapRow(const WrapRow&) = delete;
  WrapRow& operator=(const WrapRow&) = delete;

  void item(const std::function<void(Ui&)>& draw);

 private:
  void start_line(float top);
  float line_bottom() const;

  Ui& parent_;
  Id id_;
  bool rtl_;
  float min_height_;
  float line_gap_;
  Rect area_;
  std::vector<float>& widths_;
  std::optional<Ui> line_;
  float line_top_ = 0;
  float used_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vakro::ui
