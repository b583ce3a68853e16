#pragma once
// What a pass of the toast column asks of the window: the toasts that
// expired by its time, the oldest that did not fit, and the one clicked
// away. The painter returns it and draw_frame carries it out after it.
#include <cstddef>
#include <optional>

#include "ui/state/launcher_app.h"

namespace vakro::ui::state {

struct ToastsPass {
  double now = 0;                      // toasts that expire by then go
  std::size_t dropped = 0;             // then this many of the oldest left
  std::optional<std::size_t> clicked;  // then this one among the rest

  bool operator==(const ToastsPass&) const = default;
};

void apply_toasts_pass(LauncherApp& app, const ToastsPass& pass);

}  // namespace vakro::ui::state
