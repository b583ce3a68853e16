#pragma once
// Runs an action when it goes out of scope, also by an exception. Move-only:
// the action runs once, from whichever object holds it last. A worker's
// closure that owns one runs it whether the worker ends, throws, or never
// starts because its thread could not be created.
#include <utility>

namespace vakro::backend {

template <typename Action>
class OnExit {
 public:
  explicit OnExit(Action action) : action_(std::move(action)) {}
  OnExit(OnExit&& other) noexcept
      : action_(std::move(other.action_)), armed_(std::exchange(other.armed_, false)) {}
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  OnExit& operator=(OnExit&&) = delete;
  ~OnExit() {
    if (armed_) action_();
  }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace vakro::backend
