#pragma once
// The launcher's look: two palettes, the visuals built from them, the
// spacing and text styles written into both styles, and the theme choice.
#include <array>
#include <map>
#include <optional>

#include "settings/settings.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/font_id.h"
#include "ui/toolkit/geometry.h"

namespace vakro::ui {

class GuiContext;

struct ThemePalette {
  Colour background;
  Colour surface;
  Colour text;
  Colour text_strong;
  Colour text_muted;
  Colour text_faint;
  Colour border;
  Colour border_strong;
  Colour accent;
  Colour link;
  Colour primary_fill;
  Colour on_primary;
  Colour teal;
  Colour warning;
  Colour danger;
  bool dark = true;
};

extern const ThemePalette kDarkPalette;
extern const ThemePalette kLightPalette;

struct Stroke {
  float width = 0;
  Colour colour;
  bool operator==(const Stroke&) const = default;
};

struct Shadow {
  Vec2 offset;
  float blur = 0;
  float spread = 0;
  Colour colour;
  bool operator==(const Shadow&) const = default;
};

// One state of an interactive widget.
struct WidgetVisuals {
  Colour bg_fill;
  Colour weak_bg_fill;
  Stroke bg_stroke;
  float rounding = 0;
  Stroke fg_stroke;
  float expansion = 0;
  bool operator==(const WidgetVisuals&) const = default;
};

struct Selection {
  Colour bg_fill;
  Stroke stroke;
  bool operator==(const Selection&) const = default;
};

// A scroll bar's own colours: its track, and its handle at rest (visible,
// so a view shows that more lies beyond it), under the pointer and dragged.
struct ScrollBarVisuals {
  Colour track;
  Colour handle;
  Colour handle_hovered;
  Colour handle_dragged;
  bool operator==(const ScrollBarVisuals&) const = default;
};

struct Visuals {
  bool dark_mode = true;
  std::optional<Colour> override_text_colour;
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
  Selection selection;
  Colour hyperlink_colour;
  Colour faint_bg_colour;
  Colour extreme_bg_colour;
  Colour code_bg_colour;
  Colour warn_fg_colour;
  Colour error_fg_colour;
  float window_rounding = 0;
  Shadow window_shadow;
  Colour window_fill;
  Stroke window_stroke;
  float menu_rounding = 0;
  Colour panel_fill;
  Shadow popup_shadow;
  std::optional<Colour> text_edit_bg_colour;
  ScrollBarVisuals scroll_bar;
  // The keyboard focus ring's colours, most wanted first: it takes the first
  // that stands out enough from the widget's fill.
  std::array<Colour, 4> focus_ring;
  bool operator==(const Visuals&) const = default;

  // The toolkit's own defaults.
  static Visuals dark();
  static Visuals light();
  Colour text_colour() const { return override_text_colour.value_or(inactive.fg_stroke.colour); }
};

enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };

struct Spacing {
  Vec2 item_spacing{8, 3};
  Vec2 button_padding{4, 1};
  Vec2 interact_size{40, 18};
  float window_margin = 6;  // every side
  float menu_margin = 6;
  float icon_spacing = 4;
  float scroll_line = 40;  // points per wheel line
  float scroll_bar_width = 10;
  // A floating bar lies over the content, thin until the pointer nears it;
  // a solid one takes its width from the content, so it never hides the
  // content's edge.
  bool scroll_bar_floating = false;
  float scroll_bar_floating_width = 4;
  float scroll_handle_min_length = 16;
  bool operator==(const Spacing&) const = default;
};

struct Style {
  std::map<TextStyle, FontId> text_styles;
  Spacing spacing;
  Visuals visuals;
  float animation_time = 1.0f / 12.0f;  // seconds
  float tooltip_delay = 0.5f;           // seconds the pointer rests before a tooltip shows
  bool operator==(const Style&) const = default;

  static Style dark();
  static Style light();
  FontId font(TextStyle style) const;
};

enum class ThemePreference : std::uint8_t { FollowSystem, Dark, Light };

[[nodiscard]] Visuals build_visuals(const ThemePalette& palette);
// The focus ring: points wide on each side, and its contrast with the fill
// it is drawn on, at the least.
inline constexpr float kFocusRingWidth = 2.0f;
inline constexpr double kFocusRingContrast = 3.0;
// The ring's colour over a widget filled with `fill` (none: the panel's
// fill); a translucent fill shows over the panel.
[[nodiscard]] Colour focus_ring_colour(const Visuals& visuals, std::optional<Colour> fill);
void apply_style_edits(Style& style);
void apply_theme(GuiContext& context, settings::ThemeChoice choice);

}  // namespace vakro::ui
