/*
 * Draws the window's controls in immediate mode, afresh on every call. Where a control shows text,
 * the text is laid out first, because its measured size decides the rectangle asked for; the
 * response that comes back with the rectangle then tells whether the pointer is over it, and that
 * picks the colours. Shapes are painted back to front: fill, outline, then text or glyph. The
 * colour choices and the geometry are plain functions without a Ui, and the widgets feed them and
 * paint their answers. No state is held here between calls; laid-out text is shared through the
 * store behind layout_text_block.
 */
#include "ui/widgets/shared_widgets.h"

#include <cmath>
#include <string>

#include "ui/widgets/area.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui {
namespace {

struct TextStyleSpec {
  float size;
  const char* family;  // null: the proportional family
  float letter_spacing;
};

// Spacing is given outright, not as a fraction of the size: 1.32 is 0.12 of 11, 1.65 is 0.15 of 11
// and 1.0 is a tenth of 10. A changed size needs its spacing worked out again to keep the
// proportion.
constexpr TextStyleSpec kButtonText{11, "mono-bold", 1.32f};
constexpr TextStyleSpec kTagText{11, "mono-bold", 1.65f};
constexpr TextStyleSpec kMonoText{11, "mono", 1.65f};
constexpr TextStyleSpec kBadgeText{10, "mono", 1.0f};
constexpr TextStyleSpec kGlyph{17, nullptr, 0};

constexpr float kBadgeHeight = 20;
constexpr float kSpinnerSide = 16;
// Laid out together with the label, so it widens the link's rectangle. It lies outside ASCII, so
// even a plain English link takes the layout's decoding path.
constexpr std::string_view kLinkArrow = " \u2197";

// The block is shared with the store, so the caller's pointer keeps it alive while painting.
// Asking twice in one pass for the same text and style finds the stored block, unless its glyphs
// are still to come.
SharedTextBlock laid_out(GuiContext& context, std::string_view text, const TextStyleSpec& style) {
  const FontFamily family =
      style.family != nullptr ? FontFamily::named(style.family) : FontFamily::proportional();
  return layout_text_block(context, text, style.size, family, style.letter_spacing);
}

// Half the block's size is taken from the centre: a 40 by 14 block in a 100 by 34 rectangle starts
// at (30, 10) from its corner. A block larger than the rectangle overhangs equally on both sides.
void paint_centred(const Painter& painter, const Rect& rect, const TextBlock& block, Colour colour) {
  if (!block.text.empty()) painter.text(rect.center() - block.size * 0.5f, block, colour);
}

void paint_at_left(const Painter& painter, const Rect& rect, const TextBlock& block, Colour colour) {
  if (!block.text.empty()) painter.text({rect.min.x, rect.center().y - block.size.y / 2}, block, colour);
}

void hand_over_clickable(const Response& response) {
  response.on_hover_cursor(CursorIcon::PointingHand);
}

}  // namespace

// Both looks are built first and one is chosen at the end. Disabled is tested before hovered and
// starts from the resting look, so a disabled button never lights up under the pointer. A new kind
// needs its own case, or both looks stay default-built.
ButtonLook primary_button_look(ButtonKind kind, bool enabled, bool hovered, const ThemePalette& p) {
  ButtonLook resting;
  ButtonLook lit;
  switch (kind) {
    case ButtonKind::Primary:
      resting = {p.primary_fill, std::nullopt, p.on_primary};
      lit = {scale_colour(p.primary_fill, kHoverFactor), std::nullopt, p.on_primary};
      break;
    case ButtonKind::Secondary:
      resting = {p.background, p.border_strong, p.text};
      lit = {p.primary_fill, std::nullopt, p.on_primary};
      break;
    case ButtonKind::Danger:
      resting = {p.danger, std::nullopt, Colour::white()};
      lit = {scale_colour(p.danger, kHoverFactor), std::nullopt, Colour::white()};
      break;
  }
  if (!enabled) {
    // An absent outline stays absent; only Secondary has one to dim.
    if (resting.outline) resting.outline = scale_colour(*resting.outline, kDisabledFactor);
    return {scale_colour(resting.fill, kDisabledFactor), resting.outline,
            scale_colour(resting.text, kDisabledFactor)};
  }
  return hovered ? lit : resting;
}

