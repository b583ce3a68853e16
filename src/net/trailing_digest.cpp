/*
 * Moves disk writes and hashing off the receiving thread through one job queue. Received bytes
 * fill a batch, full batches go to the worker, and emptied buffers return for reuse, while a
 * second thread flushes in steps. One mutex and one condition variable cover the queue, counters
 * and flags; the digest state has no lock of its own and changes hands when the queue is idle.
 * Writes are added between begin_attempt and end_attempt, and digest is asked for after that.
 */
#include "net/trailing_digest.h"

#include <algorithm>
#include <utility>

#include "base/hex.h"

namespace vakro::net {
namespace {

constexpr std::size_t kKiB = 1024;
// A batch stays in the worker's cache from hashing to writing, and one write
// of it costs little per byte; the batches in flight let the receiving side
// run on while a write waits for the disk.
constexpr std::size_t kBatchBytes = 512 * kKiB;
// Caps the memory at 32 batches of 512 KiB, or 16 MiB; beyond that the receiving side waits.
constexpr std::size_t kMaxBatches = 32;
constexpr std::size_t kReadBytes = 256 * kKiB;
// What is written is flushed in steps of this size while the transfer runs.
constexpr std::uint64_t kFlushStep = 16 * kKiB * kKiB;

}  // namespace

TrailingDigest::TrailingDigest(std::filesystem::path path)
    : path_(std::move(path)),
      context_(EVP_MD_CTX_new()),
      worker_([this](const std::stop_token& stop) { work(stop); }),
      flusher_([this](const std::stop_token& stop) { flush_while_written(stop); }) {}

void TrailingDigest::begin_attempt(platform::PartialFile& file, std::uint64_t offset) {
  {
    std::scoped_lock lock(mutex_);
    file_ = &file;
    failure_ = {};
  }
  // A job without bytes makes the worker bring the digest up to this offset before it handles the
  // attempt's first batch.
  queue(Job{.offset = offset});
}

std::error_code TrailingDigest::add(std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  // Writing happens later on the worker, so an error surfaces on a later call than the one that
  // supplied the bytes, or in end_attempt.
  if (failure_) return failure_;
  lock.unlock();
  while (!bytes.empty()) {
    // Zero capacity means no buffer is held, as hand_over_batch leaves a fresh vector behind.
    // Buffers from spare_ were cleared but keep their capacity.
    if (filling_.capacity() == 0) {
      lock.lock();
      changed_.wait(lock, [this] { return !spare_.empty() || buffers_ < kMaxBatches; });
      if (spare_.empty()) {
        ++buffers_;
        filling_.reserve(kBatchBytes);
      } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
      }
      lock.unlock();
    }
    // With 500 KiB in the batch and 30 KiB arriving, 12 KiB complete it and the other 18 KiB start
    // the next one.
    const std::size_t taken = std::min(bytes.size(), kBatchBytes - filling_.size());
    filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes = bytes.subspan(taken);
    if (filling_.size() == kBatchBytes) hand_over_batch();
  }
  return {};
}

std::error_code TrailingDigest::end_attempt() {
  hand_over_batch();
  std::unique_lock lock(mutex_);
  // Covers a running flush too, so neither thread still uses the file when it is handed back.
  wait_until_idle(lock);
  file_ = nullptr;
  return failure_;
}

