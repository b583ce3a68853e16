/*
 * Draws one app's release notes for a frame, in one of two forms chosen by whether the context is
 * on the signed channel. Each form fetches its view, opens a column and passes the notes with a
 * drawing function to notes_area, which scrolls them through draw_in_pieces. Short notes are drawn
 * whole; for long ones the measured heights of the pieces are kept in the toolkit's memory between
 * frames. `close` is set here but not cleared, so the caller has to start it at false.
 */
#include "ui/dialogs/release_notes_dialog.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/dialogs/dialogs.h"
#include "ui/library/card_header.h"
#include "ui/state/release_notes_view.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/release_notes_text.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kFooterGap = 12;
constexpr float kCloseMinWidth = 90;

// Notes longer than any real release's are drawn a piece at a time, and
// only the pieces in view, so that a huge text from outside cannot stall a
// frame. Shorter notes are drawn whole: every link in them takes Tab.
constexpr std::size_t kDrawnWholeUpTo = 16 * 1024;
constexpr std::size_t kPieceBytes = 2 * 1024;

// What each piece of the notes last drawn here took, or a guess for those
// never in view.
struct PieceHeights {
  // Hash and size together stand for the text, so no copy of it needs keeping; with the width they
  // tell whether the heights still hold.
  std::size_t hash = 0;
  std::size_t size = 0;
  // Negative, unlike a real width, so a fresh entry fails the comparison and gets filled on first
  // use.
  float width = -1;
  std::vector<float> heights;
};

// A first guess for a piece never drawn: one row per line.
float estimated_height(std::string_view piece, float row) {
  // Newlines plus one: "a\nb" has one newline and gives two rows. Wrapped lines are not counted;
  // the height measured when the piece is drawn makes up for that.
  return static_cast<float>(std::ranges::count(piece, '\n') + 1) * row;
}

// Pieces out of view still take up their room, so the scroll range and the places of the later
// pieces hold without laying out the skipped text.
void draw_in_pieces(Ui& area, std::string_view notes,
                    const std::function<void(Ui&, std::string_view)>& draw) {
  if (notes.size() <= kDrawnWholeUpTo) {
    draw(area, notes);
    return;
  }
  PieceHeights& kept = area.context().memory<PieceHeights>(area.make_id("vakro-note-pieces"));
  const float width = area.available_size().x;
  const std::size_t hash = std::hash<std::string_view>{}(notes);
  const std::vector<std::string_view> pieces = state::note_pieces(notes, kPieceBytes);
  // Heights hold for one text at one width, since another width wraps the lines differently. The
  // count is compared as well because the loop below indexes `heights` by piece.
  if (kept.hash != hash || kept.size != notes.size() || kept.width != width ||
      kept.heights.size() != pieces.size()) {
    const float row = area.style().spacing.interact_size.y;
    kept.hash = hash;
    kept.size = notes.size();
    kept.width = width;
    kept.heights.clear();
    for (const std::string_view piece : pieces) kept.heights.push_back(estimated_height(piece, row));
  }
  const Rect view = area.clip_rect();
  const float left = area.max_rect().min.x;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Read anew for each piece, because the pieces before it may have turned out taller or shorter
    // than their guess.
    const float top = area.cursor().y;
    const Rect guess = Rect::from_min_size({left, top}, {width, kept.heights[i]});
    // Out of view: the room it took when last drawn, or the guess.
    if (!guess.intersect(view).is_positive()) {
      // A piece measured at height 0 reserves nothing, just as in the frame that drew it.
      if (kept.heights[i] > 0) area.allocate_rect(guess, Sense::hover());
      continue;
    }
    // The height is as good as unbounded because the real one is known only after drawing. The
    // width is the one the heights are kept for.
    Ui piece = area.child(Rect::from_min_size({left, top}, {width, 1e7f}), Direction::TopDown,
                          "vakro-note-piece-" + std::to_string(i));
    draw(piece, pieces[i]);
    // Measured from the piece's top to the lowest point it reached; a piece that placed nothing
    // counts as 0.
    const float height = piece.placed_any() ? std::max(piece.min_rect().max.y - top, 0.0f) : 0.0f;
    // Replaces the guess for later frames in which the piece is out of view. Where the two differ,
    // the pieces below shift by the difference.
    kept.heights[i] = height;
    if (height > 0) area.allocate_rect(Rect::from_min_size({left, top}, {width, height}), Sense::hover());
  }
}

