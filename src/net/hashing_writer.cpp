/*
 * Appends a download's bytes to its partial file while keeping a running SHA-256 that outlives
 * single attempts. begin_attempt first brings the digest level with the kept bytes, then hash and
 * write take the same buffers, and end_attempt lets go of the file. hash and write touch separate
 * fields, which is why they can overlap without a lock.
 */
#include "net/hashing_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/hex.h"

namespace vakro::net {
namespace {

// The piece a kept part is read back in.
constexpr std::size_t kReadBackBytes = 256 * 1024;

}  // namespace

HashingWriter::HashingWriter(std::filesystem::path path)
    : path_(std::move(path)), context_(EVP_MD_CTX_new()) {}

void HashingWriter::begin_attempt(platform::PartialFile& file, std::uint64_t offset) {
  file_ = &file;
  failure_ = {};
  catch_up(offset);
  written_ = written_back_ = offset;
}

void HashingWriter::hash(std::span<const std::uint8_t> bytes) {
  // The count grows even if the digest has failed; that does no harm, because catch_up starts
  // again from zero while digest_valid_ is false.
  if (digest_valid_) digest_valid_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
  hashed_ += bytes.size();
}

std::error_code HashingWriter::write(std::span<const std::uint8_t> bytes) {
  if (failure_) return failure_;
  if (file_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  if (const std::error_code error = file_->write(bytes)) {
    // The file no longer follows the bytes: nothing more is written. A
    // digest asked for later reads what the file holds.
    failure_ = error;
    return error;
  }
  written_ += bytes.size();
  // The whole pending range goes out, not just one step: writes of 5 MiB and 4 MiB send 9 MiB at
  // once.
  if (written_ - written_back_ >= kWriteBackStep) {
    file_->start_writing_back(written_back_, written_ - written_back_);
    written_back_ = written_;
  }
  return {};
}

std::error_code HashingWriter::end_attempt() {
  file_ = nullptr;
  return std::exchange(failure_, {});
}

std::optional<std::string> HashingWriter::digest(std::uint64_t size) {
  catch_up(size);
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

void HashingWriter::catch_up(std::uint64_t offset) {
  // Hashed bytes cannot be taken back out. If 500 bytes were hashed but the file keeps 300, the
  // digest restarts and reads those 300 again. A fresh download at offset 0 returns below without
  // opening the file.
  if (!digest_valid_ || offset < hashed_) restart_digest();
  if (!digest_valid_ || hashed_ == offset) return;
  const auto file = platform::PartialFile::open_for_reading(path_);
  if (!file) {
    digest_valid_ = false;
    return;
  }
  std::vector<std::uint8_t> buffer(kReadBackBytes);
  while (hashed_ < offset) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(offset - hashed_, buffer.size()));
    const auto got = file->read_at(hashed_, std::span(buffer.data(), wanted));
    // A read of zero bytes means the file ends before the offset; without this exit the loop would
    // never finish.
    if (!got || *got == 0 || EVP_DigestUpdate(context_.get(), buffer.data(), *got) != 1) {
      digest_valid_ = false;
      return;
    }
    hashed_ += *got;
    read_back_ += *got;
  }
}

void HashingWriter::restart_digest() {
  digest_valid_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  hashed_ = 0;
}

}  // namespace vakro::net
