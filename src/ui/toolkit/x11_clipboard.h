#pragma once
// The system clipboard of a GLFW window on X11. GLFW hands the clipboard's
// text back as a C string, so whatever followed a NUL was lost; this reads
// the selection's bytes whole (the text field then drops the NUL itself, as
// it drops every control character). Xlib stays in this file, whose names
// its macros would otherwise take from the others.
//
// Main thread, like the GLFW window it belongs to.
#include <chrono>
#include <string>
#include <string_view>

struct GLFWwindow;

namespace vakro::ui {

// How long a paste waits for the clipboard's owner to answer, per part.
inline constexpr std::chrono::milliseconds kClipboardPatience{2000};

// One per window: GLFW, and the selection it holds, live as long as the
// window does.
class X11Clipboard {
 public:
  explicit X11Clipboard(GLFWwindow* window) : window_(window) {}

  // The clipboard's text as UTF-8; empty when nobody owns it, its owner
  // does not answer in time or has no text.
  [[nodiscard]] std::string text();
  void set_text(std::string_view text);

 private:
  GLFWwindow* window_;
  // The window GLFW holds the selection with since this window copied.
  // That owner is this thread, which cannot answer itself while it waits,
  // so GLFW's copy of the text is taken.
  unsigned long own_owner_ = 0;
};

}  // namespace vakro::ui
