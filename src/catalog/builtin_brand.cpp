// The built-in catalogue record: the suite's product table, details,
// application ids, icons and brand texts.
#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "catalog/brand.h"
#include "catalog_icons.h"
#include "identity/maker.h"

namespace vakro::catalog {
namespace {

// A table row in compile-time form: the views point at string literals, so the tables need no
// set-up at start. make_row and make_details copy the text into the strings that the record owns.
struct Row {
  std::string_view id;
  // May differ from the display name: the row shown as "Vakro Safekeep" has the word "Vault".
  std::string_view word;  // the product word that install and legacy names are made of
  std::string_view display_name;
  std::string_view category;
  std::string_view repo;
  bool is_new;
  bool planned;  // its summary says it is planned
};

// Kept out of kProductRows, so the launcher gets an application id and an icon but no entry in the
// product list or the details.
constexpr Row kLauncherRow{"vezuzorari", "Launcher", "Vakro Launcher", "Platform", "tandemora/vorn-launcher",
                           false,        false};

// The order here is the display order, and details, application ids and icons follow it. Each id
// also names the row's icon file, and make_products looks up "daduded" and "vuzidoz" by id, so
// changing an id means changing those places too.
constexpr Row kProductRows[] = {
    {"daduded", "Photo", "Vakro Photo", "Creative Studio", "tandemora/lumivorn", false, true},
    {"raded", "PDF", "Vakro PDF", "Productivity", "tandemora/pagivorn", false, true},
    {"zuzadov", "Light", "Vakro Light", "Creative Studio", "tandemora/glimvorn", true, true},
    {"rududeda", "Vector", "Vakro Vector", "Creative Studio", "tandemora/pathvorn", true, true},
    {"dezovava", "Layout", "Vakro Layout", "Creative Studio", "tandemora/planvorn", true, true},
    {"dozadazi", "Motion", "Vakro Motion", "Creative Studio", "tandemora/kinevorn", true, true},
    {"rozoze", "Film", "Vakro Film", "Creative Studio", "tandemora/reelvorn", true, true},
    {"rozezor", "Audio", "Vakro Audio", "Creative Studio", "tandemora/tonevorn", true, true},
    {"dezever", "Write", "Vakro Write", "Productivity", "tandemora/quilvorn", true, true},
    {"ruvovez", "Sheet", "Vakro Sheet", "Productivity", "tandemora/cellvorn", true, true},
    {"divuvida", "Slides", "Vakro Slides", "Productivity", "tandemora/stagvorn", true, true},
    {"dozar", "CAD", "Vakro CAD", "Engineering", "tandemora/partvorn", true, true},
    {"rorevi", "Font", "Vakro Font", "Creative Studio", "", true, false},
    {"zidov", "Art", "Vakro Art", "Creative Studio", "tandemora/brusvorn", true, true},
    {"vuzidoz", "Vault", "Vakro Safekeep", "Security", "", false, false},
};

// Derives the names from the word alone: "CAD" gives the install names "VakroCAD" and "Vakro-CAD"
// and the legacy names "VaCAD" and "VakroCAD". The launcher's row goes through here as well.
KnownProduct make_row(const Row& row) {
  return KnownProduct{
      .id = std::string(row.id),
      .display_name = std::string(row.display_name),
      .category = std::string(row.category),
      .repo = std::string(row.repo),
      .install_names = {fmt::format("Vakro{}", row.word), fmt::format("Vakro-{}", row.word)},
      .legacy_names = {fmt::format("Va{}", row.word), fmt::format("Vakro{}", row.word)},
      .accent = kDefaultAccent,
      .badge_colours = kDefaultBadgeColours,
      .is_new = row.is_new,
  };
}

// The id must be in `rows`: the result of the search is dereferenced without a check. The
// reference returned is good only until `rows` grows or moves its elements.
KnownProduct& row_of(std::vector<KnownProduct>& rows, std::string_view id) {
  return *std::ranges::find(rows, id, &KnownProduct::id);
}

std::vector<KnownProduct> make_products() {
  std::vector<KnownProduct> rows;
  for (const Row& row : kProductRows) rows.push_back(make_row(row));
  // Two rows carry names of their own instead of the ones the word makes.
  row_of(rows, "daduded").legacy_names = {"DaDuded", "VakroPhoto"};
  // Taken after the last push_back, since a later one could move the rows and leave this reference
  // dangling.
  KnownProduct& vault = row_of(rows, "vuzidoz");
  // Leaves this product with no install names at all, while "daduded" keeps the two made from its
  // word.
  vault.install_names.clear();
  vault.legacy_names = {"VuZidoz", "VakroVault"};
  return rows;
}

// The summary is the display name, a blank and one of two fixed endings, so both endings start
// with a lower-case verb. "Vakro Font" has `planned` clear and reads "Vakro Font is a Vakro
// Desktop product. ...".
ProductDetails make_details(const Row& row) {
  constexpr std::string_view kPlanned =
      "is a planned Vakro Desktop product. Alpha is free today. Installers appear when published to the "
      "verified "
      "download channel.";
  constexpr std::string_view kOffered =
      "is a Vakro Desktop product. Installers appear here when offered by a verified download channel.";
  return ProductDetails{
      .id = std::string(row.id),
      .category = std::string(row.category),
      .summary = fmt::format("{} {}", row.display_name, row.planned ? kPlanned : kOffered),
      .highlights = {},
      .screenshots = {},
      .availability = std::string(kPublishedBuildsOnly),
  };
}

BrandIcon make_icon(std::string_view id) {
  const std::string file = fmt::format("{}.svg", id);
  return BrandIcon{
      .id = std::string(id),
      .uri = fmt::format("bytes://vakro/{}", file),
      // Every product's icon is embedded by the build; a missing one shows as no picture.
      .bytes = icons::find(file).value_or(EmbeddedBytes{}),
      .scale = 1.0f,
      .built_in = true,
  };
}

Brand make_builtin_brand() {
  // Designated initialisers must keep the order in which Brand declares its fields. The lists left
  // empty here are filled below, apart from the social links, which stay empty.
  Brand brand{
      .products = make_products(),
      .launcher = make_row(kLauncherRow),
      .website = std::string(identity::kWebsite),
      .social_links = {},
      .update_tooltip_one = "Vakro Launcher · {n} update available",
      .update_tooltip_many = "Vakro Launcher · {n} updates available",
      .brand_word = "Vakro",
      .family_name = "Vakro Desktop",
      .details = {},
      .screenshot_base = "",
      .screenshot_section = "",
      .app_ids = {},
      .icons = {},
      .notice = "Vakro Desktop apps are made by Vakro. All rights reserved.",
      .code_host_link = std::nullopt,
      .discord_link = std::nullopt,
      .launcher_icon = std::nullopt,
      .runtime_catalog = true,
  };
  // Application ids and icons list the launcher first.
  const auto add_identity = [&brand](std::string_view id) {
    // Adds to both lists together, so an application id and an icon at the same index belong to
    // the same product.
    brand.app_ids.push_back({std::string(id), fmt::format("{}.{}", identity::kAppIdPrefix, id)});
    brand.icons.push_back(make_icon(id));
  };
  add_identity(kLauncherRow.id);
  for (const Row& row : kProductRows) {
    add_identity(row.id);
    // Made in the same pass over kProductRows that make_products uses, which keeps details[i] and
    // products[i] about the same product.
    brand.details.push_back(make_details(row));
  }
  // The front icon is the launcher's because its identity was added before the loop. This has to
  // come after that call, as front() on an empty list is undefined.
  brand.launcher_icon = brand.icons.front();
  return brand;
}

}  // namespace

// The static's initialiser runs once even when several threads make the first call together, so
// all of them get the same record.
const Brand& builtin_brand() {
  // Built on first use and never destroyed: readers hold plain references.
  static const Brand* const brand = new Brand(make_builtin_brand());
  return *brand;
}

}  // namespace vakro::catalog
