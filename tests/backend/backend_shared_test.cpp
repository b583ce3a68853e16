#include "backend/backend_shared.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vakro::backend {
namespace {

TEST(PostEvent, EveryEventOfEveryThreadArrivesInItsOrderAndWakesWithTheQueueFree) {
  constexpr int kThreads = 8;
  constexpr int kEach = 1000;
  std::atomic<int> wakes{0};
  std::atomic<int> wakes_while_locked{0};
  std::shared_ptr<BackendShared> shared;
  shared = std::make_shared<BackendShared>(
      [&] {
        ++wakes;
        // Another poster may hold the queue for a moment; the poster itself
        // never may, or this would never succeed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!shared->events.try_lock()) {
          if (std::chrono::steady_clock::now() > deadline) {
            ++wakes_while_locked;
            return;
          }
          std::this_thread::yield();
        }
      },
      store::Manifest{}, store::FeedThrottle{});
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&shared, t] {
        for (int i = 0; i < kEach; ++i)
          post_event(*shared,
                     events::JobProgress{std::to_string(t), progress::Downloading{std::uint64_t(i), 0}});
      });
  }
  const std::vector<BackendEvent> taken = std::exchange(*shared->events.lock(), {});
  ASSERT_EQ(taken.size(), std::size_t{kThreads * kEach});
  std::map<std::string, std::uint64_t> next;
  for (const BackendEvent& event : taken) {
    const auto& posted = std::get<events::JobProgress>(event);
    EXPECT_EQ(std::get<progress::Downloading>(posted.progress).received, next[posted.product_id]++);
  }
  EXPECT_EQ(wakes, kThreads * kEach);
  EXPECT_EQ(wakes_while_locked, 0);
}

TEST(SharedState, ReadsOneInstallAndClearsOneMark) {
  BackendShared shared({}, {}, {});
  shared.detected_installs.lock()->insert_or_assign("raded", DetectedInstall{.location = "C:\\r.exe"});
  EXPECT_EQ(detected_install_of(shared, "raded"), (DetectedInstall{.location = "C:\\r.exe"}));
  EXPECT_EQ(detected_install_of(shared, "rade"), std::nullopt);

  *shared.screenshot_fetches.lock() = {"raded", "zidov"};
  clear_busy_mark(shared, "raded");
  clear_busy_mark(shared, "missing");
  EXPECT_EQ(shared.screenshot_fetches.copy(), ProductSet{"zidov"});
}

}  // namespace
}  // namespace vakro::backend
