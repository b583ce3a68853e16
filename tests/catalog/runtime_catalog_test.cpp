// Each case installs a record or applies catalogues; the program puts the
// catalogue back before each case (support/fresh_catalog.cpp).
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_lookup.h"
#include "catalog/repository_product_fixture.h"
#include "catalog/runtime_catalog.h"
#include "feed/digest.h"
#include "identity/maker.h"
#include "platform/icon_file.h"
#include "support/temporary_folder.h"

namespace vakro::catalog {
namespace {

using feed::RepositoryProduct;
using fixture::repository_product;
using Products = std::vector<RepositoryProduct>;

// Expected for each limit alike: too many products, too many different lists, or too many bytes.
constexpr std::string_view kLimitText =
    "Repository catalog limit reached; restart Vakro Launcher / أعد تشغيل Vakro Launcher لتحديث قائمة "
    "التطبيقات";

// Searches by id because a product without an icon has no row here, so positions in icons and
// products do not match. The pointer refers into the brand's own list; null means the product
// shows no icon.
const BrandIcon* icon_of(const Brand& brand, std::string_view id) {
  for (const BrandIcon& icon : brand.icons) {
    if (icon.id == id) return &icon;
  }
  return nullptr;
}

// Addresses are compared rather than contents, since the point is which record is in force. The
// built-in record answers even before an installation.
TEST(InstallBrand, SecondInstallationChangesNothing) {
  EXPECT_EQ(&current_brand(), &builtin_brand());
  install_brand(builtin_brand());
  // Static because an installed record is used by address, not copied, so it has to outlive the
  // call.
  static const Brand other = [] {
    Brand brand = builtin_brand();
    brand.brand_word = "Other";
    return brand;
  }();
  install_brand(other);
  EXPECT_EQ(&current_brand(), &builtin_brand());
}

// Applies two lists in turn and keeps references to the record from before each one, then reads
// them after they were replaced.
TEST(CurrentBrand, AcceptedListIsInForceAndEarlierReferencesStayValid) {
  install_brand(builtin_brand());
  const Brand& builtin_seen = current_brand();
  EXPECT_EQ(&builtin_seen, &builtin_brand());

  ASSERT_TRUE(apply_repository_catalog(Products{repository_product("alpha")}).has_value());
  const Brand& first = current_brand();
  // Points into the first record's product list, so the later read of its id would dangle if
  // replacing a record freed or reused it.
  const KnownProduct& first_row = first.products.at(0);
  ASSERT_TRUE(apply_repository_catalog(Products{repository_product("beta")}).has_value());
  const Brand& second = current_brand();

  EXPECT_NE(&first, &builtin_seen);
  EXPECT_NE(&second, &first);
  EXPECT_EQ(second.products.at(0).id, "beta");
  // Replaced records are never released.
  EXPECT_EQ(first_row.id, "alpha");
  EXPECT_EQ(first.details.at(0).id, "alpha");
  // Applying a list builds a new record; the built-in one keeps its 15 products.
  EXPECT_EQ(builtin_seen.products.size(), 15u);
}

// With runtime_catalog false, the installed record stays in force whatever lists are applied.
TEST(CurrentBrand, InstalledRecordWithFlagClearIgnoresTheRuntimeRecord) {
  static const Brand feed_record = [] {
    Brand brand = builtin_brand();
    brand.website = "https://feed.example";
    brand.runtime_catalog = false;
    return brand;
  }();
  install_brand(feed_record);
  // The list is still accepted and reported as a success; it just does not show through
  // current_brand.
  ASSERT_TRUE(apply_repository_catalog(Products{repository_product("alpha")}).has_value());
  EXPECT_EQ(&current_brand(), &feed_record);

  const KnownProduct* photo = known_product("daduded");
  ASSERT_NE(photo, nullptr);
  // The home page is built from the installed record's website, which is why the override shows
  // here. The releases and source pages stay on the code host and ignore it.
  EXPECT_EQ(product_home_url(*photo), "https://feed.example/apps/daduded");
  EXPECT_EQ(product_releases_url(*photo),
            fmt::format("{}/tandemora/lumivorn/releases", identity::kCodeHostWebsite));
  EXPECT_EQ(product_source_url(*photo), fmt::format("{}/tandemora/lumivorn", identity::kCodeHostWebsite));
}

// An empty list means "nothing to do" at first, but "no products left" once a catalogue is in
// force.
TEST(ApplyRepositoryCatalog, EmptyListCountsOnlyOnceACatalogueExists) {
  install_brand(builtin_brand());
  ASSERT_TRUE(apply_repository_catalog({}).has_value());
  EXPECT_EQ(&current_brand(), &builtin_brand());
  EXPECT_TRUE(catalog_product("daduded").has_value());

  ASSERT_TRUE(apply_repository_catalog(Products{repository_product("alpha")}).has_value());
  // The same call as above now replaces the record, so "daduded" is no longer found although the
  // built-in table still has it.
  ASSERT_TRUE(apply_repository_catalog({}).has_value());
  const Brand& empty = current_brand();
  EXPECT_NE(&empty, &builtin_brand());
  EXPECT_TRUE(empty.products.empty());
  EXPECT_TRUE(empty.details.empty());
  EXPECT_TRUE(empty.app_ids.empty());
  EXPECT_TRUE(empty.icons.empty());
  // With no launcher product in the list, the launcher row is taken over from the built-in record.
  EXPECT_EQ(empty.launcher, builtin_brand().launcher);
  EXPECT_FALSE(catalog_product("daduded").has_value());
}

// The four products cover the cases: "daduded" is in the built-in table, "newtool" and "other" are
// not, and "vezuzorari" is the launcher itself.
TEST(ApplyRepositoryCatalog, BuildsRowsFromTheList) {
  install_brand(builtin_brand());
  Products list = {
      repository_product("daduded", "Edits photos."), repository_product("newtool", "Makes tools."),
      repository_product("other", "Does other things."), repository_product("vezuzorari", "Runs the suite.")};
  // Has no effect on the row: a product of the built-in table is still shown as "Vakro Photo".
  list[0].display_name = "Something Else";
  list[1].display_name = " \t";  // blank: the name "vanewtool" is shown instead
  // Trimmed, given a capital first letter and put behind the brand word, this becomes "Vakro Other
  // one".
  list[2].display_name = "  other one ";
  ASSERT_TRUE(apply_repository_catalog(list).has_value());
  const Brand& brand = current_brand();
  const Brand& builtin = builtin_brand();

  // Three rows from four products, because the launcher is left out of the product list.
  ASSERT_EQ(brand.products.size(), 3u);
  const KnownProduct& photo = brand.products[0];
  const KnownProduct& builtin_photo = builtin.products[0];
  EXPECT_EQ(photo.id, "daduded");
  EXPECT_EQ(photo.display_name, "Vakro Photo");
  // The row's category holds the English tagline, not the record's own category "Tools".
  EXPECT_EQ(photo.category, "Edits photos.");
  EXPECT_EQ(photo.repo, "");
  EXPECT_EQ(photo.install_names, builtin_photo.install_names);
  EXPECT_EQ(photo.legacy_names, builtin_photo.legacy_names);
  EXPECT_FALSE(photo.is_new);

  const KnownProduct& tool = brand.products[1];
  // From "vanewtool" the leading "va" gives way to the brand word and the rest gets a capital
  // letter.
  EXPECT_EQ(tool.display_name, "Vakro Newtool");
  EXPECT_EQ(tool.category, "Makes tools.");
  EXPECT_TRUE(tool.install_names.empty());
  EXPECT_TRUE(tool.legacy_names.empty());
  EXPECT_EQ(tool.accent, kDefaultAccent);
  EXPECT_EQ(tool.badge_colours, kDefaultBadgeColours);
  // Set for an id that the built-in table does not have; "daduded" above has it clear.
  EXPECT_TRUE(tool.is_new);
  EXPECT_EQ(brand.products[2].display_name, "Vakro Other one");

  // The launcher product replaces the launcher row and is listed only by id.
  EXPECT_EQ(brand.launcher.display_name, "Vakro Launcher");
  EXPECT_EQ(brand.launcher.category, "Runs the suite.");
  EXPECT_EQ(brand.launcher.repo, "");
  EXPECT_EQ(brand.launcher.legacy_names, builtin.launcher.legacy_names);
  ASSERT_EQ(brand.details.size(), 3u);
  for (std::size_t i = 0; i < brand.details.size(); ++i) {
    EXPECT_EQ(brand.details[i].id, list[i].id);
    EXPECT_EQ(brand.details[i].category, list[i].tagline.en);
    EXPECT_EQ(brand.details[i].summary, list[i].tagline.en);
    EXPECT_EQ(brand.details[i].availability, "Published builds only");
  }
  // One more than the details, since the launcher keeps its app id entry. The order is that of the
  // list.
  ASSERT_EQ(brand.app_ids.size(), 4u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(brand.app_ids[i].id, list[i].id);
    EXPECT_EQ(brand.app_ids[i].app_id, list[i].app_id);
  }
  // Without icon files, products of the built-in table keep their icons.
  ASSERT_EQ(brand.icons.size(), 2u);
  EXPECT_EQ(brand.icons[0].uri, "bytes://vakro/daduded.svg");
  EXPECT_EQ(brand.icons[1].uri, "bytes://vakro/vezuzorari.svg");

  EXPECT_EQ(brand.website, builtin.website);
  EXPECT_EQ(brand.update_tooltip_many, builtin.update_tooltip_many);
  EXPECT_EQ(brand.launcher_icon->uri, "bytes://vakro/vezuzorari.svg");
  EXPECT_TRUE(brand.runtime_catalog);

  // Lookups now answer from the runtime catalogue.
  EXPECT_EQ(catalog_product("daduded"), list[0]);
  EXPECT_FALSE(catalog_product("raded").has_value());
  EXPECT_EQ(known_product("raded"), nullptr);
  // A listed product uses the page from its own record. The built-in "raded" is not in the list,
  // so its address falls back to the maker's website.
  EXPECT_EQ(product_home_url(photo), "https://r.example/daduded/");
  EXPECT_EQ(product_home_url(builtin.products[1]), fmt::format("{}/products/raded/", identity::kWebsite));
}

// A product whose record matches `bytes`, with its icon at `icon_path`.
RepositoryProduct with_icon(std::string_view id, std::string_view url, std::string_view bytes,
                            const std::filesystem::path& icon_path) {
  // Digest and size come from the given bytes, not from the file, so a test can pair a record with
  // a file that does not match it or does not exist.
  RepositoryProduct product = repository_product(id);
  product.icon = {std::string(url), feed::sha256_hex(bytes), bytes.size()};
  product.icon_path = icon_path.string();
  return product;
}

// A file icon is used only if it passes the checks; otherwise the built-in icon is shown, or none
// if the table has no such product.
TEST(ApplyRepositoryCatalog, VerifiedIconFilesAreShownAndOthersFallBack) {
  install_brand(builtin_brand());
  const test_support::TemporaryFolder files;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)";
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";
  // One byte over 256 KiB. Its record matches the file in digest and size, so only the size limit
  // can turn it down.
  const std::string too_large(262'145, 'a');

  // After two good files, each entry fails for a different reason: too large, one extra space in
  // the content, a symbolic link, a pipe, a folder, a missing file and no path. The ending ".PnG"
  // shows that the type is read from the address without regard to case.
  Products list = {
      with_icon("daduded", "https://r.example/d.svg", svg, files.write("good.svg", svg)),
      with_icon("newpng", "https://r.example/n.PnG", png, files.write("good.png", png)),
      with_icon("raded", "https://r.example/r.svg", too_large, files.write("large.svg", too_large)),
      with_icon("zuzadov", "https://r.example/z.svg", svg, files.write("other.svg", svg + " ")),
      with_icon("rududeda", "https://r.example/v.svg", svg, files.path() / "link.svg"),
      with_icon("dezovava", "https://r.example/l.svg", svg, files.path() / "pipe.svg"),
      with_icon("dozar", "https://r.example/c.svg", svg, files.path() / ""),
      with_icon("nofile", "https://r.example/x.svg", svg, files.path() / "missing.svg"),
      repository_product("noicon"),
  };
  // Upper-case digits pass the check and are kept as written in the address.
  for (char& c : list[0].icon.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The link leads to a file with the right content, so it is turned down for being a link.
  // Creating it after the list is fine because paths are first read when the list is applied.
  std::filesystem::create_symlink(files.path() / "good.svg", files.path() / "link.svg");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
  // that did so would hang this test.
  ASSERT_EQ(::mkfifo((files.path() / "pipe.svg").c_str(), 0600), 0);

  ASSERT_TRUE(apply_repository_catalog(list, platform::read_icon_file).has_value());
  const Brand& brand = current_brand();

  const BrandIcon* photo = icon_of(brand, "daduded");
  ASSERT_NE(photo, nullptr);
  // The address is made of the repository id, the digest and the type, so new icon content gets a
  // new address.
  EXPECT_EQ(photo->uri, fmt::format("bytes://repo/extra/{}.svg", list[0].icon.sha256));
  EXPECT_EQ(as_text(photo->bytes), svg);
  EXPECT_EQ(photo->scale, 1.0f);
  EXPECT_FALSE(photo->built_in);  // decoded as a picture from outside
  const BrandIcon* picture = icon_of(brand, "newpng");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->uri, fmt::format("bytes://repo/extra/{}.png", list[1].icon.sha256));
  EXPECT_EQ(as_text(picture->bytes), png);
  EXPECT_FALSE(picture->built_in);
  // These five ids are in the built-in table, which is why a rejected file still leaves them an
  // icon.
  for (std::string_view id : {"raded", "zuzadov", "rududeda", "dezovava", "dozar"}) {
    const BrandIcon* icon = icon_of(brand, id);
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(icon->uri, fmt::format("bytes://vakro/{}.svg", id));
    EXPECT_TRUE(icon->built_in) << id;
  }
  // Neither id is in the built-in table, so there is nothing to fall back to and no row is added.
  EXPECT_EQ(icon_of(brand, "nofile"), nullptr);
  EXPECT_EQ(icon_of(brand, "noicon"), nullptr);
}

// Tries 513 products first, then 512, to fix the limit from both sides.
TEST(ApplyRepositoryCatalog, MoreThanFiveHundredTwelveProductsFail) {
  install_brand(builtin_brand());
  Products list;
  for (int i = 0; i < 513; ++i) list.push_back(repository_product(fmt::format("p{}", i)));
  const auto refused = apply_repository_catalog(list);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kLimitText);
  // Counted in bytes, not characters: each Arabic letter takes two in UTF-8.
  EXPECT_EQ(refused.error().size(), 134u);
  // A refused list leaves the record in force untouched.
  EXPECT_EQ(&current_brand(), &builtin_brand());

