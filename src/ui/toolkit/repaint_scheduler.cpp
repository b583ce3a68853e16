/*
 * Collects requests and input from other threads under one mutex and hands them to the window
 * thread. Whole-window and partial requests keep separate deadlines, and take_for_pass decides
 * from these and the queue which kind of pass begins.
 */
#include "ui/toolkit/repaint_scheduler.h"

#include <utility>

namespace vakro::ui {

void RepaintScheduler::request_repaint_after(std::chrono::nanoseconds delay) {
  std::function<void(std::chrono::nanoseconds)> callback;
  std::function<void()> waker;
  {
    const std::lock_guard lock(mutex_);
    const auto due = Clock::now() + delay;
    // The nearest time wins; a later request never postpones an earlier one.
    if (!deadline_ || due < *deadline_) deadline_ = due;
    callback = callback_;
    waker = waker_;
  }
  // Outside the lock: either may call back into the scheduler.
  if (callback) callback(delay);
  if (waker) waker();
}

void RepaintScheduler::request_repaint_of(Rect rect, std::chrono::nanoseconds delay) {
  std::function<void(std::chrono::nanoseconds)> callback;
  std::function<void()> waker;
  {
    const std::lock_guard lock(mutex_);
    const auto due = Clock::now() + delay;
    if (!part_deadline_ || due < *part_deadline_) part_deadline_ = due;
    // Several partial requests become one rectangle around them, due at the earliest of their
    // times.
    damage_ = damage_ ? damage_->unite(rect) : rect;
    callback = callback_;
    waker = waker_;
  }
  if (callback) callback(delay);
  if (waker) waker();
}

void RepaintScheduler::set_repaint_callback(std::function<void(std::chrono::nanoseconds)> callback) {
  const std::lock_guard lock(mutex_);
  // A request that copied the old callback before this lock may still call it afterwards.
  callback_ = std::move(callback);
}

void RepaintScheduler::set_waker(std::function<void()> waker) {
  const std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

std::optional<Clock::time_point> RepaintScheduler::deadline() const {
  const std::lock_guard lock(mutex_);
  if (deadline_ && part_deadline_) return std::min(*deadline_, *part_deadline_);
  return deadline_ ? deadline_ : part_deadline_;
}

std::optional<Rect> RepaintScheduler::pending_damage() const {
  const std::lock_guard lock(mutex_);
  return damage_;
}

std::optional<Rect> RepaintScheduler::pass_damage() const {
  const std::lock_guard lock(mutex_);
  return pass_damage_;
}

void RepaintScheduler::push_input(InputEvent event) {
  {
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(event));
  }
  // Asked for after the lock is released, since it takes the same mutex, which is not recursive.
  request_repaint();
}

std::vector<InputEvent> RepaintScheduler::take_for_pass() {
  const std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  const bool whole_due = deadline_ && *deadline_ <= now;
  // With a partial request due, a whole one due in 500 ms and no input, the pass is partial and
  // the later deadline stays. One queued event makes it a whole pass that clears both.
  if (queued_.empty() && !whole_due && part_deadline_ && *part_deadline_ <= now) {
    // The whole window's later requests still stand: this pass does not answer them.
    pass_damage_ = damage_;
  } else {
    pass_damage_.reset();
    deadline_.reset();
  }
  // Cleared in both cases: a whole pass covers the partial rectangles too.
  part_deadline_.reset();
  damage_.reset();
  std::vector<InputEvent> events(std::make_move_iterator(queued_.begin()),
                                 std::make_move_iterator(queued_.end()));
  queued_.clear();
  return events;
}

void RepaintScheduler::put_back(std::vector<InputEvent> events) {
  if (events.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    // Put in front, in their old order, so they stay ahead of input that arrived meanwhile.
    queued_.insert(queued_.begin(), std::make_move_iterator(events.begin()),
                   std::make_move_iterator(events.end()));
  }
  request_repaint();
}

}  // namespace vakro::ui
