/*
 * Draws release notes and text blocks as headings, bullets, links and paragraphs. Both draw
 * functions fetch their parse from a store kept in the GuiContext, so a text drawn in consecutive
 * passes is parsed once, and then walk the lines or blocks in order. Bullets are built from nested
 * child areas: the bullet is placed first, the text gets what is left of the row, and the extents
 * are reserved from the innermost area outward. Release notes choose the direction line by line
 * for bullets and plain text, while text blocks use one direction throughout.
 */
#include "ui/widgets/release_notes_text.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "text/bidi/bidi.h"
#include "text/translate.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui {
namespace {

constexpr float kBlankLineSpace = 2;
constexpr float kHeadingSpace = 6;
constexpr float kNoteHeadingSize = 16;
constexpr float kPullLinkSize = 12;
// Stands between a bullet and its text, and between an item's text and its link on one row, where
// it also counts in the fit test.
constexpr float kBulletSpacing = 4;
constexpr float kHeading1Size = 20;
constexpr float kHeading2Size = 17;
constexpr std::string_view kBullet = "\u2022";

// ---- the parses, kept while drawn ----

struct TextHash {
  using is_transparent = void;
  // With is_transparent here and std::equal_to<> in the maps, find takes a string_view and builds
  // no std::string for a text already kept.
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Parsed>
struct Kept {
  // Shared with the caller, so lines being drawn stay alive even if their entry leaves the map.
  std::shared_ptr<const Parsed> parsed;
  int used = 0;  // the pass that last drew it
};

// Long notes in a drawer are drawn every frame; they are read once while
// they stay on screen.
struct ParseStore {
  // No frame count is negative, so the first call counts as a new pass.
  int pass = -1;
  std::unordered_map<std::string, Kept<std::vector<NoteLine>>, TextHash, std::equal_to<>> notes;
  std::unordered_map<std::string, Kept<std::vector<NoteBlock>>, TextHash, std::equal_to<>> blocks;
};

// The store hangs in the context's memory, one per GuiContext. The ImGui context must be made
// current before GetFrameCount, which reads the current one.
ParseStore& parse_store(GuiContext& context) {
  static const Id kStoreId = Id::from("vakro-release-notes-parses");
  auto& held = context.memory<std::shared_ptr<ParseStore>>(kStoreId);
  if (!held) held = std::make_shared<ParseStore>();
  ParseStore& store = *held;
  ImGui::SetCurrentContext(context.imgui());
  const int pass = ImGui::GetFrameCount();
  // The sweep runs once per pass, at the first call. At pass 10 an entry last used at 8 goes,
  // while one used at 9 stays, since it may yet be drawn in this pass.
  if (store.pass != pass) {
    // Texts nobody drew in the pass before go.
    const auto stale = [pass](const auto& entry) { return entry.second.used < pass - 1; };
    std::erase_if(store.notes, stale);
    std::erase_if(store.blocks, stale);
    store.pass = pass;
  }
  return store;
}

template <typename Parsed, typename Parse>
std::shared_ptr<const Parsed> kept_parse(
    int pass, std::unordered_map<std::string, Kept<Parsed>, TextHash, std::equal_to<>>& kept,
    std::string_view text, Parse parse) {
  // A hit renews the pass mark, which saves the entry from the next sweep. A miss parses and
  // stores a copy of the text as the key, so the map does not depend on the caller's view.
  const auto found = kept.find(text);
  if (found != kept.end()) {
    found->second.used = pass;
    return found->second.parsed;
  }
  auto parsed = std::make_shared<const Parsed>(parse(text));
  kept.emplace(std::string(text), Kept<Parsed>{parsed, pass});
  return parsed;
}

// ---- pieces ----

// The paragraph direction of one line: its first letter's, else the area's.
bool line_rtl(std::string_view text, bool area_rtl) {
  const std::vector<LabelLine> lines = label_lines(text, area_rtl);
  return lines.empty() ? area_rtl : lines.front().rtl;
}

// A wrapped label whose layout the caller already has.
Response laid_out_label(Ui& ui, std::string_view text, const BidiLayout& layout, float wrap_width,
                        Align align, Colour colour) {
  const Vec2 size = bidi_label_size({layout.width, layout.height}, wrap_width, align);
  const auto [rect, response] = allocate_widget(ui, size, Sense::hover(), text);
  // Space is taken and the label described even when it is scrolled out of view, so the layout
  // does not shift; only the painting is skipped.
  if (rect.intersect(ui.clip_rect()).is_positive())
    paint_bidi_layout(layout, ui.painter(), rect, align, colour);
  describe(response, WidgetType::Label, std::string(text), response.enabled);
  return response;
}

// A text link to an outside address: drawn whatever the address, opened
// only through open_link, which refuses anything but web addresses.
Response note_link(Ui& ui, std::string_view label, std::string_view address, const FontId& font,
                   std::string_view id_source) {
  GuiContext& context = ui.context();
  const ThemePalette& p = palette(context);
  const SharedTextBlock block = SharedTextBlocks(context).get(label, TextFormat::of(font));
  // The id comes from id_source and not from the label, because labels may repeat: two bullets can
  // link to the same number.
  const auto [rect, response] = allocate_widget(ui, block->size, Sense::clicks(), id_source);
  const Colour colour = response.hovered ? p.text_strong : p.link;
  const Painter painter = ui.painter();
  if (!block->text.empty()) painter.text(rect.min, *block, colour);
  // Centred half a unit above the bottom edge, the line of width 1 stays inside the rect.
  if (response.hovered || response.has_focus) {
    painter.line_segment({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, {1.0f, colour});
  }
  describe(response, WidgetType::Link, std::string(label), response.enabled);
  if (!address.empty()) show_tooltip(response, address);
  response.on_hover_cursor(CursorIcon::PointingHand);
  if (response.clicked) open_link(context, address);
  return response;
}

void reserve(Ui& parent, const Ui& child) {
  if (child.placed_any()) parent.allocate_rect(child.min_rect(), Sense::hover());
}

// What a row's bullet leaves of `row` for the item's text.
Rect after_bullet(const Rect& row, const Rect& bullet, bool rtl) {
  // In a row from 0 to 300, a bullet at 0 to 6 leaves 10 to 300 for the text; right to left, a
  // bullet at 294 to 300 leaves 0 to 290.
  return rtl ? Rect{row.min, {bullet.min.x - kBulletSpacing, row.max.y}}
             : Rect{{bullet.max.x + kBulletSpacing, row.min.y}, row.max};
}

// "•" on the baseline of the item's first row: an Arabic item's stands
// lower in its taller row.
Response bullet_label(Ui& row, std::string_view item, bool rtl, const FontId& font, Colour colour) {
  GuiContext& context = row.context();
  const BidiLayout layout = layout_bidi_text(context, kBullet, rtl, font);
  // The drop is the distance between the two baselines: 17 for the Arabic row and 13 for the other
  // give 4. It is added to the allocated height and the bullet is painted that much lower.
  const float drop = text::holds_arabic(item)
                         ? text_line(context, font, true).baseline - text_line(context, font, false).baseline
                         : 0.0f;
  const auto [rect, response] =
      allocate_widget(row, {layout.width, layout.height + drop}, Sense::hover(), kBullet);
  if (rect.intersect(row.clip_rect()).is_positive())
    paint_bidi_layout(layout, row.painter(), {{rect.min.x, rect.min.y + drop}, rect.max}, Align::Left,
                      colour);
  describe(response, WidgetType::Label, std::string(kBullet), response.enabled);
  return response;
}

// "•", the item's text wrapping in the rest of the row, and its pull
// request's link after the text when it fits there, else below it.
void note_bullet(Ui& ui, const NoteLine& line, std::size_t index, const ThemePalette& p) {
  GuiContext& context = ui.context();
  const FontId body = ui.style().font(TextStyle::Body);
  const bool area_rtl = ui.rtl();
  const Rect available = ui.available_rect();
  // The index keeps the rows apart, since the ids used inside them, such as "vakro-note-link", are
  // the same for all bullets.
  const std::string id = "vakro-note-" + std::to_string(index);
  Ui row = ui.child(available, ui.row_direction(), id);
  row.set_clip_rect(ui.clip_rect());
  set_area_layout(row, {CrossAlign::Start, std::nullopt});
  // The bullet's side follows the area, while the text takes its own direction from line_rtl, so
  // an English item in an Arabic area still has its bullet on the right.
  const Response bullet = bullet_label(row, line.text, area_rtl, body, p.text_faint);

  const Rect rest = after_bullet(available, bullet.rect, area_rtl);
  Ui column = row.child(rest, Direction::TopDown, "vakro-note-item");
  column.set_clip_rect(ui.clip_rect());
  set_area_layout(column, {area_rtl ? CrossAlign::End : CrossAlign::Start, 0.0f});
  const bool rtl = line_rtl(line.text, area_rtl);
  const Align align = rtl ? Align::Right : Align::Left;
  const float wrap = label_wrap_width(column.available_size().x);
  // Laid out before anything is placed, because the row count and width decide where the link
  // goes; laid_out_label then paints this same layout.
  const BidiLayout text = layout_bidi_text(context, line.text, rtl, body, wrap);
  const FontId link_font{kPullLinkSize, FontFamily::proportional()};
  if (!line.link) {
    laid_out_label(column, line.text, text, wrap, align, p.text);
  } else {
    const std::string label = pull_link_label(*line.link);
    const float link_width = SharedTextBlocks(context).get(label, TextFormat::of(link_font))->size.x;
    // With a wrap width of 200, a one-row text of 150 and a link of 40 need 150 + 4 + 40 = 194 and
    // share the row; a link of 50 needs 204 and goes below. Text that wrapped always has its link
    // below.
    const bool one_line = text.rows.size() <= 1 && text.width + kBulletSpacing + link_width <= wrap;
    if (one_line) {
      Ui together = column.child(Rect::from_min_size(column.cursor(), {rest.width(), text.height}),
                                 column.row_direction(), "vakro-note-line");
      together.set_clip_rect(ui.clip_rect());
      set_area_layout(together, {CrossAlign::Center, kBulletSpacing});
      // An item without text shows its link alone.
      if (!line.text.empty()) laid_out_label(together, line.text, text, wrap, align, p.text);
      note_link(together, label, *line.link, link_font, "vakro-note-link");
      reserve(column, together);
    } else {
      if (!line.text.empty()) laid_out_label(column, line.text, text, wrap, align, p.text);
      note_link(column, label, *line.link, link_font, "vakro-note-link");
    }
  }
  // Innermost first: the row must hold the column's extent before its own is reserved in `ui`, or
  // the next line would start too high.
  reserve(row, column);
  reserve(ui, row);
}

// "•" and the text, as a row in the blocks' direction.
void text_block_bullet(Ui& ui, std::string_view text, bool rtl, std::size_t index) {
  // Unlike in note_bullet, the text's direction comes from the caller, so bullet and text begin at
  // the same side.
  const FontId body = ui.style().font(TextStyle::Body);
  const Align align = rtl ? Align::Right : Align::Left;
  const Rect available = ui.available_rect();
  Ui row = ui.child(available, rtl ? Direction::RightToLeft : Direction::LeftToRight,
                    "vakro-text-bullet-" + std::to_string(index));
  row.set_clip_rect(ui.clip_rect());
  set_area_layout(row, {CrossAlign::Start, std::nullopt});
  const Response bullet =
      bullet_label(row, text, rtl, body, tone_colour(ui.style().visuals, LabelTone::Normal));
  // The text wraps in what the bullet left of the row.
  Ui rest =
      row.child(after_bullet(available, bullet.rect, rtl), Direction::TopDown, "vakro-text-bullet-text");
  rest.set_clip_rect(ui.clip_rect());
  set_area_layout(rest, {rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  bidi_label(rest, text, rtl, body, LabelTone::Normal, align);
  reserve(row, rest);
  reserve(ui, row);
}

}  // namespace

namespace {

SharedTextBlock sized_block(GuiContext& context, std::string_view text, float size, float available_width) {
  static const FontFamily display = FontFamily::named("display");
  // At size 16 the letters stand 0.32 closer and wrapped rows get a gap of 4; both values scale
  // with the size.
  TextFormat format = TextFormat::of({size, display}, -0.02f * size);
  format.wrap_width = label_wrap_width(available_width);
  // A title that wraps keeps its lines apart: the face's rows alone touch.
  format.line_gap = kSizedLineGap * size;
  return SharedTextBlocks(context).get(text, format);
}

}  // namespace

Vec2 sized_label_size(GuiContext& context, std::string_view text, float size, float available_width) {
  // Goes through the same sized_block as sized_label, so the measured and the drawn size agree for
  // equal text, size and width.
  return sized_block(context, text, size, available_width)->size;
}

Response sized_label(Ui& ui, std::string_view text, float size, Colour colour) {
  const SharedTextBlock block = sized_block(ui.context(), text, size, ui.available_size().x);
  const auto [rect, response] = allocate_widget(ui, block->size, Sense::hover(), text);
  if (!block->text.empty()) ui.painter().text(rect.min, *block, colour);
  describe(response, WidgetType::Label, std::string(text), response.enabled);
  return response;
}

void draw_release_notes(Ui& ui, std::string_view notes) {
  GuiContext& context = ui.context();
  const ThemePalette& p = palette(context);
  const FontId body = ui.style().font(TextStyle::Body);
  const bool area_rtl = ui.rtl();
  ParseStore& store = parse_store(context);
  const std::shared_ptr<const std::vector<NoteLine>> lines =
      kept_parse(store.pass, store.notes, notes, parse_release_notes);
  if (lines->empty()) {
    bidi_label(ui, text::tr("No notes were published with this release."), area_rtl, body, p.text_muted,
               area_rtl ? Align::Right : Align::Left);
    return;
  }
  for (std::size_t index = 0; index < lines->size(); ++index) {
    const NoteLine& line = (*lines)[index];
    switch (line.kind) {
      case NoteLine::Kind::Blank:
        ui.add_space(kBlankLineSpace);
        break;
      case NoteLine::Kind::Heading:
        ui.add_space(kHeadingSpace);
        sized_label(ui, line.text, kNoteHeadingSize, p.text_strong);
        break;
      case NoteLine::Kind::Bullet:
        note_bullet(ui, line, index, p);
        break;
      case NoteLine::Kind::Changelog:
        ui.add_space(kHeadingSpace);
        // A changelog line without an address still draws its link: the address becomes empty, and
        // note_link then shows no tooltip.
        note_link(ui, text::tr("Full changelog"), line.link.value_or(""), body,
                  "vakro-note-changelog-" + std::to_string(index));
        break;
      case NoteLine::Kind::Plain: {
        const bool rtl = line_rtl(line.text, area_rtl);
        bidi_label(ui, line.text, rtl, body, p.text_muted, rtl ? Align::Right : Align::Left);
        break;
      }
    }
  }
}

void draw_text_blocks(Ui& ui, std::string_view text, bool left_to_right) {
  // One direction goes to all blocks, whatever letters they begin with.
  const bool rtl = !left_to_right;
  const Align align = rtl ? Align::Right : Align::Left;
  const FontId body = ui.style().font(TextStyle::Body);
  ParseStore& store = parse_store(ui.context());
  const std::shared_ptr<const std::vector<NoteBlock>> blocks =
      kept_parse(store.pass, store.blocks, text, parse_text_blocks);
  for (std::size_t index = 0; index < blocks->size(); ++index) {
    const NoteBlock& block = (*blocks)[index];
    switch (block.kind) {
      case NoteBlock::Kind::Heading1:
      case NoteBlock::Kind::Heading2: {
        ui.add_space(kHeadingSpace);
        const float size = block.kind == NoteBlock::Kind::Heading1 ? kHeading1Size : kHeading2Size;
        bidi_label(ui, block.text, rtl, {size, FontFamily::proportional()}, LabelTone::Strong, align);
        break;
      }
      case NoteBlock::Kind::Bullet:
        // The index goes into the row's id, so bullets with equal text stay distinct.
        text_block_bullet(ui, block.text, rtl, index);
        break;
      case NoteBlock::Kind::Paragraph:
        bidi_label(ui, block.text, rtl, body, LabelTone::Normal, align);
        break;
    }
  }
}

}  // namespace vakro::ui
