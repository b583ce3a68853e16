/*
 * Draws facts and notes in the reading direction of the interface. reading_direction_row cuts its
 * text at the separator and places the facts, with dots between them, in a child area that runs
 * from the right when ui.rtl() holds; reading_direction_block hands a child area to
 * draw_text_blocks. Both draw into the child first and then reserve in the parent what it covered,
 * so that later items go past it.
 */
#include "ui/widgets/reading_direction.h"

#include <algorithm>

#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/release_notes_text.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui {
namespace {

constexpr float kFactSize = 12.5f;

// The toolkit's plain label: the body style in the text colour.
void plain_label(Ui& ui, std::string_view text) {
  GuiContext& context = ui.context();
  const Style& style = ui.style();
  const TextBlock block = layout_shaped_text(context, text, TextFormat::of(style.font(TextStyle::Body)));
  const auto [rect, response] = allocate_widget(ui, block.size, Sense::hover(), text);
  ui.painter().text(rect.min, block, style.visuals.text_colour());
  describe(response, WidgetType::Label, std::string(text), response.enabled);
}

// An area with nothing placed has min.x above max.x; such an extent must not be united with a real
// rectangle.
bool placed_any(const Ui& ui) {
  return ui.min_rect().min.x <= ui.min_rect().max.x;
}

// Reserves in `parent` what `child` covers together with `floor`.
void reserve_child(Ui& parent, const Ui& child, const Rect& floor) {
  parent.allocate_rect(placed_any(child) ? child.min_rect().unite(floor) : floor, Sense::hover());
}

}  // namespace

std::vector<std::string_view> split_facts(std::string_view text) {
  // The pieces are views into `text`, which must outlive them. "a · b" gives "a" and "b"; an empty
  // text gives one empty piece, so the result is never empty.
  std::vector<std::string_view> facts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(kFactSeparator, start);
    if (at == std::string_view::npos) break;
    facts.push_back(text.substr(start, at - start));
    start = at + kFactSeparator.size();
  }
  facts.push_back(text.substr(start));
  return facts;
}

void reading_direction_row(Ui& ui, std::string_view text) {
  const bool arabic = ui.rtl();
  const Rect available = ui.available_rect();
  const float height = ui.style().spacing.interact_size.y;
  // Items centre on a row of the interactive height; a taller one grows it.
  const Rect row_rect = Rect::from_min_size(available.min, {available.width(), height});
  Ui row = ui.child(row_rect, arabic ? Direction::RightToLeft : Direction::LeftToRight, "vakro-reading-row");
  row.set_clip_rect(ui.clip_rect());
  set_area_layout(row, {CrossAlign::Center, std::nullopt});
  const FontId font{kFactSize, FontFamily::proportional()};
  bool first = true;
  for (const std::string_view fact : split_facts(text)) {
    if (!first) plain_label(row, "\u00B7");
    first = false;
    bidi_label(row, fact, arabic, font, LabelTone::Weak, arabic ? Align::Right : Align::Left);
  }
  reserve_child(ui, row, row_rect);
}

void reading_direction_block(Ui& ui, std::string_view text) {
  const bool arabic = ui.rtl();
  const Rect available = ui.available_rect();
  Ui block = ui.child(available, Direction::TopDown, "vakro-reading-block");
  set_area_layout(block, {arabic ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  draw_text_blocks(block, text, !arabic);
  // A block that drew nothing takes no room at all; otherwise the zero-height floor makes the
  // reservation span the full width.
  if (placed_any(block)) reserve_child(ui, block, Rect::from_min_size(available.min, {available.width(), 0}));
}

}  // namespace vakro::ui
