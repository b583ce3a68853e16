/*
 * Tests the built-in product catalogue at three levels: the decoded product list, the embedded
 * JSON document, and the code that turns such text into products and back. The list is compared
 * with a fixed table of ids, with the host constants of the identity module and with the embedded
 * icon bytes, so a catalogue edit that misses one of these fails here. The document is parsed and
 * written out again to pin its exact formatting and key order. Decoder and compact writer are then
 * exercised on variations of one small hand-written product, and finally on the whole built-in
 * list.
 */
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/embedded.h"
#include "base/json_writer.h"
#include "catalog/builtin_catalog.h"
#include "catalog_document.h"
#include "catalog_icons.h"
#include "feed/digest.h"
#include "identity/maker.h"
#include "support/named_rows.h"

namespace vakro::catalog {
namespace {

using feed::RepositoryProduct;
using rows::PrintTo;
using rows::row_name;

// Expected ids in document order. The index of an id is also the order value its product must
// carry, and the length of the table is the product count the tests compare against, so a new
// product needs its entry here at the right position.
constexpr std::string_view kIds[] = {"vezuzorari", "daduded", "raded",   "zuzadov", "rududeda", "dezovava",
                                     "dozadazi",   "rozoze",  "rozezor", "dezever", "ruvovez",  "divuvida",
                                     "dozar",      "rorevi",  "zidov",   "vuzidoz"};

// The one Arabic text allowed for each English category name. Products sharing a category must
// therefore share its translation, and a category missing here fails the lookup in the test below.
const std::map<std::string_view, std::string_view> kArabicCategories = {
    {"Platform", "المنصة"},        {"Creative Studio", "الاستوديو الإبداعي"},
    {"Productivity", "الإنتاجية"}, {"Engineering", "الهندسة"},
    {"Security", "الأمان"},
};

// Gives an empty view when the embedded document is not found, so the optional is never
// dereferenced without a value.
std::string_view document_text() {
  const auto document = document::find("builtin_catalog.json");
  return document ? as_text(*document) : std::string_view();
}

TEST(BuiltinCatalogProducts, SixteenProductsInDocumentOrder) {
  const std::vector<RepositoryProduct> products = builtin_catalog_products();
  // An assertion rather than an expectation, because the loop indexes kIds by product position and
  // a longer list would read past its end.
  ASSERT_EQ(products.size(), std::size(kIds));
  for (std::size_t i = 0; i < products.size(); ++i) {
    const RepositoryProduct& product = products[i];
    SCOPED_TRACE(product.id);
    EXPECT_EQ(product.id, kIds[i]);
    EXPECT_EQ(product.order, static_cast<std::int32_t>(i));
    EXPECT_EQ(product.repository_id, "vakro");
    EXPECT_FALSE(product.icon_path.has_value());
    EXPECT_FALSE(product.unlisted);
    EXPECT_EQ(product.app_id, fmt::format("{}.{}", identity::kAppIdPrefix, product.id));
    // These two lines name the only exceptions: zidov is planned while the others are released,
    // and vuzidoz is beta while the others are alpha.
    EXPECT_EQ(product.status, product.id == "zidov" ? "planned" : "released");
    EXPECT_EQ(product.stage, product.id == "vuzidoz" ? "beta" : "alpha");
    const auto arabic = kArabicCategories.find(product.category.en);
    // Must stop the test on a miss, since the next line dereferences the iterator. The streamed
    // text shows which category has no translation.
    ASSERT_NE(arabic, kArabicCategories.end()) << product.category.en;
    EXPECT_EQ(product.category.ar, arabic->second);
  }
  EXPECT_EQ(products[0].name, "VakroLauncher");
  EXPECT_EQ(products[0].display_name, "Vakro Launcher");
  EXPECT_EQ(products[12].name, "VakroCAD");
  EXPECT_EQ(products[12].category.en, "Engineering");
  EXPECT_EQ(products[15].name, "VakroVault");
  EXPECT_EQ(products[15].display_name, "Vakro Safekeep");
}

TEST(BuiltinCatalogProducts, PagesAndSourcesUseTheMakersHosts) {
  for (const RepositoryProduct& product : builtin_catalog_products()) {
    SCOPED_TRACE(product.id);
    // This product belongs to the sibling site: its pages have no products path segment, and its
    // source is a KorvessaCatalog with two addresses on the sibling download host. The continue
    // keeps it away from the general expectations below.
    if (product.id == "vuzidoz") {
      EXPECT_EQ(product.page.en, fmt::format("{}/vuzidoz/", identity::kSiblingWebsite));
      EXPECT_EQ(product.page.ar, fmt::format("{}/ar/vuzidoz/", identity::kSiblingWebsite));
      EXPECT_EQ(product.source,
                feed::ProductSource(feed::KorvessaCatalog{
                    fmt::format("https://{}/channel/stable/index.json", identity::kSiblingDownloadHost),
                    fmt::format("https://{}/catalog.json", identity::kSiblingDownloadHost)}));
      continue;
    }
    EXPECT_EQ(product.page.en, fmt::format("{}/products/{}/", identity::kWebsite, product.id));
    EXPECT_EQ(product.page.ar, fmt::format("{}/ar/products/{}/", identity::kWebsite, product.id));
    // Products share a single channel index; the id is not part of the address.
    EXPECT_EQ(product.source, feed::ProductSource(feed::VakroChannel{fmt::format(
                                  "https://{}/channel/beta/index.json", identity::kDownloadHost)}));
  }
}

TEST(BuiltinCatalogProducts, IconsDescribeTheEmbeddedFiles) {
  for (const RepositoryProduct& product : builtin_catalog_products()) {
    SCOPED_TRACE(product.id);
    const auto bytes = icons::find(product.id + ".svg");
    ASSERT_TRUE(bytes.has_value());
    // The digest is recomputed from the embedded bytes, so replacing an icon means updating its
    // sha256, its size and its url together. The url carries the first eight hex digits of the
    // digest between the id and the extension, so a digest starting 0123456789 gives
    // id.01234567.svg.
    const std::string digest = feed::sha256_hex(*bytes);
    EXPECT_EQ(product.icon.sha256, digest);
    EXPECT_EQ(product.icon.size, bytes->size());
    EXPECT_EQ(product.icon.url, fmt::format("https://{}/repo/icons/{}.{}.svg", identity::kDownloadHost,
                                            product.id, digest.substr(0, 8)));
  }
}

// The sets drop repeated texts, so their sizes reach the product count only when no two products
// share a tagline in that language. One repeated English line would give 15 instead of 16.
TEST(BuiltinCatalogProducts, TaglinesDifferForEveryProduct) {
  std::set<std::string> english;
  std::set<std::string> arabic;
  for (const RepositoryProduct& product : builtin_catalog_products()) {
    EXPECT_FALSE(product.tagline.en.empty()) << product.id;
    EXPECT_FALSE(product.tagline.ar.empty()) << product.id;
    english.insert(product.tagline.en);
    arabic.insert(product.tagline.ar);
  }
  EXPECT_EQ(english.size(), std::size(kIds));
  EXPECT_EQ(arabic.size(), std::size(kIds));
}

// Copies a parsed value to the writer by recursion, keeping array items and object members in
// their parsed order. That makes the output comparable byte for byte with the source text.
void write_value(json::Writer& writer, const json::Value& value) {
  switch (value.type()) {
    case json::Type::Null:
      writer.null();
      break;
    case json::Type::Bool:
      writer.boolean(value.as_bool());
      break;
    case json::Type::Number:
      // Writes the number's source spelling instead of a converted value; a conversion could turn
      // 1.50 into 1.5 and break the byte comparison.
      writer.raw(value.as_number().text);
      break;
    case json::Type::String:
      writer.string(value.as_string());
      break;
    case json::Type::Array:
      writer.begin_array();
      for (const json::Value& item : value.as_array()) write_value(writer, item);
      writer.end_array();
      break;
    case json::Type::Object:
      writer.begin_object();
      for (const json::Member& member : value.as_object()) {
        writer.key(member.key);
        write_value(writer, member.value);
      }
      writer.end_object();
      break;
  }
}

TEST(BuiltinCatalogDocument, IsPrettyWithThirteenKeysInOrder) {
  const auto root = json::parse(document_text());
  ASSERT_TRUE(root.has_value()) << root.error().to_string();
  json::Writer writer(json::Style::Pretty);
  write_value(writer, *root);
  // Equality holds only if the document already has the writer's pretty layout and ends with
  // exactly one line feed after it, so hand edits must keep indentation and spacing.
  EXPECT_EQ(writer.text() + "\n", document_text());

  const std::vector<std::string_view> keys = {"id",      "name",   "display_name", "app_id", "category",
                                              "tagline", "icon",   "page",         "status", "stage",
                                              "order",   "source", "repo_id"};
  ASSERT_EQ(root->type(), json::Type::Array);
  for (const json::Value& product : root->as_array()) {
    ASSERT_EQ(product.type(), json::Type::Object);
    std::vector<std::string_view> found;
    for (const json::Member& member : product.as_object()) found.push_back(member.key);
    EXPECT_EQ(found, keys);
    EXPECT_EQ(product.as_object().back().value.as_string(), "vakro");
  }
}

// One product of the document form, in a line.
constexpr std::string_view kProduct =
    R"({"id":"p","name":"P","display_name":"P","app_id":"a.p","category":{"en":"c","ar":"ج"},)"
    R"("tagline":{"en":"t","ar":"ت"},"icon":{"url":"u","sha256":"s","size":1},"page":{"en":"e","ar":"ع"},)"
    R"("status":"released","stage":"alpha","order":0,"source":{"type":"vakro-channel","index":"i"}})";

// Returns kProduct with the first occurrence of from replaced; an empty replacement removes it.
// The piece must occur in kProduct exactly as spelled, otherwise find gives npos and replace
// throws std::out_of_range.
std::string product_with(std::string_view from, std::string_view to) {
  std::string text(kProduct);
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The text is an owned string because most rows build it at run time with fmt::format or
// concatenation.
struct DocumentRow {
  std::string_view name;
  std::string text;
  std::optional<std::size_t> count;  // none: the document must fail
};

class CatalogDocumentTest : public testing::TestWithParam<DocumentRow> {};

TEST_P(CatalogDocumentTest, Decodes) {
  const DocumentRow& row = GetParam();
  const auto products = products_from_catalog_document(row.text);
  // Tests whether a count is present, not whether it is zero: the Empty row has count 0 and must
  // go on to decode successfully into no products.
  if (!row.count) {
    EXPECT_FALSE(products.has_value());
    return;
  }
  ASSERT_TRUE(products.has_value()) << products.error().to_string();
  ASSERT_EQ(products->size(), *row.count);
  for (const RepositoryProduct& product : *products) EXPECT_EQ(product.repository_id, "vakro");
}

// Accepted rows show that outer white space and a missing display_name are fine, and that a
// repo_id in the text is not taken over. Rejected rows show that anything but white space after
// the array, a leading byte order mark or a top-level object fails the document. One product with
// order 1.5 fails the whole list, so the valid product beside it is not returned either.
const DocumentRow kDocumentRows[] = {
    {"Empty", "[]", 0},
    {"WhiteSpaceAround", fmt::format(" \t\r\n[ {} ,\n{} ]\r\n", kProduct, kProduct), 2},
    {"OtherRepoIdStillGivesVakro", "[" + product_with(R"("id":"p")", R"("repo_id":"other","id":"p")") + "]",
     1},
    {"WithoutDisplayName", "[" + product_with(R"("display_name":"P",)", "") + "]", 1},
    {"TrailingText", fmt::format("[{}] x", kProduct), std::nullopt},
    {"SecondDocument", fmt::format("[{}][]", kProduct), std::nullopt},
    {"TopLevelObject", std::string(kProduct), std::nullopt},
    {"OneBadProductFailsAll",
     fmt::format("[{},{}]", kProduct, product_with(R"("order":0)", R"("order":1.5)")), std::nullopt},
    {"WithoutOrder", "[" + product_with(R"(,"order":0)", "") + "]", std::nullopt},
    {"SourceTypeNumber", "[" + product_with(R"("type":"vakro-channel")", R"("type":2)") + "]", std::nullopt},
    {"ByteOrderMark", fmt::format("\xEF\xBB\xBF[{}]", kProduct), std::nullopt},
};

// GoogleTest needs the names given by the name generator to be unique within the suite and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CatalogDocumentTest, testing::ValuesIn(kDocumentRows), row_name<DocumentRow>);

TEST(CompactProductsJson, EmptyListIsTwoBytes) {
  EXPECT_EQ(compact_products_json({}), "[]");
}

TEST(CompactProductsJson, JoinsProductsWithoutWhiteSpace) {
  const auto one = products_from_catalog_document(fmt::format("[{}]", kProduct));
  ASSERT_TRUE(one.has_value());
  const std::vector<RepositoryProduct> two = {one->front(), one->front()};
  // The expected text is kProduct itself, so this fixes key order and also that the compact form
  // carries no repo_id, which kProduct lacks. Passing the same product twice shows that duplicates
  // are kept.
  EXPECT_EQ(compact_products_json(two), fmt::format("[{},{}]", kProduct, kProduct));
}

TEST(CompactProductsJson, BuiltinProductsReadBack) {
  const std::vector<RepositoryProduct> products = builtin_catalog_products();
  const std::string text = compact_products_json(products);
  EXPECT_NE(text.find(R"("ar":"المنصة")"), std::string::npos);
  const auto read = products_from_catalog_document(text);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  // Full equality works although repo_id is not written, because the decoder sets the repository
  // id to vakro by itself.
  EXPECT_EQ(*read, products);
}

}  // namespace
}  // namespace vakro::catalog
