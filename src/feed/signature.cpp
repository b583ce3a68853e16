/*
 * Decides whether a detached signature file was made over a document with one given public key,
 * Ed25519 or ECDSA P-256. The file is read as JSON, and its key id must equal both the expected id
 * and the id computed from the key text before anything is decoded from base64. The length of the
 * decoded key picks the algorithm, and each branch checks that the key is a point on its curve
 * before OpenSSL verifies the prefixed message. A failure at any step ends in false or an empty
 * result.
 */
#include "feed/signature.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include "base/base64.h"
#include "base/json_decode.h"
#include "feed/digest.h"
#include "feed/openssl_handles.h"
#include "identity/maker.h"

namespace vakro::feed {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Number = Owned<BIGNUM, BN_free>;

constexpr std::size_t kEd25519KeyBytes = 32;
constexpr std::size_t kEd25519KeyTextLength = 44;
constexpr std::size_t kRawSignatureBytes = 64;
constexpr std::size_t kP256ScalarBytes = 32;

json::Result<ReleaseSig> read_release_sig(const json::Value& value) {
  ReleaseSig out;
  const std::array<json::Field, 2> fields{{
      {"key_id", json::Presence::Required, json::into(out.key_id, json::read_string)},
      {"sig", json::Presence::Required, json::into(out.sig, json::read_string)},
  }};
  return json::read_record_into(value, {.name = "struct ReleaseSig"}, fields, out);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The curve constant d = -121665 / 121666 modulo p.
bool ed25519_d(BIGNUM* d, const BIGNUM* p, BN_CTX* ctx) {
  // t becomes 121665 times the inverse of 121666, reduced into [1, p - 1]; p - t is then the
  // negated value modulo p without ever holding a negative number.
  Number t(BN_new());
  return t && BN_set_word(t.get(), 121666) && BN_mod_inverse(t.get(), t.get(), p, ctx) != nullptr &&
         BN_mul_word(t.get(), 121665) && BN_nnmod(t.get(), t.get(), p, ctx) && BN_sub(d, p, t.get());
}

// Euler's criterion: a non-zero w has a square root modulo p when w^((p - 1) / 2) = 1.
bool has_square_root(const BIGNUM* w, const BIGNUM* p, BN_CTX* ctx) {
  // p is odd, so halving p - 1 by a shift is exact.
  Number t(BN_new());
  return t && BN_copy(t.get(), p) != nullptr && BN_sub_word(t.get(), 1) && BN_rshift1(t.get(), t.get()) &&
         BN_mod_exp(t.get(), w, t.get(), p, ctx) && BN_is_one(t.get());
}

// RFC 8032 point decoding, up to the square root: the encoding holds y
// (little-endian, below p = 2^255 - 19) and the parity of x in its top bit;
// x^2 = (y^2 - 1) / (d y^2 + 1) must have a root, and x = 0 cannot be odd.
bool is_ed25519_point(std::span<const std::uint8_t> encoded) {
  // The array holds 32 bytes and reverse_copy writes as many as it is given, so callers must pass
  // exactly 32; verify and parse_ed25519_key compare the size first. BN_bin2bn reads big-endian,
  // hence the reversal, which also brings the byte with the parity bit to index 0.
  std::array<std::uint8_t, kEd25519KeyBytes> big_endian{};
  std::reverse_copy(encoded.begin(), encoded.end(), big_endian.begin());
  const bool x_is_odd = (big_endian[0] & 0x80) != 0;
  // A parity bit left in place would add 2^255 to y and make the range check below fail for a
  // valid key.
  big_endian[0] &= 0x7F;

  Owned<BN_CTX, BN_CTX_free> ctx(BN_CTX_new());
  Number p(BN_new()), y(BN_new()), one(BN_new()), y2(BN_new()), u(BN_new()), v(BN_new()), x2(BN_new());
  if (!ctx || !p || !y || !one || !y2 || !u || !v || !x2) return false;
  // A y of p or more is a second spelling of a smaller one, as p + 1 is of 1, and is refused
  // rather than reduced.
  if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19) || !BN_one(one.get()) ||
      BN_bin2bn(big_endian.data(), big_endian.size(), y.get()) == nullptr || BN_cmp(y.get(), p.get()) >= 0) {
    return false;
  }
  // u = y^2 - 1, v = d y^2 + 1 (never 0: d is not a square), x^2 = u / v
  const bool computed = BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) &&
                        BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get()) &&
                        ed25519_d(v.get(), p.get(), ctx.get()) &&
                        BN_mod_mul(v.get(), v.get(), y2.get(), p.get(), ctx.get()) &&
                        BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()) &&
                        BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get()) != nullptr &&
                        BN_mod_mul(x2.get(), u.get(), v.get(), p.get(), ctx.get());
  if (!computed) return false;
  // Must come before has_square_root, which answers false for 0. With y = 1, u and so x^2 are 0,
  // and the point is valid when the parity bit is clear.
  if (BN_is_zero(x2.get())) return !x_is_odd;
  return has_square_root(x2.get(), p.get(), ctx.get());
}

