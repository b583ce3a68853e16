/*
 * Lays out the details drawer as two framed blocks, an accent-tinted header and a plain body, and
 * gathers their clicks into one DrawerClick. draw_details_drawer computes the update state once,
 * runs draw_header with it, then draw_details_content. Rows built from child areas share a
 * protocol: open_slot finds the room without taking it, a child draws there, covered_bottom reads
 * how far it got, and close_slot takes that much of the column. Nothing else may take room in the
 * parent between opening and closing. The signed channel and the release feed differ in links,
 * fonts and release section.
 */
#include "ui/library/details_drawer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/unicode.h"
#include "catalog/catalog_lookup.h"
#include "text/bilingual_text.h"
#include "text/translate.h"
#include "ui/library/build_status.h"
#include "ui/library/card_header.h"
#include "ui/library/details_geometry.h"
#include "ui/library/primary_action.h"
#include "ui/library/product_links.h"
#include "ui/library/screenshot_gallery.h"
#include "ui/state/details_text.h"
#include "ui/state/menu_view.h"
#include "ui/state/status_texts.h"
#include "ui/toolkit/containers.h"
#include "ui/widgets/app_name.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/brand_icon.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/release_notes_text.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

constexpr float kDrawerSpacing = 8;
constexpr float kFrameMargin = 24;
constexpr float kAccentStrip = 2;
// Opacity of the accent behind the header, out of 255: about 9% on the dark theme and 7% on the
// light one.
constexpr std::uint8_t kHeaderTintDark = 23;
constexpr std::uint8_t kHeaderTintLight = 18;
constexpr float kTitleGap = 10;
constexpr float kIdentityGap = 14;
constexpr float kDrawerIconSide = 112;
constexpr float kDrawerIconGap = 8;
constexpr float kNameSpacing = 5;
constexpr float kDrawerNameSize = 32;
constexpr float kHighlightSpacing = 3;
constexpr float kFactSpacing = 2;
constexpr float kSectionGap = 14;
constexpr float kHeadingGap = 4;
constexpr float kNotesGap = 8;
constexpr Margin kHighlightMargin{14, 14, 12, 12};

const FontId kHeaderSummaryFont{15.0f, FontFamily::proportional()};
const FontId kVersionFont{12.5f, FontFamily::proportional()};
const FontId kFeedSummaryFont{14.5f, FontFamily::proportional()};
const FontId kHighlightTitleFont{15.0f, FontFamily::named("semibold")};
const FontId kHighlightTextFont{13.5f, FontFamily::proportional()};
const FontId kFactValueFont{14.0f, FontFamily::proportional()};

Align drawer_reading_align(bool rtl) {
  return rtl ? Align::Right : Align::Left;
}

Colour opaque(const catalog::RgbColour& colour) {
  return Colour::opaque(colour.red, colour.green, colour.blue);
}

// Any direction other than right-to-left gives right-to-left, so this is meant for horizontal rows
// only.
Direction opposite(Direction direction) {
  return direction == Direction::RightToLeft ? Direction::LeftToRight : Direction::RightToLeft;
}

// Where the next full-width item of the column goes, open to the bottom of
// its room: for blocks whose height is known only once drawn.
Rect open_slot(const Ui& ui) {
  const Rect available = ui.available_rect();
  // Asks where an item of full width and no height would go, which accounts for the spacing after
  // the previous item. Nothing is allocated yet, so a second call before close_slot would return
  // the same place.
  const Rect next = next_widget_rect(ui.direction(), ui.max_rect(), ui.cursor(), !ui.placed_any(),
                                     ui.style().spacing.item_spacing, ui.layout(), {available.width(), 0});
  // In a column that is already full the next item may start below the available room; the maximum
  // then gives a slot of zero height, not a negative one.
  return {{available.min.x, next.min.y}, {available.max.x, std::max(available.max.y, next.min.y)}};
}

// Takes the slot down to `bottom` in the column.
void close_slot(Ui& ui, const Rect& slot, float bottom) {
  // This is what moves the parent's cursor past the child's drawing; without it the next item
  // would overlap the block. A `bottom` above the slot's top counts as zero height.
  ui.allocate_rect(Rect{slot.min, {slot.max.x, std::max(bottom, slot.min.y)}}, Sense::hover());
}

float covered_bottom(const Ui& ui, float top) {
  // A child that placed nothing reports `top`, so its slot closes with no height.
  return ui.placed_any() ? std::max(ui.min_rect().max.y, top) : top;
}

