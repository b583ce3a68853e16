/*
 * Builds labels, buttons and captions in four steps: lay the text out, reserve its size through
 * allocate_widget, paint if the rectangle shows, and describe the widget. Wrapped labels and
 * buttons go through layout_bidi_text and paint_bidi_layout, while the one-row label and the
 * caption handle their text blocks directly. The layout has to come first because the reserved
 * size derives from it, and painting comes last because it needs the rectangle and the hover and
 * press state in the response. The sizing, line and cutting rules are separate functions without a
 * Ui.
 */
#include "ui/widgets/bidi_label.h"

#include <algorithm>
#include <numeric>

#include "base/unicode.h"
#include "text/bidi/bidi.h"
#include "text/bilingual_text.h"
#include "ui/widgets/area.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui {
namespace {

constexpr Colour kAccent{2, 132, 199, 255};
constexpr Colour kAccentHovered{14, 154, 223, 255};
// Equals kAccent with all four bytes scaled by 0.85 as scale_colour does it: 132 becomes 112, 199
// becomes 169 and the alpha 255 becomes 217.
constexpr Colour kAccentHeld{2, 112, 169, 217};

constexpr float kCaptionSize = 11.0f;
constexpr float kCaptionSpacing = 1.65f;
constexpr std::string_view kLinkArrow = " \u2197";
constexpr std::string_view kEllipsis = "\u2026";

const FontFamily& caption_family() {
  static const FontFamily family = FontFamily::named("mono");
  return family;
}

// Guards the painting only. A widget that is scrolled out of the clip rectangle still reserves its
// space and is still described, so the layout and the accessibility record don't depend on what
// shows.
bool visible(const Ui& ui, const Rect& rect) {
  return rect.intersect(ui.clip_rect()).is_positive();
}

// The order of the tests is the precedence: a disabled widget ignores the pointer, and a held one
// looks held even while it is also hovered.
const WidgetVisuals& interaction_visuals(const Visuals& visuals, const Response& response) {
  if (!response.enabled) return visuals.noninteractive;
  if (response.held) return visuals.active;
  if (response.hovered) return visuals.hovered;
  return visuals.inactive;
}

}  // namespace

// The override colour reaches Normal and, through the recursion, Weak; Strong doesn't look at it.
// Weak scales the alpha too, so it fades and doesn't merely darken.
Colour tone_colour(const Visuals& visuals, LabelTone tone) {
  switch (tone) {
    case LabelTone::Normal:
      return visuals.override_text_colour.value_or(visuals.noninteractive.fg_stroke.colour);
    case LabelTone::Strong:
      return visuals.active.fg_stroke.colour;
    case LabelTone::Weak:
      return scale_colour(tone_colour(visuals, LabelTone::Normal), kWeakTextFactor);
  }
  return visuals.text_colour();
}

float label_wrap_width(float available_width) {
  return std::max(available_width, kMinWrapWidth);
}

// A centred label takes the whole wrap width, so that the middle of its rectangle is the middle of
// the space. The others take only what the text needs, at most the wrap width.
Vec2 bidi_label_size(Vec2 layout_size, float wrap_width, Align align) {
  return {align == Align::Center ? wrap_width : std::min(layout_size.x, wrap_width), layout_size.y};
}

// Each side is the largest of its candidates: text 50 wide with a padding of 8 gives 66, which a
// min_width of 80 raises to 80. The height never falls below the style's interact_size.y.
Vec2 bidi_button_size(Vec2 layout_size, const Spacing& spacing, float min_width, float min_height) {
  return {std::max({layout_size.x + 2 * spacing.button_padding.x, min_width, 0.0f}),
          std::max({layout_size.y + 2 * spacing.button_padding.y, min_height, spacing.interact_size.y})};
}

Colour accent_fill(bool held, bool hovered) {
  if (held) return kAccentHeld;
  return hovered ? kAccentHovered : kAccent;
}

// White space alone doesn't make a line, so blank lines take no room. Characters before the first
// letter don't count: "12 abc" is left-to-right by its "a", while "12" alone follows the
// interface. The lines are views into text, which must outlive them.
std::vector<LabelLine> label_lines(std::string_view text, bool arabic_interface) {
  std::vector<LabelLine> lines;
  for (const std::string_view line : text::split_lines(text)) {
    if (unicode::trim_white_space(line).empty()) continue;
    std::optional<bool> rtl;
    for (std::size_t at = 0; at < line.size() && !rtl;) {
      const char32_t c = unicode::next_code_point(line, at);
      if (text::is_letter(c)) rtl = c >= 0x0590 && c <= 0x08FF;
    }
    lines.push_back({line, rtl.value_or(arabic_interface)});
  }
  return lines;
}