// Ed25519 needs a null digest because it hashes the message itself; P-256 passes SHA-256. The
// message goes in with one call since OpenSSL's Ed25519 takes no incremental updates. Results are
// compared with 1 because an error may be a negative number, which would count as true.
bool digest_verify(EVP_PKEY* key, const EVP_MD* digest, std::span<const std::uint8_t> signature,
                   std::string_view message) {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  const auto bytes = bytes_of(message);
  return context && EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
}

bool verify_ed25519(std::span<const std::uint8_t> key, std::span<const std::uint8_t> signature,
                    std::string_view message) {
  if (!is_ed25519_point(key) || signature.size() != kRawSignatureBytes) return false;
  Owned<EVP_PKEY, EVP_PKEY_free> public_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  return public_key && digest_verify(public_key.get(), nullptr, signature, message);
}

// Only the compressed (02, 03) and uncompressed (04) SEC1 forms.
bool is_p256_point(const EC_GROUP* group, std::span<const std::uint8_t> key) {
  // The size is compared first, so key[0] is not read from an empty key. The forms have 1 + 64 =
  // 65 bytes with x and y, or 33 with x alone. EC_POINT_oct2point would also take the hybrid forms
  // (06, 07) and a single zero byte for infinity.
  const bool uncompressed = key.size() == 1 + 2 * kP256ScalarBytes && key[0] == 0x04;
  const bool compressed = key.size() == 1 + kP256ScalarBytes && (key[0] == 0x02 || key[0] == 0x03);
  if (!uncompressed && !compressed) return false;
  Owned<EC_POINT, EC_POINT_free> point(EC_POINT_new(group));
  return point && EC_POINT_oct2point(group, point.get(), key.data(), key.size(), nullptr) == 1 &&
         EC_POINT_is_at_infinity(group, point.get()) == 0 &&
         EC_POINT_is_on_curve(group, point.get(), nullptr) == 1;
}

Owned<EVP_PKEY, EVP_PKEY_free> p256_public_key(std::span<const std::uint8_t> key) {
  char group_name[] = "prime256v1";
  // The parameters point at group_name and the key bytes without copying them, so both must live
  // until EVP_PKEY_fromdata returns. The size 0 makes OpenSSL measure the name itself.
  const std::array<OSSL_PARAM, 3> params{
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group_name, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(key.data()),
                                        key.size()),
      OSSL_PARAM_construct_end(),
  };
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* public_key = nullptr;
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &public_key, EVP_PKEY_PUBLIC_KEY,
                        const_cast<OSSL_PARAM*>(params.data())) != 1) {
    return nullptr;
  }
  return Owned<EVP_PKEY, EVP_PKEY_free>(public_key);
}

