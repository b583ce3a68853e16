#pragma once
// Writes a download's bytes to its partial file and hashes them on the way,
// straight from the buffers it is handed (the ring's, net/write_ring.h):
// nothing is copied aside. What is written is sent on its way to the disk in
// steps while the transfer goes on, without waiting for it, so the one flush
// at the attempt's end finds little left to write. The digest lasts for the
// whole download: an attempt that goes on where the last one stopped hashes
// nothing twice, and only bytes the digest does not cover (a part kept by an
// earlier download) are read back from the file, once.
//
// `hash` and `write` may run at the same time on two threads, each call on
// one of them; every other call is made while neither runs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include <openssl/evp.h>

#include "feed/openssl_handles.h"
#include "platform/partial_file.h"

namespace vakro::net {

class HashingWriter {
 public:
  // Written bytes are sent on their way to the disk in steps of this size.
  static constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;

  // `path` names the partial file, read back where the digest lags behind it.
  explicit HashingWriter(std::filesystem::path path);
  HashingWriter(const HashingWriter&) = delete;
  HashingWriter& operator=(const HashingWriter&) = delete;

  // An attempt appends to `file`, which holds `offset` bytes; the digest
  // catches up to `offset` first, reading the file where it lags. `file`
  // is used until `end_attempt`.
  void begin_attempt(platform::PartialFile& file, std::uint64_t offset);
  // Hashes `bytes`, the next bytes of the file, in the order `write` writes
  // them.
  void hash(std::span<const std::uint8_t> bytes);
  // Writes `bytes` at the end of the file. The first failure of the attempt
  // to write, if any; nothing more is written after one.
  [[nodiscard]] std::error_code write(std::span<const std::uint8_t> bytes);
  // Lets go of the file; the first failure of the attempt to write, if any.
  [[nodiscard]] std::error_code end_attempt();

  // The lower-case hex digest of the file's first `size` bytes; none when
  // they could not be read.
  [[nodiscard]] std::optional<std::string> digest(std::uint64_t size);
  // Bytes read back from the file so far, to hash what the digest lacked.
  [[nodiscard]] std::uint64_t bytes_read_back() const { return read_back_; }

 private:
  void catch_up(std::uint64_t offset);
  void restart_digest();

  std::filesystem::path path_;
  // The writing side.
  platform::PartialFile* file_ = nullptr;
  std::error_code failure_;
  std::uint64_t written_ = 0;       // the file's size as written
  std::uint64_t written_back_ = 0;  // of it, sent on its way to the disk
  // The hashing side.
  std::uint64_t read_back_ = 0;
  feed::Owned<EVP_MD_CTX, EVP_MD_CTX_free> context_;
  bool digest_valid_ = false;
  std::uint64_t hashed_ = 0;
};

}  // namespace vakro::net
