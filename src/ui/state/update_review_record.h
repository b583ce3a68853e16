#pragma once
// The open update review, kept in the toolkit's memory (never persisted)
// under kUpdateReviewId: an app card opens it for its own app, the toolbar
// for every updatable app.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/context/frame_context.h"

namespace vakro::ui::state {

inline constexpr std::string_view kUpdateReviewId = "vakro-update-review";

struct UpdateReviewRecord {
  std::vector<std::string> app_ids;
  bool update_all = false;  // false when a card opened the review for its own app

  bool operator==(const UpdateReviewRecord&) const = default;
};

// The open review, or null when none is open.
[[nodiscard]] inline const UpdateReviewRecord* update_review_record(FrameContext& context) {
  return context.get<UpdateReviewRecord>(kUpdateReviewId);
}
// Opens `record` in place of any review open.
inline void show_update_review(FrameContext& context, UpdateReviewRecord record) {
  context.put(kUpdateReviewId, std::move(record));
}
inline void close_update_review(FrameContext& context) {
  context.remove(kUpdateReviewId);
}

}  // namespace vakro::ui::state
