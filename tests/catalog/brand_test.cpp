/*
 * Compares the built-in brand record with a second, hand-written copy of its product data, so a
 * change to one without the other fails. The expected rows are matched by position, which makes
 * their order part of the check. The launcher is kept out of the product table but comes first in
 * the lists of app ids and icons, so all_ids rebuilds that order for comparison. Icons are also
 * compared with the SVG files read from the asset directory.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/embedded.h"
#include "catalog/brand.h"
#include "identity/maker.h"

namespace vakro::catalog {
namespace {

using Names = std::vector<std::string>;

// Reads in binary mode so that the bytes can be compared exactly. A file that cannot be opened
// gives an empty string, not an error, and shows up as a mismatch in the caller.
std::string read_asset_icon(std::string_view id) {
  std::ifstream in(fmt::format("{}/{}.svg", VAKRO_ICON_DIR, id), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the expected values of one row as plain data; the views point at string literals, which
// live as long as the program.
struct ExpectedRow {
  std::string_view id;
  std::string_view display_name;
  std::string_view category;
  std::string_view repo;
  bool is_new;
  Names install_names;
  Names legacy_names;
};

// The order must match the product table, since rows are compared index by index. A new product
// needs a row here at the same position, and the fixed counts of 15 and 16 in the tests below must
// change with it.
const ExpectedRow kExpectedRows[] = {
    {"daduded",
     "Vakro Photo",
     "Creative Studio",
     "tandemora/lumivorn",
     false,
     {"VakroPhoto", "Vakro-Photo"},
     {"DaDuded", "VakroPhoto"}},
    {"raded",
     "Vakro PDF",
     "Productivity",
     "tandemora/pagivorn",
     false,
     {"VakroPDF", "Vakro-PDF"},
     {"VaPDF", "VakroPDF"}},
    {"zuzadov",
     "Vakro Light",
     "Creative Studio",
     "tandemora/glimvorn",
     true,
     {"VakroLight", "Vakro-Light"},
     {"VaLight", "VakroLight"}},
    {"rududeda",
     "Vakro Vector",
     "Creative Studio",
     "tandemora/pathvorn",
     true,
     {"VakroVector", "Vakro-Vector"},
     {"VaVector", "VakroVector"}},
    {"dezovava",
     "Vakro Layout",
     "Creative Studio",
     "tandemora/planvorn",
     true,
     {"VakroLayout", "Vakro-Layout"},
     {"VaLayout", "VakroLayout"}},
    {"dozadazi",
     "Vakro Motion",
     "Creative Studio",
     "tandemora/kinevorn",
     true,
     {"VakroMotion", "Vakro-Motion"},
     {"VaMotion", "VakroMotion"}},
    {"rozoze",
     "Vakro Film",
     "Creative Studio",
     "tandemora/reelvorn",
     true,
     {"VakroFilm", "Vakro-Film"},
     {"VaFilm", "VakroFilm"}},
    {"rozezor",
     "Vakro Audio",
     "Creative Studio",
     "tandemora/tonevorn",
     true,
     {"VakroAudio", "Vakro-Audio"},
     {"VaAudio", "VakroAudio"}},
    {"dezever",
     "Vakro Write",
     "Productivity",
     "tandemora/quilvorn",
     true,
     {"VakroWrite", "Vakro-Write"},
     {"VaWrite", "VakroWrite"}},
    {"ruvovez",
     "Vakro Sheet",
     "Productivity",
     "tandemora/cellvorn",
     true,
     {"VakroSheet", "Vakro-Sheet"},
     {"VaSheet", "VakroSheet"}},
    {"divuvida",
     "Vakro Slides",
     "Productivity",
     "tandemora/stagvorn",
     true,
     {"VakroSlides", "Vakro-Slides"},
     {"VaSlides", "VakroSlides"}},
    {"dozar",
     "Vakro CAD",
     "Engineering",
     "tandemora/partvorn",
     true,
     {"VakroCAD", "Vakro-CAD"},
     {"VaCAD", "VakroCAD"}},
    {"rorevi",
     "Vakro Font",
     "Creative Studio",
     "",
     true,
     {"VakroFont", "Vakro-Font"},
     {"VaFont", "VakroFont"}},
    {"zidov",
     "Vakro Art",
     "Creative Studio",
     "tandemora/brusvorn",
     true,
     {"VakroArt", "Vakro-Art"},
     {"VaArt", "VakroArt"}},
    {"vuzidoz", "Vakro Safekeep", "Security", "", false, {}, {"VuZidoz", "VakroVault"}},
};

// Stands outside the array because the launcher must not appear among the products.
const ExpectedRow kExpectedLauncher{"vezuzorari",
                                    "Vakro Launcher",
                                    "Platform",
                                    "tandemora/vorn-launcher",
                                    false,
                                    {"VakroLauncher", "Vakro-Launcher"},
                                    {"VaLauncher", "VakroLauncher"}};

// Compares one product with its expected row, adding the id to failure messages. The accent and
// the two badge colours are not part of ExpectedRow because one set of values applies to the
// launcher and all products alike.
void expect_row(const KnownProduct& row, const ExpectedRow& expected) {
  SCOPED_TRACE(expected.id);
  EXPECT_EQ(row.id, expected.id);
  EXPECT_EQ(row.display_name, expected.display_name);
  EXPECT_EQ(row.category, expected.category);
  EXPECT_EQ(row.repo, expected.repo);
  EXPECT_EQ(row.is_new, expected.is_new);
  EXPECT_EQ(row.install_names, expected.install_names);
  EXPECT_EQ(row.legacy_names, expected.legacy_names);
  EXPECT_EQ(row.accent, (RgbColour{0x23, 0x70, 0xB4}));
  EXPECT_EQ(row.badge_colours[0], (RgbColour{0x19, 0x4B, 0x82}));
  EXPECT_EQ(row.badge_colours[1], (RgbColour{0x82, 0xBE, 0xFF}));
}

// The launcher first, then the fifteen products.
std::vector<std::string_view> all_ids() {
  std::vector<std::string_view> ids{kExpectedLauncher.id};
  for (const ExpectedRow& row : kExpectedRows) ids.push_back(row.id);
  return ids;
}

TEST(BuiltinBrand, ProductTableHoldsFifteenRowsAndTheLauncherApart) {
  const Brand& brand = builtin_brand();
  // Stops on a different count, because the loop uses the same index for both tables.
  ASSERT_EQ(brand.products.size(), std::size(kExpectedRows));
  for (std::size_t i = 0; i < brand.products.size(); ++i) expect_row(brand.products[i], kExpectedRows[i]);
  expect_row(brand.launcher, kExpectedLauncher);
  // Counts by the id member, so a launcher row slipped in among the products would be found
  // whatever its other fields hold.
  EXPECT_EQ(std::ranges::count(brand.products, "vezuzorari", &KnownProduct::id), 0);
}

TEST(BuiltinBrand, DetailsFollowTheRows) {
  const Brand& brand = builtin_brand();
  ASSERT_EQ(brand.details.size(), 15u);
  // Details and products are parallel lists: entry i of one must describe entry i of the other.
  for (std::size_t i = 0; i < brand.details.size(); ++i) {
    const ProductDetails& details = brand.details[i];
    const KnownProduct& row = brand.products[i];
    SCOPED_TRACE(row.id);
    EXPECT_EQ(details.id, row.id);
    EXPECT_EQ(details.category, row.category);
    EXPECT_TRUE(details.highlights.empty());
    EXPECT_TRUE(details.screenshots.empty());
    EXPECT_EQ(details.availability, "Published builds only");
    // These two ids get the sentence for offered products and the others the one for planned
    // products. They are also the two rows whose expected repo is empty.
    const bool offered = row.id == "rorevi" || row.id == "vuzidoz";
    EXPECT_EQ(
        details.summary,
        row.display_name +
            (offered
                 ? " is a Vakro Desktop product. Installers appear here when offered by a verified download "
                   "channel."
                 : " is a planned Vakro Desktop product. Alpha is free today. Installers appear when "
                   "published to the verified download channel."));
  }
}

TEST(BuiltinBrand, AppIdsAndIconsListTheLauncherFirst) {
  const Brand& brand = builtin_brand();
  const std::vector<std::string_view> ids = all_ids();
  ASSERT_EQ(brand.app_ids.size(), 16u);
  ASSERT_EQ(brand.icons.size(), 16u);
  // Index 0 is the launcher, so product i of the table is found at i + 1 here; that is why
  // icons[1] below belongs to the first product.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(brand.app_ids[i].id, ids[i]);
    EXPECT_EQ(brand.app_ids[i].app_id, fmt::format("{}.{}", identity::kAppIdPrefix, ids[i]));
    EXPECT_EQ(brand.icons[i].id, ids[i]);
    EXPECT_EQ(brand.icons[i].uri, fmt::format("bytes://vakro/{}.svg", ids[i]));
    EXPECT_EQ(brand.icons[i].scale, 1.0f);
    EXPECT_TRUE(brand.icons[i].built_in);
  }
  EXPECT_EQ(brand.icons[1].uri, "bytes://vakro/daduded.svg");
  ASSERT_TRUE(brand.launcher_icon.has_value());
  EXPECT_EQ(brand.launcher_icon->uri, "bytes://vakro/vezuzorari.svg");
  // Equal addresses show that the launcher icon refers to the same bytes as the first list entry
  // and holds no second copy.
  EXPECT_EQ(brand.launcher_icon->bytes.data(), brand.icons[0].bytes.data());
}

TEST(BuiltinBrand, IconsAreTheAssetSvgsWithSquareViewBoxes) {
  for (const BrandIcon& icon : builtin_brand().icons) {
    SCOPED_TRACE(icon.id);
    const std::string_view svg = as_text(icon.bytes);
    EXPECT_EQ(svg, read_asset_icon(icon.id));
    // One icon is drawn on a grid of 1024 units and the rest on 512; both boxes are square and
    // start at the origin.
    const std::string_view view_box =
        icon.id == "vuzidoz" ? R"(viewBox="0 0 1024 1024")" : R"(viewBox="0 0 512 512")";
    // The tag must be the very first thing in the data, so an XML declaration or a byte order mark
    // before it would fail. Only the first 40 bytes are printed on failure.
    EXPECT_TRUE(svg.starts_with("<svg ")) << svg.substr(0, 40);
    EXPECT_NE(svg.find(view_box), std::string_view::npos);
  }
}

TEST(BuiltinBrand, BrandTexts) {
  const Brand& brand = builtin_brand();
  EXPECT_EQ(brand.website, identity::kWebsite);
  EXPECT_FALSE(brand.website.ends_with('/'));
  // The {n} is still an unfilled placeholder in the stored text, so the braces must be kept
  // exactly.
  EXPECT_EQ(brand.update_tooltip_one, "Vakro Launcher · {n} update available");
  EXPECT_EQ(brand.update_tooltip_many, "Vakro Launcher · {n} updates available");
  EXPECT_EQ(brand.brand_word, "Vakro");
  EXPECT_EQ(brand.family_name, "Vakro Desktop");
  EXPECT_FALSE(brand.notice.empty());
  EXPECT_EQ(brand.notice.find('\n'), std::string::npos);
  EXPECT_TRUE(brand.social_links.empty());
  EXPECT_FALSE(brand.code_host_link.has_value());
  EXPECT_FALSE(brand.discord_link.has_value());
  EXPECT_EQ(brand.screenshot_base, "");
  EXPECT_EQ(brand.screenshot_section, "");
  EXPECT_TRUE(brand.runtime_catalog);
}

TEST(CurrentBrand, BeforeInstallationIsTheBuiltinRecord) {
  // Compares addresses, not contents: current_brand must hand out the built-in object itself, and
  // an equal copy would fail.
  EXPECT_EQ(&current_brand(), &builtin_brand());
}

}  // namespace
}  // namespace vakro::catalog
