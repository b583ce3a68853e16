#pragma once
// What the widgets add to the toolkit's layout areas: placing an item by
// the area's alignment (a row's items centred vertically, a block's items
// at its right edge) and item spacing, whether the area prefers
// right-to-left, the theme's palette and the colour scaling of the
// widgets. The reading direction and the alignment are the area's own
// members, handed on to the areas made inside it. Window thread only.
#include <optional>
#include <string>
#include <utility>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

inline void set_area_layout(Ui& ui, const AreaLayout& layout) {
  ui.set_layout(layout);
}
[[nodiscard]] inline AreaLayout area_layout(const Ui& ui) {
  return ui.layout();
}

// Reads right to left, runs right to left, or runs down with its items at
// the right edge.
[[nodiscard]] bool prefers_rtl(const Ui& ui);

// Exactly `size` at the next place of the area, as allocate_exact_size,
// honouring the area's layout; the widget's id is `id_source` in the area.
std::pair<Rect, Response> allocate_widget(Ui& ui, Vec2 size, Sense sense, std::string_view id_source);
// Where allocate_widget would put `size`; pure.
[[nodiscard]] Rect next_widget_rect(Direction direction, const Rect& max_rect, Vec2 cursor, bool first,
                                    Vec2 style_spacing, const AreaLayout& layout, Vec2 size);

[[nodiscard]] const ThemePalette& palette(const GuiContext& context);

// Each byte b becomes the integer part of b × factor + 0.5, within 0..255.
[[nodiscard]] Colour scale_colour(Colour colour, double factor);

// Enters a widget into the pass's accessibility record.
void describe(const Response& response, WidgetType type, std::string label, bool enabled,
              std::optional<bool> selected = std::nullopt);

}  // namespace vakro::ui
