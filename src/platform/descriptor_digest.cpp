#include "platform/descriptor_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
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
#include "platform/last_errno.h"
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

// One copy_file_range call; a kernel copy of this much takes a few
// milliseconds, so the hashing never waits long for the next piece.
constexpr std::uint64_t kCopyStep = 4 * 1'048'576;
// Copied bytes are sent on their way to the disk in steps of this size, so
// the flush at the end finds little left to write. Nothing here waits for
// the disk.
constexpr std::uint64_t kWriteBackStep = 16 * 1'048'576;

bool copy_unsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// Copies `from` to the end of `to` on a thread of its own, ahead of what
// has been hashed by at most kCopyLeadBytes, and tells how far it got.
class CopyAhead {
 public:
  struct Progress {
    std::uint64_t copied = 0;  // bytes of `to` from its base on
    bool over = false;         // the copy ended: at the end of `from`, by a failure or past the bound
    std::error_code error{};
  };

  CopyAhead(const FileHandle& from, const FileHandle& to, std::uint64_t base, std::uint64_t max_bytes)
      : from_(from.get()), to_(to.get()), base_(base), limit_(max_bytes) {
    thread_ = start_thread({.name = "vakro-copy",
                            .body = [this](const std::stop_token&) { run(); },
                            .on_fault = [this] { end(std::make_error_code(std::errc::io_error)); }});
  }
  CopyAhead(const CopyAhead&) = delete;
  CopyAhead& operator=(const CopyAhead&) = delete;
  ~CopyAhead() {
    {
      const std::scoped_lock lock(mutex_);
      abandoned_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Waits until more than `hashed` bytes are copied or the copy is over,
  // and lets the copy run up to kCopyLeadBytes past `hashed`.
  [[nodiscard]] Progress wait_beyond(std::uint64_t hashed) {
    std::unique_lock lock(mutex_);
    hashed_ = hashed;
    changed_.notify_all();
    changed_.wait(lock, [&] { return progress_.copied > hashed || progress_.over; });
    return progress_;
  }

 private:
  void run() {
    std::uint64_t copied = 0;
    std::uint64_t sent = 0;  // writing back asked for up to here
    bool in_kernel = true;
    std::vector<char> buffer;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || copied - hashed_ < kCopyLeadBytes; });
        if (abandoned_) return;
      }
      // One byte past the bound shows that the file is larger.
      const std::uint64_t room = limit_ == std::numeric_limits<std::uint64_t>::max() ? limit_ : limit_ + 1;
      const auto want = static_cast<std::size_t>(std::min(kCopyStep, room - copied));
      ssize_t got = -1;
      if (in_kernel) {
        auto source = static_cast<loff_t>(copied);
        auto target = static_cast<loff_t>(base_ + copied);
        got = ::copy_file_range(from_, &source, to_, &target, want, 0);
        if (got < 0 && copy_unsupported(errno)) {
          // Another file system, or one that cannot copy: the bytes come
          // through this thread instead.
          in_kernel = false;
          buffer.resize(kFileBlockBytes * 16);
          continue;
        }
      } else {
        got = copy_through(buffer, copied, std::min(want, buffer.size()));
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return end(last_errno());
      if (got == 0) return end({});
      copied += static_cast<std::uint64_t>(got);
      if (copied - sent >= kWriteBackStep) {
        // Failures here show again in the caller's flush.
        (void)::sync_file_range(to_, static_cast<off_t>(base_ + sent), static_cast<off_t>(copied - sent),
                                SYNC_FILE_RANGE_WRITE);
        sent = copied;
      }
      {
        const std::scoped_lock lock(mutex_);
        progress_.copied = copied;
        if (copied > limit_) {
          progress_.over = true;
          progress_.error = std::make_error_code(std::errc::file_too_large);
        }
      }
      changed_.notify_all();
      if (copied > limit_) return;
    }
  }

  // A read of `from` written whole to `to`; -1 with errno on a failure.
  ssize_t copy_through(std::vector<char>& buffer, std::uint64_t at, std::size_t want) const {
    const ssize_t got = ::pread(from_, buffer.data(), want, static_cast<off_t>(at));
    if (got <= 0) return got;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t written = ::pwrite(to_, buffer.data() + done, static_cast<std::size_t>(got) - done,
                                       static_cast<off_t>(base_ + at + done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return -1;
      done += static_cast<std::size_t>(written);
    }
    return got;
  }

  void end(std::error_code error) {
    {
      const std::scoped_lock lock(mutex_);
      progress_.over = true;
      if (!progress_.error) progress_.error = error;
    }
    changed_.notify_all();
  }

  const int from_;
  const int to_;
  const std::uint64_t base_;
  const std::uint64_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Progress progress_;
  std::uint64_t hashed_ = 0;
  bool abandoned_ = false;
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
    if (got < 0 && errno != EPIPE) return std::unexpected(last_errno());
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
  struct stat target {};
  if (::fstat(to.get(), &target) != 0) return std::unexpected(last_errno());
  const auto base = static_cast<std::uint64_t>(target.st_size);
  std::vector<char> buffer(kFileBlockBytes);
  std::optional<CopyAhead> started;
  try {
    started.emplace(from, to, base, max_bytes);
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  CopyAhead& copy = *started;
  // The bytes hashed are read back from the copy, right behind the copying.
  StreamDigest out;
  for (;;) {
    const CopyAhead::Progress progress = copy.wait_beyond(out.bytes);
    if (progress.error) return std::unexpected(progress.error);
    while (out.bytes < progress.copied) {
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), progress.copied - out.bytes));
      const ssize_t got = ::pread(to.get(), buffer.data(), want, static_cast<off_t>(base + out.bytes));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::unexpected(last_errno());
      // The copy is shorter than what was copied into it: something else
      // writes to it.
      if (got == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
      if (!hash.update(buffer.data(), static_cast<std::size_t>(got)))
        return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
      out.bytes += static_cast<std::uint64_t>(got);
    }
    if (progress.over && out.bytes == progress.copied) break;
  }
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
  if (::fstat(fd, &metadata) != 0) return std::unexpected(last_errno());
  if (!S_ISREG(metadata.st_mode)) return std::unexpected(not_ordinary_file());
  return static_cast<std::uint64_t>(metadata.st_size);
}

}  // namespace vakro::platform
