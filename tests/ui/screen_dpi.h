#pragma once
// Sets the screen's scale as X11 desktops keep it (Xft.dpi in the root
// window's resources, read by GLFW at start); Xlib stays out of the tests'
// own sources, whose names its macros would take.
#include <string>

namespace vakro::test_support {

// False when the display cannot be opened.
bool set_screen_dpi(const std::string& display, int dpi);

}  // namespace vakro::test_support
