/*
 * Draws the add-repository page and gathers what the user did in one AddRepositoryClick.
 * draw_add_repository_modal makes the column, and draw_add_repository_page fills it from a copy of
 * the kept state with either the form or the verified repository, then the error and "Cancel". The
 * helpers change that copy as they record a click, so parts drawn later in the same pass already
 * show its effect. The kept state itself is passed as const and is not changed here.
 */
#include "ui/library/add_repository_modal.h"

#include <string>
#include <string_view>

#include "text/format.h"
#include "text/translate.h"
#include "ui/library/details_geometry.h"
#include "ui/state/add_repository.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui::library {
namespace {

constexpr float kActionHeight = 28.0f;
constexpr float kCancelMinWidth = 100.0f;
constexpr float kCancelHeight = 30.0f;

Align reading_align(bool rtl) {
  return rtl ? Align::Right : Align::Left;
}

// A row one control high across the column, reading in `rtl`'s direction,
// its items centred.
Ui row_in(Ui& column, bool rtl, std::string_view id) {
  const Rect available = column.available_rect();
  const Rect rect =
      Rect::from_min_size(available.min, {available.width(), column.style().spacing.interact_size.y});
  Ui row = column.child(rect, rtl ? Direction::RightToLeft : Direction::LeftToRight, id);
  row.set_clip_rect(column.clip_rect());
  row.set_rtl(rtl);
  set_area_layout(row, {CrossAlign::Center, std::nullopt});
  return row;
}

// Takes the row's placed items from the column, so the next item goes below them.
void reserve_row(Ui& column, const Ui& row) {
  // A row that placed nothing takes no space, so the column's next item stays where it was.
  if (row.placed_any()) column.allocate_rect(row.min_rect(), Sense::hover());
}

// The label is used twice, as the visible line above the field and as the text handed to
// text_field.
void labelled_field(Ui& ui, const state::ViewContext& world, std::string& text, std::string_view label,
                    bool enabled) {
  const bool rtl = world.right_to_left;
  const FontId body = ui.style().font(TextStyle::Body);
  bidi_label(ui, label, rtl, body, LabelTone::Normal, reading_align(rtl));
  const bool was = ui.enabled();
  // This can only narrow the state: a field in a disabled `ui` stays disabled whatever `enabled`
  // says.
  ui.set_enabled(was && enabled);
  (void)text_field(ui, text, label, {.width = ui.available_rect().width()});
  // Put back so that the items drawn after the field keep the caller's state.
  ui.set_enabled(was);
}

// `page` is the pass's copy: it takes the typed texts and the click.
void draw_form(Ui& ui, const state::ViewContext& world, state::AddRepositoryState& page,
               state::AddRepositoryClick& click) {
  const bool rtl = world.right_to_left;
  // The fields edit `page` in place, so the texts from before are kept to tell which of them
  // changed.
  const std::string url = page.url;
  const std::string public_key = page.public_key;
  labelled_field(ui, world, page.url, text::tr("Repository URL (HTTPS)"), !page.waiting);
  labelled_field(ui, world, page.public_key, text::tr("Ed25519 public key (base64, 32 bytes)"),
                 !page.waiting);
  // Only a changed text goes into the click; typing in one field leaves the other member unset.
  if (page.url != url) click.url = page.url;
  if (page.public_key != public_key) click.public_key = page.public_key;
  // Comes after both fields, so can_fetch judges the texts as typed in this very pass.
  if (fetch_and_verify_button(ui, world, state::can_fetch(page)).clicked) {
    click.fetch = true;
    state::mark_add_repository_sent(page, page.url, page.public_key);
  }
  // Read again after the button, so that a fetch clicked just now can show its waiting row at
  // once; the fields above were still drawn with the earlier value.
  if (!page.waiting) return;
  Ui row = row_in(ui, rtl, "vakro-add-repository-waiting");
  bidi_label(row, text::tr("Verifying repository…"), rtl, ui.style().font(TextStyle::Body), LabelTone::Normal,
             reading_align(rtl));
  (void)spinner(row, "vakro-add-repository-spinner");
  reserve_row(ui, row);
}

void draw_verified(Ui& ui, const state::ViewContext& world, state::AddRepositoryState& page,
                   const state::LauncherApp& app, state::AddRepositoryClick& click) {
  const bool rtl = world.right_to_left;
  const bool left_to_right = !rtl;
  const Style& style = ui.style();
  const FontId body = style.font(TextStyle::Body);
  // The caller must have checked that page.result is set. This is a reference into it, so it must
  // not be read once the result is reset below.
  const model::RepositoryConfig& result = *page.result;
  bidi_label(ui, text::tr("Verified repository"), rtl, body, LabelTone::Normal, reading_align(rtl));
  // The repository's name follows the interface: the Arabic one when reading right to left,
  // otherwise the English one.
  bidi_label(ui, rtl ? result.name.ar : result.name.en, !left_to_right, style.font(TextStyle::Heading),
             LabelTone::Strong, reading_align(!left_to_right));
  bidi_label(ui, result.url, !left_to_right, body, LabelTone::Normal, reading_align(!left_to_right));
  // The number goes in after translation, so each language can place it where it belongs: with 12,
  // "{count} apps" becomes "12 apps".
  bidi_label(
      ui,
      text::fill_placeholders(text::tr("{count} apps"), {{"count", std::to_string(result.product_count)}}),
      rtl, body, LabelTone::Normal, reading_align(rtl));
  bidi_label(ui, text::tr("This public key will be pinned for future refreshes."), rtl, body,
             LabelTone::Normal, reading_align(rtl));
  bidi_label(ui, result.public_key, !left_to_right, body, LabelTone::Normal, reading_align(!left_to_right));

  // The row, not the order of the calls, handles direction: "Add repository" comes first in
  // reading order either way.
  Ui row = row_in(ui, !left_to_right, "vakro-add-repository-verified");
  const bool add =
      bidi_button(row, text::tr("Add repository"), rtl, BidiButtonKind::Standard, 0, kActionHeight).clicked;
  const bool back =
      bidi_button(row, text::tr("Back"), rtl, BidiButtonKind::Standard, 0, kActionHeight).clicked;
  reserve_row(ui, row);
  // `result` is read above: acting after the row keeps the drawn view whole.
  if (add) {
    click.add = true;
    // The outcome is worked out before settle_add changes the page; the error block, drawn later,
    // then shows a failure in this pass.
    state::settle_add(page, state::add_outcome(app, page));
  } else if (back) {
    click.back = true;
    // Only the pass's copy loses its result; the caller learns of the step back through
    // click.back.
    page.result.reset();
  }
}

}  // namespace

