#pragma once
// The end of the display connection under the window: the X server went,
// or it dropped this client. Xlib lets no program carry on after that (its
// handler must not return), so the watch's `on_lost` runs inside that
// handler, on the thread whose call found the connection gone, and the
// process then ends with code 1. Xlib stays in this file, whose names its
// macros would otherwise take from the others. One watch at a time.
#include <functional>

namespace vakro::ui {

class DisplayLossWatch {
 public:
  // Installs the handler; the one before comes back when the watch ends.
  explicit DisplayLossWatch(std::function<void()> on_lost);
  ~DisplayLossWatch();
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

 private:
  std::function<void()> on_lost_;
};

}  // namespace vakro::ui
