#pragma once
// The update queue: every product job of the signed road waits here and
// runs one at a time, whether the user asked for one app, for "Update all",
// or the automatic step chose it. This holds the queue's data and its pure
// operations; the caller holds the jobs mutex (BackendShared::jobs) around
// each. A queued job holds its product as proven when it was queued, so it
// starts without a lookup. Invariants: a product occurs at most once among
// `current` and `waiting`; `attempted` only grows.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/messages.h"
#include "backend/product_ref.h"

namespace vakro::backend {

struct QueuedJob {
  ProductRef product;
  bool automatic = false;  // queued by the automatic-update step
  bool in_batch = false;   // a member of an "Update all" batch
  JobKind kind = JobKind::Install;

  bool operator==(const QueuedJob&) const = default;
};

struct UpdateQueue {
  std::deque<QueuedJob> waiting{};            // not yet started, first in first out
  std::vector<std::string> batch_failures{};  // "{product}: {text}" per failed batch item
  std::optional<QueuedJob> current{};         // started, its outcome not yet seen
  // (product id, offered version) pairs the automatic step has queued in this process.
  std::set<std::pair<std::string, std::string>> attempted{};
  std::uint64_t batch_remaining = 0;  // items of the running batch not yet finished
  std::uint64_t batch_completed = 0;  // items of the running batch finished without failure
  bool auto_updates_on = false;

  bool operator==(const UpdateQueue&) const = default;
};

// What ending one item does to an "Update all" batch: nothing yet (none),
// or the batch is over: the completed count when nothing failed, else the
// summary text "{n} updates completed; {failure lines}".
using BatchResult = std::optional<NoticeSummary>;

// How a job ended, as the batch counts it.
struct ItemOutcome {
  bool failed = false;
  std::string text;
};

// True when `current` or a waiting entry is the product (ids compared byte for byte).
[[nodiscard]] bool is_update_queued(const UpdateQueue& queue, std::string_view product);

// Appends the job unless its product is queued already; true when appended.
bool enqueue_update(UpdateQueue& queue, QueuedJob job);

// Counts one finished item of the running batch; none for a job outside one.
[[nodiscard]] BatchResult note_update_all_progress(UpdateQueue& queue, const QueuedJob& job,
                                                   const ItemOutcome& outcome);

// A waiting entry taken out, with what that did to its batch.
struct Withdrawal {
  QueuedJob job;
  BatchResult batch;
};

// Removes the product's first waiting entry and counts it as failed with
// "cancelled"; none when the product was not waiting.
[[nodiscard]] std::optional<Withdrawal> withdraw_queued_update(UpdateQueue& queue, std::string_view product);

}  // namespace vakro::backend
