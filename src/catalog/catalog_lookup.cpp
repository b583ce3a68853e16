/*
 * Answers questions about products by choosing the record and the product list in force, then
 * searching them by id or forming text from what they hold. Short lists in a record are scanned,
 * while the catalogue's list has a hash index. The runtime record and list are read under the
 * catalogue lock. Overloads without a record argument fetch the current one and pass it on, so a
 * caller that needs several consistent answers should hold one record and use the others.
 */
#include "catalog/catalog_lookup.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "catalog/catalog_state.h"
#include "identity/maker.h"

namespace vakro::catalog {
namespace {

// Returns a pointer into `list`, so the list must outlive the result; never pass a temporary. The
// front() in the return type is not evaluated, so an empty list is fine and gives null.
template <typename List>
auto first_with_id(const List& list, std::string_view id) -> decltype(&list.front()) {
  const auto it = std::ranges::find_if(list, [id](const auto& entry) { return entry.id == id; });
  return it == list.end() ? nullptr : &*it;
}

std::string_view os_word(PlatformOs os) {
  // A value without a case here gets the empty word after the switch.
  switch (os) {
    case PlatformOs::Windows:
      return "Windows";
    case PlatformOs::MacOs:
      return "macOS";
    case PlatformOs::Linux:
      return "Linux";
    case PlatformOs::FreeBsd:
      return "FreeBSD";
  }
  return "";
}

std::string_view arch_word(PlatformArch arch) {
  switch (arch) {
    case PlatformArch::X64:
      return "x64";
    case PlatformArch::X86:
      return "x86";
    case PlatformArch::Arm64:
      return "ARM64";
    case PlatformArch::RiscV64:
      return "RISC-V";
  }
  return "";
}

// The built-in catalogue document's list, indexed once.
const std::shared_ptr<const CatalogProducts>& builtin_catalog_index() {
  // Held as a shared pointer so that catalog_in_force can hand it out just like a runtime list. It
  // is never destroyed, so the reference returned stays good.
  static const auto* const index = new std::shared_ptr<const CatalogProducts>(
      std::make_shared<const CatalogProducts>(builtin_catalog_list()));
  return *index;
}

// What catalog_product reads. Under the catalogue lock.
const CatalogProducts& products_in_force(const CatalogState& state) {
  return state.runtime_products != nullptr ? *state.runtime_products : *builtin_catalog_index();
}

}  // namespace

const KnownProduct* known_product(std::string_view id) {
  return first_with_id(current_brand().products, id);
}

const ProductDetails* product_details(std::string_view id) {
  return product_details(current_brand(), id);
}

const ProductDetails* product_details(const Brand& brand, std::string_view id) {
  return first_with_id(brand.details, id);
}

std::optional<feed::RepositoryProduct> catalog_product(std::string_view id) {
  CatalogState& state = catalog_state();
  const std::lock_guard guard(state.lock);
  // The pointer leads into a list that the state may let go once the lock is released, so the
  // product is copied while the guard still holds.
  const feed::RepositoryProduct* product = products_in_force(state).find(id);
  return product != nullptr ? std::optional(*product) : std::nullopt;
}

CatalogProducts::CatalogProducts(std::vector<feed::RepositoryProduct> list) : list_(std::move(list)) {
  by_id_.reserve(list_.size());
  // Walks the member, not the parameter, which has been moved from. Keys and pointers both refer
  // to elements of `list_`, so it must not change afterwards. try_emplace ignores an id already
  // present, which makes the first of two duplicates win.
  for (const feed::RepositoryProduct& product : list_) by_id_.try_emplace(product.id, &product);
}

const feed::RepositoryProduct* CatalogProducts::find(std::string_view id) const {
  const auto found = by_id_.find(id);
  return found != by_id_.end() ? found->second : nullptr;
}

CatalogInForce catalog_in_force() {
  const Brand& installed = installed_or_builtin_brand();
  CatalogState& state = catalog_state();
  const std::lock_guard guard(state.lock);
  // The same choice as in current_brand, made here so that the record and the list are read under
  // a single hold of the lock.
  const Brand* record =
      installed.runtime_catalog && state.runtime_brand != nullptr ? state.runtime_brand : &installed;
  return {record, state.runtime_products != nullptr ? state.runtime_products : builtin_catalog_index()};
}

std::string product_page_url(const Brand& brand, const KnownProduct& row) {
  if (!brand.runtime_catalog) return fmt::format("{}/apps/{}", brand.website, row.id);
  // Takes the catalogue lock and reads the list in force now, even if `brand` is an earlier
  // record. The product is a private copy, so moving its page out leaves the catalogue intact.
  if (auto product = catalog_product(row.id)) return std::move(product->page.en);
  return fmt::format("{}/products/{}/", brand.website, row.id);
}

std::string product_home_url(const KnownProduct& row) {
  return product_page_url(current_brand(), row);
}

std::string product_releases_url(const KnownProduct& row) {
  return product_releases_url(current_brand(), row);
}

std::string product_source_url(const KnownProduct& row) {
  return product_source_url(current_brand(), row);
}

std::string product_releases_url(const Brand& brand, const KnownProduct& row) {
  if (brand.runtime_catalog) return product_page_url(brand, row);
  return fmt::format("{}/{}/releases", identity::kCodeHostWebsite, row.repo);
}

std::string product_source_url(const Brand& brand, const KnownProduct& row) {
  // The row's repository is used only when the flag is clear; otherwise the source address equals
  // the releases address.
  if (brand.runtime_catalog) return product_page_url(brand, row);
  return fmt::format("{}/{}", identity::kCodeHostWebsite, row.repo);
}

std::string app_id_in(const Brand& brand, const KnownProduct& row) {
  if (const AppIdEntry* entry = first_with_id(brand.app_ids, row.id)) return entry->app_id;
  return fmt::format("{}.{}", identity::kFallbackAppIdPrefix, row.id);
}

std::string product_app_id(const KnownProduct& row) {
  return app_id_in(current_brand(), row);
}

std::optional<std::string> screenshot_url(const ProductDetails& details, std::string_view name) {
  // Only names listed in `details` get an address. The base and section come from the record in
  // force, whichever record the details came from.
  if (std::ranges::find(details.screenshots, name, &ScreenshotRef::name) == details.screenshots.end()) {
    return std::nullopt;
  }
  const Brand& brand = current_brand();
  return fmt::format("{}/{}/{}/{}.jpg", brand.screenshot_base, brand.screenshot_section, details.id, name);
}

std::string platform_label(PlatformOs os, PlatformArch arch) {
  if (os == PlatformOs::MacOs) return std::string(os_word(os));
  return fmt::format("{} {}", os_word(os), arch_word(arch));
}

}  // namespace vakro::catalog
