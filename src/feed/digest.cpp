/*
 * Hashes bytes in memory with OpenSSL's one-shot EVP call and checks the form of digest texts.
 */
#include "feed/digest.h"

#include <algorithm>

#include <openssl/evp.h>

#include "base/ascii.h"

namespace vakro::feed {
namespace {

std::string hex_of(const unsigned char* digest, unsigned int length) {
  return hex_lower(std::span<const std::uint8_t>(digest, length));
}

}  // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest returns 1 on success and sets length to 32 for SHA-256, which becomes 64 digits;
  // the buffer is sized for OpenSSL's largest digest.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return hex_of(digest, length);
}

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool is_sha256_hex(std::string_view text) {
  return text.size() == kSha256HexLength && std::ranges::all_of(text, is_ascii_hex_digit);
}

}  // namespace vakro::feed
