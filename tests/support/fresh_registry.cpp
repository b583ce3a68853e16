// Each case's registry stand-in, and the machine profile read through it,
// come from the data folder the case sets up.
#include "platform/system_registry.h"
#include "probe/machine_probe.h"
#include "support/each_case.h"

namespace {
[[maybe_unused]] const bool kFresh = vakro::test_support::reset_before_each_case([] {
  vakro::platform::reset_machine_registry_for_tests();
  vakro::probe::reset_machine_profile_for_tests();
});
}  // namespace
