#pragma once
// The owner of the backend's worker threads. Each worker is a std::jthread
// kept here until it has ended; an ended worker is joined (reaped) by the
// next worker that ends or starts. Nothing is detached. The launcher's registry lives until
// the process ends and is never destroyed, so leaving the process does not
// wait for workers that still run; tests drain their own. Any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_start.h"

namespace vakro::backend {

// A worker's body. It owns what it was given: anything it holds is released
// when it ends, when it throws, or when its thread cannot be started, so a
// guard it holds (a job's failure event) is the thread's own fault guard.
using WorkerBody = std::move_only_function<void()>;

class WorkerRegistry {
 public:
  WorkerRegistry() = default;
  WorkerRegistry(const WorkerRegistry&) = delete;
  WorkerRegistry& operator=(const WorkerRegistry&) = delete;
  // Waits for every worker.
  virtual ~WorkerRegistry();

  // Runs `body` on a new thread named `name` (empty: unnamed), through the
  // launcher's one start wrapper: an exception that leaves the body is the
  // "internal error: " record and ends only that worker. False, with `body`
  // destroyed unrun and the failure logged, when no thread can be started.
  bool spawn(WorkerBody body, std::string name = {});

  // Returns once every worker has ended, also those started meanwhile.
  void drain();

  // Workers started and not yet reaped.
  [[nodiscard]] std::size_t size() const;

 protected:
  // Starts the thread; throws std::system_error when the system cannot.
  virtual std::jthread start_thread(platform::ThreadStart start);

 private:
  void reap();
  void finished(std::uint64_t id);
  // Ended workers, out of the registry; destroying them joins them.
  [[nodiscard]] std::vector<std::jthread> take_ended();

  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 0;                      // guarded by mutex_
  std::map<std::uint64_t, std::jthread> threads_;  // guarded by mutex_
  std::vector<std::uint64_t> ended_;               // guarded by mutex_
};

// The launcher's own registry; never destroyed.
[[nodiscard]] WorkerRegistry& process_workers();

}  // namespace vakro::backend
