/*
 * Draws the library's apps as a table with a sortable header and returns what was clicked.
 * draw_app_table copies the rows to show, works out the frame and column widths, then runs the
 * header and one draw_app_row for each copy. The cell helpers draw from a TableRowView computed
 * once per row, and their clicks are merged through state::keep_first into a single result.
 * ListSpan carries the list's full width to the rules between rows, which reach beyond the cell
 * that draws them.
 */
#include "ui/library/app_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "text/translate.h"
#include "ui/library/build_status.h"
#include "ui/library/card_details.h"
#include "ui/library/card_header.h"
#include "ui/library/primary_action.h"
#include "ui/state/table_view.h"
#include "ui/widgets/app_name.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/brand_icon.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

using state::kAppTableColumns;

constexpr float kIconSide = 38;
constexpr float kIconGap = 4;
constexpr float kNameSize = 16;
constexpr float kCategorySize = 12;
constexpr float kNameGap = 2;
constexpr float kTitleSize = 11;
constexpr float kTitleSpacing = 1.65f;
constexpr float kMarkGap = 8;  // from the title's right edge to the mark's centre
constexpr float kMarkHalfWidth = 3.5f;

// Turns kAppTableColumns into the toolkit's columns. A width of 0 marks a column that takes the
// space left over, down to a minimum.
std::vector<TableColumn> table_columns() {
  std::vector<TableColumn> columns;
  for (const state::AppTableColumn& column : kAppTableColumns) {
    TableColumn c;
    c.resizable = false;
    if (column.width == 0) {
      c.remainder = true;
      c.min_width = state::kAppColumnMinWidth;
    } else {
      // Equal width, minimum and maximum pin the column.
      c.width = c.min_width = c.max_width = column.width;
    }
    columns.push_back(c);
  }
  return columns;
}

// A triangle 7 points wide and 5 high, reaching 3 points from `middle` at its tip and 2 at its
// base. Both versions list their points clockwise on screen, an order to keep if the shape
// changes.
void draw_sort_mark(const Painter& painter, float centre_x, float middle, bool down, Colour colour) {
  const float l = centre_x - kMarkHalfWidth;
  const float r = centre_x + kMarkHalfWidth;
  if (down) {
    const std::array<Vec2, 3> points{Vec2{l, middle - 2}, Vec2{r, middle - 2}, Vec2{centre_x, middle + 3}};
    painter.convex_polygon(points, colour);
  } else {
    const std::array<Vec2, 3> points{Vec2{l, middle + 2}, Vec2{centre_x, middle - 3}, Vec2{r, middle + 2}};
    painter.convex_polygon(points, colour);
  }
}

// One header cell; the column's key when it was clicked.
std::optional<settings::SortKey> draw_header_cell(Ui& cell, const state::ViewContext& world,
                                                  std::size_t column, state::SortOrder order,
                                                  const ListSpan& span) {
  // One cell draws the rule for the whole header, and does so before the return below, so it does
  // not depend on the column having a sort key.
  if (column == 0) draw_row_rule(cell, world, span);
  const state::AppTableColumn& entry = kAppTableColumns[column];
  // A column without a key gets no title, no tooltip and no click area.
  if (!entry.key) return std::nullopt;
  GuiContext& context = cell.context();
  const ThemePalette& p = world.palette();
  const Rect rect = cell.max_rect();
  const Response response = cell.allocate_rect(rect, Sense::clicks(), "vakro-sort-header");
  const state::HeaderCellView view = state::header_cell_view(world, entry, order, response.hovered);

  static const FontFamily mono = FontFamily::named("mono");
  const SharedTextBlock title = layout_text_block(context, view.title, kTitleSize, mono, kTitleSpacing);
  const Painter painter = cell.painter();
  const float middle = rect.center().y;
  if (!title->text.empty()) {
    painter.text({rect.min.x, middle - title->size.y / 2}, *title,
                 view.strong ? p.text_strong : p.text_faint);
  }
  if (view.mark != state::SortMark::None) {
    // The title starts at the cell's left edge, so one 60 points wide puts the mark's centre at 68
    // and the mark itself from 64.5 to 71.5.
    draw_sort_mark(painter, rect.min.x + title->size.x + kMarkGap, middle, view.mark == state::SortMark::Down,
                   view.mark_accent ? p.link : p.text_faint);
  }
  describe(response, WidgetType::Button, view.title, true);
  response.on_hover_cursor(CursorIcon::PointingHand);
  show_tooltip(response, view.tooltip);
  if (response.clicked) return entry.key;
  return std::nullopt;
}

