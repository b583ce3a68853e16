/*
 * Owns the single catalogue state, made on first use and never destroyed.
 */
#include "catalog/catalog_state.h"

namespace vakro::catalog {

CatalogState& catalog_state() {
  static CatalogState* const state = new CatalogState;
  return *state;
}

}  // namespace vakro::catalog
