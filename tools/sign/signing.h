#pragma once
// The signing side of the signed documents: key pairs, the public key text
// and id the launcher pins, and detached signature files over the same
// prefix that the launcher verifies. Used by the signing tool and by tests,
// which make their keys at run time; never linked into the launcher.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "feed/openssl_handles.h"

namespace vakro::sign {

enum class KeyKind : std::uint8_t { Ed25519, P256 };

// How a P-256 public key is written; Ed25519 keys have one form.
enum class PointForm : std::uint8_t { Uncompressed, Compressed };

template <typename T>
using Result = std::expected<T, std::string>;

class SigningKey {
 public:
  [[nodiscard]] static Result<SigningKey> generate(KeyKind kind);
  // A PKCS #8 private key in PEM form, of either kind.
  [[nodiscard]] static Result<SigningKey> from_pem(std::string_view pem);

  KeyKind kind() const { return kind_; }
  [[nodiscard]] Result<std::string> to_pem() const;

  // Base64 of the raw public key: 32 bytes, or a 65- or 33-byte SEC1 point.
  [[nodiscard]] Result<std::string> public_key_text(PointForm form = PointForm::Uncompressed) const;

  // 64 bytes: the Ed25519 signature, or r and s of ECDSA over SHA-256.
  [[nodiscard]] Result<std::vector<std::uint8_t>> sign(std::string_view message) const;

 private:
  SigningKey(feed::Owned<EVP_PKEY, EVP_PKEY_free> key, KeyKind kind) : key_(std::move(key)), kind_(kind) {}

  feed::Owned<EVP_PKEY, EVP_PKEY_free> key_;
  KeyKind kind_;
};

// The signature file of a document: {"key_id":"…","sig":"…"}, naming the
// key by the id of its text in the given form.
[[nodiscard]] Result<std::string> release_sig_file(const SigningKey& key, std::string_view document,
                                                   PointForm form = PointForm::Uncompressed);

}  // namespace vakro::sign
