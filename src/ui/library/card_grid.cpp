/*
 * Lays out the app list in two forms, a grid of cards and a stack of framed rows, and gathers what
 * the user clicked and which badges were shown into one LibraryPass. For the grid, draw_card_grid
 * reserves the full area, looks up the rows and hands them to draw_card, which paints the frame
 * and leaves the content to draw_card_body. draw_framed_rows puts a border around the content from
 * draw_list_row. Both follow the order of `ids`, skip an id that has no row, and draw from a copy
 * of the row.
 */
#include "ui/library/card_grid.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "text/translate.h"
#include "ui/library/card_details.h"
#include "ui/library/card_header.h"
#include "ui/library/new_app_badges.h"
#include "ui/state/card_view.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::library {
namespace {

constexpr float kHoverSeconds = 0.30f;
constexpr float kTintAtFullHover = 0.05f;
constexpr float kBandHeight = 40;
// A 1 px line centred on 39.5 fills exactly the pixel row from 39 to 40, the last one of the 40 px
// band; centred on a whole number it would blur over two rows.
constexpr float kDividerY = 39.5f;
constexpr float kInset = 20;
constexpr float kBodyTop = 58;
constexpr float kHeaderGap = 14;
constexpr float kStatusGap = 4;
// Lets strokes that straddle the card's edge show in full while the painter is still held near the
// card.
constexpr float kPainterMargin = 16;
constexpr float kRowMargin = 14;
const FontId kErrorFont{12.0f, FontFamily::proportional()};
const FontId kFeedVersionFont{12.5f, FontFamily::proportional()};

// The background mixed with the opaque accent by `t`.
Colour tinted(Colour background, const catalog::RgbColour& accent, float t) {
  // The added 0.5 rounds to nearest, as the cast cuts off the fraction: 255 over 20 at 0.05 is
  // 31.75, which becomes 32 and not 31. The clamp comes before the cast because converting an
  // out-of-range float to an integer is undefined.
  const auto mix = [t](std::uint8_t over, std::uint8_t under) {
    const float value = static_cast<float>(over) * t + static_cast<float>(under) * (1 - t) + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
  };
  // The accent counts as alpha 255, so an opaque background stays opaque.
  return {mix(accent.red, background.r), mix(accent.green, background.g), mix(accent.blue, background.b),
          mix(255, background.a)};
}

// The pointer over the card's visible part, with no higher layer on top
// there; the card's own widgets do not count.
bool pointer_over(GuiContext& context, const Ui& list, const Rect& card) {
  const std::optional<Vec2>& at = context.pointer().position;
  // No pointer position means no hover. Cutting the card to the list's clip keeps a part that is
  // scrolled out of view from reacting.
  if (!at || !card.intersect(list.clip_rect()).contains(*at)) return false;
  const std::optional<LayerId> top = context.layer_at(*at);
  return !top || *top == list.layer() || context.layers().above(list.layer(), *top);
}

// What the cards of one frame have in common. It holds references, so it must not outlive the
// draw_card_grid call that builds it. `rtl` comes from channel_rtl(), whereas the framed rows use
// right_to_left.
struct CardContext {
  const state::ViewContext& world;
  const state::LauncherApp& app;
  const ThemePalette& palette;
  bool signed_channel = false;
  bool rtl = false;
};

// Fills the body from the top down, then gives whatever height is left to the action area. The
// foot must therefore come last: its rectangle is the space still free after the notice.
state::LibraryPass draw_card_body(Ui& body, const CardContext& card, const state::AppRow& row,
                                  const state::CardView& view, float hover) {
  GuiContext& context = body.context();
  const Rect whole = body.max_rect();
  // Measured ahead of drawing, because the header is drawn into a rectangle of fixed size.
  const float header_height = card_header_height(context, card.world);
  const auto [header_rect, header_response] =
      body.allocate_exact_size({whole.width(), header_height}, Sense::hover());
  (void)header_response;
  Ui header = body.child(header_rect, body.row_direction(), "card-header");
  // A hovered card lifts its icon above the row: the card bounds it.
  header.set_clip_rect(body.clip_rect());
  draw_card_header(header, card.world, *row.product, hover);
  body.add_space(kHeaderGap);

  Ui status = body.child(body.available_rect(), body.row_direction(), "card-status");
  // Its items at the row's top: the body's own alignment (the right edge in
  // Arabic) would put them at its foot.
  status.set_layout({CrossAlign::Start, std::nullopt});
  draw_card_status_row(status, card.world, row, view);
  // The child does not move the body's cursor, so its used area is claimed here; without this the
  // next text would land on the status. An empty status row claims nothing.
  if (status.placed_any()) body.allocate_rect(status.min_rect(), Sense::hover());
  if (view.check_error) multiline_bidi_label(body, *view.check_error, kErrorFont, LabelTone::Weak);
  body.add_space(kStatusGap);

  if (card.signed_channel) {
    if (!view.version_text.empty()) reading_direction_row(body, view.version_text);
  } else {
    (void)bidi_label(body, view.version_text, false, kFeedVersionFont, card.palette.text_muted, Align::Left);
  }
  const state::CardShown shown = new_app_badges(body, card.world, card.app, row);
  // The card passes card_notice(), while a framed row passes view.notice to the same function.
  state::LibraryClicked clicked = draw_app_notice(body, card.world, row, view, view.card_notice());

  // Runs upwards from the bottom edge, so the action button stays at the card's foot however much
  // text is above it.
  Ui foot = body.child(body.available_rect(), Direction::BottomUp, "card-foot");
  state::keep_first(clicked, draw_card_actions(foot, card.world, card.app, row, view.update, whole));
  return {std::move(clicked), {shown}};
}

// `shown` is the window's row; the card draws from a copy of it.
state::LibraryPass draw_card(Ui& list, const CardContext& card, const state::AppRow& shown, bool has_details,
                             const Rect& rect) {
  GuiContext& context = list.context();
  const catalog::KnownProduct& product = *shown.product;
  // Built from the product id and not from the position, so the hover animation and the child
  // areas stay with their app when the list is sorted anew.
  const Id card_id = list.id().with(product.id);

  std::optional<Response> open;
  state::LibraryPass drawn;
  if (has_details) {
    // Registered even off screen, so Tab reaches the card and scrolls it in.
    open = list.interact(rect, context.claim_id(card_id.with("card-open")), Sense::clicks());
    open->widget_info(WidgetType::Button,
                      text::fill_placeholders(text::tr("{name} details"), {{"name", product.display_name}}));
    open->on_hover_cursor(CursorIcon::PointingHand);
    // Stored before the off-screen return below, so a card opened from the keyboard while out of
    // view still reports its click.
    if (open->clicked) drawn.click = state::library_clicks::SelectApp{product.id};
  }
  // Leaves before the row copy, the card view and all painting, which keeps a long list cheap. A
  // card that stops here reports no badges as shown.
  if (!rect.intersect(list.clip_rect()).is_positive()) return drawn;
  const state::AppRow row = state::clone_app_row(shown);

  // Runs between 0 and 1 and drives both the tint and the accent bar. With reduced motion the
  // duration is zero, so no time is spent in between.
  const float hover =
      context.animate_value(card_id.with("card-hover"), pointer_over(context, list, rect) ? 1.0f : 0.0f,
                            card.app.motion_reduced ? 0.0f : kHoverSeconds);
  const state::CardView view = state::card_view(card.world, card.app, row);
  const ThemePalette& p = card.palette;
  const Colour accent = Colour::opaque(product.accent.red, product.accent.green, product.accent.blue);

  const Painter painter = list.painter().with_clip_rect(rect.expand(kPainterMargin));
  // Half-way through the hover the accent's share is 0.05 * 0.5 = 0.025.
  const Colour fill = tinted(p.background, product.accent, kTintAtFullHover * hover);
  painter.rect_filled(rect, 0, fill);
  if (open) open->focus_fill(fill);
  painter.rect_stroke(rect, 0, {1.0f, p.border});
  if (hover > 0) {
    // A 2 px bar just inside the top border that grows from the left edge. On a 302 px card at
    // half hover it is (302 - 2) * 0.5 = 150 px long.
    painter.rect_filled(
        Rect{rect.min + Vec2{1, 1}, {rect.min.x + 1 + (rect.width() - 2) * hover, rect.min.y + 3}}, 0,
        accent);
  }
  // Painted after the fill, which would otherwise cover it.
  painter.line_segment({rect.min.x, rect.min.y + kDividerY}, {rect.max.x, rect.min.y + kDividerY},
                       {1.0f, p.border});

  const Direction row_direction = card.rtl ? Direction::RightToLeft : Direction::LeftToRight;
  Ui band =
      list.child(Rect{{rect.min.x + kInset, rect.min.y}, {rect.max.x - kInset, rect.min.y + kBandHeight}},
                 row_direction, card_id.with("card-band"));
  band.set_rtl(card.rtl);
  band.set_layout({CrossAlign::Center, std::nullopt});
  (void)tag_label(band, view.position_tag, accent, Colour{0, 0, 0, 255});
  const Direction far = card.rtl ? Direction::LeftToRight : Direction::RightToLeft;
  // Takes the space the position tag left and runs against the reading direction, so the links
  // gather at the far edge. The tag has to be placed first for that space to be right.
  Ui links = band.child(band.available_rect(), far, "card-links");
  draw_product_links(links, card.world, product);

  // On a card 300 px high the body gets 300 - 58 - 20 = 222 px.
  Ui body = list.child(
      Rect{{rect.min.x + kInset, rect.min.y + kBodyTop}, {rect.max.x - kInset, rect.max.y - kInset}},
      Direction::TopDown, card_id.with("card-body"));
  // Clipped to the card and not to the body's own rectangle, which would cut off an icon lifted
  // above it. The list's clip still applies, so a half-scrolled card does not paint outside the
  // list.
  body.set_clip_rect(rect.intersect(list.clip_rect()));
  body.set_rtl(card.rtl);
  body.set_layout({card.rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
  drawn.take(draw_card_body(body, card, row, view, hover));
  return drawn;
}

}  // namespace

state::LibraryPass draw_card_grid(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                  const std::vector<std::string>& ids) {
  const catalog::Brand& brand = world.record();
  const bool signed_channel = world.signed_channel();
  const CardContext card{world, app, world.palette(), signed_channel, world.channel_rtl()};
  const float width = ui.available_size().x;
  const state::CardGrid grid = state::card_grid(width, ids.size(), signed_channel);
  // The whole grid is claimed before any card is drawn, so its height does not depend on how many
  // cards are in view.
  const auto [area, area_response] = ui.allocate_exact_size({width, grid.height()}, Sense::hover());
  (void)area_response;
  // On whole pixels, so the first row's and column's hairlines stay crisp.
  const Vec2 origin = ui.painter().round_to_pixel(area.min);
  // Every card, drawn or not, looks its row and details up: once per frame
  // each, not once per card.
  std::unordered_map<std::string_view, const state::AppRow*> rows;
  rows.reserve(app.apps.size());
  // The keys are views of ids held by `app`, so the map is good only while those rows stay
  // unchanged. If two rows share an id, try_emplace keeps the first.
  for (const state::AppRow& row : app.apps) rows.try_emplace(row.id(), &row);
  std::unordered_set<std::string_view> with_details;
  with_details.reserve(brand.details.size());
  for (const catalog::ProductDetails& details : brand.details) with_details.insert(details.id);
  state::LibraryPass drawn;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto found = rows.find(ids[i]);
    // The place comes from the index in `ids`, so an id without a row leaves its cell empty: if
    // the second of three is missing, the third card still stands in the third cell.
    if (found == rows.end()) continue;
    const state::CardPlace place = state::card_place(grid, i, card.rtl);
    drawn.take(
        draw_card(ui, card, *found->second, with_details.contains(ids[i]),
                  Rect::from_min_size(origin + Vec2{place.x, place.y}, {grid.card_width, grid.card_height})));
  }
  return drawn;
}

// Stacks the rows by letting each frame claim its space before the next one asks for what is
// available. An id without a row claims nothing, so it leaves no gap.
state::LibraryPass draw_framed_rows(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                    const std::vector<std::string>& ids) {
  const ThemePalette& p = world.palette();
  state::LibraryPass drawn;
  for (const std::string& id : ids) {
    const state::AppRow* found = app.find_row(id);
    if (found == nullptr) continue;
    const state::AppRow row = state::clone_app_row(*found);
    const state::CardView view = state::card_view(world, app, row);
    // The table view scrolls sideways too, so the area is unbounded there:
    // a row is as wide as the visible part of the list.
    Rect space = ui.available_rect();
    // With an unbounded area and the visible part ending at 900, the row ends at 900. The inner
    // max keeps the width from going negative when the visible part ends left of the row's start.
    space.max.x = std::min(space.max.x, std::max(ui.clip_rect().max.x, space.min.x));
    Ui inner =
        ui.child(Rect{space.min + Vec2{kRowMargin, kRowMargin}, space.max - Vec2{kRowMargin, kRowMargin}},
                 Direction::TopDown, ui.id().with(id).with("framed-row"));
    inner.set_rtl(world.right_to_left);
    drawn.take(draw_list_row(inner, world, row, app, view));
    // The content decides the height: 100 px of it gives a frame of 14 + 100 + 14 = 128. With
    // nothing placed, the two margins alone make a 28 px frame.
    const float bottom = inner.placed_any() ? inner.min_rect().max.y : space.min.y + kRowMargin;
    const Rect frame{space.min, {space.max.x, bottom + kRowMargin}};
    // The border has to wait for the content, whose height was unknown until now. It is a stroke
    // without a fill, so it does not cover what was drawn.
    ui.painter().rect_stroke(frame, 0, {1.0f, p.border});
    ui.allocate_rect(frame, Sense::hover());
  }
  return drawn;
}

}  // namespace vakro::ui::library
