/*
 * Builds what the release notes dialog shows for one app and cuts long notes into pieces for
 * drawing. Both view builders find the row by id and take its release; without one, the signed
 * form comes back with no title and the feed form asks to be closed. The pieces are views into the
 * caller's text, which must outlive them.
 */
#include "ui/state/release_notes_view.h"

#include "catalog/code_host_release.h"
#include "text/bilingual_text.h"
#include "text/format.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> note_pieces(std::string_view notes, std::size_t piece_bytes) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t line_start = 0;
  while (line_start < notes.size()) {
    const std::size_t end = notes.find('\n', line_start);
    const std::size_t next = end == std::string_view::npos ? notes.size() : end + 1;
    const std::string_view line = notes.substr(line_start, next - line_start);
    // Counted from the start of the piece, this line included. With piece_bytes 10,
    // "aaaa\n\nbbbbbbb\n\nc" passes its first blank line at 6 bytes, is cut after the second at
    // 15, and "c" becomes the last piece.
    const std::size_t taken = next - start;
    // After a blank line the next block starts afresh; failing one for too
    // long, any line end will do.
    if ((taken >= piece_bytes && blank(line)) || taken >= 4 * piece_bytes) {
      pieces.push_back(notes.substr(start, taken));
      start = next;
    }
    line_start = next;
  }
  // Empty notes skip the loop and still give one empty piece, while text that ended right at a cut
  // gets no empty tail.
  if (start < notes.size() || pieces.empty()) pieces.push_back(notes.substr(start));
  return pieces;
}

SignedNotesView signed_notes_view(const ViewContext& world, const LauncherApp& app, std::string_view app_id) {
  const std::string_view code = world.code();
  SignedNotesView view;
  view.rtl = world.right_to_left;
  const AppRow* row = app.find_row(app_id);
  const catalog::Release* release = row != nullptr ? row->release() : nullptr;
  if (release == nullptr) return view;
  view.title = row->product->display_name + " " + text::short_version_label(*row->product, *release);
  view.notes = text::localized_json_text(release->notes);
  view.product_page = text::product_page_url(app_id, code);
  return view;
}

FeedNotesView feed_notes_view(const LauncherApp& app, std::string_view app_id) {
  FeedNotesView view;
  const AppRow* row = app.find_row(app_id);
  const catalog::Release* release = row != nullptr ? row->release() : nullptr;
  if (release == nullptr) {
    view.close = true;
    return view;
  }
  view.title = row->product->display_name + " " + catalog::version_text(*release);
  if (release->published_at) {
    view.subtitle = text::fill_placeholders(text::tr("Released {date}"),
                                            {{"date", text::format_date(*release->published_at)}});
  }
  // Empty notes count as not fetched, so `notes` stays unset and the explanation takes its place.
  if (!release->notes.empty()) {
    view.notes = release->notes;
  } else {
    view.missing_notes = text::tr(
        "These notes weren't fetched (GitHub's request limit was reached). They're on the release page.");
  }
  view.release_page = release->html_url;
  return view;
}

}  // namespace vakro::ui::state
