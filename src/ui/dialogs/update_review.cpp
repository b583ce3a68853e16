/*
 * Draws the review as a heading, a scrolling list of entries and a row of two buttons, in a column
 * whose width follows the window. update_review_window opens the column, update_review_body fills
 * it from top to bottom, and the click travels back through the return values. The one thing kept
 * between frames is each entry's height, which lets the list pass over entries outside the view
 * without laying out their text.
 */
#include "ui/dialogs/update_review.h"

#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/translate.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/reading_direction.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kSeparatorHeight = 9;

// A review entry's height with the text and width it was drawn at, kept
// under the entry's name.
struct EntryHeight {
  // The height counts only while this equals the id built from the entry's present texts, blocked
  // flag, language and width.
  Id drawn_as;
  // Measured from cursor to cursor, so it includes the item spacing that follows the entry.
  float height = 0;
};

Align reading_align(const state::ViewContext& world) {
  return world.right_to_left ? Align::Right : Align::Left;
}

void separator(Ui& ui) {
  const auto [rect, response] =
      ui.allocate_exact_size({ui.available_size().x, kSeparatorHeight}, Sense::hover());
  (void)response;
  // Puts the line in the middle of a pixel row at a scale of one: a centre of 104.3 gives 104.5,
  // and a line one unit thick then fills 104 to 105 instead of blurring over two rows.
  const float y = std::round(rect.center().y) + 0.5f;
  ui.painter().line_segment({rect.min.x, y}, {rect.max.x, y}, ui.style().visuals.noninteractive.bg_stroke);
}

// Empty parts are left out altogether, so entries differ in height. The separator belongs to the
// entry and is therefore part of the height the list remembers.
void entry(Ui& ui, const state::ViewContext& world, const state::ReviewEntry& entry) {
  const FontId body = ui.style().font(TextStyle::Body);
  bidi_label(ui, entry.name, world.right_to_left, body, LabelTone::Normal, reading_align(world));
  if (!entry.status.empty()) reading_direction_row(ui, entry.status);
  if (!entry.notes.empty()) reading_direction_block(ui, entry.notes);
  if (entry.blocked)
    bidi_label(ui, text::tr("Build blocked"), world.right_to_left, body, LabelTone::Normal,
               reading_align(world));
  separator(ui);
}

}  // namespace

float update_review_width(float window_width) {
  // A window 500 wide gives 436; one 1000 wide would give 936 and is held to 620; one 200 wide
  // would give 136 and is raised to 180.
  return std::clamp(window_width - kReviewWindowInset, kReviewMinWidth, kReviewMaxWidth);
}

void update_review_column(Ui& ui, const state::ViewContext& world, const std::function<void(Ui&)>& content) {
  Ui column = content_column(ui, update_review_width(ui.context().screen_rect().width()), world.right_to_left,
                             "vakro-update-review-column");
  content(column);
  reserve_column(ui, column);
}

void update_review_list(Ui& ui, const state::ViewContext& world, const state::UpdateReviewView& view) {
  const float max_height = ui.context().screen_rect().height() * kReviewListShare;
  ScrollArea::vertical()
      .id_source("vakro-update-notes")
      .max_height(max_height)
      .shrink_to_content()
      .show(ui, [&](Ui& list) {
        GuiContext& context = list.context();
        const float spacing = list.style().spacing.item_spacing.y;
        const float width = list.available_size().x;
        for (const state::ReviewEntry& item : view.entries) {
          // Many apps with long notes are far more than the view shows: an
          // entry out of view takes the height it had when last drawn, as long
          // as it would be drawn the same way.
          const Id drawn_as = Id::from(world.code())
                                  .with(static_cast<std::uint64_t>(width))
                                  .with(item.status)
                                  .with(item.notes)
                                  .with(item.blocked ? 1 : 0);
          // The name is the key of the record, which is why drawn_as leaves it out. Two entries
          // with one name share a record: if their texts differ, each overwrites the other's id,
          // so neither matches and both are drawn in full every frame.
          EntryHeight& kept =
              context.memory<EntryHeight>(list.id().with("vakro-review-entry").with(item.name));
          const float top = list.cursor().y;
          if (kept.drawn_as == drawn_as) {
            // The spacing is taken off because allocating the rectangle adds it again: with a kept
            // height of 100 and a spacing of 8, the rectangle is 92 high and the cursor still
            // moves by 100.
            const Rect rect =
                Rect::from_min_size({list.max_rect().min.x, top}, {width, kept.height - spacing});
            // An entry that is even partly in view has a positive intersection and is drawn in
            // full.
            if (!rect.intersect(list.clip_rect()).is_positive()) {
              // Holds the entry's place, so the scroll length and the positions of the entries
              // below stay the same as if it had been drawn.
              list.allocate_rect(rect, Sense::hover());
              continue;
            }
          }
          entry(list, world, item);
          // Reached on the first drawing, after any change and for entries in view, so the kept
          // height is renewed whenever the entry is really laid out.
          kept = {drawn_as, list.cursor().y - top};
        }
      });
}

UpdateReviewClicked update_now_button(Ui& ui, const state::ViewContext& world,
                                      const state::UpdateReviewView& view) {
  // Disabled while the view is not valid; Cancel stays enabled in that case.
  if (!action_button(ui, world, text::tr("Update now"), view.valid, "vakro-update-now").clicked)
    return std::nullopt;
  return state::UpdateReviewClick::UpdateNow;
}

UpdateReviewClicked update_review_buttons(Ui& ui, const state::ViewContext& world,
                                          const state::UpdateReviewView& view) {
  Ui row = control_row(ui, ui.rtl(), "vakro-update-review-buttons");
  UpdateReviewClicked clicked = update_now_button(row, world, view);
  // Evaluated left to right: Cancel is drawn first and only then gives way to a click on "Update
  // now".
  if (action_button(row, world, text::tr("Cancel"), true, "vakro-update-cancel").clicked && !clicked)
    clicked = state::UpdateReviewClick::Cancel;
  reserve_row(ui, row);
  return clicked;
}

UpdateReviewClicked update_review_body(Ui& ui, const state::ViewContext& world,
                                       const state::UpdateReviewView& view) {
  bidi_label(ui, text::tr("Review updates"), world.right_to_left,
             FontId{kReviewHeadingSize, FontFamily::proportional()}, LabelTone::Strong, reading_align(world));
  // The list scrolls within its own limited height, so long notes do not push the buttons ever
  // further down.
  update_review_list(ui, world, view);
  return update_review_buttons(ui, world, view);
}

UpdateReviewClicked update_review_window(Ui& ui, const state::ViewContext& world,
                                         const state::UpdateReviewView& view) {
  UpdateReviewClicked clicked;
  update_review_column(ui, world, [&](Ui& column) { clicked = update_review_body(column, world, view); });
  return clicked;
}

}  // namespace vakro::ui::dialogs
