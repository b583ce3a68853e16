#pragma once
// Runs a fixed list of fetch jobs on at most six scoped worker threads (or
// another bound the caller gives). The
// workers take jobs through one atomic counter, so each job runs exactly
// once, and hand one outcome per job to the calling thread, which receives
// them as they come until the last worker has ended.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vakro {

inline constexpr std::size_t kMaxParallelFetches = 6;

namespace detail {

// An unbounded multi-producer channel that closes when its last sender leaves.
template <typename Message>
class Outcomes {
 public:
  explicit Outcomes(std::size_t senders) : senders_(senders) {}

  void send(Message message) {
    const std::scoped_lock lock(mutex_);
    queue_.push_back(std::move(message));
    ready_.notify_one();
  }
  void leave() {
    const std::scoped_lock lock(mutex_);
    --senders_;
    ready_.notify_one();
  }
  // False once every sender has left and nothing is queued.
  bool receive(Message& message) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || senders_ == 0; });
    if (queue_.empty()) return false;
    message = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  std::size_t senders_;
};

}  // namespace detail

// Calls `run(index)` for every index below `jobs` on min(`max_workers`, jobs) workers and
// `receive(index, outcome)` on the calling thread for each outcome. A worker
// that ends by an exception delivers no outcome for that job; the others go
// on, and once all have ended the call fails with `fault_text`. So does a
// worker that cannot be started: the started ones finish the job in hand.
template <typename Outcome>
[[nodiscard]] std::expected<void, std::string> run_bounded_parallel(
    std::size_t jobs, const std::function<Outcome(std::size_t)>& run,
    const std::function<void(std::size_t, Outcome)>& receive, std::string_view fault_text,
    std::size_t max_workers = kMaxParallelFetches) {
  if (jobs == 0) return {};
  const std::size_t workers = std::min(std::max<std::size_t>(max_workers, 1), jobs);
  detail::Outcomes<std::pair<std::size_t, Outcome>> outcomes(workers);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> faulted{false};
  std::atomic<bool> stopped{false};  // a worker could not be started: no new jobs
  const auto work = [&] {
    try {
      for (std::size_t index = next.fetch_add(1); index < jobs && !stopped; index = next.fetch_add(1)) {
        outcomes.send({index, run(index)});
      }
    } catch (...) {
      faulted = true;
    }
    outcomes.leave();
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t n = 0; n < workers; ++n) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        stopped = true;
        for (; n < workers; ++n) outcomes.leave();
        break;
      }
    }
    std::pair<std::size_t, Outcome> message{};
    while (!stopped && outcomes.receive(message)) receive(message.first, std::move(message.second));
  }
  if (faulted || stopped) return std::unexpected(std::string(fault_text));
  return {};
}

}  // namespace vakro
