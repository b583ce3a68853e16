#pragma once
// Carries a download's bytes from the thread of its transfer to threads of
// their own through a small ring of buffers. The transfer copies each piece
// into the ring once and goes back to the connection; each stage (hashing,
// writing) takes the filled buffers in order on a thread of its own, and a
// buffer is free again once every stage has had it. A full ring holds the
// transfer back until the slowest stage frees a buffer, so memory stays
// bounded whatever the pace of the disk. Each stage gets the bytes in the
// order they came, with no gap, so the file a writing stage fills holds the
// first bytes: a process killed mid-way loses only what the ring still held.
//
// The transfer's thread makes every call and runs `on_full`; each stage
// runs on its own thread (all of them on the caller's, piece by piece, when
// the threads could not be started).
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace vakro::net {

class WriteRing {
 public:
  static constexpr std::size_t kBuffers = 8;
  static constexpr std::size_t kBufferBytes = 256 * 1024;
  // How often a transfer held back by a full ring asks whether to stop.
  static constexpr std::chrono::milliseconds kStopPoll{10};

  struct Stage {
    const char* thread_name;  // at most 15 bytes are kept
    // Takes one buffer; a failure ends every stage.
    std::function<std::error_code(std::span<const std::uint8_t>)> take;
  };
  // True ends a wait for room.
  using StopAsked = std::function<bool()>;

  enum class Taken : std::uint8_t {
    All,      // every byte is in the ring (or through the stages)
    Stopped,  // a stop was asked while the ring was full; some bytes may be left out
    Failed,   // a stage failed (see failure()); nothing more is taken
  };

  // `on_full`, when given, is told each time a full ring makes the
  // transfer wait.
  explicit WriteRing(std::vector<Stage> stages, std::function<void()> on_full = {});
  WriteRing(const WriteRing&) = delete;
  WriteRing& operator=(const WriteRing&) = delete;
  // Abandons what is still held.
  ~WriteRing();

  // Copies `bytes` into the ring, waiting for room while it is full.
  [[nodiscard]] Taken add(std::span<const std::uint8_t> bytes, const StopAsked& stop);
  // Has every stage take what the ring holds, and ends them; the first
  // failure, if any. Nothing is taken after.
  std::error_code finish();
  // Drops what the ring holds and ends the stages once the buffers under
  // way are through; the first failure, if any.
  std::error_code abandon();
  // The first failure of a stage so far.
  [[nodiscard]] std::error_code failure();

 private:
  void run(std::size_t stage);
  [[nodiscard]] Taken wait_for_room(const StopAsked& stop);
  [[nodiscard]] std::uint64_t slowest() const;
  void hand_over();
  void fail(std::error_code error);
  void end_stages(bool abandon);
  [[nodiscard]] std::uint8_t* buffer(std::uint64_t number) const {
    return storage_.get() + (number % kBuffers) * kBufferBytes;
  }

  std::vector<Stage> stages_;
  std::function<void()> on_full_;
  std::unique_ptr<std::uint8_t[]> storage_;

  std::mutex mutex_;
  std::condition_variable handed_;  // to the stages: a buffer, or the end
  std::condition_variable freed_;   // to the transfer: room, or a failure
  // Buffers are counted from the first: those handed over, and those each
  // stage is through with.
  std::uint64_t handed_count_ = 0;
  std::vector<std::uint64_t> done_;
  std::array<std::size_t, kBuffers> sizes_{};
  bool closing_ = false;    // nothing more comes: take what is held and end
  bool abandoned_ = false;  // end without taking what is held
  std::size_t stages_waiting_ = 0;
  bool transfer_waiting_ = false;
  std::error_code failure_;
  std::atomic<bool> failed_{false};

  // The transfer's side only.
  std::size_t filling_ = 0;  // bytes in the buffer being filled
  bool filling_buffer_ = false;
  bool inline_ = false;  // no threads: each piece goes through the stages as it comes
  bool ended_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace vakro::net