  list.pop_back();
  ASSERT_TRUE(apply_repository_catalog(list).has_value());
  EXPECT_EQ(current_brand().products.size(), 512u);
}

// The limit counts lists accepted over the program's run, not products: 128 lists of one product
// each use it up.
TEST(ApplyRepositoryCatalog, HundredTwentyNinthDifferentListFails) {
  install_brand(builtin_brand());
  Products list;
  for (int i = 0; i < 128; ++i) {
    list = {repository_product(fmt::format("p{}", i))};
    ASSERT_TRUE(apply_repository_catalog(list).has_value()) << i;
  }
  const Brand& last = current_brand();
  const auto refused = apply_repository_catalog(Products{repository_product("another")});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kLimitText);
  EXPECT_EQ(&current_brand(), &last);
  // The variable still holds "p127", the list in force, so applying it again is accepted even with
  // nothing left to spend.
  EXPECT_TRUE(apply_repository_catalog(list).has_value());
  EXPECT_EQ(&current_brand(), &last);
}

// A repeat is recognised by content, since each round passes a fresh copy, and it keeps the same
// record instead of building an equal one.
TEST(ApplyRepositoryCatalog, ReapplyingTheListInForceCostsNothing) {
  install_brand(builtin_brand());
  const Products list = {repository_product("alpha"), repository_product("beta")};
  ASSERT_TRUE(apply_repository_catalog(list).has_value());
  const Brand& record = current_brand();
  for (int i = 0; i < 3; ++i) {
    const Products copy = list;
    ASSERT_TRUE(apply_repository_catalog(copy).has_value());
    EXPECT_EQ(&current_brand(), &record);
  }
  // Had a repeat counted, the budget would run out before the 128th list.
  for (int i = 1; i < 128; ++i) {
    ASSERT_TRUE(apply_repository_catalog(Products{repository_product(fmt::format("p{}", i))}).has_value())
        << i;
  }
  // Only the list in force is free. This one was accepted before but has since been replaced, so
  // it counts as a 129th list.
  EXPECT_FALSE(apply_repository_catalog(list).has_value());
}

