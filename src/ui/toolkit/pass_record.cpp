/*
 * Collects a pass's records in working lists and, at its end, marks the focus and moves them over
 * the finished ones.
 */
#include "ui/toolkit/pass_record.h"

namespace vakro::ui {

void PassRecord::begin_pass() {
  record_.clear();
  painted_.clear();
}

void PassRecord::end_pass(std::optional<Id> focused) {
  for (WidgetRecord& record : record_) record.focused = focused == record.id;
  finished_record_ = std::move(record_);
  record_.clear();
  finished_painted_ = std::move(painted_);
  painted_.clear();
}

}  // namespace vakro::ui
