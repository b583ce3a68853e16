#pragma once
// Waking the main thread: the wake channel (capacity one, unit values), the
// slot that shares its sender, the window's GUI context and the tray's
// pending quit with every thread that has news for the window.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "ui/toolkit/gui_context.h"

namespace vakro::shell {

namespace detail {
struct WakeState {
  std::mutex mutex;
  std::condition_variable changed;
  bool pending = false;
  int senders = 0;
  bool receiver = true;
};
}  // namespace detail

class WakeSender {
 public:
  explicit WakeSender(std::shared_ptr<detail::WakeState> state);
  WakeSender(const WakeSender& other);
  WakeSender& operator=(const WakeSender&) = delete;
  ~WakeSender();
  // One value when none is pending; never blocks. False when a value was
  // already pending or nobody receives.
  bool offer() const;

 private:
  std::shared_ptr<detail::WakeState> state_;
};

enum class WakeResult : std::uint8_t { Woken, TimedOut, NoSender };

class WakeReceiver {
 public:
  explicit WakeReceiver(std::shared_ptr<detail::WakeState> state) : state_(std::move(state)) {}
  WakeReceiver(const WakeReceiver&) = delete;
  WakeReceiver(WakeReceiver&&) = default;
  ~WakeReceiver();
  // Takes the pending value, waiting for one until `deadline` (none: for
  // ever). NoSender when none is pending and no sender is left.
  WakeResult wait(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Takes a pending value without waiting.
  bool try_take();

 private:
  std::shared_ptr<detail::WakeState> state_;
};

struct WakeChannel {
  WakeSender sender;
  WakeReceiver receiver;
};
[[nodiscard]] WakeChannel make_wake_channel();

// Shared between the start-up, the window's creator, the tray handlers,
// the single-instance show hook and the backend's wake hook.
struct ContextSlot {
  explicit ContextSlot(WakeSender sender) : wake_sender(std::move(sender)) {}
  WakeSender wake_sender;
  std::mutex mutex;
  std::shared_ptr<ui::GuiContext> context;
  std::atomic<bool> quit_pending{false};
  // A signal that asked the launcher to end and no pass took yet; 0: none.
  std::atomic<int> end_signal{0};
};

void set_context_slot(ContextSlot& slot, std::shared_ptr<ui::GuiContext> context);
// Any thread: repaints the window when one exists, and feeds the wake channel.
void wake_ui(ContextSlot& slot);

}  // namespace vakro::shell