// A column of the drawer: its items at the reading start, `spacing` apart.
void set_column(Ui& ui, bool rtl, float spacing) {
  // Direction and cross alignment must change together: in a right-to-left column the reading
  // start is the End side.
  ui.set_rtl(rtl);
  ui.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, spacing});
}

// True when the close button was clicked.
bool draw_title_row(Ui& ui, const ThemePalette& palette) {
  const Rect slot = open_slot(ui);
  const Rect row_rect = Rect::from_min_size(slot.min, {slot.width(), kSquareButtonSide});
  // The title and the close button are two children over the same rectangle, filled from opposite
  // ends, so the button stays at the far edge however long the translated title is.
  Ui title = ui.child(row_rect, ui.row_direction(), "drawer-title");
  title.set_layout({CrossAlign::Center, std::nullopt});
  (void)flat_text_button(title, text::tr("App details"), palette.text_faint);
  Ui end = ui.child(row_rect, opposite(ui.row_direction()), "drawer-close");
  end.set_layout({CrossAlign::Center, std::nullopt});
  const bool clicked = square_icon_button(end, true, text::tr("Close (Esc)")).clicked;
  close_slot(ui, slot, row_rect.max.y);
  return clicked;
}

void draw_product_icon(Ui& ui, const catalog::KnownProduct& product, const catalog::BrandIcon& icon,
                       const Rect& box) {
  GuiContext& context = ui.context();
  // The whole box is registered and described, not just the picture, so the icon has its hover
  // area and accessible name even while the image is still loading.
  const Response response = ui.interact(box, ui.id().with("drawer-icon"), Sense::hover());
  describe(response, WidgetType::Image,
           text::fill_placeholders(text::tr("{name} icon"), {{"name", product.display_name}}), true);
  // The same load as paint_product_icon's, to learn the picture's aspect.
  const float pixels = kDrawerIconSide * context.pixels_per_point();
  const ImageEntry& image = load_brand_icon(context, icon, Vec2{pixels, pixels});
  // Fitting into a square box keeps the longer side at 112 points, so paint_product_icon asks for
  // the same pixel size as the load above. A 200 by 100 picture scales by 0.56 to 112 by 56. Until
  // the size is known the box itself is used, which has that same longer side.
  const Rect fitted =
      image.state == ImageState::Ready && image.width > 0 && image.height > 0
          ? fit_picture({static_cast<float>(image.width), static_cast<float>(image.height)}, box)
          : box;
  paint_product_icon(ui.painter(), icon, fitted);
}

// Puts the icon at the reading start and the name, summary and version in a column beside it.
// Without an icon the column takes the full width, and the row ends at the lower of the two
// bottoms.
void draw_identity_row(Ui& ui, const state::ViewContext& world, const state::AppRow& row,
                       const catalog::ProductDetails& details, state::UpdateState update) {
  const ThemePalette& palette = world.palette();
  const catalog::KnownProduct& product = *row.product;
  const bool rtl = ui.rtl();
  const Rect slot = open_slot(ui);
  Rect block_rect = slot;
  float bottom = slot.min.y;
  if (const catalog::BrandIcon* icon = product_icon(world.record(), product.id)) {
    const float left = rtl ? slot.max.x - kDrawerIconSide : slot.min.x;
    const Rect box = Rect::from_min_size({left, slot.min.y}, {kDrawerIconSide, kDrawerIconSide});
    draw_product_icon(ui, product, *icon, box);
    // The text column gives up the icon's width plus the gap on the icon's side. In a slot from 0
    // to 400 it runs from 120 to 400 left to right, and from 0 to 280 right to left. The clamps
    // stop a narrow slot from giving a negative width.
    if (rtl) {
      block_rect.max.x = std::max(box.min.x - kDrawerIconGap, block_rect.min.x);
    } else {
      block_rect.min.x = std::min(box.max.x + kDrawerIconGap, block_rect.max.x);
    }
    bottom = box.max.y;
  }

  Ui block = ui.child(block_rect, Direction::TopDown, "drawer-name");
  set_column(block, rtl, kNameSpacing);
  (void)app_name_job(block, product, kDrawerNameSize);
  const std::string summary = state::localize_page_link(world, product.id, details.summary);
  // Text of white space alone is skipped, as it would still take a line and its spacing. The
  // version below follows the same rule.
  if (!unicode::trim_white_space(summary).empty()) {
    (void)bidi_label(block, summary, rtl, kHeaderSummaryFont, palette.text, drawer_reading_align(rtl));
  }
  const std::string version = state::app_version_text(world, row, update);
  if (!unicode::trim_white_space(version).empty()) {
    if (world.signed_channel()) {
      reading_direction_row(block, version);
    } else {
      (void)bidi_label(block, version, rtl, kVersionFont, palette.text_muted, drawer_reading_align(rtl));
    }
  }
  // The column may be shorter than the icon, or longer when the summary wraps, so the slot closes
  // at whichever reaches lower.
  close_slot(ui, slot, std::max(bottom, covered_bottom(block, slot.min.y)));
}

