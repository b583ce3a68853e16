// Each case starts in English, with the language detected from its own
// environment.
#include "support/each_case.h"
#include "text/language.h"

namespace {
[[maybe_unused]] const bool kFresh =
    vakro::test_support::reset_before_each_case(vakro::text::reset_language_for_tests);
}  // namespace
