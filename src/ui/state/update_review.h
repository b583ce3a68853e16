#pragma once
// The open update review, kept in the toolkit's memory (never persisted)
// under kUpdateReviewId: an app card opens it for its own app, the toolbar
// for every updatable app.
#include <string>
#include <string_view>
#include <vector>

namespace vakro::ui::state {

inline constexpr std::string_view kUpdateReviewId = "vakro-update-review";

struct UpdateReviewRecord {
  std::vector<std::string> app_ids;
  bool update_all = false;  // false when a card opened the review for its own app

  bool operator==(const UpdateReviewRecord&) const = default;
};

}  // namespace vakro::ui::state
