/*
 * Turns a list of repository products into the brand record the process shows, taking from the
 * built-in record what is known for an id and defaults for the rest. The entry point holds the
 * catalogue lock while it compares the list with the one in force, checks the budget and builds
 * the whole record. Only then does it keep the record, switch the shared state to it and charge
 * the budget, so a refused or failed call leaves the old catalogue in place.
 */
#include "catalog/runtime_catalog.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/bilingual.h"
#include "base/saturating.h"
#include "base/unicode.h"
#include "catalog/brand.h"
#include "catalog/builtin_catalog.h"
#include "catalog/catalog_state.h"
#include "feed/brand_name.h"
#include "feed/icon_check.h"

namespace vakro::catalog {
namespace {

// A record built from a product list, with the icon files it shows.
struct RuntimeRecord {
  // Moving a vector keeps its heap buffer, so a view of a file's bytes survives both growth of
  // this list and the move of the record into the kept ones. Copying the record would not preserve
  // that.
  std::vector<std::vector<std::uint8_t>> icon_files;
  Brand brand;
};

// Every record ever put in force, kept (never destroyed) because readers hold
// plain references into them. Guarded by the catalogue lock.
std::deque<RuntimeRecord>& kept_records() {
  // A deque leaves existing elements at their addresses when one is added at the end; a vector
  // would move them and break the references and the brand pointer in the state.
  static auto* const records = new std::deque<RuntimeRecord>;
  return *records;
}

// The compact JSON text's length plus the declared icon sizes.
std::uint64_t measured_size(std::span<const feed::RepositoryProduct> products) {
  // Icon sizes count as declared, whether or not a file is later read. The sum saturates, so huge
  // sizes cannot wrap round to a small total that fits the budget.
  std::uint64_t size = compact_products_json(products).size();
  for (const feed::RepositoryProduct& product : products) size = saturating_add(size, product.icon.size);
  return size;
}

std::string limit_text() {
  return bilingual("Repository catalog limit reached; restart Vakro Launcher",
                   "أعد تشغيل Vakro Launcher لتحديث قائمة التطبيقات");
}

// The row of the built-in table (the fifteen products and the launcher) with this id.
const KnownProduct* builtin_row(const Brand& builtin, std::string_view id) {
  // The launcher is held outside the product rows, so it needs its own test. The result points
  // into `builtin` and lasts only as long as that record.
  if (builtin.launcher.id == id) return &builtin.launcher;
  const auto it = std::ranges::find(builtin.products, id, &KnownProduct::id);
  return it != builtin.products.end() ? &*it : nullptr;
}

std::optional<BrandIcon> builtin_icon(const Brand& builtin, std::string_view id) {
  const auto it = std::ranges::find(builtin.icons, id, &BrandIcon::id);
  return it != builtin.icons.end() ? std::optional(*it) : std::nullopt;
}

// For a known id the built-in name, install names, colours and new mark win over the product's own
// data; the category still comes from the product's tagline. An unknown id keeps the defaults and
// counts as new.
KnownProduct make_row(const feed::RepositoryProduct& product, const KnownProduct* known) {
  KnownProduct row{
      .id = product.id,
      .display_name = "",
      .category = product.tagline.en,
      .repo = "",
      .install_names = {},
      .legacy_names = {},
      .accent = kDefaultAccent,
      .badge_colours = kDefaultBadgeColours,
      .is_new = true,
  };
  if (known == nullptr) {
    // A display name of white space alone counts as missing, and the product's plain name is used
    // instead.
    const bool blank = unicode::trim_white_space(product.display_name).empty();
    row.display_name = feed::brand_display_name(blank ? product.name : product.display_name);
    return row;
  }
  row.display_name = known->display_name;
  row.install_names = known->install_names;
  row.legacy_names = known->legacy_names;
  row.accent = known->accent;
  row.badge_colours = known->badge_colours;
  row.is_new = known->is_new;
  return row;
}

// The tagline serves as both category and summary. Built-in details are not consulted, so even a
// known id gets no highlights or screenshots here.
ProductDetails make_details(const feed::RepositoryProduct& product) {
  return ProductDetails{
      .id = product.id,
      .category = product.tagline.en,
      .summary = product.tagline.en,
      .highlights = {},
      .screenshots = {},
      .availability = std::string(kPublishedBuildsOnly),
  };
}

// The product's cached icon when it verifies against its record, else the
// built-in icon of its id, else none; a failed icon is not reported.
std::optional<BrandIcon> make_icon(const feed::RepositoryProduct& product, const Brand& builtin,
                                   const IconFileReader& read_icon_file,
                                   std::vector<std::vector<std::uint8_t>>& icon_files) {
  if (product.icon_path && read_icon_file) {
    // One byte more than the limit is requested so that an oversized file shows itself; cut at the
    // limit, it would look like one of exactly the permitted size.
    auto bytes = read_icon_file(*product.icon_path, feed::kMaxIconBytes + 1);
    if (bytes && feed::verify_icon_bytes(product.icon, *bytes).has_value()) {
      const std::string_view extension = feed::is_png_icon_url(product.icon.url) ? "png" : "svg";
      // The bytes move into the record before the icon refers to them, because the local buffer
      // ends with this block.
      icon_files.push_back(std::move(*bytes));
      return BrandIcon{
          .id = product.id,
          .uri = fmt::format("bytes://repo/{}/{}.{}", product.repository_id, product.icon.sha256, extension),
          .bytes = icon_files.back(),
          .scale = 1.0f,
      };
    }
  }
  return builtin_icon(builtin, product.id);
}

RuntimeRecord build_record(std::span<const feed::RepositoryProduct> products, const Brand& builtin,
                           const IconFileReader& read_icon_file) {
  RuntimeRecord record{
      .icon_files = {},
      .brand =
          Brand{
              .products = {},
              .launcher = builtin.launcher,
              .website = builtin.website,
              .social_links = {},
              .update_tooltip_one = builtin.update_tooltip_one,
              .update_tooltip_many = builtin.update_tooltip_many,
              .brand_word = builtin.brand_word,
              .family_name = builtin.family_name,
              .details = {},
              .screenshot_base = "",
              .screenshot_section = "",
              .app_ids = {},
              .icons = {},
              .notice = builtin.notice,
              .code_host_link = std::nullopt,
              .discord_link = std::nullopt,
              .launcher_icon = builtin.launcher_icon,
              .runtime_catalog = true,
          },
  };
  Brand& brand = record.brand;
  for (const feed::RepositoryProduct& product : products) {
    KnownProduct row = make_row(product, builtin_row(builtin, product.id));
    // The launcher gets an app id entry too, while only other products get a row and details;
    // those two lists therefore stay equal in length and order.
    brand.app_ids.push_back({product.id, product.app_id});
    if (product.id == builtin.launcher.id) {
      brand.launcher = std::move(row);
    } else {
      brand.products.push_back(std::move(row));
      brand.details.push_back(make_details(product));
    }
    // A product without an icon adds no entry, so icons must be looked up by id and not by product
    // index.
    if (auto icon = make_icon(product, builtin, read_icon_file, record.icon_files))
      brand.icons.push_back(std::move(*icon));
  }
  return record;
}

}  // namespace

std::expected<void, std::string> apply_repository_catalog(std::span<const feed::RepositoryProduct> products,
                                                          const IconFileReader& read_icon_file) {
  // Made before the lock is taken: its first use waits on its own initialisation.
  const Brand& builtin = builtin_brand();
  CatalogState& state = catalog_state();
  // Held from the comparison to the last update, so two callers cannot both be admitted on the
  // same remaining budget.
  const std::lock_guard guard(state.lock);
  const std::span<const feed::RepositoryProduct> in_force = state.runtime_products != nullptr
                                                                ? std::span(state.runtime_products->list())
                                                                : std::span<const feed::RepositoryProduct>{};
  // This comes before the budget test, so repeating the current list succeeds even when the budget
  // is spent. Order counts: the same products rearranged are a new list. An empty list with
  // nothing in force also ends here.
  if (std::ranges::equal(products, in_force)) return {};

  const std::uint64_t size = measured_size(products);
  // The count is of lists already accepted, so at 127 one more passes and at 128 none does. A byte
  // total exactly at the limit is still allowed.
  if (products.size() > kMaxCatalogProducts || state.budget_count >= kMaxAcceptedCatalogs ||
      saturating_add(state.budget_bytes, size) > kMaxCatalogBudgetBytes) {
    return std::unexpected(limit_text());
  }

  // Everything that may fail is made before anything in force changes.
  RuntimeRecord record = build_record(products, builtin, read_icon_file);
  auto copy = std::make_shared<const CatalogProducts>(
      std::vector<feed::RepositoryProduct>(products.begin(), products.end()));
  // Adding the record can still run out of memory, but the state is untouched until it succeeds.
  // The reference is to the kept element, not to the local that was moved from.
  const Brand& brand = kept_records().emplace_back(std::move(record)).brand;
  state.runtime_products = std::move(copy);
  state.runtime_brand = &brand;
  // Replacing a list gives nothing back, since its record stays in memory; returning to an earlier
  // list is charged again.
  state.budget_count += 1;
  state.budget_bytes = saturating_add(state.budget_bytes, size);
  return {};
}

}  // namespace vakro::catalog
