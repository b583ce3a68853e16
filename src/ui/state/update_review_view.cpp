/*
 * Builds the update review's entries, its validity and its request from the current rows, and
 * carries out the click that ends it. The record keeps only ids, so names, status and notes are
 * looked up again for each view. Validity compares those ids with what is updatable now.
 */
#include "ui/state/update_review_view.h"

#include <algorithm>
#include <variant>

#include "base/unicode.h"
#include "text/bilingual_text.h"
#include "ui/state/poll.h"
#include "ui/state/status_texts.h"
#include "ui/state/toolbar_view.h"

namespace vakro::ui::state {

// With a, b and c updatable, a card's review of a stands, but an "Update all" review of a and b
// does not, since the request would also update c.
bool review_valid(const UpdateReviewRecord& review, std::span<const std::string> updatable,
                  bool launcher_ready) {
  const std::vector<std::string>& ids = review.app_ids;
  const bool all_updatable = std::ranges::all_of(
      ids, [&](const std::string& id) { return std::ranges::find(updatable, id) != updatable.end(); });
  if (!review.update_all) return !ids.empty() && all_updatable;
  // An empty "Update all" list stands for the launcher's update alone, so it lapses once an app
  // becomes updatable.
  if (ids.empty()) return launcher_ready && updatable.empty();
  return all_updatable && std::ranges::equal(ids, updatable);
}

std::string launcher_offer_label(std::string_view release_name, std::string_view launcher_name) {
  std::string_view rest = release_name;
  // "Name 2.1" with the launcher name "Name" gives "2.1"; a release name that starts otherwise is
  // kept whole. The match is case-sensitive.
  if (!launcher_name.empty() && rest.starts_with(launcher_name)) rest.remove_prefix(launcher_name.size());
  return std::string(unicode::trim_white_space(rest));
}

UpdateReviewView update_review_view(const ViewContext& world, const UpdateReviewRecord& review,
                                    const LauncherApp& app) {
  UpdateReviewView view;
  for (const std::string& id : review.app_ids) {
    const AppRow* row = app.find_row(id);
    // The entry is left out, but review_valid still gets the id through the review's list.
    if (row == nullptr) continue;
    ReviewEntry entry;
    entry.name = row->product->display_name;
    entry.status = app_status_line(world, *row);
    if (const catalog::Release* release = row->release())
      entry.notes = text::localized_json_text(release->notes);
    entry.blocked = is_blocked(*row);
    view.entries.push_back(std::move(entry));
  }
  // Read once for both the launcher's entry and the validity. The reads of launcher_update below
  // rely on it.
  const bool ready = launcher_ready(app);
  if (review.update_all && ready) {
    const catalog::KnownProduct& launcher = world.record().launcher;
    view.entries.push_back({launcher.display_name,
                            launcher_offer_label(app.launcher_update->name, launcher.display_name),
                            text::localized_json_text(app.launcher_update->notes), false});
  }
  view.valid = review_valid(review, updatable_app_ids(world, app), ready);
  if (review.update_all) {
    view.confirm = backend::requests::UpdateAll{};
  } else if (!review.app_ids.empty()) {
    // Install names one app, and a card's review lists just its own.
    view.confirm = backend::requests::Install{review.app_ids.front()};
  }
  return view;
}

void apply_update_review_click(const ViewContext& world, LauncherApp& app, FrameContext& context,
                               const UpdateReviewView& view, UpdateReviewClick click) {
  if (click == UpdateReviewClick::UpdateNow && view.confirm) send_request(world, app, *view.confirm);
  close_update_review(context);
}

}  // namespace vakro::ui::state