Response fetch_and_verify_button(Ui& ui, const state::ViewContext& world, bool can_fetch) {
  // A child of its own keeps the disabled state on this button and off whatever the caller draws
  // next.
  Ui area = ui.child(ui.available_rect(), ui.direction(), "vakro-fetch-and-verify");
  area.set_enabled(ui.enabled() && can_fetch);
  const Response response = bidi_button(area, text::tr("Fetch and verify"), world.right_to_left,
                                        BidiButtonKind::Standard, 0, kActionHeight);
  // The child does not move the parent's cursor, so the space it used is claimed here.
  if (area.placed_any()) ui.allocate_rect(area.min_rect(), Sense::hover());
  return response;
}

state::AddRepositoryClick draw_add_repository_page(Ui& ui, const state::ViewContext& world,
                                                   const state::AddRepositoryState& kept,
                                                   const state::LauncherApp& app) {
  const bool rtl = world.right_to_left;
  // Everything below draws from and writes to this copy.
  state::AddRepositoryState page = state::clone_add_repository_state(kept);
  state::AddRepositoryClick click;
  const bool left_to_right = !rtl;
  const Style& style = ui.style();
  const FontId body = style.font(TextStyle::Body);
  bidi_label(ui, text::tr("Add repository…"), !left_to_right, style.font(TextStyle::Heading),
             LabelTone::Strong, reading_align(!left_to_right));
  if (page.result) {
    draw_verified(ui, world, page, app, click);
  } else {
    draw_form(ui, world, page, click);
  }
  // Must follow the view above, which may have just set or changed the error on the copy.
  if (page.error) {
    bidi_label(ui, text::tr("The repository could not be added."), rtl, body, LabelTone::Normal,
               reading_align(rtl));
    // The backend's text is whole: both halves, as it came.
    bidi_label(ui, *page.error, !left_to_right, body, LabelTone::Normal, reading_align(!left_to_right));
  }
  if (bidi_button(ui, text::tr("Cancel"), !left_to_right, BidiButtonKind::Standard, kCancelMinWidth,
                  kCancelHeight)
          .clicked)
    click.cancel = true;
  return click;
}

state::AddRepositoryClick draw_add_repository_modal(Ui& ui, const state::ViewContext& world,
                                                    const state::AddRepositoryState& page,
                                                    const state::LauncherApp& app) {
  const bool left_to_right = !world.right_to_left;
  const Rect available = ui.available_rect();
  // The width comes from the whole screen, not from the space left in the popup.
  const float width = add_repository_column_width(ui.context().screen_rect().width());
  Ui column = ui.child(Rect::from_min_size(available.min, {width, available.height()}), Direction::TopDown,
                       "vakro-add-repository-column");
  column.set_clip_rect(ui.clip_rect());
  column.set_rtl(!left_to_right);
  set_area_layout(column, {left_to_right ? CrossAlign::Start : CrossAlign::End, std::nullopt});
  const state::AddRepositoryClick click = draw_add_repository_page(column, world, page, app);
  // With nothing placed, the bottom falls back to the top and the column claims no height.
  const float bottom = column.placed_any() ? column.min_rect().max.y : available.min.y;
  // Claims the full column width even when the content is narrower, so the popup does not shrink
  // around short texts.
  ui.allocate_rect(Rect{available.min, {available.min.x + width, bottom}}, Sense::hover());
  return click;
}

}  // namespace vakro::ui::library
