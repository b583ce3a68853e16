#include "ui/dialogs/release_notes_dialog.h"

#include <algorithm>
#include <functional>

#include "catalog/brand.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/library/card_header.h"
#include "ui/state/release_notes_view.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/release_notes.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kButtonHeight = 28;
constexpr float kFooterGap = 12;
constexpr float kCloseMinWidth = 90;

bool arabic() {
  return text::current_language().code == "ar";
}

// The notes scroll inside at most the share of the window's content height;
// the dialog never grows past it.
void notes_area(Ui& column, const std::function<void(Ui&)>& draw) {
  const float limit = column.context().screen_rect().height() * kNotesAreaShare;
  (void)ScrollArea::vertical().id_source("vakro-release-notes").max_height(limit).show(column, draw);
}

void signed_form(Ui& ui, bool& close, const state::LauncherApp& app, std::string_view app_id) {
  const state::SignedNotesView view = state::signed_notes_view(app, app_id);
  Ui column = content_column(ui, dialog_content_width(ui.context(), kNotesDialogMaxWidth), view.rtl,
                             "vakro-release-notes-content");
  if (view.title) {
    (void)bidi_label(column, *view.title, view.rtl, column.style().font(TextStyle::Body), LabelTone::Normal,
                     view.rtl ? Align::Right : Align::Left);
    notes_area(column, [&](Ui& inner) { release_notes_text(inner, view.notes); });
    if (bidi_button(column, text::tr("Product page"), view.rtl, BidiButtonKind::Standard, 0, kButtonHeight)
            .clicked) {
      (void)open_link(column.context(), view.product_page);
    }
  }
  if (bidi_button(column, text::tr("Close"), view.rtl, BidiButtonKind::Standard, 0, kButtonHeight).clicked) {
    close = true;
  }
  reserve_column(ui, column);
}

void feed_form(Ui& ui, bool& close, const state::LauncherApp& app, std::string_view app_id) {
  const state::FeedNotesView view = state::feed_notes_view(app, app_id);
  if (view.close) {
    close = true;
    return;
  }
  Ui column = content_column(ui, dialog_content_width(ui.context(), kNotesDialogMaxWidth), prefers_rtl(ui),
                             "vakro-release-notes-content");
  dialog_header(column, library::product_icon(app_id), view.title, view.subtitle);
  notes_area(column, [&](Ui& inner) { feed_release_notes_text(inner, view.notes ? *view.notes : ""); });
  column.add_space(kFooterGap);
  release_notes_footer(column, view.release_page, close);
  reserve_column(ui, column);
}

}  // namespace

void release_notes_text(Ui& ui, std::string_view notes) {
  reading_direction_block(ui, notes);
}

void feed_release_notes_text(Ui& ui, std::string_view notes) {
  if (!notes.empty()) {
    draw_release_notes(ui, notes);
    return;
  }
  const bool rtl = arabic();
  (void)bidi_label(ui,
                   text::tr("These notes weren't fetched (GitHub's request limit was reached). They're on the "
                            "release page."),
                   rtl, ui.style().font(TextStyle::Body), LabelTone::Normal, rtl ? Align::Right : Align::Left);
}

void release_notes_footer(Ui& ui, std::string_view release_page, bool& close) {
  Ui row = control_row(ui, prefers_rtl(ui), "vakro-release-notes-footer");
  (void)link_button(row, text::tr("Open on GitHub"), release_page);
  Ui rest = right_aligned_rest(row, "vakro-release-notes-close");
  if (primary_button(rest, text::tr("Close"), ButtonKind::Secondary, kCloseMinWidth).clicked) close = true;
  reserve_row(ui, row);
}

void release_notes_dialog(Ui& ui, bool& close, state::LauncherApp& app, std::string_view app_id) {
  if (catalog::current_brand().runtime_catalog) {
    signed_form(ui, close, app, app_id);
  } else {
    feed_form(ui, close, app, app_id);
  }
}

}  // namespace vakro::ui::dialogs
