#pragma once
// Brings one published file to a target path and accepts it only when its
// SHA-256 matches the published digest. The transfer resumes from the
// partial file across attempts, interruptions and restarts (also in another
// process), backs off between attempts that make no progress, and obeys the
// job's pause and cancel requests.
//
// One call runs on one job thread, with a hashing and a writing thread of
// its own while a body arrives; the progress callback runs on the job
// thread. The control byte is written by the dispatcher's thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_agents.h"
#include "platform/clock.h"

namespace vakro::net {

// Values of the control byte that a job shares with its download.
inline constexpr std::uint8_t kTransferGoOn = 0;
inline constexpr std::uint8_t kTransferPause = 1;
inline constexpr std::uint8_t kTransferCancel = 2;

// The two failure texts that are outcomes: after "paused" the partial file
// stays for a later call; after "cancelled" it is deleted.
inline constexpr std::string_view kPaused = "paused";
inline constexpr std::string_view kCancelled = "cancelled";

enum class TransferStage : std::uint8_t {
  Downloading,   // bytes received so far (the kept part included) of the total (0: unknown)
  Reconnecting,  // bytes kept in the partial file, of the expected size
};

struct TransferProgress {
  TransferStage stage = TransferStage::Downloading;
  std::uint64_t bytes = 0;
  std::uint64_t total = 0;

  bool operator==(const TransferProgress&) const = default;
};

using ProgressCallback = std::function<void(const TransferProgress&)>;

// How the waits between attempts pass (platform/clock.h).
using platform::system_wait_clock;
using platform::WaitClock;

// What one call did, for tests to look at.
struct DownloadTally {
  // Bytes of the partial file read back to hash them: only a part an earlier
  // call kept, since bytes are hashed on their way to the file.
  std::uint64_t bytes_read_back = 0;
};

// For tests, to hold a download's writer.
struct WriterHooks {
  // On the writing thread, before each buffer is written.
  std::function<void()> before_write{};
  // On the transfer's thread, each time the ring is full and the transfer
  // waits for room.
  std::function<void()> ring_full{};
};

// What a download computed over the bytes of the file it accepted, hashed
// on their way to the file (or read back once, for a part or a whole file
// that an earlier call left).
struct DownloadDigest {
  std::string sha256{};  // lower case
  std::uint64_t size = 0;

  bool operator==(const DownloadDigest&) const = default;
};

// Downloads `url` on the `download` agent to `target` (its folder is created
// when missing). The calling thread only receives: two threads of the
// download's own hash and write what it received (net/write_ring.h).
// `expected_size` 0 means no size is given. Success: the target holds the
// verified bytes, whose digest and size are returned, so that later checks
// of the same bytes need not read them again. Failure: "paused",
// "cancelled" or a text for the user; attempts that fail in a way worth
// retrying never surface (eight in a row without progress end in "paused").
// The target is accepted only with the expected digest, and the expected
// size when one is given.
[[nodiscard]] std::expected<DownloadDigest, std::string> download_resumable(
    const HttpAgents& agents, std::string_view url, const std::filesystem::path& target,
    std::uint64_t expected_size, std::string_view expected_sha256, const std::atomic<std::uint8_t>& control,
    const ProgressCallback& progress, const WaitClock& wait = system_wait_clock(),
    DownloadTally* tally = nullptr, const WriterHooks& hooks = {});

// A "content-range" value "bytes {first}-{last}/{total or *}"; the last
// offset is not examined.
struct ContentRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> total{};  // none for "*"

  bool operator==(const ContentRange&) const = default;
};

[[nodiscard]] std::optional<ContentRange> parse_content_range(std::string_view value);

}  // namespace vakro::net
