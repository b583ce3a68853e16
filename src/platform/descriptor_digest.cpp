#include "platform/descriptor_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "base/hex.h"
#include "platform/bounded_read.h"
#include "platform/file_handle.h"
#include "platform/file_steps.h"
#include "platform/thread_start.h"

namespace vakro::platform {
namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One SHA-256 fed block by block.
class Sha256Stream {
 public:
  [[nodiscard]] bool start() {
    context_.reset(EVP_MD_CTX_new());
    return context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }
  [[nodiscard]] bool update(const void* data, std::size_t size) {
    return EVP_DigestUpdate(context_.get(), data, size) == 1;
  }
  [[nodiscard]] bool finish(std::string& hex) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return false;
    hex = hex_lower(std::span<const std::uint8_t>(digest, length));
    return true;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Batches of blocks go from the reading thread to the writing one.
constexpr std::size_t kBlocksPerBatch = 16;
constexpr std::size_t kBatchBytes = kBlocksPerBatch * kFileBlockBytes;
constexpr std::size_t kBatches = kCopyBytesInFlight / kBatchBytes;
// Written bytes are sent on their way to the disk in steps of this size,
// and the pages of the steps before leave the cache once they are clean:
// so the flush at the end finds little left to write, and a kept copy of a
// gigabyte does not crowd out of the cache what the user works with (the
// download it is copied from included). Nothing here waits for the disk.
constexpr std::uint64_t kWriteBackStep = 16 * 1'048'576;

struct Batch {
  std::vector<char> bytes = std::vector<char>(kBatchBytes);
  std::size_t used = 0;
};

// Writes the batches it is handed, in order, on a thread of its own.
class BatchWriter {
 public:
  explicit BatchWriter(const FileHandle& to) : to_(to) {
    for (std::size_t index = 0; index < batches_.size(); ++index) free_.push_back(index);
    thread_ = start_thread({.name = "vakro-copy",
                            .body = [this](const std::stop_token&) { run(); },
                            .on_fault = [this] { fail(std::make_error_code(std::errc::io_error)); }});
  }
  BatchWriter(const BatchWriter&) = delete;
  BatchWriter& operator=(const BatchWriter&) = delete;
  ~BatchWriter() { (void)finish(); }

  // An empty batch to fill; none once a write has failed.
  Batch* next_free() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    if (failure_) return nullptr;
    const std::size_t index = free_.front();
    free_.pop_front();
    batches_[index].used = 0;
    return &batches_[index];
  }

  void queue(const Batch& batch) {
    {
      const std::scoped_lock lock(mutex_);
      full_.push_back(static_cast<std::size_t>(&batch - batches_.data()));
    }
    changed_.notify_all();
  }

  // Waits until every queued batch is written; the first write failure.
  [[nodiscard]] std::error_code finish() {
    {
      const std::scoped_lock lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  void run() {
    std::uint64_t written = 0;
    std::uint64_t sent = 0;     // writing started up to here
    std::uint64_t dropped = 0;  // let go of up to here
    const int fd = to_.get();
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !full_.empty() || closed_; });
      if (full_.empty()) return;
      const std::size_t index = full_.front();
      full_.pop_front();
      const bool failed = static_cast<bool>(failure_);
      lock.unlock();
      std::error_code error;
      if (!failed) {
        const Batch& batch = batches_[index];
        error = write_all(to_, std::string_view(batch.bytes.data(), batch.used));
        written += batch.used;
      }
      if (!failed && !error && written - sent >= kWriteBackStep) {
        // Failures here show again in the caller's flush.
        (void)::sync_file_range(fd, static_cast<off_t>(sent), static_cast<off_t>(written - sent),
                                SYNC_FILE_RANGE_WRITE);
        (void)::posix_fadvise(fd, static_cast<off_t>(dropped), static_cast<off_t>(sent - dropped),
                              POSIX_FADV_DONTNEED);
        dropped = sent;
        sent = written;
      }
      lock.lock();
      if (error && !failure_) failure_ = error;
      free_.push_back(index);
      changed_.notify_all();
    }
  }

  void fail(std::error_code error) {
    {
      const std::scoped_lock lock(mutex_);
      if (!failure_) failure_ = error;
    }
    changed_.notify_all();
  }

  const FileHandle& to_;
  std::array<Batch, kBatches> batches_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> free_;
  std::deque<std::size_t> full_;
  std::error_code failure_;
  bool closed_ = false;
  std::jthread thread_;
};

}  // namespace

std::expected<StreamDigest, std::error_code> sha256_of_descriptor(int fd, std::uint64_t max_bytes) {
  Sha256Stream hash;
  if (!hash.start()) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  std::vector<char> buffer(kFileBlockBytes);
  StreamDigest out;
  while (true) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(out.bytes));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EPIPE) return std::unexpected(last_error());
    if (got <= 0) break;
    const auto count = static_cast<std::uint64_t>(got);
    if (count > max_bytes - out.bytes)
      return std::unexpected(std::make_error_code(std::errc::file_too_large));
    if (!hash.update(buffer.data(), count))
      return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    out.bytes += count;
  }
  if (!hash.finish(out.sha256)) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  return out;
}

std::expected<StreamDigest, std::error_code> copy_and_hash(const FileHandle& from, const FileHandle& to,
                                                           std::uint64_t max_bytes) {
  Sha256Stream hash;
  if (!hash.start()) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  std::optional<BatchWriter> started;
  try {
    started.emplace(to);
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  BatchWriter& writer = *started;
  StreamDigest out;
  std::error_code read_error;
  for (Batch* batch = writer.next_free(); batch != nullptr;) {
    const std::size_t want = std::min(kFileBlockBytes, kBatchBytes - batch->used);
    const ssize_t got =
        ::pread(from.get(), batch->bytes.data() + batch->used, want, static_cast<off_t>(out.bytes));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EPIPE) read_error = last_error();
    const auto count = got > 0 ? static_cast<std::uint64_t>(got) : 0;
    if (count > max_bytes - out.bytes) read_error = std::make_error_code(std::errc::file_too_large);
    if (read_error || count == 0) {
      writer.queue(*batch);
      break;
    }
    if (!hash.update(batch->bytes.data() + batch->used, count)) {
      read_error = std::make_error_code(std::errc::not_enough_memory);
      writer.queue(*batch);
      break;
    }
    out.bytes += count;
    batch->used += count;
    if (batch->used == kBatchBytes) {
      writer.queue(*batch);
      batch = writer.next_free();
    }
  }
  const std::error_code write_error = writer.finish();
  if (read_error) return std::unexpected(read_error);
  if (write_error) return std::unexpected(write_error);
  if (!hash.finish(out.sha256)) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  return out;
}

std::expected<std::string, std::error_code> file_sha256(const std::filesystem::path& path) {
  auto file = open_read_only(path);
  if (!file) return std::unexpected(file.error());
  auto digest = sha256_of_descriptor(file->get(), std::numeric_limits<std::uint64_t>::max());
  if (!digest) return std::unexpected(digest.error());
  return std::move(digest->sha256);
}

std::expected<std::uint64_t, std::error_code> regular_file_size(int fd) {
  struct stat metadata {};
  if (::fstat(fd, &metadata) != 0) return std::unexpected(last_error());
  if (!S_ISREG(metadata.st_mode)) return std::unexpected(not_ordinary_file());
  return static_cast<std::uint64_t>(metadata.st_size);
}

}  // namespace vakro::platform
