#pragma once
// Sets the screen's scale as X11 desktops keep it (Xft.dpi in the root
// window's resources, read by GLFW at start); Xlib stays out of the tests'
// own sources, whose names its macros would take.
#include <string>

namespace vakro::test_support {

// The screen's scale while it lives; then the root window holds no
// resources again, as Xvfb starts, for the cases after it on that display.
class ScopedScreenDpi {
 public:
  ScopedScreenDpi(std::string display, int dpi);
  ~ScopedScreenDpi();
  ScopedScreenDpi(const ScopedScreenDpi&) = delete;
  ScopedScreenDpi& operator=(const ScopedScreenDpi&) = delete;

  // False when the display could not be opened.
  bool ok() const { return ok_; }

 private:
  std::string display_;
  bool ok_ = false;
};

}  // namespace vakro::test_support