Vec2 primary_button_size(Vec2 text_size, float min_width) {
  const float natural = text_size.x + 32;
  // Text 60 wide gives 92; a minimum of 120 raises that to 120, one of 80 changes nothing. The NaN
  // test keeps the result from resting on the order of std::max's arguments, since a comparison
  // with NaN is false either way. The height ignores the text's.
  return {std::isnan(min_width) ? natural : std::max(natural, min_width), kPrimaryButtonHeight};
}

IconButtonLook square_icon_button_look(bool hovered, const ThemePalette& p) {
  if (hovered) return {p.primary_fill, std::nullopt, p.on_primary, false};
  return {std::nullopt, p.border, p.text_muted, false};
}

// Busy wins over hovered, so a working button shows no highlight that would invite a click.
IconButtonLook glyph_icon_button_look(bool hovered, bool busy, const ThemePalette& p) {
  if (busy) return {std::nullopt, std::nullopt, p.text_muted, true};
  if (hovered) return {p.primary_fill, std::nullopt, p.on_primary, false};
  return {std::nullopt, std::nullopt, p.text_muted, false};
}

ToolbarButtonLook toolbar_text_button_look(bool hovered, bool active, const ThemePalette& p) {
  if (hovered || active) return {p.primary_fill, p.on_primary};
  return {std::nullopt, p.text_muted};
}

// Adds 6 points at each side and 3 above and below: text of 50 by 14 gets a box of 62 by 20. The
// box is not held to `rect`, so a button lower than the text plus 6 lets it stick out.
Rect toolbar_box(const Rect& rect, Vec2 text_size) {
  const Vec2 size{text_size.x + 12, text_size.y + 6};
  return Rect::from_min_size(rect.center() - size * 0.5f, size);
}

// About (17, 17) the bars span x 12.75 to 15.25 and 18.75 to 21.25, both from y 12 to 22, leaving
// a gap of 3.5.
std::pair<Rect, Rect> pause_bars(Vec2 c) {
  auto bar = [&](float x) { return Rect{{x - 1.25f, c.y - 5}, {x + 1.25f, c.y + 5}}; };
  return {bar(c.x - 3), bar(c.x + 3)};
}

std::pair<std::pair<Vec2, Vec2>, std::pair<Vec2, Vec2>> cross_strokes(Vec2 c) {
  return {{c + Vec2{-4.5f, -4.5f}, c + Vec2{4.5f, 4.5f}}, {c + Vec2{-4.5f, 4.5f}, c + Vec2{4.5f, -4.5f}}};
}

Response primary_button(Ui& ui, std::string_view text, ButtonKind kind, float min_width) {
  const ThemePalette& p = palette(ui.context());
  const SharedTextBlock block = laid_out(ui.context(), text, kButtonText);
  const auto [rect, response] =
      allocate_widget(ui, primary_button_size(block->size, min_width), Sense::clicks(), text);
  const bool enabled = ui.enabled();
  // Masked here as well as in the look, because the hand cursor below also hangs on it.
  const bool hovered = enabled && response.hovered;
  const ButtonLook look = primary_button_look(kind, enabled, hovered, p);
  const Painter painter = ui.painter();
  painter.rect_filled(rect, 0, look.fill);
  if (look.outline) painter.rect_stroke(rect, 0, {1.0f, *look.outline});
  paint_centred(painter, rect, *block, look.text);
  response.without_focus_ring();
  describe(response, WidgetType::Button, std::string(text), enabled);
  if (hovered) hand_over_clickable(response);
  return response;
}