// Drops pieces until the ellipsis and the rest fit. Widths 30, 40, 50 with an ellipsis of 10 and a
// limit of 100: the sum 120 is too wide, and dropping the 30 leaves 90 + 10 = 100, which fits, so
// dropped is 1. If nothing fits, all pieces go and the ellipsis stands alone, even when it is
// wider than the limit.
Ellipsized ellipsize_from_left(const std::vector<float>& widths, float ellipsis_width, float limit) {
  float remaining = std::accumulate(widths.begin(), widths.end(), 0.0f);
  if (remaining <= limit) return {};
  Ellipsized result{0, true};
  while (result.dropped < widths.size() && ellipsis_width + remaining > limit) {
    remaining -= widths[result.dropped++];
  }
  return result;
}

Response bidi_label(Ui& ui, std::string_view text, bool rtl, const FontId& font, LabelTone tone,
                    Align align) {
  return bidi_label(ui, text, rtl, font, tone_colour(ui.style().visuals, tone), align);
}

Response bidi_label(Ui& ui, std::string_view text, bool rtl, const FontId& font, Colour colour, Align align) {
  const float wrap_width = label_wrap_width(ui.available_size().x);
  const BidiLayout layout = layout_bidi_text(ui.context(), text, rtl, font, wrap_width, ui.rtl());
  const Vec2 size = bidi_label_size({layout.width, layout.height}, wrap_width, align);
  // The rectangle is reserved for the same wrap width the text was laid out with; a different
  // width here would misplace the rows when they are painted.
  const auto [rect, response] = allocate_widget(ui, size, Sense::hover(), text);
  if (visible(ui, rect)) paint_bidi_layout(layout, ui.painter(), rect, align, colour);
  describe(response, WidgetType::Label, std::string(text), response.enabled);
  return response;
}

Response bidi_button(Ui& ui, std::string_view text, bool rtl, BidiButtonKind kind, float min_width,
                     float min_height, std::string_view name) {
  const Style& style = ui.style();
  const BidiLayout layout =
      layout_bidi_text(ui.context(), text, rtl, style.font(TextStyle::Button), kUnlimitedWidth, ui.rtl());
  const Vec2 size = bidi_button_size({layout.width, layout.height}, style.spacing, min_width, min_height);
  const auto [rect, response] = allocate_widget(ui, size, Sense::clicks(), text);
  if (visible(ui, rect)) {
    const WidgetVisuals& visuals = interaction_visuals(style.visuals, response);
    // Only the painted shape grows by the expansion. The reserved rectangle stays as it was, so
    // hovering doesn't move the neighbours.
    const Rect shape = rect.expand(visuals.expansion);
    const Painter painter = ui.painter();
    Colour text_colour = Colour::white();
    const Colour fill = kind == BidiButtonKind::Standard ? visuals.weak_bg_fill
                                                         : accent_fill(response.held, response.hovered);
    painter.rect_filled(shape, visuals.rounding, fill);
    response.focus_fill(fill);
    if (kind == BidiButtonKind::Standard) {
      painter.rect_stroke(shape, visuals.rounding, visuals.bg_stroke);
      text_colour = visuals.fg_stroke.colour;
    }
    const Vec2 layout_size{layout.width, layout.height};
    const Rect text_rect = Rect::from_min_size(rect.center() - layout_size * 0.5f, layout_size);
    paint_bidi_layout(layout, painter, text_rect, Align::Center, text_colour);
  }
  describe(response, WidgetType::Button, std::string(name.empty() ? text : name), response.enabled);
  return response;
}

void multiline_bidi_label(Ui& ui, std::string_view text, const FontId& font, LabelTone tone) {
  const bool arabic = ui.rtl();
  // The alignment follows the interface for the whole text, while each line keeps its own reading
  // direction. A Latin line in an Arabic interface thus stands at the right but reads from the
  // left.
  for (const LabelLine& line : label_lines(text, arabic)) {
    bidi_label(ui, line.text, line.rtl, font, tone, arabic ? Align::Right : Align::Left);
  }
}

