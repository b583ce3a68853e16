#pragma once
// A value built on a thread of its own while the thread that wants it goes
// on with other work, and taken where it is first needed. What the build
// throws is thrown again where the value is taken, so a failure ends the
// process as it would have on the taking thread. Without a thread to spare
// the value is built at once, on the asking thread. The taking thread
// sees everything the build wrote: the hand-over is the future's.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/thread_start.h"

namespace vakro::shell {

template <typename T>
class SideBuild {
 public:
  SideBuild(std::string name, std::move_only_function<T()> build) {
    auto job = std::make_shared<Job>(std::move(build));
    result_ = job->promise.get_future();
    try {
      thread_ =
          platform::start_thread({.name = std::move(name), .body = [job](std::stop_token) { job->run(); }});
    } catch (const std::system_error&) {
      job->run();
    }
  }
  SideBuild(const SideBuild&) = delete;
  SideBuild& operator=(const SideBuild&) = delete;

  // Waits for the build and ends its thread; throws what the build threw.
  // Once.
  T take() {
    T value = result_.get();
    if (thread_.joinable()) thread_.join();
    return value;
  }

 private:
  struct Job {
    explicit Job(std::move_only_function<T()> f) : build(std::move(f)) {}
    void run() {
      try {
        T value = build();
        build = nullptr;  // what it holds goes before the taker goes on
        promise.set_value(std::move(value));
      } catch (...) {
        build = nullptr;
        promise.set_exception(std::current_exception());
      }
    }
    std::move_only_function<T()> build;
    std::promise<T> promise;
  };

  std::future<T> result_;
  std::jthread thread_;  // last: joined first
};

}  // namespace vakro::shell
