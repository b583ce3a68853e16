#pragma once
// The one part of a GUI context that any thread may call: repaint requests
// with their nearest deadline, the host's wake-up and the input queue that
// the next pass takes. Everything else of the context belongs to the window
// thread.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/toolkit/geometry.h"
#include "ui/toolkit/input.h"

namespace vakro::ui {

using Clock = std::chrono::steady_clock;

class RepaintScheduler {
 public:
  // A pass of the whole window within `delay`.
  void request_repaint() { request_repaint_after(std::chrono::nanoseconds(0)); }
  void request_repaint_after(std::chrono::nanoseconds delay);
  // A pass within `delay` that only `rect` (points, screen coordinates)
  // needs drawn anew. A pass that only such requests bring redraws their
  // rectangles and keeps the rest of the last picture; it leaves the
  // whole-window requests not yet due in place.
  void request_repaint_of(Rect rect, std::chrono::nanoseconds delay);
  // Gets the delay of every repaint request (the shell's channel).
  void set_repaint_callback(std::function<void(std::chrono::nanoseconds)> callback);
  // Wakes the host's wait (glfwPostEmptyEvent); set by the host.
  void set_waker(std::function<void()> waker);
  // The nearest time a pass is due; none when nothing asked for one.
  std::optional<Clock::time_point> deadline() const;
  // Queues input for the next pass and asks for it.
  void push_input(InputEvent event);

  // The rectangle the partial requests ask for, none when none is pending.
  std::optional<Rect> pending_damage() const;

  // The pass begins: the queue is handed over and the requests it answers
  // are cleared. It redraws the whole window unless only partial requests
  // are due and no input waits; then `pass_damage` names what it redraws.
  std::vector<InputEvent> take_for_pass();
  // The rectangle the pass under way redraws; none: the whole window.
  std::optional<Rect> pass_damage() const;
  // Events a pass could not take go back to the queue's front; a pass is
  // asked for at once.
  void put_back(std::vector<InputEvent> events);

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;       // the whole window's
  std::optional<Clock::time_point> part_deadline_;  // the partial requests'
  std::optional<Rect> damage_;                      // what they ask for, united
  std::optional<Rect> pass_damage_;
  std::function<void(std::chrono::nanoseconds)> callback_;
  std::function<void()> waker_;
  std::deque<InputEvent> queued_;
};

}  // namespace vakro::ui