Response caption_label(Ui& ui, std::string_view text, Colour colour) {
  const SharedTextBlock block = laid_out(ui.context(), text, kMonoText);
  const auto [rect, response] = allocate_widget(ui, block->size, Sense::hover(), text);
  paint_at_left(ui.painter(), rect, *block, colour);
  describe(response, WidgetType::Label, std::string(text), true);
  return response;
}

// Must use the same style as flat_text_button, so that room measured beforehand matches what the
// button then asks for.
Vec2 flat_text_button_size(GuiContext& context, std::string_view text) {
  return laid_out(context, text, kMonoText)->size;
}

Response flat_text_button(Ui& ui, std::string_view text, Colour colour) {
  const SharedTextBlock block = laid_out(ui.context(), text, kMonoText);
  const auto [rect, response] = allocate_widget(ui, block->size, Sense::clicks(), text);
  paint_at_left(ui.painter(), rect, *block, colour);
  describe(response, WidgetType::Button, std::string(text), true);
  return response;
}

Response tag_label(Ui& ui, std::string_view text, Colour fill, Colour text_colour) {
  const SharedTextBlock block = laid_out(ui.context(), text, kTagText);
  const auto [rect, response] = allocate_widget(ui, block->size + Vec2{16, 8}, Sense::hover(), text);
  const Painter painter = ui.painter();
  painter.rect_filled(rect, 0, fill);
  paint_centred(painter, rect, *block, text_colour);
  describe(response, WidgetType::Label, std::string(text), true);
  return response;
}

// Only the width follows the text, 6 points at each side; the height is fixed, so badges line up
// whatever they say.
Response badge_pill(Ui& ui, std::string_view text, Colour text_colour) {
  const ThemePalette& p = palette(ui.context());
  const SharedTextBlock block = laid_out(ui.context(), text, kBadgeText);
  const auto [rect, response] = allocate_widget(ui, {block->size.x + 12, kBadgeHeight}, Sense::hover(), text);
  const Painter painter = ui.painter();
  painter.rect_filled(rect, 0, p.surface);
  painter.rect_stroke(rect, 0, {1.0f, p.border});
  paint_centred(painter, rect, *block, text_colour);
  describe(response, WidgetType::Label, std::string(text), true);
  return response;
}

void themed_rich_label(Ui& ui, std::string_view number, std::string_view title) {
  const ThemePalette& p = palette(ui.context());
  const Rect available = ui.available_rect();
  const Rect row_rect = Rect::from_min_size(available.min, {available.width(), kPrimaryButtonHeight});
  Ui row = ui.child(row_rect, prefers_rtl(ui) ? Direction::RightToLeft : Direction::LeftToRight,
                    "vakro-rich-label");
  row.set_clip_rect(ui.clip_rect());
  // No gap between the items: the spaces in " / " are what separates the number from the title.
  set_area_layout(row, {CrossAlign::Center, 0.0f});
  caption_label(row, number, p.text_faint);
  caption_label(row, " / ", p.text_faint);
  caption_label(row, title, p.text_muted);
  // Reserved in the parent only now, as the row's true extent is known once its labels are placed.
  // The union takes the full row even for a short title, and more when a title runs past it.
  ui.allocate_rect(row.min_rect().unite(row_rect), Sense::hover());
}

Response link_button(Ui& ui, std::string_view label, std::string_view url) {
  const ThemePalette& p = palette(ui.context());
  const SharedTextBlock block =
      laid_out(ui.context(), std::string(label) + std::string(kLinkArrow), kMonoText);
  const auto [rect, response] = allocate_widget(ui, block->size, Sense::clicks(), url);
  paint_at_left(ui.painter(), rect, *block, response.hovered ? p.text_strong : p.text_muted);
  // The record gets the bare label, without the arrow that is painted.
  describe(response, WidgetType::Link, std::string(label), true);
  show_tooltip(response, url);
  hand_over_clickable(response);
  // The click stays set in the returned response, so a caller that opens the url on it too would
  // open it twice.
  if (response.clicked) open_link(ui.context(), url);
  return response;
}

