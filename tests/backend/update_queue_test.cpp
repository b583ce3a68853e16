/*
 * Checks the update queue as plain data: jobs enter and leave a deque of waiting entries, one job
 * may be current, and a batch is tracked by a remaining count and a list of failure texts. Two
 * helpers build the jobs, and the tests drive the queue functions directly and compare the fields
 * left behind. The order of the batch calls matters, because a summary is returned only once the
 * count reaches zero.
 */
#include "backend/update_queue.h"

#include <string>

#include <gtest/gtest.h>

namespace vakro::backend {
namespace {

// A record of the products these tests queue; it lives for the process, as
// records do.
ProductRef ref(std::string_view id) {
  // Ids passed to ref() are listed here. The lookups by plain id need no row, so "zidov" and
  // "missing" are absent.
  static const catalog::Brand record = [] {
    catalog::Brand made;
    made.launcher.id = "launcher";
    for (const char* listed : {"a", "b", "c", "d", "solo", "raded", "Raded", "daduded"}) {
      catalog::KnownProduct row;
      row.id = listed;
      made.products.push_back(std::move(row));
    }
    return made;
  }();
  return ProductRef::app(record, id).value();
}

QueuedJob batch_item(std::string_view product) {
  return {.product = ref(product), .in_batch = true};
}

TEST(UpdateQueue, HoldsEachProductOnce) {
  UpdateQueue queue;
  // The current job counts as held although it is not in waiting, so "raded" is refused below,
  // while "Raded" differs in case and is accepted.
  queue.current = QueuedJob{.product = ref("raded")};
  EXPECT_TRUE(enqueue_update(queue, {.product = ref("daduded")}));
  EXPECT_FALSE(enqueue_update(queue, {.product = ref("daduded"), .automatic = true}));
  EXPECT_FALSE(enqueue_update(queue, {.product = ref("raded")}));
  EXPECT_TRUE(enqueue_update(queue, {.product = ref("Raded")}));
  EXPECT_EQ(queue.waiting, (std::deque<QueuedJob>{{.product = ref("daduded")}, {.product = ref("Raded")}}));
  EXPECT_TRUE(is_update_queued(queue, "raded"));
  EXPECT_FALSE(is_update_queued(queue, "zidov"));
}

TEST(UpdateQueue, ABatchEndsWithItsCountOrItsFailures) {
  UpdateQueue queue{.batch_remaining = 3};
  // A job outside the batch neither lowers the count nor leaves a failure: "solo" failed, yet the
  // summary below names only b.
  EXPECT_EQ(note_update_all_progress(queue, {.product = ref("solo")}, {true, "failed"}), std::nullopt);
  EXPECT_EQ(queue.batch_remaining, 3u);
  EXPECT_EQ(note_update_all_progress(queue, batch_item("a"), {false, "done"}), std::nullopt);
  EXPECT_EQ(note_update_all_progress(queue, batch_item("b"), {true, "paused"}), std::nullopt);
  EXPECT_EQ(note_update_all_progress(queue, batch_item("c"), {false, "restarting"}),
            BatchResult(NoticeSummary(std::string("2 updates completed; b: paused"))));
  EXPECT_EQ(queue.batch_remaining, 0u);
  // An item past the end keeps the count at zero.
  EXPECT_TRUE(note_update_all_progress(queue, batch_item("d"), {true, "late"}).has_value());
  EXPECT_EQ(queue.batch_remaining, 0u);

  UpdateQueue clean{.batch_remaining = 1};
  EXPECT_EQ(note_update_all_progress(clean, batch_item("a"), {false, "done"}),
            BatchResult(NoticeSummary(1u)));
}

TEST(UpdateQueue, AWithdrawnEntryCountsAsCancelled) {
  UpdateQueue queue{.waiting = {batch_item("a"), batch_item("b"), batch_item("c")}, .batch_remaining = 3};
  EXPECT_EQ(withdraw_queued_update(queue, "missing"), std::nullopt);
  const std::optional<Withdrawal> withdrawn = withdraw_queued_update(queue, "b");
  ASSERT_TRUE(withdrawn.has_value());
  EXPECT_EQ(withdrawn->job, batch_item("b"));
  // Two items are still outstanding, so this withdrawal does not end the batch and carries no
  // result.
  EXPECT_EQ(withdrawn->batch, std::nullopt);
  EXPECT_EQ(queue.waiting, (std::deque<QueuedJob>{batch_item("a"), batch_item("c")}));
  EXPECT_EQ(queue.batch_failures, std::vector<std::string>{"b: cancelled"});
  EXPECT_EQ(queue.batch_remaining, 2u);
}

}  // namespace
}  // namespace vakro::backend
