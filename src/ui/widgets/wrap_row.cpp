/*
 * Places each item in a child Ui for the current line and opens a new line when the width the item
 * took in the last pass would overrun the row. These widths are kept in the context's memory under
 * the row's id, indexed by the order of the item calls, so they outlast the WrapRow. The
 * destructor then claims all lines from the parent as one rectangle.
 */
#include "ui/widgets/wrap_row.h"

#include <algorithm>

#include "ui/widgets/area.h"

namespace vakro::ui {

WrapRow::WrapRow(Ui& parent, bool rtl, float min_height, std::string_view id, float line_gap)
    : parent_(parent),
      id_(parent.id().with(id)),
      rtl_(rtl),
      min_height_(min_height),
      line_gap_(line_gap),
      area_(parent.available_rect()),
      widths_(parent.context().memory<std::vector<float>>(id_)) {
  start_line(area_.min.y);
}

void WrapRow::item(const std::function<void(Ui&)>& draw) {
  const float gap = line_->placed_any() ? parent_.style().spacing.item_spacing.x : 0.0f;
  const float width = count_ < widths_.size() ? widths_[count_] : 0.0f;
  // In a row 100 wide with 60 used, a gap of 8 and a remembered width of 40 make 108, so the item
  // wraps. The first item of a line stays even when it is wider than the row.
  if (line_->placed_any() && used_ + gap + width > area_.width()) start_line(line_bottom() + line_gap_);
  const bool had_any = line_->placed_any();
  const Rect before = line_->min_rect();
  draw(*line_);
  const Rect& after = line_->min_rect();
  // Right to left, the line grows towards smaller x, so the growth is read at the left edge.
  const float taken = !line_->placed_any() ? 0.0f
                      : had_any            ? (rtl_ ? before.min.x - after.min.x : after.max.x - before.max.x)
                                           : after.width();
  used_ += taken;
  if (count_ >= widths_.size()) widths_.resize(count_ + 1, 0.0f);
  // Only the item's own width, without the gap before it.
  const float own = had_any ? std::max(0.0f, taken - parent_.style().spacing.item_spacing.x) : taken;
  if (widths_[count_] != own) {
    widths_[count_] = own;
    parent_.context().request_repaint();
  }
  ++count_;
}

WrapRow::~WrapRow() {
  // Forgets the widths of items that no longer come.
  widths_.resize(count_);
  parent_.allocate_rect(Rect{area_.min, {area_.max.x, line_bottom()}}, Sense::hover());
}

void WrapRow::start_line(float top) {
  const Rect rect{{area_.min.x, top}, {area_.max.x, top + min_height_}};
  // Every line has the row's id, so a widget keeps its id when it wraps.
  line_.emplace(parent_.child(rect, rtl_ ? Direction::RightToLeft : Direction::LeftToRight, id_));
  line_->set_clip_rect(parent_.clip_rect());
  line_->set_rtl(rtl_);
  set_area_layout(*line_, {CrossAlign::Center, std::nullopt});
  line_top_ = top;
  used_ = 0;
}

float WrapRow::line_bottom() const {
  const float bottom = line_top_ + min_height_;
  return line_->placed_any() ? std::max(bottom, line_->min_rect().max.y) : bottom;
}

}  // namespace vakro::ui
