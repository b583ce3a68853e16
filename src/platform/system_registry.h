#pragma once
// This user's registry stand-in: the folder "vakro-registry" in the per-user
// data folder, shared by the launcher and the small stand-in programs.
#include <filesystem>
#include <optional>

#include "platform/registry.h"

namespace vakro::platform {

// None when there is no per-user data folder.
std::optional<std::filesystem::path> registry_folder();

// The registry stand-in in `registry_folder()`, seeded on first use with
// the machine facts Linux knows, as Windows fills those keys at each start.
// Without a data folder every call fails. Lives for the process; callable
// from any thread.
Registry& machine_registry();

// Tests only: the next use finds and seeds the registry stand-in afresh in
// the `registry_folder()` of the environment then, so that a test case that
// sets its own data folder uses its own registry.
void reset_machine_registry_for_tests();

}  // namespace vakro::platform
