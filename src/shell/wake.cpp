/*
 * Carries wakes to the main thread through one pending flag guarded by a mutex. Any number of
 * offers before a wait collapse into one wake, so the receiver must look for all its news each
 * time it is woken.
 */
#include "shell/wake.h"

namespace vakro::shell {

WakeSender::WakeSender(std::shared_ptr<detail::WakeState> state) : state_(std::move(state)) {
  std::lock_guard guard(state_->mutex);
  ++state_->senders;
}

// Delegates so that a copy is counted too; an uncounted one would let its destructor take senders
// to 0 too early.
WakeSender::WakeSender(const WakeSender& other) : WakeSender(other.state_) {}

WakeSender::~WakeSender() {
  {
    std::lock_guard guard(state_->mutex);
    --state_->senders;
  }
  // The last sender's end must wake a receiver that waits without a deadline, or it would sleep
  // for ever.
  state_->changed.notify_all();
}

bool WakeSender::offer() const {
  {
    std::lock_guard guard(state_->mutex);
    if (state_->pending || !state_->receiver) return false;
    state_->pending = true;
  }
  state_->changed.notify_all();
  return true;
}

WakeReceiver::~WakeReceiver() {
  // A moved-from receiver has no state and must not mark the channel as closed.
  if (!state_) return;
  std::lock_guard guard(state_->mutex);
  state_->receiver = false;
}

WakeResult WakeReceiver::wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(state_->mutex);
  auto ready = [&] { return state_->pending || state_->senders == 0; };
  if (deadline) {
    if (!state_->changed.wait_until(lock, *deadline, ready)) return WakeResult::TimedOut;
  } else {
    state_->changed.wait(lock, ready);
  }
  // Checked before the sender count, so a value left by the last sender is still delivered.
  if (state_->pending) {
    state_->pending = false;
    return WakeResult::Woken;
  }
  return WakeResult::NoSender;
}

bool WakeReceiver::try_take() {
  std::lock_guard guard(state_->mutex);
  return std::exchange(state_->pending, false);
}

WakeChannel make_wake_channel() {
  auto state = std::make_shared<detail::WakeState>();
  return WakeChannel{WakeSender(state), WakeReceiver(state)};
}

void set_context_slot(ContextSlot& slot, std::shared_ptr<ui::GuiContext> context) {
  // Holds the old context until the lock is gone, so its destructor never runs under the mutex.
  std::shared_ptr<ui::GuiContext> previous;
  {
    std::lock_guard guard(slot.mutex);
    previous = std::exchange(slot.context, std::move(context));
  }
}

void wake_ui(ContextSlot& slot) {
  {
    std::lock_guard guard(slot.mutex);
    if (slot.context) slot.context->request_repaint();
  }
  slot.wake_sender.offer();
}

}  // namespace vakro::shell
