/*
 * Runs parse_repository_document on a sound repository document with chosen faults and compares
 * the numeric error code, or -1 for success. The fixture holds a repository record pinned to a
 * test key; tests alter the record, the signature, the clock or the JSON. Most table rows go in
 * unsigned with unsigned documents allowed, so that only the document's own rules decide. The
 * remaining tests fix the order around those rules: the record comes first, then size, signature
 * and content, and the configured id is compared last.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "feed/repository_document.h"
#include "feed/signature.h"
#include "identity/maker.h"
#include "index_fixture.h"
#include "settings/repository_list.h"
#include "sign/signing.h"
#include "support/named_rows.h"
#include "test_signing_key.h"

namespace vakro::feed {
namespace {

using rows::PrintTo;
using rows::row_name;

using fixture::json_array;
using fixture::json_string;
using fixture::JsonObject;
using fixture::kCreated;
using fixture::kExpires;
using fixture::kNow;

// Has to be negative, because 0 is itself an error code: the one for a missing signature that is
// not allowed.
constexpr int kDocumentAccepted = -1;
// Defined above kDocumentRows on purpose: icon() reads it while that table is being initialised,
// and variables in one source file are initialised in the order they are defined.
const std::string kIconDigest(64, 'c');

// The id also goes into app_id and the icon address, so two products with different ids do not
// collide on app_id. A test that repeats an id must change app_id itself if the id is to be the
// only clash.
JsonObject sound_product(std::string_view id = "photo") {
  return JsonObject{
      {"id", json_string(id)},
      {"name", json_string("Photo")},
      {"app_id", json_string(fmt::format("example.vakro.{}", id))},
      {"category", R"({"en":"Creative","ar":"إبداع"})"},
      {"tagline", R"({"en":"Edit photos.","ar":"حرّر الصور."})"},
      {"icon",
       fmt::format(R"({{"url":"https://cdn.example/{}.png","sha256":"{}","size":1024}})", id, kIconDigest)},
      {"page", R"({"en":"https://vakro.example/photo","ar":"https://vakro.example/ar/photo"})"},
      {"status", json_string("released")},
      {"stage", json_string("alpha")},
      {"order", "1"},
      {"source",
       R"({"type":"vakro-channel","index":"https://downloads.vakro.example/channel/beta/index.json"})"},
  };
}

// The products are rendered to text here, so a product has to be changed before it is passed in.
// The member order also matters, since WhatSurroundsTheDocument sends the values alone as an
// array.
JsonObject sound_document(const std::vector<JsonObject>& products = {sound_product()}) {
  return JsonObject{
      {"schema", "1"},
      {"id", json_string("extra")},
      {"name", R"({"en":"Extra","ar":"إضافي"})"},
      {"publisher", json_string("Extra Publishing")},
      {"created", std::to_string(kCreated)},
      {"expires", std::to_string(kExpires)},
      {"products", json_array(products)},
  };
}

// Needed for letters longer than one byte, which the fill constructor of std::string cannot
// repeat. The Arabic letter used below takes two bytes in UTF-8, so 64 of them make 128 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A repository the user added, pinned to a key made for the test.
class RepositoryDocumentTest : public TestSigningKey<sign::KeyKind::Ed25519> {
 protected:
  // No id is configured here, so the document's own id "extra" is accepted; tests that care about
  // the comparison set one.
  RepositoryDocumentTest() {
    repository_.url = "https://repo.example/extra.json";
    repository_.public_key = key_text_;
  }

  // The defaults are the strict case: a signature is required, and the time is kNow, an hour after
  // kCreated and well before kExpires.
  std::expected<VerifiedRepository, FeedError> parse(std::string_view body,
                                                     std::optional<std::string_view> signature,
                                                     bool allow_unsigned = false,
                                                     std::int64_t now = kNow) const {
    return parse_repository_document(body, signature, repository_, allow_unsigned, now);
  }

  // Tests may change it freely, since googletest builds a new fixture object for each test.
  model::RepositoryConfig repository_;
};

// Folds both outcomes into one number, so a failed comparison prints the code that was returned.
int code_of(const std::expected<VerifiedRepository, FeedError>& result) {
  return result ? kDocumentAccepted : static_cast<int>(result.error());
}

TEST_F(RepositoryDocumentTest, SignedDocumentIsTrustedAndStampsItsIdOnEveryProduct) {
  JsonObject product = sound_product();
  // A document cannot choose its products' repository: this value is ignored and the document's id
  // "extra" is stamped instead.
  product.add("repo_id", json_string("other"));
  const std::string body = sound_document({product, sound_product("pdf")}).text();
  // Unsigned documents are not allowed in this call, so acceptance rests on the signature.
  const auto verified = parse(body, signature_of(body));
  ASSERT_TRUE(verified.has_value());
  EXPECT_EQ(verified->trust, IndexTrust::Trusted);
  EXPECT_EQ(verified->document.id, "extra");
  EXPECT_EQ(verified->document.name, (model::Localized{"Extra", "إضافي"}));
  ASSERT_EQ(verified->document.products.size(), 2U);
  for (const RepositoryProduct& listed : verified->document.products)
    EXPECT_EQ(listed.repository_id, "extra");
}

TEST_F(RepositoryDocumentTest, Signatures) {
  const std::string body = sound_document().text();
  const std::string good = signature_of(body);
  // The same body without a signature is accepted only by permission, and the trust level records
  // that difference.
  const auto unsigned_allowed = parse(body, std::nullopt, true);
  ASSERT_TRUE(unsigned_allowed.has_value());
  EXPECT_EQ(unsigned_allowed->trust, IndexTrust::UnsignedAllowed);
  EXPECT_EQ(code_of(parse(body, std::nullopt, false)), 0);
  // The signature covers one extra space, so it does not fit the body. Allowing unsigned documents
  // does not rescue it.
  EXPECT_EQ(code_of(parse(body, signature_of(body + " "), true)), 1);  // a present signature is always judged
  // At the bound the spaces are still examined and judged a bad signature; one byte more is
  // refused for its size.
  EXPECT_EQ(code_of(parse(body, std::string(kMaxSignatureBytes, ' '), true)), 1);
  EXPECT_EQ(code_of(parse(body, std::string(kMaxSignatureBytes + 1, ' '), true)), 4);
  // A signature by the right key over other bytes, or by another key.
  auto other = sign::SigningKey::generate(sign::KeyKind::Ed25519);
  ASSERT_TRUE(other.has_value());
  // Well formed and made over the right bytes, so the key is the only thing wrong with it.
  const auto by_other = sign::release_sig_file(*other, body);
  ASSERT_TRUE(by_other.has_value());
  EXPECT_EQ(code_of(parse(body, *by_other)), 1);
  EXPECT_EQ(code_of(parse(body, good)), kDocumentAccepted);
}

TEST_F(RepositoryDocumentTest, SizeBoundComesBeforeTheSignature) {
  std::string body = sound_document().text();
  // Trailing whitespace is accepted, so a body padded to exactly the bound is still a sound
  // document.
  body.resize(kMaxRepositoryDocumentBytes, ' ');
  EXPECT_EQ(code_of(parse(body, std::nullopt, true)), kDocumentAccepted);
  body += ' ';
  // The missing signature would give 0 here, so 4 shows that the size is checked before it.
  EXPECT_EQ(code_of(parse(body, std::nullopt, false)), 4);
}

TEST_F(RepositoryDocumentTest, TheRepositoryRecordIsJudgedFirst) {
  const std::string body = sound_document().text();
  model::RepositoryConfig& repository = repository_;

  // Plain http to a remote host is refused even when unsigned documents are allowed.
  repository.url = "http://repo.example/extra.json";
  EXPECT_EQ(code_of(parse(body, std::nullopt, true)), 8);
  // Plain http to the loopback address depends on the same switch: refused when unsigned documents
  // are not allowed, accepted when they are. The refusal is 8 and not 0, so the record is judged
  // before the missing signature.
  repository.url = "http://127.0.0.1:8080/extra.json";
  EXPECT_EQ(code_of(parse(body, std::nullopt, false)), 8);
  EXPECT_EQ(code_of(parse(body, std::nullopt, true)), kDocumentAccepted);

  // The good address is put back so that the key is the only fault left.
  repository.url = "https://repo.example/extra.json";
  repository.public_key = identity::kBuiltinKey;  // 88 characters: not an Ed25519 key
  EXPECT_EQ(code_of(parse(body, std::nullopt, true)), 7);
}

TEST_F(RepositoryDocumentTest, CoreRepositoryMustCarryTheBuiltInKey) {
  model::RepositoryConfig core = settings::builtin_repository();
  const std::string body = sound_document().text();
  // The record is otherwise the built-in one, so the empty id alone causes the refusal.
  core.id = "";
  EXPECT_EQ(code_of(parse_repository_document(body, std::nullopt, core, true, kNow)), 7);
  core.id = "vakro";
  // Picks a letter that is sure to differ from the one already there. The key keeps its length and
  // fails only because it is not the built-in one.
  core.public_key[10] = core.public_key[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(code_of(parse_repository_document(body, std::nullopt, core, true, kNow)), 7);
  // With the built-in key it reaches the document: its id "extra" is not the configured "vakro".
  core.public_key = identity::kBuiltinKey;
  EXPECT_EQ(code_of(parse_repository_document(body, std::nullopt, core, true, kNow)), 7);
  // Once the document's id agrees with the configured one, the same record and key are accepted.
  const std::string vakro = sound_document().set("id", json_string("vakro")).text();
  EXPECT_EQ(code_of(parse_repository_document(vakro, std::nullopt, core, true, kNow)), kDocumentAccepted);
}

TEST_F(RepositoryDocumentTest, ConfiguredIdIsComparedOnlyAfterEveryDocumentRule) {
  repository_.id = "another";
  const std::string sound = sound_document().text();
  EXPECT_EQ(code_of(parse(sound, std::nullopt, true)), 7);
  // At exactly kExpires the document has expired. Its id is still wrong, and 2 in place of 7 shows
  // that expiry is found first.
  EXPECT_EQ(code_of(parse(sound, std::nullopt, true, kExpires)), 2);
  // A faulty address inside a product also wins over the wrong id.
  const std::string bad_address =
      sound_document({sound_product().set("page", R"({"en":"ftp://x","ar":"ftp://x"})")}).text();
  EXPECT_EQ(code_of(parse(bad_address, std::nullopt, true)), 8);
  repository_.id = "extra";
  EXPECT_EQ(code_of(parse(sound, std::nullopt, true)), kDocumentAccepted);
}

// A row changes the product, the document or both. The product's change is applied first, because
// the document stores the product as finished text.
struct DocumentRow {
  std::string_view name;
  std::function<void(JsonObject& product)> change_product;
  std::function<void(JsonObject& document)> change_document;
  int expected;  // a FeedError code, or kDocumentAccepted
};

// The change that leaves its object alone, for the side a row does not touch.
const auto kSame = [](JsonObject&) {};

DocumentRow product_row(std::string_view name, std::function<void(JsonObject&)> change, int expected) {
  return {name, std::move(change), kSame, expected};
}

DocumentRow document_row(std::string_view name, std::function<void(JsonObject&)> change, int expected) {
  return {name, kSame, std::move(change), expected};
}

// The lambda owns the raw value but keeps only a view of the key, so the key's characters must
// outlive the table. String literals do.
std::function<void(JsonObject&)> set(std::string_view key, std::string raw) {
  return [key, raw](JsonObject& object) { object.set(key, raw); };
}

// The url is quoted by json_string, while the size goes in raw, so a row can pass any JSON number.
std::string icon(std::string_view url, std::string_view digest = kIconDigest,
                 std::string_view size = "1024") {
  return fmt::format(R"({{"url":{},"sha256":"{}","size":{}}})", json_string(url), digest, size);
}

std::string localized(std::string_view en, std::string_view ar) {
  return fmt::format(R"({{"en":{},"ar":{}}})", json_string(en), json_string(ar));
}

// The ids p0, p1 and so on keep every product distinct, which leaves the count as the only thing
// that can break a rule.
std::function<void(JsonObject&)> products(std::size_t count) {
  return [count](JsonObject& document) {
    std::vector<JsonObject> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(sound_product(fmt::format("p{}", i)));
    document.set("products", json_array(list));
  };
}

// Pairs of rows mark each limit from both sides: created may lie 300 seconds ahead but not 301,
// and an icon may have 262144 bytes but not 262145. Rows with two faults fix the order, such as
// schema before expiry and, within one product, text before addresses. "\\t" and "\\n" reach the
// document as JSON escapes, so the JSON stays valid and the text rule has to catch the decoded
// character.
const DocumentRow kDocumentRows[] = {
    document_row("Sound", kSame, kDocumentAccepted),
    document_row(
        "SchemaTwoBeforeExpiry",
        [](JsonObject& d) { d.set("schema", "2").set("expires", std::to_string(kNow)); }, 6),
    document_row("SchemaAsText", set("schema", json_string("1")), 5),
    document_row("SchemaAsFraction", set("schema", "1.0"), 5),
    document_row("ExpiresNow", set("expires", std::to_string(kNow)), 2),
    document_row("CreatedWithinTheSkew", set("created", std::to_string(kNow + 300)), kDocumentAccepted),
    document_row("CreatedPastTheSkew", set("created", std::to_string(kNow + 301)), 3),
    document_row(
        "CreatedAtExpiry",
        [](JsonObject& d) {
          // 100 seconds ahead is within the skew and not yet expired, so what remains is the rule
          // that created must be earlier than expires.
          d.set("created", std::to_string(kNow + 100)).set("expires", std::to_string(kNow + 100));
        },
        7),
    document_row("NegativeCreated", set("created", "-1"), 7),
    document_row("IdOf65Bytes", set("id", json_string(std::string(65, 'a'))), 7),
    document_row("IdWithUpperCase", set("id", json_string("Extra")), 7),
    document_row("IdWithUnderscore", set("id", json_string("ex_tra")), 7),
    document_row("NameOfSpaces", set("name", localized("Extra", "   ")), 7),
    document_row("PublisherWithTab", set("publisher", json_string("Extra\\tPublishing")), 7),
    document_row("NoProducts", set("products", "[]"), kDocumentAccepted),
    document_row("MaxProducts", products(kMaxRepositoryProducts), kDocumentAccepted),
    document_row("OneProductTooMany", products(kMaxRepositoryProducts + 1), 7),
    document_row(
        "MissingKey", [](JsonObject& d) { d.erase("publisher"); }, 5),
    document_row(
        "OwnKeyTwice", [](JsonObject& d) { d.add("schema", "1"); }, 5),
    document_row(
        "SameProductIdTwice",
        [](JsonObject& d) {
          // The second product gets its own app_id, so the repeated id is the only clash.
          d.set("products", json_array({sound_product(), sound_product().set("app_id", json_string("x.y"))}));
        },
        7),
    document_row(
        "AppIdsDifferingInCase",
        [](JsonObject& d) {
          // "x.y" and "X.y" count as two ids, so app ids are compared with their case.
          d.set("products", json_array({sound_product("a").set("app_id", json_string("x.y")),
                                        sound_product("b").set("app_id", json_string("X.y"))}));
        },
        kDocumentAccepted),
    document_row(
        "SameAppIdTwice",
        [](JsonObject& d) {
          // The product ids differ, which leaves the shared app_id as the fault.
          d.set("products", json_array({sound_product("a").set("app_id", json_string("x.y")),
                                        sound_product("b").set("app_id", json_string("x.y"))}));
        },
        7),
    // An earlier product's address fault is met before a later product's text fault.
    document_row(
        "EarlierProductDecides",
        [](JsonObject& d) {
          // Product "a" alone would give 8 and product "b" alone 7. The answer 8 means each
          // product is judged completely before the next, not all texts first and then all
          // addresses.
          d.set(
              "products",
              json_array({sound_product("a").set("page", localized("http://x.example", "https://x.example")),
                          sound_product("b").set("name", json_string(" "))}));
        },
        8),
    product_row(
        "TextFaultBeforeAddressFault",
        [](JsonObject& p) { p.set("stage", json_string("")).set("icon", icon("http://cdn.example/i.png")); },
        7),
    product_row("MissingDisplayName", kSame, kDocumentAccepted),
    product_row("DisplayNameOfSpaces", set("display_name", json_string("   ")), 7),
    product_row("DisplayNameNull", set("display_name", "null"), 5),
    product_row("ArabicNameAtTheLimit", set("name", json_string(repeated("ب", 64))), kDocumentAccepted),
    product_row("ArabicNameOverTheLimit", set("name", json_string(repeated("ب", 65))), 7),
    product_row("TextWithLineFeed", set("status", json_string("re\\nleased")), 7),
    product_row("TextWithNextLine", set("tagline", localized("Edit\u0085photos", "حرّر")), 7),
    product_row("TextOfIdeographicSpace", set("category", localized("\u3000", "إبداع")), 7),
    product_row("TaglineAtItsLimit", set("tagline", localized(std::string(1024, 't'), "حرّر")),
                kDocumentAccepted),
    product_row("ProductIdUpperCase", set("id", json_string("Photo")), 7),
    product_row("AppIdWithSpace", set("app_id", json_string("example vakro")), 7),
    product_row("IconSizeZero", set("icon", icon("https://cdn.example/i.png", kIconDigest, "0")), 7),
    product_row("IconSizeAtTheBound", set("icon", icon("https://cdn.example/i.png", kIconDigest, "262144")),
                kDocumentAccepted),
    product_row("IconSizeOverTheBound", set("icon", icon("https://cdn.example/i.png", kIconDigest, "262145")),
                7),
    product_row("IconDigestUpperCase", set("icon", icon("https://cdn.example/i.png", std::string(64, 'C'))),
                kDocumentAccepted),
    product_row("IconDigestOf63", set("icon", icon("https://cdn.example/i.png", std::string(63, 'c'))), 7),
    product_row("IconExtensionInCapitals", set("icon", icon("https://cdn.example/I.SVG")), kDocumentAccepted),
    product_row("IconWithQuery", set("icon", icon("https://cdn.example/i.png?v=2")), 8),
    product_row("IconOfAnotherPicture", set("icon", icon("https://cdn.example/i.jpg")), 8),
    product_row("IconOverPlainHttp", set("icon", icon("http://cdn.example/i.png")), 8),
    product_row("ArabicPageOverPlainHttp", set("page", localized("https://x.example", "http://x.example")),
                8),
    product_row("ChannelIndexOverPlainHttp",
                set("source", R"({"type":"vakro-channel","index":"http://x.example/i.json"})"), 8),
    product_row(
        "CatalogueOverPlainHttp",
        set("source",
            R"({"type":"korvessa-catalog","index":"https://x.example/i","catalog":"http://x.example/c"})"),
        8),
    product_row("SourceWithoutType", set("source", R"({"index":"https://x.example/i.json"})"), 5),
    product_row("SourceTypeNotText", set("source", R"({"type":1})"), 5),
    product_row("ChannelSourceWithoutIndex", set("source", R"({"type":"vakro-channel"})"), 5),
    product_row("UnknownTypeIsKeptUnchecked", set("source", R"({"type":"Vakro-Channel","index":"http://x"})"),
                kDocumentAccepted),
};

// WithParamInterface is used because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class RepositoryDocumentRules : public RepositoryDocumentTest,
                                public testing::WithParamInterface<DocumentRow> {};

TEST_P(RepositoryDocumentRules, AnswerWithTheFirstBrokenRule) {
  const DocumentRow& row = GetParam();
  JsonObject product = sound_product();
  // Must run before sound_document() turns the product into text. A document row that sets
  // "products" then replaces this product altogether.
  row.change_product(product);
  JsonObject document = sound_document({product});
  row.change_document(document);
  EXPECT_EQ(code_of(parse(document.text(), std::nullopt, true)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, RepositoryDocumentRules, testing::ValuesIn(kDocumentRows),
                         row_name<DocumentRow>);

// The array form is accepted for the whole document, and so is JSON whitespace on either side. A
// byte order mark in front or any other character behind makes it unreadable.
TEST_F(RepositoryDocumentTest, WhatSurroundsTheDocument) {
  EXPECT_EQ(code_of(parse(sound_document().array_text(), std::nullopt, true)), kDocumentAccepted);
  const std::string body = sound_document().text();
  EXPECT_EQ(code_of(parse(" \t\r\n" + body + "\n ", std::nullopt, true)), kDocumentAccepted);
  EXPECT_EQ(code_of(parse("\xEF\xBB\xBF" + body, std::nullopt, true)), 5);
  EXPECT_EQ(code_of(parse(body + "x", std::nullopt, true)), 5);
}

TEST(RepositoryText, IsValidText) {
  // The surrounding spaces count towards the limit: three bytes fit in 3 and not in 2, so the text
  // is not trimmed before it is measured.
  EXPECT_TRUE(is_valid_text(" a ", 3));
  EXPECT_FALSE(is_valid_text(" a ", 2));
  EXPECT_FALSE(is_valid_text("", 10));
  // A line separator and a no-break space, five bytes in all. The limit is not reached; the text
  // fails because it is nothing but white space.
  EXPECT_FALSE(is_valid_text("\u2028\u00A0", 10));
  // Delete lies above the printable ASCII range and U+009F on the next line is in the second block
  // of control characters, so testing for bytes below 0x20 would miss both.
  EXPECT_FALSE(is_valid_text("a\x7F", 10));
  EXPECT_FALSE(is_valid_text("a\u009F", 10));
  // The same no-break space is fine between letters; it only fails when nothing visible stands
  // beside it.
  EXPECT_TRUE(is_valid_text("a\u00A0b", 10));
  // Both languages have to be valid: the good first text does not make up for the empty second
  // one.
  EXPECT_FALSE(is_valid_localized({"a", ""}, 10));
}

}  // namespace
}  // namespace vakro::feed