// A list costs the length of its compact JSON text plus its icon sizes, and the costs of accepted
// lists add up.
TEST(ApplyRepositoryCatalog, ByteBudgetAcceptsExactlyThirtyTwoMebibytes) {
  install_brand(builtin_brand());
  // The icon size's digits are part of the measured text: keep their count.
  RepositoryProduct product = repository_product("big");
  // Eight digits, like the final value: 32 MiB is 33,554,432, and taking off the short text leaves
  // the digit count alone.
  product.icon.size = 10'000'000;
  const std::uint64_t text_size = compact_products_json(std::span(&product, 1)).size();
  product.icon.size = kMaxCatalogBudgetBytes - text_size;
  // Confirms that the new size did not change the text length; otherwise the sum would miss the
  // limit by a byte or more.
  ASSERT_EQ(compact_products_json(std::span(&product, 1)).size(), text_size);

  ASSERT_TRUE(apply_repository_catalog(Products{product}).has_value());
  RepositoryProduct small = repository_product("small");
  // Even with no icon bytes the record's own text costs something, and the budget is now down to
  // zero.
  small.icon.size = 0;
  EXPECT_FALSE(apply_repository_catalog(Products{small}).has_value());
}

// Covers both additions that could overflow: icon size plus text, and icon size plus icon size.
TEST(ApplyRepositoryCatalog, IconSizesSaturateInsteadOfWrapping) {
  install_brand(builtin_brand());
  RepositoryProduct largest = repository_product("largest");
  // Adding a text of n bytes to this would wrap to n - 1, which would easily fit the budget.
  largest.icon.size = std::numeric_limits<std::uint64_t>::max();
  const auto refused = apply_repository_catalog(Products{largest});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kLimitText);

  // Two halves of 2^64 would wrap round to a small sum.
  Products halves = {repository_product("a"), repository_product("b")};
  halves[0].icon.size = halves[1].icon.size = std::uint64_t{1} << 63;
  EXPECT_FALSE(apply_repository_catalog(halves).has_value());

  // Refusals cost nothing.
  EXPECT_EQ(&current_brand(), &builtin_brand());
  // Accepted only because the two refused lists took nothing from the byte budget.
  EXPECT_TRUE(apply_repository_catalog(Products{repository_product("alpha")}).has_value());
}

}  // namespace
}  // namespace vakro::catalog
