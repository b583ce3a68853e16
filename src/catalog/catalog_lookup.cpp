#include "catalog/catalog_lookup.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "catalog/builtin_catalog.h"
#include "catalog/catalog_state.h"
#include "identity/maker.h"

namespace vakro::catalog {
namespace {

template <typename List>
auto first_with_id(const List& list, std::string_view id) -> decltype(&list.front()) {
  const auto it = std::ranges::find_if(list, [id](const auto& entry) { return entry.id == id; });
  return it == list.end() ? nullptr : &*it;
}

std::string_view os_word(PlatformOs os) {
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
  if (state.runtime_brand != nullptr) {
    const feed::RepositoryProduct* product = first_with_id(state.runtime_products, id);
    return product != nullptr ? std::optional(*product) : std::nullopt;
  }
  const std::vector<feed::RepositoryProduct>& products = builtin_catalog_list();
  const auto it = std::ranges::find(products, id, &feed::RepositoryProduct::id);
  return it != products.end() ? std::optional(*it) : std::nullopt;
}

std::string product_page_url(const Brand& brand, const KnownProduct& row) {
  if (!brand.runtime_catalog) return fmt::format("{}/apps/{}", brand.website, row.id);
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