state::LibraryClicked draw_action_row(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                      const state::AppRow& row, state::UpdateState update) {
  const Rect slot = open_slot(ui);
  const Rect row_rect = Rect::from_min_size(slot.min, {slot.width(), kPrimaryButtonHeight});
  Ui actions = ui.child(row_rect, ui.row_direction(), "drawer-action");
  state::LibraryClicked click =
      primary_action_button(actions, world, app, row, update, row_rect.width(), false);
  // The row takes at least one button's height, and more if the action drew further down.
  close_slot(ui, slot, std::max(row_rect.max.y, covered_bottom(actions, slot.min.y)));
  return click;
}

void draw_links_row(Ui& ui, const state::ViewContext& world, const catalog::KnownProduct& product) {
  const catalog::Brand& brand = world.record();
  // Without a repository the code host's addresses would name only its front page.
  const bool hosted = !product.repo.empty();
  // The order matters, because the loop below stops at the first empty address. Without a
  // repository only the website button can appear.
  const std::array<std::pair<std::string_view, std::string>, 3> links{{
      {"Website", catalog::product_page_url(brand, product)},
      {"GitHub", hosted ? catalog::product_source_url(brand, product) : std::string()},
      {"Releases", hosted ? catalog::product_releases_url(brand, product) : std::string()},
  }};
  const Rect slot = open_slot(ui);
  const Rect row_rect = Rect::from_min_size(slot.min, {slot.width(), kPrimaryButtonHeight});
  Ui row = ui.child(row_rect, ui.row_direction(), "drawer-links");
  row.set_layout({CrossAlign::Center, std::nullopt});
  const float gap = row.style().spacing.item_spacing.x;
  // Each button gets a third of what two gaps leave, rounded down so that three still fit: 420
  // points with gaps of 8 give 404 / 3, so 134. The width stays the same when fewer buttons are
  // drawn.
  const float width = std::max(std::floor((row_rect.width() - 2 * gap) / 3), 0.0f);
  for (const auto& [label, address] : links) {
    // The first link without an address ends the row.
    if (address.empty()) break;
    const Response response =
        primary_button(row, std::string(text::tr(label)) + " \u2197", ButtonKind::Secondary, width);
    show_tooltip(response, address);
    // Links open here at once and do not appear in the returned clicks, unlike the close button
    // and the action.
    if (response.clicked) (void)open_link(ui.context(), address);
  }
  // With no button drawn the row gives its height back, leaving no blank band under the action.
  close_slot(ui, slot, row.placed_any() ? row_rect.max.y : slot.min.y);
}

// Returns the close button's and the action's clicks.
state::DrawerClick draw_header(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                               const state::AppRow& row, const catalog::ProductDetails& details,
                               state::UpdateState update) {
  // Fills only `close` and `action`; the pictures' click belongs to the body and is set later by
  // draw_details_drawer. The items are drawn strictly top to bottom, since each one starts where
  // the previous slot was closed.
  set_column(ui, world.right_to_left, kDrawerSpacing);
  state::DrawerClick click;
  click.close = draw_title_row(ui, world.palette());
  ui.add_space(kTitleGap);
  draw_identity_row(ui, world, row, details, update);
  ui.add_space(kIdentityGap);
  // An app without a build status adds nothing here, not even a gap. Otherwise the issues follow
  // as text that may run over several lines.
  if (const std::optional<state::BuildStatusView> status = state::build_status_view(world, row)) {
    draw_build_status(ui, world, row);
    multiline_bidi_label(ui, status->issues, ui.style().font(TextStyle::Body), LabelTone::Normal);
  }
  click.action = draw_action_row(ui, world, app, row, update);
  // The signed channel has a single product page link in place of the row of three.
  if (world.signed_channel()) {
    (void)product_page_link(ui, world, row.id());
    return click;
  }
  draw_links_row(ui, world, *row.product);
  return click;
}

