/*
 * Makes product references only from rows of a catalogue record, keeping apps and the launcher
 * apart, and renews an older reference by its id when another record is in force.
 */
#include "backend/product_ref.h"

#include <algorithm>

namespace vakro::backend {

std::optional<ProductRef> ProductRef::app(const catalog::Brand& brand, std::string_view id) {
  if (id == brand.launcher.id) return std::nullopt;
  const auto found = std::ranges::find(brand.products, id, &catalog::KnownProduct::id);
  if (found == brand.products.end()) return std::nullopt;
  return ProductRef(brand, *found, false);
}

ProductRef ProductRef::launcher(const catalog::Brand& brand) {
  return ProductRef(brand, brand.launcher, true);
}

std::optional<ProductRef> ProductRef::for_job(const catalog::Brand& brand, std::string_view id,
                                              JobKind kind) {
  if (kind != JobKind::Launcher) return app(brand, id);
  if (id != brand.launcher.id) return std::nullopt;
  return launcher(brand);
}

std::optional<ProductRef> ProductRef::in(const catalog::Brand& brand) const {
  // Compares the record's address, not its content: an equal copy at another address still leads
  // to a new lookup.
  if (&brand == record_) return *this;
  if (launcher_) return launcher(brand);
  return app(brand, id());
}

}  // namespace vakro::backend