std::optional<std::string> TrailingDigest::digest(std::uint64_t size) {
  hand_over_batch();
  // If the digest is already at this size nothing is read. After a failed write, or when it has
  // gone past the size, the worker hashes the file again from its start.
  queue(Job{.offset = size});
  std::unique_lock lock(mutex_);
  wait_until_idle(lock);
  if (!digest_valid_ || hashed_ != size) return std::nullopt;
  // Finished on a copy, so the running digest can still go on.
  const feed::Owned<EVP_MD_CTX, EVP_MD_CTX_free> copy(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context_.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
    return std::nullopt;
  return hex_lower(std::span<const std::uint8_t>(digest, length));
}

std::uint64_t TrailingDigest::bytes_read_back() const {
  std::scoped_lock lock(mutex_);
  return read_back_;
}

void TrailingDigest::queue(Job job) {
  {
    std::scoped_lock lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void TrailingDigest::hand_over_batch() {
  // An empty batch must not be queued: a job without bytes means "catch up to offset", here 0, and
  // would restart the digest.
  if (filling_.empty()) return;
  queue(Job{.bytes = std::exchange(filling_, Buffer())});
}

void TrailingDigest::wait_until_idle(std::unique_lock<std::mutex>& lock) {
  // An empty queue is not enough, as the worker takes a job out before running it.
  changed_.wait(lock, [this] { return jobs_.empty() && !working_ && !flushing_; });
}

void TrailingDigest::work(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // The wait also returns true when a stop is requested with jobs still queued; the second test is
  // what drops them.
  while (changed_.wait(lock, stop, [this] { return !jobs_.empty(); }) && !stop.stop_requested()) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    working_ = true;
    // After a failure the file no longer follows the bytes: nothing more is
    // written, and the digest is given up.
    platform::PartialFile* const file = failure_ ? nullptr : file_;
    lock.unlock();
    std::error_code error;
    if (job.bytes.empty())
      catch_up(job.offset);
    else
      error = hash_and_write(file, job.bytes);
    lock.lock();
    if (job.bytes.empty()) {
      // Bytes already in the file at this point count as flushed, so flush steps measure only what
      // is written from here on.
      written_ = flushed_ = job.offset;
    } else if (file != nullptr && !error) {
      written_ += job.bytes.size();
    }
    if (error && !failure_) failure_ = error;
    if (!job.bytes.empty()) {
      job.bytes.clear();
      spare_.push_back(std::move(job.bytes));
    }
    working_ = false;
    changed_.notify_all();
  }
}

void TrailingDigest::flush_while_written(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  const auto step_written = [this] {
    return file_ != nullptr && !failure_ && written_ - flushed_ >= kFlushStep;
  };
  while (changed_.wait(lock, stop, step_written) && !stop.stop_requested()) {
    flushing_ = true;
    platform::PartialFile* const file = file_;
    // Noted before unlocking, because the worker may write more during the flush, and those bytes
    // must not be counted as flushed.
    const std::uint64_t reached = written_;
    lock.unlock();
    // A failure is kept: the flush at the end would not hear of it again.
    const std::error_code error = file->flush();
    lock.lock();
    flushed_ = reached;
    if (error && !failure_) failure_ = error;
    flushing_ = false;
    changed_.notify_all();
  }
}

std::error_code TrailingDigest::hash_and_write(platform::PartialFile* file, const Buffer& bytes) {
  if (file == nullptr) {
    // These bytes never reach the file, so a digest that went on would no longer describe it; the
    // next catch_up starts over.
    digest_valid_ = false;
    return {};
  }
  if (digest_valid_) digest_valid_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
  hashed_ += bytes.size();
  const std::error_code error = file->write(bytes);
  if (error) digest_valid_ = false;
  return error;
}

void TrailingDigest::catch_up(std::uint64_t offset) {
  // A hash cannot be wound back: with 100 bytes hashed and an offset of 60, it restarts and reads
  // 60. The first job also lands here, as the digest starts out invalid.
  if (!digest_valid_ || offset < hashed_) restart_digest();
  if (!digest_valid_ || hashed_ == offset) return;
  const auto file = platform::PartialFile::open_for_reading(path_);
  if (!file) {
    digest_valid_ = false;
    return;
  }
  Buffer buffer(kReadBytes);
  while (hashed_ < offset) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset - hashed_, kReadBytes));
    const auto got = file->read_at(hashed_, std::span(buffer.data(), wanted));
    // A read of 0 bytes means the file ends before the offset; without this test the loop would
    // never finish.
    if (!got || *got == 0 || EVP_DigestUpdate(context_.get(), buffer.data(), *got) != 1) {
      digest_valid_ = false;
      return;
    }
    hashed_ += *got;
    // Only this counter needs the lock, as bytes_read_back may read it meanwhile; the file is read
    // without holding it.
    std::scoped_lock lock(mutex_);
    read_back_ += *got;
  }
}

void TrailingDigest::restart_digest() {
  digest_valid_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  hashed_ = 0;
}

}  // namespace vakro::net