// Two facts a row, the first at the reading start.
void draw_fact_rows(Ui& ui, const state::ViewContext& world, const std::vector<state::ReleaseFact>& facts) {
  const float gap = ui.style().spacing.item_spacing.x;
  for (std::size_t i = 0; i < facts.size(); i += 2) {
    const Rect slot = open_slot(ui);
    // Two equal columns share the width left by one gap: 400 points with a gap of 8 give 196 each,
    // so the right one starts at 204.
    const float column = std::max((slot.width() - gap) / 2, 0.0f);
    float bottom = slot.min.y;
    // The bound stops an odd last fact from reading past the end; it keeps its half width and the
    // other half stays empty.
    for (std::size_t j = i; j < std::min(i + 2, facts.size()); ++j) {
      const bool first = j == i;
      // True for the first fact when reading left to right and for the second when reading right
      // to left, so one test mirrors the pair.
      const bool at_left = first != ui.rtl();
      const float left = at_left ? slot.min.x : slot.max.x - column;
      Ui cell = ui.child(Rect{{left, slot.min.y}, {left + column, slot.max.y}}, Direction::TopDown,
                         fmt::format("drawer-fact-{}", j));
      fact_cell(cell, world, facts[j].label, facts[j].value);
      // The taller cell sets the row's height, so a value that wraps pushes the next pair down and
      // does not run into it.
      bottom = std::max(bottom, covered_bottom(cell, slot.min.y));
    }
    close_slot(ui, slot, bottom);
  }
}

void draw_channel_release(Ui& ui, const state::ViewContext& world, const state::AppRow& row) {
  const bool rtl = world.right_to_left;
  (void)bidi_label(ui, text::tr("Latest release"), rtl, ui.style().font(TextStyle::Body), LabelTone::Normal,
                   drawer_reading_align(rtl));
  // The status line does not depend on a release, so it is drawn before the null check; an empty
  // one is skipped.
  if (const std::string line = state::app_status_line(world, row); !line.empty())
    reading_direction_row(ui, line);
  const catalog::Release* release = row.release();
  if (release == nullptr) return;
  ui.add_space(kNotesGap);
  reading_direction_block(ui, text::localized_json_text(release->notes));
}

void draw_feed_release(Ui& ui, const state::ViewContext& world, const state::AppRow& row,
                       const catalog::ProductDetails& details) {
  const ThemePalette& palette = world.palette();
  const bool rtl = world.right_to_left;
  // Continues the numbering begun by "01" for the features in draw_details_content, so the two
  // must change together.
  themed_rich_label(ui, "02", text::tr("Latest release"));
  ui.add_space(kHeadingGap);
  const catalog::Release* release = row.release();
  // Without a release the heading stays and a muted sentence takes the place of facts and notes;
  // `release` must not be read past this point.
  if (release == nullptr) {
    (void)bidi_label(ui, text::tr("No release published yet"), rtl, ui.style().font(TextStyle::Body),
                     palette.text_muted, drawer_reading_align(rtl));
    return;
  }
  draw_fact_rows(ui, world, state::release_facts(world, row, details));
  ui.add_space(kNotesGap);
  draw_release_notes(ui, release->notes);
}

}  // namespace

state::DrawerClick draw_details_drawer(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app,
                                       std::uint64_t picture_index, const state::AppRow& row,
                                       const catalog::ProductDetails& details) {
  const ThemePalette& palette = world.palette();
  const catalog::KnownProduct& product = *row.product;
  // Computed once: the version line and the action read the same state.
  const state::UpdateState update = state::update_target_of(world, row, app.can_install);
  set_column(ui, world.right_to_left, kDrawerSpacing);
  const Colour accent = opaque(product.accent);

  Frame header;
  header.inner_margin = Margin::same(kFrameMargin);
  header.fill =
      accent.gamma_multiply(static_cast<float>(palette.dark ? kHeaderTintDark : kHeaderTintLight) / 255.0f);
  state::DrawerClick click;
  // The frame fits its content, so its rectangle is known only once the header is drawn. The strip
  // and the rule below need that rectangle, and so are painted after it and on top of its fill.
  const Rect block = show_frame(ui, header, "drawer-header", [&](Ui& inner) {
    click = draw_header(inner, world, app, row, details, update);
  });
  const Painter painter = ui.painter();
  painter.rect_filled(Rect{block.min, {block.max.x, block.min.y + kAccentStrip}}, 0, accent);
  // A stroke one point wide is centred on its path, so half a point up puts it wholly inside the
  // header's bottom edge.
  painter.line_segment({block.min.x, block.max.y - 0.5f}, {block.max.x, block.max.y - 0.5f},
                       {1.0f, palette.border});

  Frame body;
  body.inner_margin = Margin::same(kFrameMargin);
  (void)show_frame(ui, body, "drawer-body", [&](Ui& inner) {
    set_column(inner, world.right_to_left, kDrawerSpacing);
    // Only the `pictures` member is assigned, which keeps the close and action clicks the header
    // has already recorded.
    click.pictures = draw_details_content(inner, world, app, picture_index, details, row);
  });
  return click;
}