// r and s, big-endian, each in [1, n - 1], as the DER form OpenSSL verifies.
std::optional<Bytes> p256_der_signature(const EC_GROUP* group, std::span<const std::uint8_t> raw) {
  if (raw.size() != kRawSignatureBytes) return std::nullopt;
  Number r(BN_bin2bn(raw.data(), kP256ScalarBytes, nullptr));
  Number s(BN_bin2bn(raw.data() + kP256ScalarBytes, kP256ScalarBytes, nullptr));
  const BIGNUM* order = EC_GROUP_get0_order(group);
  const auto in_range = [&](const BIGNUM* n) { return !BN_is_zero(n) && BN_cmp(n, order) < 0; };
  if (!r || !s || order == nullptr || !in_range(r.get()) || !in_range(s.get())) return std::nullopt;
  Owned<ECDSA_SIG, ECDSA_SIG_free> signature(ECDSA_SIG_new());
  // ECDSA_SIG_set0 takes over both numbers only when it succeeds. They are released after that,
  // which prevents a double free; on failure r and s still free them.
  if (!signature || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) return std::nullopt;
  r.release();  // now owned by the signature
  s.release();
  const int length = i2d_ECDSA_SIG(signature.get(), nullptr);
  if (length <= 0) return std::nullopt;
  Bytes der(static_cast<std::size_t>(length));
  // Encoding moves the pointer it is given past the last byte written, so it gets this separate
  // variable. The earlier call with a null buffer only measured the length.
  std::uint8_t* out = der.data();
  if (i2d_ECDSA_SIG(signature.get(), &out) != length) return std::nullopt;
  return der;
}

bool verify_p256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> signature,
                 std::string_view message) {
  Owned<EC_GROUP, EC_GROUP_free> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!group || !is_p256_point(group.get(), key)) return false;
  const auto der = p256_der_signature(group.get(), signature);
  if (!der) return false;
  const auto public_key = p256_public_key(key);
  return public_key && digest_verify(public_key.get(), EVP_sha256(), *der, message);
}

bool verify(std::string_view document, std::string_view signature_file, std::string_view expected_key_id,
            std::string_view key_text) {
  const auto release_sig = json::read_document(signature_file, read_release_sig);
  if (!release_sig || release_sig->key_id != expected_key_id) return false;
  // The id is computed again from the key text, so an expected id that belongs to another key
  // fails even when the signature file repeats it.
  if (expected_key_id.size() != kKeyIdLength || expected_key_id != key_id_of(key_text)) return false;
  const std::string message = signed_message(document);
  const auto key = base64_decode(key_text);
  const auto signature = base64_decode(release_sig->sig);
  if (!key || !signature) return false;
  // P-256 keys have 33 or 65 bytes, so 32 can only mean Ed25519. Other lengths go to verify_p256,
  // where is_p256_point refuses all but those two.
  if (key->size() == kEd25519KeyBytes) return verify_ed25519(*key, *signature, message);
  return verify_p256(*key, *signature, message);
}

}  // namespace

std::string key_id_of(std::string_view key_text) {
  return sha256_hex(key_text).substr(0, kKeyIdLength);
}

std::string signed_message(std::string_view document) {
  std::string message;
  message.reserve(identity::kSignaturePrefix.size() + document.size());
  message += identity::kSignaturePrefix;
  message += document;
  return message;
}

bool verify_release_sig(std::string_view document, std::string_view signature_file,
                        std::string_view expected_key_id, std::string_view key_text) {
  // A refusal leaves OpenSSL's per-thread error queue as it found it.
  ERR_set_mark();
  const bool verified = verify(document, signature_file, expected_key_id, key_text);
  ERR_pop_to_mark();
  return verified;
}

bool parse_ed25519_key(std::string_view key_text) {
  if (key_text.size() != kEd25519KeyTextLength) return false;
  const auto key = base64_decode(key_text);
  // Without padding, 44 characters decode to 33 bytes, the size of a compressed P-256 key, so the
  // decoded size is checked too, and before is_ed25519_point, which needs exactly 32.
  return key && key->size() == kEd25519KeyBytes && is_ed25519_point(*key);
}

}  // namespace vakro::feed
