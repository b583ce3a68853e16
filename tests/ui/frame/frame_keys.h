#pragma once
// A key press as the frame's headless drivers send it.
#include "ui/toolkit/input.h"

namespace vakro::ui::frame::testing {

inline KeyEvent key(int code, Modifiers modifiers = {}) {
  return {code, true, false, modifiers};
}

}  // namespace vakro::ui::frame::testing
