#include "ui/toolkit/animations.h"

#include <algorithm>

namespace vakro::ui {

float Animations::animate(Id id, float target, float seconds, double now) {
  auto [entry, inserted] = animations_.try_emplace(id, Animation{target, target, target, now});
  Animation& a = entry->second;
  if (inserted || reduce_motion_ || seconds <= 0) {
    a = {target, target, target, now};
    return target;
  }
  if (a.target != target) a = {a.current, target, a.current, now};
  // Linear from where it stood when the target changed; one that stands
  // at its target asks for no pass.
  const float t = static_cast<float>(std::clamp((now - a.start_time) / seconds, 0.0, 1.0));
  a.current = t >= 1.0f ? a.target : a.start + (a.target - a.start) * t;
  if (t < 1.0f && a.start != a.target) scheduler_.request_repaint();
  return a.current;
}

}  // namespace vakro::ui
