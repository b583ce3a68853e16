/*
 * The transfer's thread fills one buffer at a time without the lock, then hands it over under the
 * lock by raising handed_count_. Each stage's thread works through the same buffer numbers with
 * its own counter in done_, and the lowest of those counters decides whether a slot may be filled
 * again. Calls to add() come first, then finish() or abandon(), which join the threads and make
 * later calls to add() fail. In inline mode add() runs the stages itself, and neither the ring nor
 * the lock is used.
 */
#include "net/write_ring.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "net/http_agents.h"
#include "platform/thread_start.h"

namespace vakro::net {

WriteRing::WriteRing(std::vector<Stage> stages, std::function<void()> on_full)
    : stages_(std::move(stages)), on_full_(std::move(on_full)), done_(stages_.size(), 0) {
  try {
    storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffers * kBufferBytes);
    for (std::size_t stage = 0; stage < stages_.size(); ++stage) {
      threads_.push_back(
          platform::start_thread({.name = stages_[stage].thread_name,
                                  .log_target = std::string(kHttpLogTarget),
                                  .body = [this, stage](const std::stop_token&) { run(stage); },
                                  .on_fault = [this] { fail(std::make_error_code(std::errc::io_error)); }}));
    }
  } catch (const std::exception&) {
    // Without memory or threads the download still goes on, each piece
    // hashed and written on the transfer's thread as it comes.
    end_stages(true);
    // The threads that did start are joined by now, so the members can be reset without the lock.
    // ended_ has to be cleared, or add() would refuse every piece.
    storage_.reset();
    failure_ = {};
    failed_ = false;
    ended_ = false;
    inline_ = true;
  }
}

WriteRing::~WriteRing() {
  (void)abandon();
}

WriteRing::Taken WriteRing::add(std::span<const std::uint8_t> bytes, const StopAsked& stop) {
  if (ended_) return Taken::Failed;
  if (inline_) {
    // The first failure stays in failure_, so neither the stages after it nor later calls take
    // anything more.
    for (const Stage& stage : stages_)
      if (!failure_ && !bytes.empty()) failure_ = stage.take(bytes);
    return failure_ ? Taken::Failed : Taken::All;
  }
  // Relaxed is enough for this early way out: the error itself is read under the mutex.
  if (failed_.load(std::memory_order_relaxed)) return Taken::Failed;
  while (!bytes.empty()) {
    if (!filling_buffer_) {
      if (const Taken taken = wait_for_room(stop); taken != Taken::All) return taken;
    }
    // With 200 KiB in the buffer, a piece of 100 KiB puts in 56 KiB, hands the buffer over and
    // starts the next with 44 KiB.
    const std::size_t size = std::min(bytes.size(), kBufferBytes - filling_);
    std::memcpy(buffer(handed_count_) + filling_, bytes.data(), size);
    filling_ += size;
    bytes = bytes.subspan(size);
    if (filling_ == kBufferBytes) hand_over();
  }
  return Taken::All;
}

std::uint64_t WriteRing::slowest() const {
  return *std::ranges::min_element(done_);
}

WriteRing::Taken WriteRing::wait_for_room(const StopAsked& stop) {
  std::unique_lock lock(mutex_);
  // With 11 buffers handed over and the slowest stage through with 3, the ring is full: buffer 11
  // would land in slot 3, which that stage still needs. A failure counts as room, so that the wait
  // ends.
  const auto full = [&] { return handed_count_ - slowest() == kBuffers && !failure_; };
  if (full() && on_full_) {
    lock.unlock();
    on_full_();
    lock.lock();
  }
  while (full()) {
    if (stop) {
      // Asked without the lock, which the stages need to go on.
      lock.unlock();
      const bool asked = stop();
      lock.lock();
      if (asked) return Taken::Stopped;
      // A buffer freed while the lock was open brought no notification, as transfer_waiting_ was
      // still false.
      if (!full()) break;
    }
    transfer_waiting_ = true;
    freed_.wait_for(lock, kStopPoll);
    transfer_waiting_ = false;
  }
  if (failure_) return Taken::Failed;
  filling_buffer_ = true;
  filling_ = 0;
  return Taken::All;
}

void WriteRing::hand_over() {
  bool wake = false;
  {
    const std::scoped_lock lock(mutex_);
    // The size and the count change under one lock, so a stage that sees the new count also finds
    // the size and the bytes.
    sizes_[handed_count_ % kBuffers] = filling_;
    ++handed_count_;
    wake = stages_waiting_ > 0;
  }
  if (wake) handed_.notify_all();
  filling_ = 0;
  filling_buffer_ = false;
}

void WriteRing::run(std::size_t stage) {
  std::unique_lock lock(mutex_);
  std::uint64_t& done = done_[stage];
  while (true) {
    while (done == handed_count_ && !closing_ && !abandoned_ && !failure_) {
      ++stages_waiting_;
      handed_.wait(lock);
      --stages_waiting_;
    }
    // When only closing_ is set, the stage goes on until it has caught up with handed_count_.
    if (abandoned_ || failure_ || done == handed_count_) return;
    const std::uint8_t* const bytes = buffer(done);
    const std::size_t size = sizes_[done % kBuffers];
    // The buffer can be read without the lock, because its slot is not filled again before done
    // rises.
    lock.unlock();
    const std::error_code error = stages_[stage].take(std::span(bytes, size));
    lock.lock();
    ++done;
    if (error && !failure_) {
      failure_ = error;
      failed_ = true;
      // The other stages stop at their next buffer.
      handed_.notify_all();
    }
    if (transfer_waiting_ || error) freed_.notify_one();
    if (error) return;
  }
}

void WriteRing::fail(std::error_code error) {
  {
    const std::scoped_lock lock(mutex_);
    if (!failure_) failure_ = error;
    failed_ = true;
  }
  handed_.notify_all();
  freed_.notify_all();
}

std::error_code WriteRing::finish() {
  // The last buffer is mostly not full: after 600 KiB, two have been handed over and 88 KiB still
  // wait here.
  if (!ended_ && !inline_ && filling_buffer_ && filling_ > 0 && !failed_.load(std::memory_order_relaxed))
    hand_over();
  end_stages(false);
  return failure();
}

std::error_code WriteRing::abandon() {
  end_stages(true);
  return failure();
}

std::error_code WriteRing::failure() {
  if (inline_ || ended_) return failure_;
  const std::scoped_lock lock(mutex_);
  return failure_;
}

void WriteRing::end_stages(bool abandon) {
  // The destructor abandons even after finish(); this makes the second call do nothing.
  if (ended_) return;
  if (!inline_) {
    {
      const std::scoped_lock lock(mutex_);
      closing_ = true;
      abandoned_ = abandoned_ || abandon;
    }
    handed_.notify_all();
    for (std::jthread& thread : threads_)
      if (thread.joinable()) thread.join();
  }
  filling_buffer_ = false;
  filling_ = 0;
  ended_ = true;
}

}  // namespace vakro::net
