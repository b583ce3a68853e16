#pragma once
// Labels and buttons for text that may mix Arabic with Latin letters and
// digits: a wrapped label, a button, one label per line each in its own
// direction, a one-row label cut with "…" to its space, and a single-line
// upper-case caption cut with "…" to a width, optionally a link. Each call
// lays its text out afresh, reserves exactly its rectangle, paints and
// answers the toolkit's response. Window thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/ui.h"
#include "ui/widgets/bidi_layout.h"

namespace vakro::ui {

enum class LabelTone : std::uint8_t { Normal, Strong, Weak };
enum class BidiButtonKind : std::uint8_t { Standard, Accent };

// The weak tone's fading of the text colour (the style has no weak text colour of its own).
inline constexpr double kWeakTextFactor = 0.6;
[[nodiscard]] Colour tone_colour(const Visuals& visuals, LabelTone tone);

// Hover only; a label named by the text.
Response bidi_label(Ui& ui, std::string_view text, bool rtl, const FontId& font, LabelTone tone, Align align);
// The same in a colour of the caller's (a banner's own text colour).
Response bidi_label(Ui& ui, std::string_view text, bool rtl, const FontId& font, Colour colour, Align align);
// Clicks and focus; a button named by the text, or by `name` when the text
// is only a glyph.
Response bidi_button(Ui& ui, std::string_view text, bool rtl, BidiButtonKind kind, float min_width = 0,
                     float min_height = 0, std::string_view name = {});
// One bidi_label per line that has more than white space.
void multiline_bidi_label(Ui& ui, std::string_view text, const FontId& font, LabelTone tone);
// One row, as wide as the space it is given at most: a longer text ends
// with "…" where it reads last. Its direction is the text's
// (reads_right_to_left); a label named by the whole text.
Response one_line_bidi_label(Ui& ui, std::string_view text, const FontId& font, LabelTone tone, Align align);
// A link when `link` is given: it opens in the browser when clicked.
// `arabic_mode`: the caller's interface reads Arabic from the right, which
// the area's direction does not say (a footer laid out from the left still
// does): the runs go right to left and a long caption is cut at the left.
Response ellipsized_bidi_label(Ui& ui, std::string_view text, bool arabic_mode, Colour colour,
                               float max_width = kUnlimitedWidth,
                               std::optional<std::string_view> link = std::nullopt);

// ---- the pure parts ----

inline constexpr float kMinWrapWidth = 10.0f;
[[nodiscard]] float label_wrap_width(float available_width);
// The reserved size of a label whose layout is `layout_size`.
[[nodiscard]] Vec2 bidi_label_size(Vec2 layout_size, float wrap_width, Align align);
[[nodiscard]] Vec2 bidi_button_size(Vec2 layout_size, const Spacing& spacing, float min_width,
                                    float min_height);
// Fill and text of an Accent button.
[[nodiscard]] Colour accent_fill(bool held, bool hovered);

struct LabelLine {
  std::string_view text;  // untrimmed
  bool rtl = false;
};
// The lines drawn and their directions: from the first letter (Hebrew to
// Arabic Extended-A is right-to-left), the interface's without letters.
[[nodiscard]] std::vector<LabelLine> label_lines(std::string_view text, bool arabic_interface);

// Which caption pieces stay when the pieces (left to right) are wider than
// `limit`: the count dropped from the left, so that "…" and the rest fit.
struct Ellipsized {
  std::size_t dropped = 0;
  bool cut = false;
};
[[nodiscard]] Ellipsized ellipsize_from_left(const std::vector<float>& widths, float ellipsis_width,
                                             float limit);

}  // namespace vakro::ui
