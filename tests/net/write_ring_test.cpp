#include "net/write_ring.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vakro::net {
namespace {

constexpr std::size_t kRingBytes = WriteRing::kBuffers * WriteRing::kBufferBytes;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string content(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 131 + i / 4093);
  return text;
}

// A stage that keeps what it takes and, when asked, holds its first buffer
// until released.
class Keeper {
 public:
  explicit Keeper(bool held = false) {
    if (!held) release();
  }

  WriteRing::Stage stage(const char* name) {
    return {.thread_name = name, .take = [this](std::span<const std::uint8_t> bytes) {
              if (!taking_.exchange(true)) took_first_.set_value();
              released_.wait();
              const std::scoped_lock lock(mutex_);
              kept_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
              return std::error_code();
            }};
  }
  // Returns once the stage has its first buffer.
  void wait_until_taking() { took_first_.get_future().wait(); }
  void release() {
    if (!std::exchange(releasing_, true)) release_.set_value();
  }
  [[nodiscard]] std::string kept() {
    const std::scoped_lock lock(mutex_);
    return kept_;
  }

 private:
  std::promise<void> release_;
  const std::shared_future<void> released_ = release_.get_future().share();
  bool releasing_ = false;
  std::atomic<bool> taking_ = false;
  std::promise<void> took_first_;
  std::mutex mutex_;
  std::string kept_;
};

// Adds `text` in pieces of uneven sizes that straddle the buffers; the
// bytes taken so far, up to the piece that was refused, if any.
struct Added {
  std::size_t bytes = 0;
  WriteRing::Taken last = WriteRing::Taken::All;
};
Added add_in_pieces(WriteRing& ring, std::string_view text, const WriteRing::StopAsked& stop = {}) {
  Added added;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = std::min(text.size() - at, 1 + (at * 7) % 40'000);
    added.last = ring.add(bytes_of(text.substr(at, size)), stop);
    if (added.last != WriteRing::Taken::All) return added;
    at += size;
    added.bytes = at;
  }
  return added;
}

// Whichever stage is slow, a full ring holds the transfer back: while the
// stage holds its first buffer, the ring takes exactly its own size and
// waits. Once released, every stage gets every byte in order, the last
// buffer's part included.
TEST(WriteRing, AFullRingHoldsTheTransferUntilTheSlowestStageFreesABuffer) {
  const std::string text = content(3 * kRingBytes + 12'345);
  for (const std::size_t held : {0u, 1u}) {
    Keeper keepers[2] = {Keeper(held == 0), Keeper(held == 1)};
    std::promise<std::size_t> full_at;
    std::size_t added = 0;
    bool told = false;
    WriteRing ring({keepers[0].stage("ring-test-0"), keepers[1].stage("ring-test-1")}, [&] {
      if (!std::exchange(told, true)) full_at.set_value(added);
    });
    std::future<std::size_t> full = full_at.get_future();
    std::jthread transfer([&] {
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = std::min<std::size_t>(text.size() - at, 16'384);
        if (ring.add(bytes_of(std::string_view(text).substr(at, size)), {}) != WriteRing::Taken::All) return;
        at += size;
        added = at;
      }
      // Never full: the test fails on the count instead of waiting.
      if (!std::exchange(told, true)) full_at.set_value(added);
    });

    EXPECT_EQ(full.get(), kRingBytes) << held;
    EXPECT_EQ(keepers[held].kept(), "") << held;
    keepers[held].release();
    transfer.join();
    EXPECT_FALSE(ring.finish()) << held;
    EXPECT_TRUE(keepers[0].kept() == text) << held;
    EXPECT_TRUE(keepers[1].kept() == text) << held;
  }
}

// A stop asked for while the ring is full ends the wait at once. What a
// stage took of an abandoned ring is the first bytes, in whole buffers and
// in order, never the part of a buffer still being filled.
TEST(WriteRing, AStopEndsTheWaitForRoomAndAbandoningKeepsAPrefix) {
  const std::string text = content(2 * kRingBytes);
  Keeper keeper(true);
  bool full = false;
  WriteRing ring({keeper.stage("ring-test")}, [&] { full = true; });

  const Added added = add_in_pieces(ring, text, [&] {
    // The stage has the first buffer by then, so it is written.
    if (full) keeper.wait_until_taking();
    return full;
  });
  EXPECT_EQ(added.last, WriteRing::Taken::Stopped);
  EXPECT_LE(added.bytes, kRingBytes);
  keeper.release();
  EXPECT_FALSE(ring.abandon());
  const std::string kept = keeper.kept();
  EXPECT_GE(kept.size(), WriteRing::kBufferBytes);
  EXPECT_LE(kept.size(), kRingBytes);
  EXPECT_EQ(kept.size() % WriteRing::kBufferBytes, 0u);
  EXPECT_TRUE(std::string_view(text).starts_with(kept));
}

// A stage's failure stops every stage and refuses what comes after it; the
// failure is the ring's, and finishing reports it again.
TEST(WriteRing, AStageThatFailsEndsTheWritingWithItsFailure) {
  const std::string text = content(4 * kRingBytes);
  const std::error_code disk_full = std::make_error_code(std::errc::no_space_on_device);
  std::size_t written = 0;
  Keeper hashed;
  WriteRing ring({hashed.stage("ring-test-hash"),
                  {.thread_name = "ring-test-write", .take = [&](std::span<const std::uint8_t> bytes) {
                     if (written == 2 * WriteRing::kBufferBytes) return disk_full;
                     written += bytes.size();
                     return std::error_code();
                   }}});

  const Added added = add_in_pieces(ring, text);
  EXPECT_EQ(added.last, WriteRing::Taken::Failed);
  EXPECT_LE(added.bytes, 3 * WriteRing::kBufferBytes + kRingBytes);
  EXPECT_EQ(ring.failure(), disk_full);
  EXPECT_EQ(ring.add(bytes_of("more"), {}), WriteRing::Taken::Failed);
  EXPECT_EQ(ring.finish(), disk_full);
  EXPECT_EQ(written, 2 * WriteRing::kBufferBytes);
  EXPECT_TRUE(std::string_view(text).starts_with(hashed.kept()));
}

}  // namespace
}  // namespace vakro::net
