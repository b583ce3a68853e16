/*
 * Splits moving wheel events into runs of smaller point-unit steps while reduced motion is on.
 * rewrite_wheel_input finds the line and page sizes and rebuilds the event list, and wheel_steps
 * does the arithmetic; an empty result from it means the event stays as it came.
 */
#include "ui/frame/wheel_input.h"

#include <algorithm>
#include <cmath>

namespace vakro::ui::frame {
namespace {

bool is_moving_wheel(const InputEvent& event) {
  const auto* wheel = std::get_if<MouseWheel>(&event);
  return wheel != nullptr && wheel->phase == WheelPhase::Moving;
}

// The toolkit reports its screen on a grid of 1/32 point.
float grid_height(const Rect& rect) {
  constexpr float kGrid = 32.0f;
  // Each edge is rounded by itself, so edges 0.01 and 10.02 give 10.03125, where rounding their
  // difference would give 10.
  return std::round(rect.max.y * kGrid) / kGrid - std::round(rect.min.y * kGrid) / kGrid;
}

}  // namespace

std::vector<MouseWheel> wheel_steps(const MouseWheel& wheel, float line_points, float page_points) {
  Vec2 points = wheel.delta;
  if (wheel.unit == WheelUnit::Line) points = points * line_points;
  if (wheel.unit == WheelUnit::Page) points = points * page_points;
  // Rounding up keeps each step's |x| + |y| within kWheelStepPoints; a zero delta gives 0 steps
  // and so an empty result.
  const float steps = std::ceil((std::abs(points.x) + std::abs(points.y)) / kWheelStepPoints);
  // NaN fails both comparisons and passes unchanged like the rest.
  if (!(steps >= 1.0f && steps <= kMaxWheelSteps)) return {};
  const auto count = static_cast<std::size_t>(steps);
  const MouseWheel step{
      WheelUnit::Point, {points.x / steps, points.y / steps}, WheelPhase::Moving, wheel.modifiers};
  return std::vector<MouseWheel>(count, step);
}

void rewrite_wheel_input(const state::LauncherApp& app, GuiContext& context, RawInput& input) {
  if (!app.motion_reduced) return;
  if (std::ranges::none_of(input.events, is_moving_wheel)) return;
  const float line = context.style().spacing.scroll_line;
  const float page = input.screen_rect ? input.screen_rect->height() : grid_height(context.screen_rect());
  std::vector<InputEvent> rewritten;
  rewritten.reserve(input.events.size());
  for (InputEvent& event : input.events) {
    if (is_moving_wheel(event)) {
      std::vector<MouseWheel> steps = wheel_steps(std::get<MouseWheel>(event), line, page);
      if (!steps.empty()) {
        // The steps take the event's own place, so the order among the other events holds.
        rewritten.insert(rewritten.end(), steps.begin(), steps.end());
        continue;
      }
    }
    rewritten.push_back(std::move(event));
  }
  input.events = std::move(rewritten);
}

}  // namespace vakro::ui::frame