// The icon fitted into 38 × 38, its aspect kept; nothing until it decoded.
void draw_row_icon(Ui& cell, const catalog::BrandIcon& icon, const catalog::KnownProduct& product) {
  GuiContext& context = cell.context();
  // The space is claimed before the image is looked up, so the name beside it does not shift when
  // the icon appears.
  const auto [rect, response] =
      allocate_widget(cell, {kIconSide, kIconSide}, Sense::hover(), "vakro-app-icon");
  // The icon is asked for in physical pixels: at 1.5 pixels per point, 38 points become 57.
  const float pixels = kIconSide * context.pixels_per_point();
  const ImageEntry& image = load_brand_icon(context, icon, Vec2{pixels, pixels});
  // The size checks also keep the division below from meeting a zero.
  if (image.state == ImageState::Ready && image.width > 0 && image.height > 0) {
    // Scaling by the longer side fits both: a 200 by 100 image gets 0.19 and is drawn 38 by 19,
    // centred in the square.
    const float scale = kIconSide / static_cast<float>(std::max(image.width, image.height));
    const Vec2 size{static_cast<float>(image.width) * scale, static_cast<float>(image.height) * scale};
    cell.painter().image(image.texture, Rect::from_min_size(rect.center() - size * 0.5f, size),
                         {{0, 0}, {1, 1}}, Colour::white());
  }
  describe(response, WidgetType::Image,
           text::fill_placeholders(text::tr("{name} icon"), {{"name", product.display_name}}), true);
}

state::LibraryClicked draw_app_cell(Ui& cell, const state::ViewContext& world, const state::AppRow& row,
                                    const state::TableRowView& view, const AppRowContext& context) {
  // The last row draws no rule, since the table's frame closes it.
  if (context.row_index < context.last_row_index) draw_row_rule(cell, world, context.span);
  const catalog::KnownProduct& product = *row.product;
  state::LibraryClicked clicked;
  if (view.details_label) {
    GuiContext& gui = cell.context();
    // The whole cell is the click area, not just the icon or name. The id comes from the product,
    // so it stays with the app when sorting moves its row.
    const Response response = cell.interact(
        cell.max_rect(), gui.claim_id(Id::from("vakro-app-details").with(product.id)), Sense::clicks());
    describe(response, WidgetType::Button, *view.details_label, true);
    response.on_hover_cursor(CursorIcon::PointingHand);
    if (response.clicked) clicked = state::library_clicks::SelectApp{product.id};
  }
  // Without an icon no square is kept free, so the name starts just after the small gap.
  if (const catalog::BrandIcon* icon = product_icon(world.record(), product.id))
    draw_row_icon(cell, *icon, product);
  cell.add_space(kIconGap);
  draw_app_name_cell(cell, context.lines, product, view.category, world.palette().text_muted);
  return clicked;
}

void draw_status_cell(Ui& cell, const state::ViewContext& world, const state::AppRow& row,
                      const state::TableRowView& view) {
  const Colour colour = status_tone_colour(view.status.tone, world.palette());
  // The status is either a pill or a plain label; both give a response, so the tooltip below works
  // for either.
  const Response response = view.status_pill ? badge_pill(cell, view.status.text, colour)
                                             : bidi_label(cell, view.status.text, view.status_rtl,
                                                          text_font(cell.context(), TextStyle::Body), colour,
                                                          view.status_rtl ? Align::Right : Align::Left);
  if (view.status_tooltip) show_tooltip(response, *view.status_tooltip);
  draw_build_status(cell, world, row);
}

