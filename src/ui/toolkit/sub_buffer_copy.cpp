/*
 * Looks up the GLX call that copies part of the back buffer and wraps it, with the display and
 * drawable it needs, in a function object; a step that finds nothing gives an empty one, so test
 * the result before calling it.
 */
#include "ui/toolkit/sub_buffer_copy.h"

#define GLFW_INCLUDE_NONE
#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <string_view>

// GLFW's own declarations (glfw3native.h) would pull in the RandR headers.
extern "C" GLFWAPI Display* glfwGetX11Display(void);
extern "C" GLFWAPI GLXWindow glfwGetGLXWindow(GLFWwindow* window);

namespace vakro::ui {

SubBufferCopy sub_buffer_copy(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const GLXWindow drawable = window != nullptr ? glfwGetGLXWindow(window) : 0;
  if (display == nullptr || drawable == 0) return {};
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  // Names are whole words of the list.
  const std::string_view list = extensions != nullptr ? extensions : "";
  bool named = false;
  for (std::size_t at = 0; at < list.size();) {
    // The last word has no space after it: find gives npos, min cuts that to the list's size, and
    // the next start lies past the end, which stops the loop.
    const std::size_t end = std::min(list.find(' ', at), list.size());
    named = named || list.substr(at, end - at) == "GLX_MESA_copy_sub_buffer";
    at = end + 1;
  }
  // glXGetProcAddress may return a pointer even for a call the driver lacks, so the extension list
  // has to be asked first.
  if (!named) return {};
  using Copy = void (*)(Display*, GLXDrawable, int, int, int, int);
  const auto copy =
      reinterpret_cast<Copy>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  if (copy == nullptr) return {};
  return [copy, display, drawable](int x, int y, int width, int height) {
    copy(display, drawable, x, y, width, height);
  };
}

}  // namespace vakro::ui
