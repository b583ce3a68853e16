/*
 * Tests the lookups that answer questions about one product: its row and details in the brand
 * record, its catalogue entry, its web pages, its application id, its screenshots and the label of
 * a platform. Most expectations are read through the built-in record and list, while the cases for
 * fallbacks or other records use a made-up row or a modified copy passed in by argument. The two
 * sources count differently: the record keeps the launcher apart from its products, whereas the
 * catalogue list starts with it.
 */
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "identity/maker.h"
#include "support/named_rows.h"

namespace vakro::catalog {
namespace {

using rows::PrintTo;
using rows::row_name;

// Nothing here installs a record or applies a catalogue: the built-in record
// is in force throughout.

KnownProduct row_with_id(std::string_view id) {
  // Builds a row that is in neither the record nor the catalogue when given an id such as zzz,
  // which drives the callers into their fallbacks.
  KnownProduct row;
  row.id = std::string(id);
  row.repo = "tandemora/example";
  return row;
}

TEST(KnownProduct, FindsRowsByExactId) {
  const KnownProduct* photo = known_product("daduded");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->display_name, "Vakro Photo");
  // The result points into the record itself, not at a copy. Index 0 is right here because the
  // launcher is not among the record's products.
  EXPECT_EQ(photo, &builtin_brand().products[0]);
  // Another case, a shorter id and a longer id must all miss, so the match is on the whole id and
  // case-sensitive.
  EXPECT_EQ(known_product("DaDuded"), nullptr);
  EXPECT_EQ(known_product("dadude"), nullptr);
  EXPECT_EQ(known_product("dadudedx"), nullptr);
  EXPECT_EQ(known_product("vezuzorari"), nullptr);
}

TEST(ProductDetails, FindsDetailsButNotTheLaunchers) {
  const ProductDetails* vault = product_details("vuzidoz");
  ASSERT_NE(vault, nullptr);
  EXPECT_EQ(vault->category, "Security");
  EXPECT_EQ(product_details("vezuzorari"), nullptr);
}

TEST(CatalogProduct, WithoutRuntimeCatalogcomesFromTheBuiltinDocument) {
  const auto photo = catalog_product("daduded");
  ASSERT_TRUE(photo.has_value());
  // Index 1, not 0 as in the record, because the launcher holds the first place in the catalogue
  // list.
  EXPECT_EQ(*photo, builtin_catalog_products()[1]);
  const auto launcher = catalog_product("vezuzorari");
  ASSERT_TRUE(launcher.has_value());
  EXPECT_EQ(launcher->order, 0);
  EXPECT_FALSE(catalog_product("DaDuded").has_value());
}

// Page addresses are asked for per product on every check and frame: the
// built-in document must not be decoded again for each of them.
TEST(CatalogProduct, TheBuiltinDocumentIsDecodedOnce) {
  const std::vector<feed::RepositoryProduct>& first = builtin_catalog_list();
  ASSERT_FALSE(first.empty());
  // Equal addresses mean that both calls returned a reference to the same vector object.
  EXPECT_EQ(&builtin_catalog_list(), &first);
  EXPECT_EQ(&builtin_catalog_list()[1], &first[1]) << "the same list, not one rebuilt in place";
}

TEST(ProductPageUrl, SignedRecordUsesTheCatalogueProductsPage) {
  EXPECT_EQ(product_home_url(*known_product("daduded")), builtin_catalog_products()[1].page.en);
  EXPECT_EQ(product_home_url(*known_product("daduded")),
            fmt::format("{}/products/daduded/", identity::kWebsite));
  EXPECT_EQ(product_home_url(*known_product("vuzidoz")),
            fmt::format("{}/vuzidoz/", identity::kSiblingWebsite));
  // With no catalogue entry to supply a page, the address is built from the website and the id.
  EXPECT_EQ(product_home_url(row_with_id("zzz")), fmt::format("{}/products/zzz/", identity::kWebsite));
  // With the flag set, releases and source pages are the product page.
  EXPECT_EQ(product_releases_url(*known_product("raded")), product_home_url(*known_product("raded")));
  EXPECT_EQ(product_source_url(*known_product("raded")), product_home_url(*known_product("raded")));
}

// Works on a copy of the record passed by argument, so the record in force stays as it is for the
// other tests. The changed website shows that the host is taken from the passed record, and the
// clear flag selects the apps path, without a trailing slash.
TEST(ProductPageUrl, RecordWithFlagClearUsesTheAppsPath) {
  Brand feed_record = builtin_brand();
  feed_record.website = "https://w.example";
  feed_record.runtime_catalog = false;
  EXPECT_EQ(product_page_url(feed_record, *known_product("daduded")), "https://w.example/apps/daduded");
}

TEST(AppId, FromTheRecordOrTheFallbackPrefix) {
  EXPECT_EQ(product_app_id(*known_product("dozar")), fmt::format("{}.dozar", identity::kAppIdPrefix));
  EXPECT_EQ(product_app_id(builtin_brand().launcher), fmt::format("{}.vezuzorari", identity::kAppIdPrefix));
  // An id without an entry in the record gets the fallback prefix, which is a separate constant
  // from the prefix in the expectations above.
  EXPECT_EQ(product_app_id(row_with_id("zzz")), fmt::format("{}.zzz", identity::kFallbackAppIdPrefix));
  Brand record = builtin_brand();
  // With two entries for dozar the first one wins. The list replaces the built-in one, so raded,
  // though a known product, now has no entry and takes the fallback prefix.
  record.app_ids = {{"dozar", "first"}, {"dozar", "second"}};
  EXPECT_EQ(app_id_in(record, *known_product("dozar")), "first");
  EXPECT_EQ(app_id_in(record, *known_product("raded")),
            fmt::format("{}.raded", identity::kFallbackAppIdPrefix));
}

TEST(ScreenshotUrl, NoneForEveryBuiltinProduct) {
  for (const ProductDetails& details : builtin_brand().details) {
    EXPECT_FALSE(screenshot_url(details, "main").has_value()) << details.id;
  }
}

TEST(ScreenshotUrl, JoinsTheRecordsPartsForAListedPicture) {
  ProductDetails details;
  details.id = "daduded";
  // The picture asked for first is the second in the list, so the search has to look past the
  // first entry; a name differing only in case finds nothing.
  details.screenshots = {{"editor", ""}, {"browser", ""}};
  // The built-in record's base and section are empty.
  EXPECT_EQ(screenshot_url(details, "browser"), "//daduded/browser.jpg");
  EXPECT_FALSE(screenshot_url(details, "Browser").has_value());
}

struct LabelRow {
  std::string_view name;
  PlatformOs os;
  PlatformArch arch;
  std::string_view label;
};

class PlatformLabelTest : public testing::TestWithParam<LabelRow> {};

TEST_P(PlatformLabelTest, Labels) {
  EXPECT_EQ(platform_label(GetParam().os, GetParam().arch), GetParam().label);
}

// Windows, Linux and FreeBSD labels name the architecture, while macOS gives the same label for
// each architecture tried, even RISC-V.
const LabelRow kLabelRows[] = {
    {"WindowsX64", PlatformOs::Windows, PlatformArch::X64, "Windows x64"},
    {"WindowsX86", PlatformOs::Windows, PlatformArch::X86, "Windows x86"},
    {"WindowsArm64", PlatformOs::Windows, PlatformArch::Arm64, "Windows ARM64"},
    {"MacOsX64", PlatformOs::MacOs, PlatformArch::X64, "macOS"},
    {"MacOsArm64", PlatformOs::MacOs, PlatformArch::Arm64, "macOS"},
    {"MacOsRiscV", PlatformOs::MacOs, PlatformArch::RiscV64, "macOS"},
    {"LinuxRiscV", PlatformOs::Linux, PlatformArch::RiscV64, "Linux RISC-V"},
    {"FreeBsdArm64", PlatformOs::FreeBsd, PlatformArch::Arm64, "FreeBSD ARM64"},
};

INSTANTIATE_TEST_SUITE_P(Rows, PlatformLabelTest, testing::ValuesIn(kLabelRows), row_name<LabelRow>);

}  // namespace
}  // namespace vakro::catalog
