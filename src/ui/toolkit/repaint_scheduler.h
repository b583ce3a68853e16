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

#include "ui/toolkit/input.h"

namespace vakro::ui {

using Clock = std::chrono::steady_clock;

class RepaintScheduler {
 public:
  void request_repaint() { request_repaint_after(std::chrono::nanoseconds(0)); }
  void request_repaint_after(std::chrono::nanoseconds delay);
  // Gets the delay of every repaint request (the shell's channel).
  void set_repaint_callback(std::function<void(std::chrono::nanoseconds)> callback);
  // Wakes the host's wait (glfwPostEmptyEvent); set by the host.
  void set_waker(std::function<void()> waker);
  // The nearest time a pass is due; none when nothing asked for one.
  std::optional<Clock::time_point> deadline() const;
  // Queues input for the next pass and asks for it.
  void push_input(InputEvent event);

  // The pass begins: the deadline is cleared and the queue handed over.
  std::vector<InputEvent> take_for_pass();
  // Events a pass could not take go back to the queue's front; a pass is
  // asked for at once.
  void put_back(std::vector<InputEvent> events);

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> deadline_;
  std::function<void(std::chrono::nanoseconds)> callback_;
  std::function<void()> waker_;
  std::deque<InputEvent> queued_;
};

}  // namespace vakro::ui
