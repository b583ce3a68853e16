#pragma once
// While the system asks for reduced motion, the frame's wheel events are
// rewritten before the toolkit sees them: each moving wheel event becomes
// steps of at most 4 points, so a scroll glides instead of jumping a page.
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/input.h"

namespace vakro::ui::frame {

// No step moves further than this, in |dx| + |dy| points.
inline constexpr float kWheelStepPoints = 4.0f;
// An event that would need more steps passes unchanged.
inline constexpr float kMaxWheelSteps = 4096.0f;

// Window thread, before the toolkit processes the input.
void rewrite_wheel_input(const state::LauncherApp& app, GuiContext& context, RawInput& input);

// The point-unit steps of one moving wheel event, given the points of a
// line and of a page; empty when the event passes unchanged (no movement,
// too many steps, or a delta that is not a number).
[[nodiscard]] std::vector<MouseWheel> wheel_steps(const MouseWheel& wheel, float line_points,
                                                  float page_points);

}  // namespace vakro::ui::frame
