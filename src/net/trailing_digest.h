#pragma once
// SHA-256 of a file that another thread is appending to: a thread of its own
// reads back each part once it is written (from the page cache) and hashes
// it, so the digest is ready about when the last byte is written. The
// writer calls `advance` and `finish` from one thread.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace vakro::net {

class TrailingDigest {
 public:
  // The file already holds `written` bytes.
  TrailingDigest(const std::filesystem::path& path, std::uint64_t written);
  TrailingDigest(const TrailingDigest&) = delete;
  TrailingDigest& operator=(const TrailingDigest&) = delete;
  // Stops the hashing thread and waits for it.
  ~TrailingDigest() = default;

  // The file now holds `written` bytes.
  void advance(std::uint64_t written);
  // The lower-case hex digest of the file's first `size` bytes, once they
  // are all hashed; none when the file could not be read.
  [[nodiscard]] std::optional<std::string> finish(std::uint64_t size);

 private:
  void run(const std::stop_token& stop, const std::filesystem::path& path);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t written_ = 0;
  std::optional<std::uint64_t> final_size_;
  bool done_ = false;
  std::optional<std::string> digest_;
  std::jthread thread_;  // last: it starts once everything above exists
};

}  // namespace vakro::net
