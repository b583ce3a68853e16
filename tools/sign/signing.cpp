/*
 * Makes, reads and writes Ed25519 and P-256 private keys through OpenSSL and signs with them,
 * turning its output into raw bytes of fixed size. A key comes from generate or from_pem, which
 * also settle its kind, and the later calls branch on that kind. release_sig_file joins the parts:
 * it takes the public key text, signs the message built from the document, and writes key id and
 * signature as JSON. Failures travel back as text in Result.
 */
#include "sign/signing.h"

#include <array>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "base/base64.h"
#include "base/json_writer.h"
#include "feed/signature.h"

namespace vakro::sign {
namespace {

using feed::Owned;
using Bytes = std::vector<std::uint8_t>;

// The size of an Ed25519 public key, of one coordinate of a P-256 point, and of r or s in a
// signature.
constexpr std::size_t kScalarBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Reports the oldest error in OpenSSL's queue for this thread, then empties the queue so that a
// later failure does not show a stale reason. Call it straight after the call that failed.
std::string openssl_failure(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  std::array<char, 256> reason{};
  ERR_error_string_n(code, reason.data(), reason.size());
  return std::string(what) + ": " + reason.data();
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// prime256v1 is OpenSSL's name for P-256. Other curves are refused, as the code below counts on
// coordinates of 32 bytes.
Result<KeyKind> kind_of(EVP_PKEY* key) {
  if (EVP_PKEY_is_a(key, "ED25519")) return KeyKind::Ed25519;
  std::array<char, 64> group{};
  if (EVP_PKEY_is_a(key, "EC") &&
      EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group.data(), group.size(), nullptr) ==
          1 &&
      std::string_view(group.data()) == "prime256v1") {
    return KeyKind::P256;
  }
  return std::unexpected("the key is neither an Ed25519 nor a P-256 key");
}

Result<Bytes> raw_public_key(EVP_PKEY* key, KeyKind kind) {
  // For P-256 this is 1 + 2 * 32 = 65: the form byte, then x and y.
  Bytes bytes(kind == KeyKind::Ed25519 ? kScalarBytes : 1 + 2 * kScalarBytes);
  std::size_t length = bytes.size();
  const bool ok = kind == KeyKind::Ed25519
                      ? EVP_PKEY_get_raw_public_key(key, bytes.data(), &length) == 1
                      : EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, bytes.data(),
                                                        bytes.size(), &length) == 1;
  // The length test also refuses a 33-byte compressed point, since compressed_point needs y to be
  // present.
  if (!ok || length != bytes.size()) return std::unexpected(openssl_failure("reading the public key"));
  return bytes;
}

// 02 or 03 by the parity of y, then x.
Bytes compressed_point(const Bytes& uncompressed) {
  // The lowest bit of y is in the last byte: one ending in 0x07 gives 03, one ending in 0x08 gives
  // 02.
  Bytes point{static_cast<std::uint8_t>(0x02 | (uncompressed.back() & 1))};
  point.insert(point.end(), uncompressed.begin() + 1, uncompressed.begin() + 1 + kScalarBytes);
  return point;
}

// Ed25519 takes a null digest, as it hashes within the scheme, and needs the whole message at
// once, hence the one-shot EVP_DigestSign. It is called first without a buffer to learn the size,
// then again to sign.
Result<Bytes> digest_sign(EVP_PKEY* key, const EVP_MD* digest, std::string_view message) {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  const auto bytes = bytes_of(message);
  std::size_t length = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, bytes.data(), bytes.size()) != 1) {
    return std::unexpected(openssl_failure("signing"));
  }
  Bytes signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, bytes.data(), bytes.size()) != 1) {
    return std::unexpected(openssl_failure("signing"));
  }
  // The first call gave only an upper bound: a DER signature varies in length with the values of r
  // and s.
  signature.resize(length);
  return signature;
}

// OpenSSL writes ECDSA signatures in DER; the documents carry r and s raw.
Result<Bytes> raw_from_der(const Bytes& der) {
  // d2i_ECDSA_SIG advances the pointer it is given, so it gets one of its own.
  const std::uint8_t* in = der.data();
  Owned<ECDSA_SIG, ECDSA_SIG_free> signature(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size())));
  if (!signature) return std::unexpected(openssl_failure("reading the ECDSA signature"));
  Bytes raw(kSignatureBytes);
  // The padding call fills with leading zeros, so a short r still takes 32 bytes and s starts at
  // byte 32.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw.data(), kScalarBytes) != kScalarBytes ||
      BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw.data() + kScalarBytes, kScalarBytes) !=
          kScalarBytes) {
    return std::unexpected(openssl_failure("writing the ECDSA signature"));
  }
  return raw;
}

}  // namespace

Result<SigningKey> SigningKey::generate(KeyKind kind) {
  Owned<EVP_PKEY, EVP_PKEY_free> key(kind == KeyKind::Ed25519
                                         ? EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")
                                         : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return std::unexpected(openssl_failure("making the key pair"));
  return SigningKey(std::move(key), kind);
}

Result<SigningKey> SigningKey::from_pem(std::string_view pem) {
  Owned<BIO, BIO_free> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Owned<EVP_PKEY, EVP_PKEY_free> key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr)
                                        : nullptr);
  if (!key) return std::unexpected(openssl_failure("reading the private key"));
  // Must come before the move below, which empties key.
  auto kind = kind_of(key.get());
  if (!kind) return std::unexpected(kind.error());
  return SigningKey(std::move(key), *kind);
}

Result<std::string> SigningKey::to_pem() const {
  Owned<BIO, BIO_free> out(BIO_new(BIO_s_mem()));
  // No cipher is passed, so the key stands unencrypted in the text and from_pem can read it back
  // without a passphrase.
  if (!out || PEM_write_bio_PrivateKey(out.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::unexpected(openssl_failure("writing the private key"));
  }
  char* data = nullptr;
  // data points into the BIO's own buffer, so the string copies it before the BIO is freed.
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

Result<std::string> SigningKey::public_key_text(PointForm form) const {
  auto raw = raw_public_key(key_.get(), kind_);
  if (!raw) return std::unexpected(raw.error());
  if (kind_ == KeyKind::P256 && form == PointForm::Compressed) return base64_encode(compressed_point(*raw));
  return base64_encode(*raw);
}

// Ed25519 signatures are raw already; only those of P-256 need the conversion from DER.
Result<std::vector<std::uint8_t>> SigningKey::sign(std::string_view message) const {
  if (kind_ == KeyKind::Ed25519) return digest_sign(key_.get(), nullptr, message);
  auto der = digest_sign(key_.get(), EVP_sha256(), message);
  if (!der) return der;
  return raw_from_der(*der);
}

Result<std::string> release_sig_file(const SigningKey& key, std::string_view document, PointForm form) {
  // The id below is made from this text, so a P-256 key is named by the form chosen here.
  auto key_text = key.public_key_text(form);
  if (!key_text) return std::unexpected(key_text.error());
  // The signature covers the message made from the document, not the bare document, so a verifier
  // must build the same one.
  auto signature = key.sign(feed::signed_message(document));
  if (!signature) return std::unexpected(signature.error());
  json::Writer writer;
  writer.begin_object()
      .key("key_id")
      .string(feed::key_id_of(*key_text))
      .key("sig")
      .string(base64_encode(*signature))
      .end_object();
  return writer.take();
}

}  // namespace vakro::sign