// The notes scroll inside at most the share of the window's content height;
// the dialog never grows past it.
void notes_area(Ui& column, std::string_view notes, const std::function<void(Ui&, std::string_view)>& draw) {
  // However short the window, the notes keep a little room to scroll in.
  constexpr float kSmallestArea = 64;
  // Six tenths of the window's height, but 64 at least: a height of 1000 gives 600, a height of
  // 100 gives 64 instead of 60.
  const float limit = std::max(column.context().screen_rect().height() * kNotesAreaShare, kSmallestArea);
  (void)ScrollArea::vertical()
      .id_source("vakro-release-notes")
      .max_height(limit)
      .shrink_to_content()
      .show(column, [&](Ui& inner) { draw_in_pieces(inner, notes, draw); });
}

void signed_form(Ui& ui, const state::ViewContext& world, bool& close, const state::LauncherApp& app,
                 std::string_view app_id) {
  const state::SignedNotesView view = state::signed_notes_view(world, app, app_id);
  Ui column = content_column(ui, dialog_content_width(ui.context(), kNotesDialogMaxWidth), view.rtl,
                             "vakro-release-notes-content");
  // Without a title the notes and the product page button are left out too. "Close" stands outside
  // this block, so the dialog can still be left.
  if (view.title) {
    (void)bidi_label(column, *view.title, view.rtl, column.style().font(TextStyle::Body), LabelTone::Normal,
                     view.rtl ? Align::Right : Align::Left);
    notes_area(column, view.notes, release_notes_text);
    if (bidi_button(column, text::tr("Product page"), view.rtl, BidiButtonKind::Standard, 0,
                    kActionButtonHeight)
            .clicked) {
      (void)open_link(column.context(), view.product_page);
    }
  }
  if (bidi_button(column, text::tr("Close"), view.rtl, BidiButtonKind::Standard, 0, kActionButtonHeight)
          .clicked) {
    close = true;
  }
  reserve_column(ui, column);
}

void feed_form(Ui& ui, const state::ViewContext& world, bool& close, const state::LauncherApp& app,
               std::string_view app_id) {
  const state::FeedNotesView view = state::feed_notes_view(app, app_id);
  // Checked before the column is opened, so a frame in which the view itself asks to close draws
  // nothing and has no column left to reserve.
  if (view.close) {
    close = true;
    return;
  }
  Ui column = content_column(ui, dialog_content_width(ui.context(), kNotesDialogMaxWidth),
                             world.right_to_left, "vakro-release-notes-content");
  dialog_header(column, library::product_icon(world.record(), app_id), view.title, view.subtitle);
  // Missing notes become an empty text, which feed_release_notes_text answers with the sentence
  // that they were not fetched. draw_in_pieces calls the drawing function for an empty text too;
  // if it skipped that, the sentence would not appear.
  notes_area(column, view.notes.value_or(""),
             [&world](Ui& piece, std::string_view notes) { feed_release_notes_text(piece, world, notes); });
  column.add_space(kFooterGap);
  release_notes_footer(column, world, view.release_page, close);
  reserve_column(ui, column);
}

}  // namespace

// For long notes this is called once for each piece in view, so `notes` may be only a part of the
// whole text.
void release_notes_text(Ui& ui, std::string_view notes) {
  reading_direction_block(ui, notes);
}

void feed_release_notes_text(Ui& ui, const state::ViewContext& world, std::string_view notes) {
  if (!notes.empty()) {
    draw_release_notes(ui, notes);
    return;
  }
  const bool rtl = world.right_to_left;
  (void)bidi_label(
      ui,
      text::tr("These notes weren't fetched (GitHub's request limit was reached). They're on the "
               "release page."),
      rtl, ui.style().font(TextStyle::Body), LabelTone::Normal, rtl ? Align::Right : Align::Left);
}

void release_notes_footer(Ui& ui, const state::ViewContext& world, std::string_view release_page,
                          bool& close) {
  Ui row = control_row(ui, world.right_to_left, "vakro-release-notes-footer", kPrimaryButtonHeight);
  (void)link_button(row, text::tr("Open on GitHub"), release_page);
  // Takes what the link leaves of the row, so it has to come after the link.
  Ui rest = right_aligned_rest(row, "vakro-release-notes-close");
  if (primary_button(rest, text::tr("Close"), ButtonKind::Secondary, kCloseMinWidth).clicked) close = true;
  reserve_row(ui, row);
}

void release_notes_dialog(Ui& ui, const state::ViewContext& world, bool& close, state::LauncherApp& app,
                          std::string_view app_id) {
  if (world.signed_channel()) {
    signed_form(ui, world, close, app, app_id);
  } else {
    feed_form(ui, world, close, app, app_id);
  }
}

}  // namespace vakro::ui::dialogs
