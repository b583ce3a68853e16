#pragma once
// Writes a download's bytes to its partial file and hashes them on threads
// of its own, so the thread that receives them only copies each piece into a
// batch. One thread writes and hashes the batches; another flushes what is
// written to the disk while the transfer goes on, so the flush at its end
// finds little left to write. The digest lasts for the whole download: an
// attempt that goes on where the last one stopped hashes nothing twice, and
// only bytes the digest does not cover (a part kept by an earlier download)
// are read back from the file, once. One thread makes all the calls.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "feed/openssl_handles.h"
#include "platform/partial_file.h"

namespace vakro::net {

class TrailingDigest {
 public:
  // `path` names the partial file, read back where the digest lags behind it.
  explicit TrailingDigest(std::filesystem::path path);
  TrailingDigest(const TrailingDigest&) = delete;
  TrailingDigest& operator=(const TrailingDigest&) = delete;
  // Drops what is not written yet and stops the threads.
  ~TrailingDigest() = default;

  // An attempt appends to `file`, which holds `offset` bytes; the threads
  // use it until `end_attempt`.
  void begin_attempt(platform::PartialFile& file, std::uint64_t offset);
  // Copies `bytes` to be written and hashed. The first failure of the
  // attempt to write or flush so far, if any; nothing more is written after one.
  [[nodiscard]] std::error_code add(std::span<const std::uint8_t> bytes);
  // Waits until everything added is written and hashed and hands the file
  // back; the first failure of the attempt to write or flush, if any.
  [[nodiscard]] std::error_code end_attempt();

  // The lower-case hex digest of the file's first `size` bytes; none when
  // they could not be read.
  [[nodiscard]] std::optional<std::string> digest(std::uint64_t size);
  // Bytes read back from the file so far, to hash what the digest lacked.
  [[nodiscard]] std::uint64_t bytes_read_back() const;

 private:
  using Buffer = std::vector<std::uint8_t>;
  // A batch to hash and write, or (empty) the point the file has reached:
  // the digest catches up to `offset`, reading the file where it lags.
  struct Job {
    Buffer bytes{};
    std::uint64_t offset = 0;
  };

  void queue(Job job);
  void hand_over_batch();
  void wait_until_idle(std::unique_lock<std::mutex>& lock);
  void work(const std::stop_token& stop);
  void flush_while_written(const std::stop_token& stop);
  [[nodiscard]] std::error_code hash_and_write(platform::PartialFile* file, const Buffer& bytes);
  void catch_up(std::uint64_t offset);
  void restart_digest();

  std::filesystem::path path_;

  // Shared by the threads.
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> jobs_;
  std::vector<Buffer> spare_;
  std::size_t buffers_ = 0;
  bool working_ = false;
  bool flushing_ = false;
  platform::PartialFile* file_ = nullptr;
  std::error_code failure_;
  std::uint64_t written_ = 0;  // the file's size as written
  std::uint64_t flushed_ = 0;  // of it, known to be on the disk
  std::uint64_t read_back_ = 0;

  // The caller's batch being filled.
  Buffer filling_;

  // The worker's while it runs a job; the caller's while it is idle.
  feed::Owned<EVP_MD_CTX, EVP_MD_CTX_free> context_;
  bool digest_valid_ = false;
  std::uint64_t hashed_ = 0;

  // Last: they start once everything above exists.
  std::jthread worker_;
  std::jthread flusher_;
};

}  // namespace vakro::net
