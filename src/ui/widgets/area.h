#pragma once
// What the widgets add to the toolkit's layout areas: where an item sits
// across the area's direction (a row's items centred vertically, a block's
// items at its right edge), the spacing between items of one area, whether
// the area prefers right-to-left, the theme's palette, the interface's
// direction and the colour scaling of the widgets. Window thread only.
#include <optional>
#include <string>
#include <utility>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

enum class CrossAlign : std::uint8_t { Start, Center, End };

struct AreaLayout {
  CrossAlign cross = CrossAlign::Start;
  std::optional<float> item_spacing;  // along the area's direction; none: the style's
  bool operator==(const AreaLayout&) const = default;
};

// Kept per area id; set it again every pass, right after making the area.
void set_area_layout(Ui& ui, const AreaLayout& layout);
[[nodiscard]] AreaLayout area_layout(const Ui& ui);

// Runs right to left, or runs down with its items at the right edge.
[[nodiscard]] bool prefers_rtl(const Ui& ui);

// Exactly `size` at the next place of the area, as allocate_exact_size,
// honouring the area's layout.
std::pair<Rect, Response> allocate_widget(Ui& ui, Vec2 size, Sense sense);
// Where allocate_widget would put `size`; pure.
[[nodiscard]] Rect next_widget_rect(Direction direction, const Rect& max_rect, Vec2 cursor, bool first,
                                    Vec2 style_spacing, const AreaLayout& layout, Vec2 size);

[[nodiscard]] const ThemePalette& palette(const GuiContext& context);
// The interface language's code is exactly "ar".
[[nodiscard]] bool arabic_interface();

// Each byte b becomes the integer part of b × factor + 0.5, within 0..255.
[[nodiscard]] Colour scale_colour(Colour colour, double factor);

// Enters a widget into the pass's accessibility record.
void describe(const Response& response, WidgetType type, std::string label, bool enabled,
              std::optional<bool> selected = std::nullopt);

}  // namespace vakro::ui
