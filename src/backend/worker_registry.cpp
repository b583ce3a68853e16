#include "backend/worker_registry.h"

#include <system_error>
#include <utility>

#include "backend/backend_shared.h"
#include "base/log.h"

namespace vakro::backend {
namespace {

// Notes the worker's end once its body, and all it held, is gone: also
// when the body ended on an exception.
class EndNote {
 public:
  explicit EndNote(std::move_only_function<void()> note) : note_(std::move(note)) {}
  EndNote(const EndNote&) = delete;
  EndNote& operator=(const EndNote&) = delete;
  ~EndNote() { note_(); }

 private:
  std::move_only_function<void()> note_;
};

}  // namespace

WorkerRegistry::~WorkerRegistry() {
  drain();
}

bool WorkerRegistry::spawn(WorkerBody body, std::string name) {
  reap();
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  try {
    // The lock is held until the thread is recorded, so its end is always
    // noted after its start.
    threads_.emplace(id, start_thread({.name = std::move(name),
                                       .log_target = std::string(kLogTarget),
                                       .body = [this, id, body = std::move(body)](std::stop_token) mutable {
                                         const EndNote end([this, id] { finished(id); });
                                         WorkerBody owned = std::move(body);
                                         owned();
                                       }}));
    return true;
  } catch (const std::system_error& failure) {
    log::error(kLogTarget, "could not start a worker thread: {}", failure.what());
    return false;
  }
}

std::jthread WorkerRegistry::start_thread(platform::ThreadStart start) {
  return platform::start_thread(std::move(start));
}

void WorkerRegistry::finished(std::uint64_t id) {
  // A thread cannot join itself: it joins those that ended before it, and
  // leaves itself to the next one that ends or starts.
  std::vector<std::jthread> done = take_ended();
  std::lock_guard lock(mutex_);
  ended_.push_back(id);
}

void WorkerRegistry::reap() {
  // Their bodies are over; joining only waits for the threads to return.
  std::vector<std::jthread> done = take_ended();
}

std::vector<std::jthread> WorkerRegistry::take_ended() {
  std::lock_guard lock(mutex_);
  std::vector<std::jthread> done;
  for (const std::uint64_t id : ended_) {
    if (const auto found = threads_.find(id); found != threads_.end()) {
      done.push_back(std::move(found->second));
      threads_.erase(found);
    }
  }
  ended_.clear();
  return done;
}

void WorkerRegistry::drain() {
  for (;;) {
    std::map<std::uint64_t, std::jthread> running;
    {
      std::lock_guard lock(mutex_);
      if (threads_.empty()) {
        ended_.clear();
        return;
      }
      running.swap(threads_);
    }
    running.clear();  // joins each
  }
}

std::size_t WorkerRegistry::size() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

WorkerRegistry& process_workers() {
  static WorkerRegistry* const registry = new WorkerRegistry;
  return *registry;
}

}  // namespace vakro::backend
