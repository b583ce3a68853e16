// Each case starts with the built-in catalogue record in force and the
// budget of accepted lists unused.
#include "catalog/brand.h"
#include "support/each_case.h"

namespace {
[[maybe_unused]] const bool kFresh =
    vakro::test_support::reset_before_each_case(vakro::catalog::reset_catalog_for_tests);
}  // namespace
