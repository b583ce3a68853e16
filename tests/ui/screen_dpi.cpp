/*
 * Writes the DPI into the root window's RESOURCE_MANAGER property on construction and deletes that
 * property on destruction, over a separate connection each time.
 */
#include "screen_dpi.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <utility>

namespace vakro::test_support {

ScopedScreenDpi::ScopedScreenDpi(std::string display_name, int dpi) : display_(std::move(display_name)) {
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return;
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  // Replaces the whole property, so other resources held there go too.
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  // Closing also flushes the buffered change to the server.
  XCloseDisplay(display);
  ok_ = true;
}

ScopedScreenDpi::~ScopedScreenDpi() {
  if (!ok_) return;
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return;
  XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
  XCloseDisplay(display);
}

}  // namespace vakro::test_support
