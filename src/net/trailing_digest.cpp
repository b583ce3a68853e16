#include "net/trailing_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "feed/digest.h"
#include "feed/openssl_handles.h"
#include "net/former_names.h"

namespace vakro::net {
namespace {

constexpr std::size_t kReadBytes = 256 * 1024;

}  // namespace

TrailingDigest::TrailingDigest(const std::filesystem::path& path, std::uint64_t written)
    : written_(written), thread_([this, path](std::stop_token stop) { run(stop, path); }) {}

void TrailingDigest::advance(std::uint64_t written) {
  {
    std::scoped_lock lock(mutex_);
    written_ = written;
  }
  changed_.notify_all();
}

std::optional<std::string> TrailingDigest::finish(std::uint64_t size) {
  std::unique_lock lock(mutex_);
  written_ = size;
  final_size_ = size;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
  return digest_;
}

void TrailingDigest::run(const std::stop_token& stop, const std::filesystem::path& path) {
  const auto file = feed::open_read_only(path);
  feed::Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  bool readable = file && context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(kReadBytes);
  std::uint64_t hashed = 0;

  std::unique_lock lock(mutex_);
  // Hash what is written until the writer's final size is reached.
  while (readable) {
    if (!changed_.wait(lock, stop, [&] { return written_ > hashed || final_size_; })) return;
    if (hashed >= written_) break;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(written_ - hashed, kReadBytes));
    lock.unlock();
    const ssize_t got = ::pread(file->get(), buffer.data(), wanted, static_cast<off_t>(hashed));
    const bool interrupted = got < 0 && errno == EINTR;
    if (!interrupted) {
      readable =
          got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1;
      if (readable) hashed += static_cast<std::uint64_t>(got);
    }
    lock.lock();
  }
  // A file that could not be read has no digest; the writer learns it when it asks.
  if (!changed_.wait(lock, stop, [this] { return final_size_.has_value(); })) return;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (readable && hashed == *final_size_ && EVP_DigestFinal_ex(context.get(), digest, &length) == 1)
    digest_ = feed::hex_lower(std::span<const std::uint8_t>(digest, length));
  done_ = true;
  changed_.notify_all();
}

}  // namespace vakro::net