// Left to right and left aligned even in a right-to-left interface.
void value_label(Ui& cell, std::string_view text, TextStyle style, Colour colour) {
  (void)bidi_label(cell, text, false, text_font(cell.context(), style), colour, Align::Left);
}

}  // namespace

// The rule lies in the middle of the gap under the row: with an item spacing of 8 it is 4 points
// below the cell. It paints with the span's clip, because the cell's own could cut the line at the
// column's edge.
void draw_row_rule(const Ui& cell, const state::ViewContext& world, const ListSpan& span) {
  const float y = cell.max_rect().max.y + cell.style().spacing.item_spacing.y / 2;
  const Painter painter(cell.context(), cell.layer(), span.clip);
  painter.line_segment({span.left, y}, {span.right, y}, {1.0f, world.palette().border});
}

void draw_app_name_cell(Ui& ui, const NameLineHeights& lines, const catalog::KnownProduct& product,
                        std::string_view category, Colour category_colour) {
  Ui block = ui.child(ui.available_rect(), Direction::TopDown, "vakro-app-name-cell");
  block.set_layout({CrossAlign::Start, kNameGap});
  // The category's line is counted even when the category is empty, so names sit at the same
  // height in each row.
  const float height = lines.name + kNameGap + lines.category;
  // Centres the two lines by hand, rounded to 1/32 point. In a block 64 high, lines of 20 and 15
  // with the gap of 2 make 37 and leave 13.5 above. Lines taller than the block start at its top.
  block.add_space(std::round(std::max(0.0f, (block.max_rect().height() - height) / 2) * 32) / 32);
  (void)app_name_job(block, product, kNameSize);
  if (!category.empty()) {
    // One shaped line, exactly the measured line high, so the block stays centred.
    const SharedTextBlock text =
        layout_text_block(block.context(), category, kCategorySize, FontFamily::proportional(), 0);
    const auto [rect, response] = allocate_widget(block, text->size, Sense::hover(), "vakro-category");
    block.painter().text(rect.min, *text, category_colour);
    describe(response, WidgetType::Label, std::string(category), true);
  }
}

state::LibraryClicked draw_app_row(Table& table, const state::ViewContext& world,
                                   const state::LauncherApp& app, const state::AppRow& row,
                                   const AppRowContext& context) {
  state::LibraryClicked clicked;
  // Worked out once, before the cells, so that all columns of the row show the same view of the
  // app.
  const state::TableRowView view = state::table_row_view(world, row, context.update, app.can_install);
  table.row(row.id(), state::kTableRowHeight, [&](Ui& cell, std::size_t column) {
    cell.set_layout({CrossAlign::Center, std::nullopt});
    const ThemePalette& p = world.palette();
    // The case numbers are positions in kAppTableColumns, so a change to that array's order must
    // be made here too.
    switch (column) {
      case 0:
        state::keep_first(clicked, draw_app_cell(cell, world, row, view, context));
        break;
      case 1:
        draw_status_cell(cell, world, row, view);
        break;
      case 2:
        // A missing version shows kMissingValue in the faint colour, so it does not read as a real
        // one.
        value_label(cell, view.installed.value_or(std::string(state::kMissingValue)), TextStyle::Monospace,
                    view.installed ? p.text : p.text_faint);
        break;
      case 3:
        value_label(cell, view.latest, TextStyle::Monospace, view.latest_warning ? p.warning : p.text);
        break;
      case 4: {
        const Response response =
            bidi_label(cell, view.released.value_or(std::string(state::kMissingValue)), false,
                       text_font(cell.context(), TextStyle::Body), p.text_muted, Align::Left);
        if (view.released_tooltip) show_tooltip(response, *view.released_tooltip);
        break;
      }
      default:
        state::keep_first(clicked, primary_action_button(cell, world, app, row, context.update,
                                                         state::kTableActionWidth, true));
        break;
    }
  });
  return clicked;
}

