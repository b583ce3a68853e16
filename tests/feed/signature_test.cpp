/*
 * Checks that a release signature is accepted only for the exact document, key and key id it
 * belongs to, and only in the permitted encodings. Keys are generated afresh, signed_message()
 * adds the prefix to a document, the key signs the result, and sig_file() wraps the raw signature
 * in the JSON that verify_release_sig reads. A suite run for three key forms covers what they
 * share, and separate fixtures cover the encoding rules of Ed25519 and P-256. Refusal tests mostly
 * change one thing and keep the rest consistent, so that the refusal can be put down to that
 * change.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include "base/base64.h"
#include "feed/openssl_handles.h"
#include "feed/signature.h"
#include "identity/maker.h"
#include "sign/signing.h"
#include "support/must.h"
#include "support/named_rows.h"

namespace vakro::feed {
namespace {

using sign::KeyKind;
using sign::PointForm;
using sign::SigningKey;
using test_support::must;
using Bytes = std::vector<std::uint8_t>;

// Ed25519 encodings that are no usable point: y = 2 has no x; y = p and
// y = p + 1 are not below p; y = 1 with the sign bit set asks for an odd x = 0.
constexpr std::string_view kEd25519NoRootForX = "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
constexpr std::string_view kEd25519YIsP = "7f///////////////////////////////////////38=";
constexpr std::string_view kEd25519YIsPPlusOne = "7v///////////////////////////////////////38=";
constexpr std::string_view kEd25519OddZeroX = "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=";
// y = 1, x = 0: the neutral point, a valid encoding.
constexpr std::string_view kEd25519Neutral = "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// The order n of the P-256 group, big-endian.
constexpr std::string_view kP256OrderHex = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551";

// The id is inserted without JSON escaping, so it must hold no quotes or backslashes. Nothing
// checks that id and signature belong together, which lets tests pair them wrongly on purpose.
std::string sig_file(std::string_view key_id, std::span<const std::uint8_t> signature) {
  return fmt::format(R"({{"key_id":"{}","sig":"{}"}})", key_id, base64_encode(signature));
}

Bytes bytes_from_hex(std::string_view hex) {
  Bytes out;
  // Takes two digits at a time, so "FF00" gives the bytes 255 and 0. A single digit left at the
  // end is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// The same r and s in the DER form OpenSSL itself uses.
Bytes der_of(const Bytes& raw) {
  Owned<ECDSA_SIG, ECDSA_SIG_free> signature(ECDSA_SIG_new());
  // The raw form is 64 bytes, r and then s, 32 big-endian bytes each. ECDSA_SIG_set0 takes over
  // both numbers, so they are freed with the signature and must not be freed here.
  ECDSA_SIG_set0(signature.get(), BN_bin2bn(raw.data(), 32, nullptr),
                 BN_bin2bn(raw.data() + 32, 32, nullptr));
  // With a null pointer the encoder only returns the length. The second call writes and moves the
  // pointer it is given past the output, so it gets a copy of the address.
  Bytes der(static_cast<std::size_t>(i2d_ECDSA_SIG(signature.get(), nullptr)));
  std::uint8_t* out = der.data();
  i2d_ECDSA_SIG(signature.get(), &out);
  return der;
}

// A fresh key whose id holds a letter, so that its upper-case spelling differs.
SigningKey key_with_lettered_id(KeyKind kind, PointForm form) {
  // An id made only of digits has no upper-case variant, and the test that expects such a variant
  // to be refused would then fail by chance. The id comes from the key's text, so the form used
  // here must be the one the test uses later.
  for (;;) {
    SigningKey key = must(SigningKey::generate(kind));
    const std::string id = key_id_of(must(key.public_key_text(form)));
    if (id.find_first_of("abcdef") != std::string::npos) return key;
  }
}

struct KeyCase {
  std::string_view name;
  KeyKind kind;
  PointForm form;
};

// Holds a fresh key of the kind and form under test, with its text, its id and a signature over
// the prefixed document. The document's length is given explicitly because a plain literal would
// end at the NUL: 12 bytes of JSON, a line feed, the NUL and 0xFF make 15.
class SignatureTest : public testing::TestWithParam<KeyCase> {
 protected:
  SignatureTest()
      : key_(key_with_lettered_id(GetParam().kind, GetParam().form)),
        key_text_(must(key_.public_key_text(GetParam().form))),
        key_id_(key_id_of(key_text_)),
        raw_signature_(must(key_.sign(signed_message(kDocument)))) {}

  bool verifies(std::string_view signature_file, std::string_view document = kDocument) const {
    return verify_release_sig(document, signature_file, key_id_, key_text_);
  }
  std::string good_file() const { return sig_file(key_id_, raw_signature_); }
  std::string good_sig() const { return base64_encode(raw_signature_); }

  // Raw bytes, a NUL and a byte that is no UTF-8 included: the bytes as fetched are signed.
  static constexpr std::string_view kDocument{"{\"schema\":2}\n\0\xFF", 15};

  // Members are initialized in the order they are declared here, and each of the next three is
  // computed from earlier ones, so the order has to stay.
  SigningKey key_;
  std::string key_text_;
  std::string key_id_;
  Bytes raw_signature_;
};

// Key order, unknown keys, the two-element array form and surrounding white space make no
// difference to the result.
TEST_P(SignatureTest, FreshSignatureVerifiesInEveryAcceptedForm) {
  EXPECT_TRUE(verifies(good_file()));
  EXPECT_TRUE(verifies(fmt::format(R"(["{}","{}"])", key_id_, good_sig()))) << "array form";
  EXPECT_TRUE(verifies(fmt::format(R"({{"sig":"{}","note":[1,{{}}],"key_id":"{}"}})", good_sig(), key_id_)))
      << "unknown key, any order";
  EXPECT_TRUE(verifies(" \r\n" + good_file() + " \t\r\n")) << "white space around";
  EXPECT_TRUE(verifies(must(sign::release_sig_file(key_, kDocument, GetParam().form))))
      << "the signing tool's file";
}

TEST_P(SignatureTest, RefusesEveryAlteration) {
  std::string changed_document(kDocument);
  // Turns the "c" of "schema" into "b", a change of a single bit that leaves the length as it was.
  changed_document[3] ^= 0x01;
  // Signs the bare document. The signature is genuine and by the right key, so only the missing
  // prefix can make it fail.
  const Bytes without_prefix = must(key_.sign(kDocument));
  const SigningKey other = must(SigningKey::generate(GetParam().kind));
  const Bytes other_signature = must(other.sign(signed_message(kDocument)));
  // A 64-byte signature takes 88 base64 characters, the last two of them padding, so 86 remain
  // once these are removed.
  std::string unpadded = good_sig();
  while (unpadded.ends_with('=')) unpadded.pop_back();
  std::string upper_id = key_id_;
  for (char& c : upper_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Row {
    std::string_view name;
    std::string file;
    std::string document;
  };
  const std::string document(kDocument);
  // In the line-break row the raw string passes a backslash and an n to the JSON reader, which
  // turns them into a real line feed between the two halves of 44 characters. The JSON is
  // therefore valid and the base64 is what must be refused.
  const Row rows[] = {
      {"one document byte changed", good_file(), changed_document},
      {"signed without the prefix", sig_file(key_id_, without_prefix), document},
      {"signed by another key", sig_file(key_id_, other_signature), document},
      {"upper-case key id", sig_file(upper_id, raw_signature_), document},
      {"key id given twice",
       fmt::format(R"({{"key_id":"{0}","key_id":"{0}","sig":"{1}"}})", key_id_, good_sig()), document},
      {"three-element array", fmt::format(R"(["{}","{}",""])", key_id_, good_sig()), document},
      {"one-element array", fmt::format(R"(["{}"])", key_id_), document},
      {"missing sig", fmt::format(R"({{"key_id":"{}"}})", key_id_), document},
      {"sig not a string", fmt::format(R"({{"key_id":"{}","sig":null}})", key_id_), document},
      {"text after the value", good_file() + "x", document},
      {"two values", good_file() + good_file(), document},
      {"unpadded base64", fmt::format(R"({{"key_id":"{}","sig":"{}"}})", key_id_, unpadded), document},
      {"line break in base64",
       fmt::format(R"({{"key_id":"{}","sig":"{}\n{}"}})", key_id_, good_sig().substr(0, 44),
                   good_sig().substr(44)),
       document},
      {"empty file", "", document},
  };
  for (const Row& row : rows) EXPECT_FALSE(verifies(row.file, row.document)) << row.name;
}

// The id is tied to the key in three places: the file, the caller's expectation and the key's own
// text. The signature is good throughout, so agreement between only two of them must not be
// enough.
TEST_P(SignatureTest, TheKeyIdMustBelongToTheKey) {
  const std::string other_text =
      must(must(SigningKey::generate(GetParam().kind)).public_key_text(GetParam().form));
  const std::string other_id = key_id_of(other_text);
  // The file and the caller agree on an id that is not this key's.
  EXPECT_FALSE(verify_release_sig(kDocument, sig_file(other_id, raw_signature_), other_id, key_text_));
  // The file names this key but the caller expects another.
  EXPECT_FALSE(verify_release_sig(kDocument, good_file(), other_id, key_text_));
  // A longer id that begins with this key's id.
  const std::string longer = key_id_ + "0";
  EXPECT_FALSE(verify_release_sig(kDocument, sig_file(longer, raw_signature_), longer, key_text_));
}

INSTANTIATE_TEST_SUITE_P(Keys, SignatureTest,
                         testing::Values(KeyCase{"Ed25519", KeyKind::Ed25519, PointForm::Uncompressed},
                                         KeyCase{"P256Uncompressed", KeyKind::P256, PointForm::Uncompressed},
                                         KeyCase{"P256Compressed", KeyKind::P256, PointForm::Compressed}),
                         vakro::rows::row_name<KeyCase>);

class Ed25519Signature : public testing::Test {
 protected:
  SigningKey key_ = must(SigningKey::generate(KeyKind::Ed25519));
  std::string key_text_ = must(key_.public_key_text());
  std::string key_id_ = key_id_of(key_text_);
};

TEST_F(Ed25519Signature, SignatureMustBeSixtyFourBytes) {
  // The genuine 64-byte signature must pass first. Only then do the 63-byte and 65-byte versions
  // show that the length is what gets them refused.
  Bytes signature = must(key_.sign(signed_message("doc")));
  Bytes short_signature(signature.begin(), signature.end() - 1);
  Bytes long_signature = signature;
  long_signature.push_back(0);
  EXPECT_TRUE(verify_release_sig("doc", sig_file(key_id_, signature), key_id_, key_text_));
  EXPECT_FALSE(verify_release_sig("doc", sig_file(key_id_, short_signature), key_id_, key_text_));
  EXPECT_FALSE(verify_release_sig("doc", sig_file(key_id_, long_signature), key_id_, key_text_));
}

TEST_F(Ed25519Signature, KeysMustBeCurvePoints) {
  EXPECT_TRUE(parse_ed25519_key(key_text_));
  EXPECT_TRUE(parse_ed25519_key(kEd25519Neutral));
  struct Row {
    std::string_view name;
    std::string text;
  };
  const std::string p256_text = must(must(SigningKey::generate(KeyKind::P256)).public_key_text());
  // A 32-byte key is 44 base64 characters ending in one "=". Dropping the first character or
  // adding a second "=" gives lengths of 43 and 45. Replacing the "=" with "A" keeps 44 characters
  // but encodes 33 bytes.
  const Row rows[] = {
      {"no root for x", std::string(kEd25519NoRootForX)},
      {"y equal to p", std::string(kEd25519YIsP)},
      {"y above p", std::string(kEd25519YIsPPlusOne)},
      {"x = 0 marked odd", std::string(kEd25519OddZeroX)},
      {"43 characters", key_text_.substr(1)},
      {"45 characters", key_text_ + "="},
      {"unpadded", key_text_.substr(0, 43) + "A"},
      {"a P-256 key", p256_text},
      {"empty", ""},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(parse_ed25519_key(row.text)) << row.name;
    // Whatever the signature, a non-point key never verifies.
    const std::string id = key_id_of(row.text);
    // The id was computed from the bad text itself, so the id check has no reason to object and
    // the key has to be what fails.
    const Bytes signature = must(key_.sign(signed_message("doc")));
    EXPECT_FALSE(verify_release_sig("doc", sig_file(id, signature), id, row.text)) << row.name;
  }
}

class P256Signature : public testing::Test {
 protected:
  bool verifies_raw(const Bytes& raw) const {
    return verify_release_sig("doc", sig_file(key_id_, raw), key_id_, key_text_);
  }

  SigningKey key_ = must(SigningKey::generate(KeyKind::P256));
  std::string key_text_ = must(key_.public_key_text());
  std::string key_id_ = key_id_of(key_text_);
  Bytes raw_ = must(key_.sign(signed_message("doc")));
};

// ECDSA requires r and s to lie between 1 and n - 1. The test swaps in 0 and n, the nearest values
// outside that range, for one half at a time and keeps the other half genuine. The first assertion
// shows that the untouched signature passes.
TEST_F(P256Signature, OnlyRawScalarsInRange) {
  ASSERT_TRUE(verifies_raw(raw_));
  EXPECT_FALSE(verify_release_sig("doc", sig_file(key_id_, der_of(raw_)), key_id_, key_text_)) << "DER form";
  const Bytes order = bytes_from_hex(kP256OrderHex);
  const Bytes zero(32, 0);
  const auto with = [&](const Bytes& r, const Bytes& s) {
    Bytes raw(r);
    raw.insert(raw.end(), s.begin(), s.end());
    return raw;
  };
  const Bytes r(raw_.begin(), raw_.begin() + 32);
  const Bytes s(raw_.begin() + 32, raw_.end());
  EXPECT_FALSE(verifies_raw(with(zero, s))) << "r = 0";
  EXPECT_FALSE(verifies_raw(with(order, s))) << "r = n";
  EXPECT_FALSE(verifies_raw(with(r, zero))) << "s = 0";
  EXPECT_FALSE(verifies_raw(with(r, order))) << "s = n";
}

TEST_F(P256Signature, KeysMustBeCompressedOrUncompressedCurvePoints) {
  const auto decoded = base64_decode(key_text_);
  ASSERT_TRUE(decoded.has_value());
  const Bytes& point = *decoded;
  ASSERT_EQ(point.size(), 65u) << "the uncompressed form";
  // The id is recomputed for each altered key so that it matches. The signature comes from the
  // original key, which matters for the hybrid case: it encodes the same point, so only its form
  // can be the reason for refusal.
  const auto refused = [&](Bytes key) {
    const std::string text = base64_encode(key);
    const std::string id = key_id_of(text);
    return !verify_release_sig("doc", sig_file(id, raw_), id, text);
  };
  // For a given x only two values of y fit the curve, and flipping the lowest bit of y practically
  // never gives the other one.
  Bytes off_curve = point;
  off_curve.back() ^= 0x01;
  EXPECT_TRUE(refused(off_curve)) << "not on the curve";
  Bytes hybrid = point;
  // The hybrid tag carries the parity of y, 0x06 for even and 0x07 for odd. Taking it from the
  // last byte of y keeps the encoding consistent apart from its form.
  hybrid[0] = static_cast<std::uint8_t>(0x06 | (point.back() & 1));
  EXPECT_TRUE(refused(hybrid)) << "hybrid form";
  // Keeps the tag and the 32 bytes of x. The tag 0x04 promises y as well, which would take 65
  // bytes.
  Bytes compressed_with_wrong_tag(point.begin(), point.begin() + 33);
  compressed_with_wrong_tag[0] = 0x04;
  EXPECT_TRUE(refused(compressed_with_wrong_tag)) << "33 bytes tagged uncompressed";
  EXPECT_TRUE(refused(Bytes{0x00})) << "point at infinity";
}

// Key and id are separate constants, so replacing one without the other fails here. The key must
// be an uncompressed P-256 point by length, and the 5-byte prefix goes directly before the
// document with no separator.
TEST(BuiltinKey, IdBelongsToTheKeyText) {
  EXPECT_EQ(key_id_of(identity::kBuiltinKey), identity::kBuiltinKeyId);
  const auto point = base64_decode(identity::kBuiltinKey);
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(point->size(), 65u);
  EXPECT_EQ(identity::kSignaturePrefix.size(), 5u);
  EXPECT_EQ(signed_message("x"), std::string(identity::kSignaturePrefix) + "x");
}

}  // namespace
}  // namespace vakro::feed