Response one_line_bidi_label(Ui& ui, std::string_view text, const FontId& font, LabelTone tone, Align align) {
  TextFormat format = TextFormat::of(font);
  format.single_row = true;
  // Available space can be negative in an overfull area, and a row can't be narrower than nothing.
  format.max_width = std::max(ui.available_size().x, 0.0f);
  const SharedTextBlock block = SharedTextBlocks(ui.context()).get(text, format);
  const float width = std::min(block->size.x, format.max_width);
  const auto [rect, response] = allocate_widget(ui, {width, block->size.y}, Sense::hover(), text);
  if (visible(ui, rect) && !block->text.empty()) {
    const float left = aligned_left(rect, block->size.x, align);
    ui.painter().text({left, rect.min.y}, *block, tone_colour(ui.style().visuals, tone));
  }
  describe(response, WidgetType::Label, std::string(text), response.enabled);
  return response;
}

Response ellipsized_bidi_label(Ui& ui, std::string_view text, bool arabic_mode, Colour colour,
                               float max_width, std::optional<std::string_view> link) {
  GuiContext& context = ui.context();
  std::string shown(text);
  if (link) shown += kLinkArrow;
  // Changing case must come before measuring, since capitals have other widths. Only the shown
  // copy changes: the tooltip and the accessibility label keep the caller's spelling.
  shown = unicode::to_upper(shown);
  const float limit = std::max(0.0f, std::min(max_width, ui.available_size().x));
  auto piece = [&](std::string_view piece_text) {
    return layout_text_block(context, piece_text, kCaptionSize, caption_family(), kCaptionSpacing);
  };

  std::vector<SharedTextBlock> pieces;
  bool cut = false;
  if (arabic_mode) {
    const std::vector<text::BidiRun> runs = text::bidi_runs(shown, true);
    // The pieces are stored in visual order, left to right. The cutting below relies on it,
    // because the leftmost piece is then the one read last.
    for (const std::size_t index : text::visual_run_order(runs, true))
      pieces.push_back(piece(runs[index].text));
    std::vector<float> widths;
    for (const SharedTextBlock& block : pieces) widths.push_back(block->size.x);
    const SharedTextBlock ellipsis = piece(kEllipsis);
    const Ellipsized fit = ellipsize_from_left(widths, ellipsis->size.x, limit);
    if (fit.cut) {
      pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(fit.dropped));
      // The ellipsis takes the place of the dropped pieces at the left end, where an Arabic reader
      // arrives last.
      pieces.insert(pieces.begin(), ellipsis);
      cut = true;
    }
  } else if (link) {
    pieces.push_back(piece(shown));
  } else {
    // Plain text outside Arabic mode is cut by the text block itself, which reports through elided
    // whether it had to.
    TextFormat format = TextFormat::of({kCaptionSize, caption_family()}, kCaptionSpacing);
    format.single_row = true;
    format.max_width = limit;
    SharedTextBlock block = SharedTextBlocks(context).get(shown, format);
    cut = block->elided;
    pieces.push_back(std::move(block));
  }
  // The pieces stand on one baseline: an Arabic one reaches higher and
  // deeper than a Latin one beside it.
  float baseline = 0;
  float below = 0;
  float width = 0;
  for (const SharedTextBlock& block : pieces) {
    width += block->size.x;
    baseline = std::max(baseline, block->baseline);
    below = std::max(below, block->size.y - block->baseline);
  }
  // The height is the tallest reach above the baseline plus the deepest below it, not the tallest
  // block. Blocks with baseline 9 of 12 and baseline 11 of 16 need 11 + 5 = 16, and the first is
  // painted 2 lower to meet the line.
  const Vec2 size{width, baseline + below};

  // A link takes its id from its target instead of its caption, so two links with the same caption
  // but different targets pass different id sources.
  const auto [rect, response] =
      allocate_widget(ui, size, link ? Sense::clicks() : Sense::hover(), link ? *link : text);
  const Colour paint =
      link && response.hovered ? (context.dark_mode() ? Colour::white() : Colour{0, 0, 0, 255}) : colour;
  if (visible(ui, rect)) {
    const Painter painter = ui.painter();
    float x = rect.min.x;
    for (const SharedTextBlock& block : pieces) {
      if (!block->text.empty()) painter.text({x, rect.min.y + baseline - block->baseline}, *block, paint);
      x += block->size.x;
    }
  }
  describe(response, link ? WidgetType::Link : WidgetType::Label, std::string(text), response.enabled);
  // The tooltip gives back the full text only when part of it was cut away.
  if (cut) show_tooltip(response, text);
  if (link) {
    show_tooltip(response, *link);
    response.on_hover_cursor(CursorIcon::PointingHand);
    if (response.clicked) open_link(context, *link);
  }
  return response;
}

}  // namespace vakro::ui
