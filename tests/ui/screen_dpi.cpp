#include "screen_dpi.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vakro::test_support {

bool set_screen_dpi(const std::string& display_name, int dpi) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XCloseDisplay(display);
  return true;
}

}  // namespace vakro::test_support
