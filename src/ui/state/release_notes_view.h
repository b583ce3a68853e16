#pragma once
// What the release notes dialog shows of one app's release, in either of
// its two forms, and the address each of its links opens. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// The form of a record whose signed-channel flag is set.
struct SignedNotesView {
  bool rtl = false;  // the interface reads right to left ("ar")
  // None: the row is missing or holds no release, and only "Close" shows.
  std::optional<std::string> title;
  std::string notes;         // in the interface language
  std::string product_page;  // what "Product page" opens

  bool operator==(const SignedNotesView&) const = default;
};

// The form of a record whose signed-channel flag is clear.
struct FeedNotesView {
  bool close = false;  // nothing to show: the dialog closes at once
  std::string title;
  std::string subtitle;  // empty: none
  // None: the notes were not fetched, and `missing_notes` stands instead.
  std::optional<std::string> notes;
  std::string missing_notes;
  std::string release_page;  // what "Open on GitHub" opens

  bool operator==(const FeedNotesView&) const = default;
};

// Notes cut into pieces of about `piece_bytes` that can be drawn one after
// another as the whole would be: a cut follows a blank line (else, for a
// piece four times too long, any line end), never inside a line. The
// pieces run over the whole text in order; one piece when it is short.
[[nodiscard]] std::vector<std::string_view> note_pieces(std::string_view notes, std::size_t piece_bytes);

[[nodiscard]] SignedNotesView signed_notes_view(const ViewContext& world, const LauncherApp& app,
                                                std::string_view app_id);
[[nodiscard]] FeedNotesView feed_notes_view(const LauncherApp& app, std::string_view app_id);

}  // namespace vakro::ui::state