// Lays out and paints the frame first and the rows over it, so the height must be known from the
// row count before a row is drawn.
state::LibraryClicked draw_app_table(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                     const std::vector<std::string>& ids) {
  GuiContext& context = ui.context();
  const ThemePalette& p = world.palette();

  // Each row works on this frame's copy, so what a click sends cannot move it.
  std::unordered_map<std::string_view, const state::AppRow*> by_id;
  // The map points into app.apps and serves only to find the rows to copy; nothing keeps it after
  // this call.
  by_id.reserve(app.apps.size());
  for (const state::AppRow& row : app.apps) by_id.emplace(row.id(), &row);
  std::vector<state::AppRow> rows;
  rows.reserve(ids.size());
  for (const std::string& id : ids) {
    // An id with no matching app is skipped, so `rows` may be shorter than `ids`; the height below
    // counts `rows`.
    if (const auto found = by_id.find(id); found != by_id.end())
      rows.push_back(state::clone_app_row(*found->second));
  }

  // In a sideways-scrolling list the area is unbounded: the view's width counts.
  const Rect available = ui.available_rect();
  const float view_width = std::min(available.width(), ui.clip_rect().max.x - available.min.x);
  // The side margins are taken off before the columns share the width, and the sum below starts
  // from them to give the frame's full width.
  const std::array<float, 6> widths = state::app_table_widths(view_width - 2 * state::kTableSideMargin);
  const float table_width = std::accumulate(widths.begin(), widths.end(), 2 * state::kTableSideMargin);
  const float row_pitch = state::kTableRowHeight + ui.style().spacing.item_spacing.y;
  // Each row counts with the item spacing that follows it.
  const float height = state::kTableHeaderHeight + static_cast<float>(rows.size()) * row_pitch;
  const Rect frame = Rect::from_min_size(available.min, {table_width, height});
  (void)ui.allocate_rect(frame, Sense::hover());
  const Painter painter = ui.painter();
  painter.rect_filled(frame, 0, p.background);
  painter.rect_stroke(frame, 0, {1.0f, p.border});

  // The rules reach the wider of the view and the frame: from a left edge of 0, a view of 900 and
  // a frame of 760 give 900, while a frame of 1000 gives 1000.
  const ListSpan span{available.min.x, std::max(available.min.x + view_width, frame.max.x), ui.clip_rect()};
  Ui inner = ui.child(Rect{{frame.min.x + state::kTableSideMargin, frame.min.y},
                           {frame.max.x - state::kTableSideMargin, frame.max.y}},
                      Direction::TopDown, "vakro-app-table");
  // The columns keep their left-to-right order in a right-to-left interface as well; the cells
  // handle the direction of their own texts.
  inner.set_rtl(false);
  inner.set_layout({});
  Table table(inner, "vakro-app-table-columns", table_columns());

  const state::SortOrder order{app.settings.sort, app.settings.sort_descending};
  state::LibraryClicked clicked;
  // The header only reports the wanted sort key; the rows below are still drawn in the order of
  // `ids`.
  table.header(state::kTableHeaderHeight, [&](Ui& cell, std::size_t column) {
    cell.set_layout({CrossAlign::Center, std::nullopt});
    if (const auto key = draw_header_cell(cell, world, column, order, span))
      state::keep_first(clicked, state::library_clicks::SortBy{*key});
  });

  static const FontFamily display = FontFamily::named("display");
  // An Arabic interface's categories are Arabic, on their taller line.
  const NameLineHeights lines{
      layout_text_block(context, " ", kNameSize, display, 0)->size.y,
      text_line(context, {kCategorySize, FontFamily::proportional()}, world.right_to_left).height};
  // With no rows the body never runs, so `rows.size() - 1` is not evaluated at zero, where it
  // would wrap around.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Computed once per row and passed in the context, so the row's view and its action button
    // work from the same update state.
    const state::UpdateState update = state::update_target_of(world, rows[i], app.can_install);
    state::keep_first(clicked,
                      draw_app_row(table, world, app, rows[i], {i, rows.size() - 1, span, update, lines}));
  }
  return clicked;
}

}  // namespace vakro::ui::library
