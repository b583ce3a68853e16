#pragma once
// Values that move towards a target over time, by id: linear from where
// each stood when its target changed, asking for passes until it arrives.
// With reduced motion every value stands at its target at once. Window
// thread only.
#include <unordered_map>

#include "ui/toolkit/layer_stack.h"
#include "ui/toolkit/repaint_scheduler.h"

namespace vakro::ui {

class Animations {
 public:
  explicit Animations(RepaintScheduler& scheduler) : scheduler_(scheduler) {}

  void set_reduce_motion(bool reduce) { reduce_motion_ = reduce; }
  bool reduce_motion() const { return reduce_motion_; }
  // The value at `now` (the input time), moving towards `target` over `seconds`.
  float animate(Id id, float target, float seconds, double now);

 private:
  struct Animation {
    float start = 0;
    float target = 0;
    float current = 0;
    double start_time = 0;
  };
  RepaintScheduler& scheduler_;
  bool reduce_motion_ = false;
  std::unordered_map<Id, Animation, IdHash> animations_;
};

}  // namespace vakro::ui