state::PictureClick draw_details_content(Ui& ui, const state::ViewContext& world,
                                         const state::LauncherApp& app, std::uint64_t picture_index,
                                         const catalog::ProductDetails& details, const state::AppRow& row) {
  const ThemePalette& palette = world.palette();
  const bool rtl = world.right_to_left;
  // Keeps the spacing the caller has set on the column and uses the drawer's own only when none is
  // set.
  const float spacing = ui.layout().item_spacing.value_or(kDrawerSpacing);
  set_column(ui, rtl, spacing);
  const catalog::KnownProduct& product = *row.product;
  const bool feed = !world.signed_channel();

  state::PictureClick click;
  // Without screenshots the gallery and its gap are both left out, and the returned click keeps
  // its default value.
  if (!details.screenshots.empty()) {
    click = draw_picture_gallery(ui, world, app, picture_index, details, opaque(product.accent));
    ui.add_space(kNotesGap);
  }

  for (const std::string& paragraph : state::summary_paragraphs(details.summary)) {
    // Links are localized one paragraph at a time, after the split, while the header passes its
    // summary through whole.
    const std::string shown = state::localize_page_link(world, details.id, paragraph);
    if (feed) {
      (void)bidi_label(ui, shown, rtl, kFeedSummaryFont, palette.text, drawer_reading_align(rtl));
    } else {
      (void)bidi_label(ui, shown, rtl, ui.style().font(TextStyle::Body), LabelTone::Normal,
                       drawer_reading_align(rtl));
    }
  }

  ui.add_space(kSectionGap);
  themed_rich_label(ui, "01", text::tr("Features"));
  ui.add_space(kHeadingGap);
  Frame frame;
  frame.inner_margin = kHighlightMargin;
  frame.stroke = {1.0f, palette.border};
  // The index goes into each frame's id to keep the ids distinct, and into the number shown. An
  // empty list leaves the heading alone.
  for (std::size_t i = 0; i < details.highlights.size(); ++i) {
    (void)show_frame(ui, frame, fmt::format("drawer-highlight-{}", i),
                     [&](Ui& inner) { highlight_item(inner, world, i, details.highlights[i], product); });
  }
  ui.add_space(kSectionGap);

  if (feed) {
    draw_feed_release(ui, world, row, details);
  } else {
    draw_channel_release(ui, world, row);
  }
  return click;
}

void highlight_item(Ui& ui, const state::ViewContext& world, std::size_t index,
                    const catalog::Highlight& highlight, const catalog::KnownProduct& product) {
  const ThemePalette& palette = world.palette();
  const bool rtl = world.right_to_left;
  set_column(ui, rtl, kHighlightSpacing);
  const Rect slot = open_slot(ui);
  // The heading gets the open slot because a long title may wrap, and its height is known only
  // after drawing. Start alignment keeps the number level with the top of the title.
  Ui heading = ui.child(slot, ui.row_direction(), "highlight-heading");
  heading.set_layout({CrossAlign::Start, std::nullopt});
  (void)flat_text_button(heading, fmt::format("{:02}", index + 1),
                         opaque(product.badge_colours[palette.dark ? 1 : 0]));
  if (!highlight.title.empty()) {
    (void)bidi_label(heading, highlight.title, rtl, kHighlightTitleFont, palette.text_strong,
                     drawer_reading_align(rtl));
  }
  // The heading must be closed before the text is drawn, or both would start at the same height.
  // An empty title still leaves the number.
  close_slot(ui, slot, covered_bottom(heading, slot.min.y));
  if (!highlight.text.empty()) {
    (void)bidi_label(ui, highlight.text, rtl, kHighlightTextFont, palette.text_muted,
                     drawer_reading_align(rtl));
  }
}

void fact_cell(Ui& ui, const state::ViewContext& world, std::string_view caption, std::string_view value) {
  const ThemePalette& palette = world.palette();
  const bool rtl = world.right_to_left;
  // Sets its own tight spacing so that the caption stays close to its value, whatever spacing the
  // cell came with.
  set_column(ui, rtl, kFactSpacing);
  (void)flat_text_button(ui, caption, palette.text_faint);
  (void)bidi_label(ui, value, rtl, kFactValueFont, palette.text_strong, drawer_reading_align(rtl));
}

}  // namespace vakro::ui::library
