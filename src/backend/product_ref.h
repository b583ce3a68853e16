#pragma once
// A product of a catalogue record, proven so where a request enters the
// backend: the only ways to make one are to find an app in a record or to
// take the record's own launcher row, so whatever holds one (a queued job,
// a spawner, a worker) has its row without looking it up again. The row is
// a copy, kept as it was proven while the record in force changes.
#include <optional>
#include <string>
#include <string_view>

#include "backend/messages.h"
#include "catalog/brand.h"

namespace vakro::backend {

class ProductRef {
 public:
  // One of the record's apps: none for an id the record lacks and for the
  // launcher's own id.
  [[nodiscard]] static std::optional<ProductRef> app(const catalog::Brand& brand, std::string_view id);
  // The record's row of the launcher itself.
  [[nodiscard]] static ProductRef launcher(const catalog::Brand& brand);
  // What a job of `kind` may be for: the launcher for Launcher, an app for
  // every other kind.
  [[nodiscard]] static std::optional<ProductRef> for_job(const catalog::Brand& brand, std::string_view id,
                                                         JobKind kind);

  // The same product in `brand`: this one while `brand` is the record it
  // was proven in, else proven again there (none once the record lacks it).
  [[nodiscard]] std::optional<ProductRef> in(const catalog::Brand& brand) const;

  [[nodiscard]] const std::string& id() const { return row_.id; }
  [[nodiscard]] const catalog::KnownProduct& row() const { return row_; }
  [[nodiscard]] bool is_launcher() const { return launcher_; }

  // The same row on the same side; where it was proven does not count.
  [[nodiscard]] bool operator==(const ProductRef& other) const {
    return launcher_ == other.launcher_ && row_ == other.row_;
  }

 private:
  ProductRef(const catalog::Brand& record, catalog::KnownProduct row, bool launcher)
      : record_(&record), row_(std::move(row)), launcher_(launcher) {}

  const catalog::Brand* record_;
  catalog::KnownProduct row_;
  bool launcher_;
};

}  // namespace vakro::backend
