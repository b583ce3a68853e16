#pragma once
// The window's own orders, as comparisons for std::stable_sort: the visible
// app rows by the user's sort key and direction, and the members of a
// navigation section by the catalogue's `order`. Both end every comparison
// with the row position, so no two distinct elements compare equal. Pure;
// main thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// A row and its position in `apps`.
struct RowRef {
  std::size_t position = 0;
  const AppRow* row = nullptr;
};

// True when `a` comes before `b` under the settings' sort key and direction.
[[nodiscard]] bool app_row_ordering(const ViewContext& world, const LauncherApp& app, const RowRef& a,
                                    const RowRef& b);
// The same under the key `sort` and direction `descending`.
[[nodiscard]] bool app_row_ordering(const ViewContext& world, const LauncherApp& app, settings::SortKey sort,
                                    bool descending, const RowRef& a, const RowRef& b);

// A row position, the catalogue `order` of its product (the largest value
// when the catalogue lacks it) and its product id.
struct CatalogueRef {
  std::size_t position = 0;
  std::int32_t order = 0;
  std::string_view id;
};

// The catalogue order of a product id, or the largest signed 32-bit value.
[[nodiscard]] std::int32_t catalogue_order_of(const ViewContext& world, std::string_view id);

[[nodiscard]] bool catalogue_ordering(const CatalogueRef& a, const CatalogueRef& b);

}  // namespace vakro::ui::state
