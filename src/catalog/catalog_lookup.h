#pragma once
// Finding a product in the record in force and forming its addresses and
// labels. Each call reads the record through current_brand at that moment;
// rows and details returned live as long as the process. Any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/brand.h"
#include "feed/repository_product.h"
#include "model/platform_codes.h"

namespace vakro::catalog {

using model::PlatformArch;
using model::PlatformOs;

// The first row (or details) of that id in the record in force, or null.
// The launcher is in neither list.
[[nodiscard]] const KnownProduct* known_product(std::string_view id);
[[nodiscard]] const ProductDetails* product_details(std::string_view id);
// The same in `brand`.
[[nodiscard]] const ProductDetails* product_details(const Brand& brand, std::string_view id);

// A copy of the catalogue's product of that id: from the runtime list once a
// runtime catalogue exists, else from the built-in catalogue document.
[[nodiscard]] std::optional<feed::RepositoryProduct> catalog_product(std::string_view id);

// A catalogue's product list with its index by id, found without a copy.
// Never changed once made, so any thread may read it.
class CatalogProducts {
 public:
  explicit CatalogProducts(std::vector<feed::RepositoryProduct> list);
  // The index points into the list.
  CatalogProducts(const CatalogProducts&) = delete;
  CatalogProducts& operator=(const CatalogProducts&) = delete;

  // The first product of that id, or null.
  [[nodiscard]] const feed::RepositoryProduct* find(std::string_view id) const;
  [[nodiscard]] const std::vector<feed::RepositoryProduct>& list() const { return list_; }

 private:
  std::vector<feed::RepositoryProduct> list_;
  std::unordered_map<std::string_view, const feed::RepositoryProduct*> by_id_;
};

// The record in force and the list catalog_product reads, taken together,
// so that a catalogue put in force meanwhile cannot give the one without
// the other.
struct CatalogInForce {
  const Brand* record = nullptr;
  std::shared_ptr<const CatalogProducts> products;
};
[[nodiscard]] CatalogInForce catalog_in_force();

// With `runtime_catalog` set: the catalogue product's English page, or
// "{website}/products/{id}/" when the catalogue lacks it. Clear:
// "{website}/apps/{id}".
[[nodiscard]] std::string product_page_url(const Brand& brand, const KnownProduct& row);
[[nodiscard]] std::string product_home_url(const KnownProduct& row);
// With `runtime_catalog` set both are the product's page; clear, they are the
// row's repository on the code-hosting service (its releases page, its root).
[[nodiscard]] std::string product_releases_url(const KnownProduct& row);
[[nodiscard]] std::string product_source_url(const KnownProduct& row);
[[nodiscard]] std::string product_releases_url(const Brand& brand, const KnownProduct& row);
[[nodiscard]] std::string product_source_url(const Brand& brand, const KnownProduct& row);

// The record's application id for the row, or the fallback prefix, a dot and
// the id when the record does not list it.
[[nodiscard]] std::string app_id_in(const Brand& brand, const KnownProduct& row);
[[nodiscard]] std::string product_app_id(const KnownProduct& row);

// "{screenshot_base}/{screenshot_section}/{id}/{name}.jpg" for a picture the
// details list, else none.
[[nodiscard]] std::optional<std::string> screenshot_url(const ProductDetails& details, std::string_view name);

// "macOS" for any macOS; otherwise the system's word, a blank and the
// architecture's ("Windows x64", "Linux RISC-V").
[[nodiscard]] std::string platform_label(PlatformOs os, PlatformArch arch);

}  // namespace vakro::catalog
