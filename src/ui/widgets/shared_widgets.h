#pragma once
// The window's own controls: a family of custom-painted widgets with square
// corners, their text laid out in the launcher's fonts and their colours
// read from the theme's palette on every call. Each reserves exactly its
// rectangle, paints, enters itself into the accessibility record and
// answers the toolkit's response; only link_button acts on its click
// itself. Texts come translated. Window thread only.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Danger = 2 };

inline constexpr float kPrimaryButtonHeight = 34.0f;
inline constexpr float kSquareButtonSide = 34.0f;
inline constexpr double kHoverFactor = 0.8;
inline constexpr double kDisabledFactor = 0.5;

// A minimum width that is not a number counts for nothing.
Response primary_button(Ui& ui, std::string_view text, ButtonKind kind, float min_width = 0);
Response caption_label(Ui& ui, std::string_view text, Colour colour);
// The text alone as a button, in the caption font and `colour`.
Response flat_text_button(Ui& ui, std::string_view text, Colour colour);
[[nodiscard]] Vec2 flat_text_button_size(GuiContext& context, std::string_view text);
Response tag_label(Ui& ui, std::string_view text, Colour fill, Colour text_colour);
Response badge_pill(Ui& ui, std::string_view text, Colour text_colour);
// "01 / Features": the number and the slash faint, the title muted.
void themed_rich_label(Ui& ui, std::string_view number, std::string_view title);
// Opens `url` in the browser when clicked.
Response link_button(Ui& ui, std::string_view label, std::string_view url);
// A cross (true) or a pause sign (false); `label` is its tooltip.
Response square_icon_button(Ui& ui, bool cross, std::string_view label);
// The toolkit's spinner, one control high, in the text colour.
Response spinner(Ui& ui, std::string_view id_source);
// While busy: the spinner in place of the glyph, and no click.
Response glyph_icon_button(Ui& ui, std::string_view glyph, std::string_view tooltip, float size, bool busy);
Response toolbar_text_button(Ui& ui, std::string_view label, std::string_view tooltip, float height,
                             bool active);

// ---- the pure parts ----

struct ButtonLook {
  Colour fill;
  std::optional<Colour> outline;  // 1 point, inside the rectangle
  Colour text;
  bool operator==(const ButtonLook&) const = default;
};
[[nodiscard]] ButtonLook primary_button_look(ButtonKind kind, bool enabled, bool hovered,
                                             const ThemePalette& palette);
[[nodiscard]] Vec2 primary_button_size(Vec2 text_size, float min_width);

struct IconButtonLook {
  std::optional<Colour> fill;
  std::optional<Colour> outline;
  Colour glyph;
  bool spinner = false;
  bool operator==(const IconButtonLook&) const = default;
};
[[nodiscard]] IconButtonLook square_icon_button_look(bool hovered, const ThemePalette& palette);
[[nodiscard]] IconButtonLook glyph_icon_button_look(bool hovered, bool busy, const ThemePalette& palette);

struct ToolbarButtonLook {
  std::optional<Colour> box;
  Colour text;
  bool operator==(const ToolbarButtonLook&) const = default;
};
[[nodiscard]] ToolbarButtonLook toolbar_text_button_look(bool hovered, bool active,
                                                         const ThemePalette& palette);
// The highlight box, centred on the text, itself centred in `rect`.
[[nodiscard]] Rect toolbar_box(const Rect& rect, Vec2 text_size);

// The pause bars and the cross's strokes about the centre `c`.
[[nodiscard]] std::pair<Rect, Rect> pause_bars(Vec2 c);
[[nodiscard]] std::pair<std::pair<Vec2, Vec2>, std::pair<Vec2, Vec2>> cross_strokes(Vec2 c);

}  // namespace vakro::ui
