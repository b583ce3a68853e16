#pragma once
// The window's own buttons (minimise, maximise or restore, close), the
// title bar's drag zone, and the border with its resize zones. Each is a
// request to the window host; nothing here keeps state between frames.
#include <cstdint>
#include <optional>

#include "ui/state/shell_hooks.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::frame {

enum class WindowButtonKind : std::uint8_t { Minimize = 0, Maximize = 1, Restore = 2, Close = 3 };

// Laid out from the right edge of `ui`; the title bar passes 48.
void draw_window_buttons(Ui& ui, float height);
Response window_button(Ui& ui, WindowButtonKind kind, float height);
// Over the enclosing region: a drag moves the window, a double click maximises or restores it.
void title_bar_drag_zone(Ui& ui);
void draw_window_border(GuiContext& context, state::WindowFrame frame_style);

// The resize zone under `pointer` in the window's content rectangle `content`:
// 5 px along each edge, corners 15 px long. None away from the edges.
[[nodiscard]] std::optional<ResizeEdge> resize_zone(const Rect& content, Vec2 pointer);

}  // namespace vakro::ui::frame
