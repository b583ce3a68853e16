#include "backend/product_ref.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vakro::backend {
namespace {

catalog::KnownProduct row(std::string id, std::string display_name = {}) {
  catalog::KnownProduct made;
  made.id = std::move(id);
  made.display_name = std::move(display_name);
  return made;
}

catalog::Brand record(std::string_view photo_name) {
  catalog::Brand made;
  made.launcher = row("vezuzorari", "Vakro Launcher");
  made.products = {row("daduded", std::string(photo_name)), row("raded")};
  return made;
}

// What a job of each kind may be for: an app of the record, or the
// launcher itself for its own update; ids are compared byte for byte.
TEST(ProductRef, AJobsIdIsProvenAgainstItsKind) {
  const catalog::Brand brand = record("Vakro Photo");
  const struct {
    std::string_view id;
    JobKind kind;
    bool proven;
  } cases[] = {
      {"daduded", JobKind::Install, true},     {"raded", JobKind::Rollback, true},
      {"vezuzorari", JobKind::Launcher, true}, {"vezuzorari", JobKind::Install, false},
      {"daduded", JobKind::Launcher, false},   {"Daduded", JobKind::Remove, false},
      {"", JobKind::Install, false},           {"nope", JobKind::Install, false},
  };
  for (const auto& c : cases) {
    const std::optional<ProductRef> product = ProductRef::for_job(brand, c.id, c.kind);
    ASSERT_EQ(product.has_value(), c.proven) << c.id << " " << job_kind_name(c.kind);
    if (!product) continue;
    EXPECT_EQ(product->id(), c.id);
    EXPECT_EQ(product->is_launcher(), c.kind == JobKind::Launcher);
  }
  EXPECT_EQ(ProductRef::app(brand, "daduded")->row().display_name, "Vakro Photo");
  EXPECT_EQ(ProductRef::launcher(brand).row().display_name, "Vakro Launcher");
}

// The row stays as proven while its record is in force; another record
// gives its own row, or none once it lacks the product.
TEST(ProductRef, ItIsProvenAgainInAnotherRecord) {
  const catalog::Brand first = record("Vakro Photo");
  const catalog::Brand renamed = record("Vakro Photo 2");
  catalog::Brand without = record("Vakro Photo");
  without.products.erase(without.products.begin());

  const ProductRef photo = ProductRef::app(first, "daduded").value();
  EXPECT_EQ(photo.in(first), photo);
  EXPECT_EQ(photo.in(renamed)->row().display_name, "Vakro Photo 2");
  EXPECT_EQ(photo.in(without), std::nullopt);
  EXPECT_EQ(ProductRef::launcher(first).in(without), ProductRef::launcher(without));
}

}  // namespace
}  // namespace vakro::backend
