#pragma once
// The update review as plain values: one entry per app it lists (and the
// launcher's own for an "Update all" review), whether it may still be
// confirmed, and the request "Update now" sends. Follows the rows live, so
// a review whose apps changed under it can no longer be confirmed. Pure;
// main thread.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/messages.h"
#include "ui/state/launcher_app.h"
#include "ui/state/update_review_record.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

struct ReviewEntry {
  std::string name;
  std::string status;  // one line of facts joined by " · "; may be empty
  std::string notes;   // in the interface language; empty without a release
  bool blocked = false;

  bool operator==(const ReviewEntry&) const = default;
};

struct UpdateReviewView {
  std::vector<ReviewEntry> entries;
  bool valid = false;
  std::optional<backend::Request> confirm;  // what "Update now" sends

  bool operator==(const UpdateReviewView&) const = default;
};

// Whether the review still stands for what an update would do now.
[[nodiscard]] bool review_valid(const UpdateReviewRecord& review, std::span<const std::string> updatable,
                                bool launcher_ready);

// The offer's release name less a leading launcher name, trimmed.
[[nodiscard]] std::string launcher_offer_label(std::string_view release_name, std::string_view launcher_name);

[[nodiscard]] UpdateReviewView update_review_view(const ViewContext& world, const UpdateReviewRecord& review,
                                                  const LauncherApp& app);

}  // namespace vakro::ui::state
