#include "platform/descriptor_digest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include <openssl/evp.h>

#include "base/hex.h"
#include "platform/bounded_read.h"
#include "platform/file_handle.h"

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
