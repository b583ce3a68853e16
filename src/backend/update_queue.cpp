/*
 * Keeps product jobs in order, one per product, and counts how an "Update all" batch goes. A job
 * joins at the back unless its product is running or waiting. Finished and withdrawn jobs go
 * through the same count, which yields the summary once the batch has no items left.
 */
#include "backend/update_queue.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vakro::backend {

bool is_update_queued(const UpdateQueue& queue, std::string_view product) {
  if (queue.current && queue.current->product.id() == product) return true;
  return std::ranges::any_of(queue.waiting,
                             [&](const QueuedJob& job) { return job.product.id() == product; });
}

bool enqueue_update(UpdateQueue& queue, QueuedJob job) {
  if (is_update_queued(queue, job.product.id())) return false;
  queue.waiting.push_back(std::move(job));
  return true;
}

BatchResult note_update_all_progress(UpdateQueue& queue, const QueuedJob& job, const ItemOutcome& outcome) {
  if (!job.in_batch) return std::nullopt;
  // The count is unsigned: without the test, 0 would wrap to a huge number and the batch would not
  // end.
  if (queue.batch_remaining > 0) --queue.batch_remaining;
  if (outcome.failed) {
    queue.batch_failures.push_back(fmt::format("{}: {}", job.product.id(), outcome.text));
  } else {
    ++queue.batch_completed;
  }
  if (queue.batch_remaining > 0) return std::nullopt;
  // The counters stay as they are until the next batch starts.
  if (queue.batch_failures.empty()) return NoticeSummary{queue.batch_completed};
  // With three items of which "app" was cancelled, this reads "2 updates completed; app:
  // cancelled".
  return NoticeSummary{
      fmt::format("{} updates completed; {}", queue.batch_completed, fmt::join(queue.batch_failures, "; "))};
}

std::optional<Withdrawal> withdraw_queued_update(UpdateQueue& queue, std::string_view product) {
  const auto found =
      std::ranges::find_if(queue.waiting, [&](const QueuedJob& job) { return job.product.id() == product; });
  // Only waiting jobs are searched, so a running one cannot be withdrawn.
  if (found == queue.waiting.end()) return std::nullopt;
  // Moved out first: erasing destroys the entry, and the count below still needs the job.
  QueuedJob job = std::move(*found);
  queue.waiting.erase(found);
  BatchResult batch =
      note_update_all_progress(queue, job, {.failed = true, .text = std::string(kOutcomeCancelled)});
  return Withdrawal{std::move(job), std::move(batch)};
}

}  // namespace vakro::backend
