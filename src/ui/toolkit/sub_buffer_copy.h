#pragma once
// A window's back buffer copied in part to the screen, the back buffer left
// as it was (GLX_MESA_copy_sub_buffer): a pass that redraws a rectangle
// draws it into the back buffer, which still holds the rest of the last
// picture, and shows only that. Window thread, the window's GL context
// current.
#include <functional>

struct GLFWwindow;

namespace vakro::ui {

// Copies [x, x + width) × [y, y + height) of the back buffer, rows counted
// from the bottom as in OpenGL.
using SubBufferCopy = std::function<void(int x, int y, int width, int height)>;

// The copy for `window`; empty when its display has none.
[[nodiscard]] SubBufferCopy sub_buffer_copy(GLFWwindow* window);

}  // namespace vakro::ui