Response square_icon_button(Ui& ui, bool cross, std::string_view label) {
  const ThemePalette& p = palette(ui.context());
  const auto [rect, response] =
      allocate_widget(ui, {kSquareButtonSide, kSquareButtonSide}, Sense::clicks(), label);
  const IconButtonLook look = square_icon_button_look(response.hovered, p);
  const Painter painter = ui.painter();
  if (look.fill) {
    painter.rect_filled(rect, 0, *look.fill);
    response.focus_fill(*look.fill);
  }
  if (look.outline) painter.rect_stroke(rect, 0, {1.0f, *look.outline});
  const Vec2 c = rect.center();
  if (cross) {
    const auto [first, second] = cross_strokes(c);
    painter.line_segment(first.first, first.second, {1.5f, look.glyph});
    painter.line_segment(second.first, second.second, {1.5f, look.glyph});
  } else {
    const auto [left, right] = pause_bars(c);
    painter.rect_filled(left, 0, look.glyph);
    painter.rect_filled(right, 0, look.glyph);
  }
  describe(response, WidgetType::Button, std::string(label), true);
  show_tooltip(response, label);
  hand_over_clickable(response);
  return response;
}

Response spinner(Ui& ui, std::string_view id_source) {
  const float side = ui.style().spacing.interact_size.y;
  const auto [rect, response] = allocate_widget(ui, {side, side}, Sense::hover(), id_source);
  ui.painter().spinner(rect, {1.5f, ui.style().visuals.text_colour()});
  return response;
}

Response glyph_icon_button(Ui& ui, std::string_view glyph, std::string_view tooltip, float size, bool busy) {
  const ThemePalette& p = palette(ui.context());
  // Laid out even while the spinner replaces it: the store drops blocks that go unasked for, and
  // this keeps the glyph ready for when the work ends.
  const SharedTextBlock block = laid_out(ui.context(), glyph, kGlyph);
  const auto [rect, response] =
      allocate_widget(ui, {size, size}, busy ? Sense::hover() : Sense::clicks(), tooltip);
  const IconButtonLook look = glyph_icon_button_look(response.hovered, busy, p);
  const Painter painter = ui.painter();
  if (look.fill) {
    painter.rect_filled(rect, 0, *look.fill);
    response.focus_fill(*look.fill);
  }
  painter.line_segment({rect.min.x + 0.5f, rect.min.y}, {rect.min.x + 0.5f, rect.max.y}, {1.0f, p.border});
  if (look.spinner) {
    const Vec2 side{kSpinnerSide, kSpinnerSide};
    painter.spinner(Rect::from_min_size(rect.center() - side * 0.5f, side), {1.5f, look.glyph});
  } else {
    paint_centred(painter, rect, *block, look.glyph);
  }
  describe(response, WidgetType::Button, std::string(tooltip), !busy);
  show_tooltip(response, tooltip);
  if (!busy) hand_over_clickable(response);
  return response;
}

Response toolbar_text_button(Ui& ui, std::string_view label, std::string_view tooltip, float height,
                             bool active) {
  const ThemePalette& p = palette(ui.context());
  const SharedTextBlock block = laid_out(ui.context(), label, kMonoText);
  // The 20 points leave 4 at each side of the highlight box, which itself takes 12.
  const auto [rect, response] = allocate_widget(ui, {block->size.x + 20, height}, Sense::clicks(), label);
  const ToolbarButtonLook look = toolbar_text_button_look(response.hovered, active, p);
  const Painter painter = ui.painter();
  if (look.box) painter.rect_filled(toolbar_box(rect, block->size), 0, *look.box);
  paint_centred(painter, rect, *block, look.text);
  // Active and hovered look alike on screen, so the record is told the active state by itself.
  describe(response, WidgetType::Button, std::string(label), true, active);
  show_tooltip(response, tooltip);
  hand_over_clickable(response);
  return response;
}

}  // namespace vakro::ui
