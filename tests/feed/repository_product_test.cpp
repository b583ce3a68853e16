/*
 * Checks that a product record survives the trip from JSON to RepositoryProduct and back, and that
 * malformed text is refused with the right message. One sample product exists as object text, as
 * array text and as a C++ value, and the decoding tests compare the first two with the third.
 * Failing inputs are made by swapping one piece of the object text or by changing the array's
 * length. The product's source, a choice between tagged types, has its own table, and the last
 * tests cover the writer.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "feed/repository_product.h"
#include "support/named_rows.h"

namespace vakro::feed {
namespace {

using rows::PrintTo;
using rows::row_name;

// The altered texts are cut from this one by exact substring, so a change in spelling or spacing
// here has to be matched in the product_with calls.
constexpr std::string_view kProduct =
    R"({"id":"daduded","name":"VakroPhoto","display_name":"Vakro Photo","app_id":"example.vakro.daduded",)"
    R"("category":{"en":"Creative Studio","ar":"الاستوديو الإبداعي"},"tagline":{"en":"Edit photos.","ar":"حرّر الصور."},)"
    R"("icon":{"url":"https://d.example/i.svg","sha256":"AB12","size":12},)"
    R"("page":{"en":"https://w.example/p/","ar":"https://w.example/ar/p/"},"status":"released","stage":"alpha",)"
    R"("order":1,"source":{"type":"vakro-channel","index":"https://d.example/index.json"}})";

// The same product as an array of its twelve values.
constexpr std::string_view kProductArray =
    R"(["daduded","VakroPhoto","Vakro Photo","example.vakro.daduded",["Creative Studio","الاستوديو الإبداعي"],)"
    R"(["Edit photos.","حرّر الصور."],["https://d.example/i.svg","AB12",12],)"
    R"(["https://w.example/p/","https://w.example/ar/p/"],"released","alpha",1,)"
    R"(["vakro-channel","https://d.example/index.json"]])";

// The last three fields are not part of the JSON. They are spelled out with the values decoding
// must leave them at, so a reader that filled them from the text would fail the comparison.
RepositoryProduct expected_product() {
  return RepositoryProduct{
      .id = "daduded",
      .name = "VakroPhoto",
      .display_name = "Vakro Photo",
      .app_id = "example.vakro.daduded",
      .category = {"Creative Studio", "الاستوديو الإبداعي"},
      .tagline = {"Edit photos.", "حرّر الصور."},
      .icon = {"https://d.example/i.svg", "AB12", 12},
      .page = {"https://w.example/p/", "https://w.example/ar/p/"},
      .status = "released",
      .stage = "alpha",
      .order = 1,
      .source = VakroChannel{"https://d.example/index.json"},
      .repository_id = "",
      .icon_path = std::nullopt,
      .unlisted = false,
  };
}

// kProduct with its first `from` replaced by `to`.
std::string product_with(std::string_view from, std::string_view to) {
  std::string text(kProduct);
  // A piece that is not found is reported, since the row would otherwise test the unchanged
  // product. EXPECT_NE does not stop the function, so the replacement needs its own guard:
  // std::string::replace throws when the position lies past the end.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The whole text has to be one value: anything after it makes read_document fail, which the
// thirteen-value row relies on.
json::Result<RepositoryProduct> decode_product(std::string_view text) {
  return json::read_document(text, read_repository_product);
}

TEST(RepositoryProduct, DecodesObjectWithNothingFromOutsideTheDocument) {
  const auto product = decode_product(kProduct);
  ASSERT_TRUE(product.has_value()) << product.error().to_string();
  EXPECT_EQ(*product, expected_product());
}

TEST(RepositoryProduct, DecodesArrayOfTwelveValues) {
  const auto product = decode_product(kProductArray);
  ASSERT_TRUE(product.has_value()) << product.error().to_string();
  EXPECT_EQ(*product, expected_product());
}

TEST(RepositoryProduct, MissingDisplayNameReadsAsEmpty) {
  const auto product = decode_product(product_with(R"("display_name":"Vakro Photo",)", ""));
  ASSERT_TRUE(product.has_value()) << product.error().to_string();
  EXPECT_EQ(product->display_name, "");
}

TEST(RepositoryProduct, SkipsUnknownKeysWhateverTheirValue) {
  // Both unknown keys go in front of "id", so the reader must step over a string and a nested
  // array correctly before it meets the first key it knows. Comparing the whole product shows that
  // "repo_id" did not end up in repository_id.
  const auto product =
      decode_product(product_with(R"("id":)", R"("repo_id":"other","extra":[{"a":[null]}],"id":)"));
  ASSERT_TRUE(product.has_value()) << product.error().to_string();
  EXPECT_EQ(*product, expected_product());
}

struct MalformedRow {
  std::string_view name;
  std::string text;
  std::string_view message;  // the start of the error's text
};

class MalformedProductTest : public testing::TestWithParam<MalformedRow> {};

// Only the start of the message is compared, so further text after it does not break a row.
TEST_P(MalformedProductTest, Fails) {
  const auto product = decode_product(GetParam().text);
  ASSERT_FALSE(product.has_value());
  EXPECT_TRUE(product.error().message.starts_with(GetParam().message)) << product.error().to_string();
}

// Cuts the text at the comma before the source, the last element, and closes the array again.
// These two strings must stay above kMalformedRows, because globals in one file are initialized
// from top to bottom and the table copies them.
const std::string kArrayOfEleven =
    std::string(kProductArray.substr(0, kProductArray.rfind(",[\"vakro-channel\""))) + "]";
const std::string kArrayOfThirteen = std::string(kProductArray.substr(0, kProductArray.size() - 1)) + ",0]";

// Each row breaks one thing in an otherwise good product. An order must be written as an integer:
// 1e0 equals 1 but still counts as floating point. 2147483648 and -2147483649 lie just one step
// outside the 32-bit signed range. display_name may be absent, but an explicit null is refused.
// Eleven values are reported as a wrong length, while a thirteenth is reported as trailing
// characters, because reading stops after the twelfth.
const MalformedRow kMalformedRows[] = {
    {"OrderWithFraction", product_with(R"("order":1)", R"("order":1.5)"),
     "invalid type: floating point `1.5`"},
    {"OrderWithExponent", product_with(R"("order":1)", R"("order":1e0)"),
     "invalid type: floating point `1.0`"},
    {"OrderAboveRange", product_with(R"("order":1)", R"("order":2147483648)"),
     "invalid value: integer `2147483648`, expected i32"},
    {"OrderBelowRange", product_with(R"("order":1)", R"("order":-2147483649)"),
     "invalid value: integer `-2147483649`, expected i32"},
    {"RepeatedKey", product_with(R"("status":"released")", R"("status":"released","status":"planned")"),
     "duplicate field `status`"},
    {"DisplayNameNull", product_with(R"("display_name":"Vakro Photo")", R"("display_name":null)"),
     "invalid type: null, expected a string"},
    {"MissingAppId", product_with(R"("app_id":"example.vakro.daduded",)", ""), "missing field `app_id`"},
    {"IconNull", product_with(R"({"url":"https://d.example/i.svg","sha256":"AB12","size":12})", "null"),
     "invalid type: null, expected struct RepositoryIcon"},
    {"NegativeIconSize", product_with(R"("size":12)", R"("size":-1)"),
     "invalid value: integer `-1`, expected u64"},
    {"FractionalIconSize", product_with(R"("size":12)", R"("size":12.5)"),
     "invalid type: floating point `12.5`"},
    {"LocalizedWithoutArabic", product_with(R"(,"ar":"حرّر الصور.")", ""), "missing field `ar`"},
    {"SourceWithSecondType",
     product_with(R"("type":"vakro-channel",)", R"("type":"vakro-channel","type":"x",)"),
     "duplicate field `type`"},
    {"SourceWithoutType", product_with(R"("type":"vakro-channel",)", ""), "missing field `type`"},
    {"SourceTypeNotText", product_with(R"("type":"vakro-channel")", R"("type":7)"),
     "invalid type: integer `7`, expected variant identifier"},
    {"ChannelWithoutIndex", product_with(R"(,"index":"https://d.example/index.json")", ""),
     "missing field `index`"},
    {"ChannelWithRepeatedIndex", product_with(R"("index":)", R"("index":"a","index":)"),
     "duplicate field `index`"},
    {"ArrayOfEleven", kArrayOfEleven,
     "invalid length 11, expected struct RepositoryProduct with 12 elements"},
    {"ArrayOfThirteen", kArrayOfThirteen, "trailing characters"},
    {"NotARecord", "\"daduded\"", "invalid type: string \"daduded\", expected struct RepositoryProduct"},
};

// Google Test wants the names of a suite's instances to be unique and made of letters, digits and
// underscores only, so row names hold no spaces.
INSTANTIATE_TEST_SUITE_P(Rows, MalformedProductTest, testing::ValuesIn(kMalformedRows),
                         row_name<MalformedRow>);

struct SourceRow {
  std::string_view name;
  std::string_view text;
  std::optional<ProductSource> source;  // none: the text must fail
};

class ProductSourceTest : public testing::TestWithParam<SourceRow> {};

TEST_P(ProductSourceTest, Reads) {
  const SourceRow& row = GetParam();
  const auto source = json::read_document(row.text, read_product_source);
  // A row without a source ends here, since there is no expected value left to dereference.
  if (!row.source) {
    EXPECT_FALSE(source.has_value());
    return;
  }
  ASSERT_TRUE(source.has_value()) << source.error().to_string();
  EXPECT_EQ(*source, *row.source);
}

// The tag may follow the fields it governs, so an object cannot be read in a single pass that
// expects the tag first. A tag other than the two known ones, even one differing only in case,
// yields Unsupported rather than an error. In the object form its other keys are ignored, but the
// array form must then hold the tag alone: ["other"] reads, ["other","i"] fails. For a catalog the
// array gives the index before the catalog.
const SourceRow kSourceRows[] = {
    {"Channel", R"({"type":"vakro-channel","index":"i"})", VakroChannel{"i"}},
    {"TagAfterTheFields", R"({"index":"i","type":"vakro-channel"})", VakroChannel{"i"}},
    {"UnknownKeySkipped", R"({"type":"vakro-channel","extra":{"type":1},"index":"i"})", VakroChannel{"i"}},
    {"Catalog", R"({"catalog":"c","type":"korvessa-catalog","index":"i"})", KorvessaCatalog{"i", "c"}},
    {"OtherTagWithFields", R"({"type":"other","index":"i","type2":5})", Unsupported{}},
    {"TagCaseMatters", R"({"type":"Vakro-Channel"})", Unsupported{}},
    {"ChannelArray", R"(["vakro-channel","i"])", VakroChannel{"i"}},
    {"CatalogArray", R"(["korvessa-catalog","i","c"])", KorvessaCatalog{"i", "c"}},
    {"OtherTagArray", R"(["other"])", Unsupported{}},
    {"ChannelArrayWithoutIndex", R"(["vakro-channel"])", std::nullopt},
    {"ChannelArrayWithExtraValue", R"(["vakro-channel","i","j"])", std::nullopt},
    {"OtherTagArrayWithValue", R"(["other","i"])", std::nullopt},
    {"EmptyArray", "[]", std::nullopt},
    {"ArrayTagNotText", R"([1,"i"])", std::nullopt},
    {"CatalogWithoutCatalog", R"({"type":"korvessa-catalog","index":"i"})", std::nullopt},
    {"Null", "null", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProductSourceTest, testing::ValuesIn(kSourceRows), row_name<SourceRow>);

TEST(RepositoryProduct, WritesTwelveFieldsInOrder) {
  // The name holds a real tab, which must come out as a backslash and a t, while the Arabic text
  // is written as it is. The repository id, icon path and unlisted flag get non-default values so
  // that writing one of them by mistake would show up in the text.
  RepositoryProduct product = expected_product();
  product.name = "Vakro\tPhoto";
  product.order = -3;
  product.source = Unsupported{};
  product.repository_id = "vakro";
  product.icon_path = "/cache/icon.svg";
  product.unlisted = true;
  json::Writer writer(json::Style::Compact);
  write_repository_product(writer, product);
  EXPECT_EQ(
      writer.text(),
      R"({"id":"daduded","name":"Vakro\tPhoto","display_name":"Vakro Photo","app_id":"example.vakro.daduded",)"
      R"("category":{"en":"Creative Studio","ar":"الاستوديو الإبداعي"},"tagline":{"en":"Edit photos.","ar":"حرّر الصور."},)"
      R"("icon":{"url":"https://d.example/i.svg","sha256":"AB12","size":12},)"
      R"("page":{"en":"https://w.example/p/","ar":"https://w.example/ar/p/"},"status":"released","stage":"alpha",)"
      R"("order":-3,"source":{"type":"Unsupported"}})");
}

TEST(RepositoryProduct, WrittenProductReadsBack) {
  // The fields that are not written keep their defaults here, or the comparison would fail. The
  // empty display name must read back as empty, and the pretty style makes the reader cope with
  // white space between tokens.
  RepositoryProduct product = expected_product();
  product.display_name = "";
  product.source = KorvessaCatalog{"https://k.example/index.json", "https://k.example/catalog.json"};
  json::Writer writer(json::Style::Pretty);
  write_repository_product(writer, product);
  const auto read = decode_product(writer.text());
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(*read, product);
}

}  // namespace
}  // namespace vakro::feed
