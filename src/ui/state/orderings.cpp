/*
 * Decides which of two row references comes first, by one sort key or by catalogue order. For the
 * app rows, the key's value is taken from the row, compared, and reversed when descending; a tie
 * falls through to the positions. The catalogue comparison reads only numbers already stored in
 * its references, so the lookup by id has to come before the sort.
 */
#include "ui/state/orderings.h"

#include <compare>
#include <limits>
#include <optional>

#include "catalog/va_version.h"
#include "settings/settings.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {
namespace {

using settings::SortKey;

// Smaller ranks come first when ascending: an available update (0) precedes an up-to-date app (2).
std::uint8_t status_rank(UpdateState state) {
  switch (state) {
    case UpdateState::UpdateAvailable:
      return 0;
    case UpdateState::InstalledUnknown:
      return 1;
    case UpdateState::UpToDate:
      return 2;
    case UpdateState::Installable:
      return 3;
    case UpdateState::Checking:
      return 4;
    case UpdateState::NotAvailable:
      return 5;
    case UpdateState::ComingSoon:
      return 6;
  }
  return 4;
}

// Null covers both an app that is not installed and an installed one whose version is unknown. The
// pointer leads into the row, so it must not outlive it.
const catalog::SemanticVersion* installed_version(const AppRow& row) {
  return row.installed && row.installed->version ? &*row.installed->version : nullptr;
}

const catalog::SemanticVersion* latest_version(const AppRow& row) {
  const catalog::Release* release = row.release();
  return release != nullptr && release->version ? &*release->version : nullptr;
}

std::optional<std::int64_t> published_at(const AppRow& row) {
  const catalog::Release* release = row.release();
  return release != nullptr ? release->published_at : std::nullopt;
}

// A value present in one row only puts that row first in either direction;
// absent in both is a tie.
template <typename Value, typename Compare>
std::strong_ordering compare_optional(const Value& a, const Value& b, bool descending, Compare compare) {
  if (a && b) {
    const std::strong_ordering order = compare(*a, *b);
    // Comparing 0 with the ordering swaps less and greater and leaves equal alone.
    return descending ? 0 <=> order : order;
  }
  if (a) return std::strong_ordering::less;
  if (b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace

bool app_row_ordering(const ViewContext& world, const LauncherApp& app, const RowRef& a, const RowRef& b) {
  return app_row_ordering(world, app, app.settings.sort, app.settings.sort_descending, a, b);
}

bool app_row_ordering(const ViewContext& world, const LauncherApp& app, SortKey sort, bool descending,
                      const RowRef& a, const RowRef& b) {
  std::strong_ordering order = std::strong_ordering::equal;
  switch (sort) {
    case SortKey::Suite:
      // Descending reverses the whole list here, while the other keys keep tied rows in ascending
      // position.
      return descending ? a.position > b.position : a.position < b.position;
    case SortKey::Name:
      order = a.row->product->display_name.compare(b.row->product->display_name) <=> 0;
      if (descending) order = 0 <=> order;
      break;
    case SortKey::Status: {
      const auto rank = [&](const AppRow& row) {
        return status_rank(update_target_of(world, row, app.can_install));
      };
      order = rank(*a.row) <=> rank(*b.row);
      if (descending) order = 0 <=> order;
      break;
    }
    case SortKey::Installed:
      // The direction is passed in rather than applied afterwards; a later reversal would move
      // rows without a version to the front when descending.
      order = compare_optional(installed_version(*a.row), installed_version(*b.row), descending,
                               catalog::compare_precedence);
      break;
    case SortKey::Latest:
      order = compare_optional(latest_version(*a.row), latest_version(*b.row), descending,
                               catalog::compare_precedence);
      break;
    case SortKey::Released:
      order = compare_optional(published_at(*a.row), published_at(*b.row), descending,
                               [](std::int64_t x, std::int64_t y) { return x <=> y; });
      break;
  }
  if (order != 0) return order < 0;
  return a.position < b.position;
}

std::int32_t catalogue_order_of(const ViewContext& world, std::string_view id) {
  const feed::RepositoryProduct* product = world.catalog_entry(id);
  return product != nullptr ? product->order : std::numeric_limits<std::int32_t>::max();
}

bool catalogue_ordering(const CatalogueRef& a, const CatalogueRef& b) {
  // Products missing from the catalogue share the largest order, so they end up last, by position.
  if (a.order != b.order) return a.order < b.order;
  return a.position < b.position;
}

}  // namespace vakro::ui::state
