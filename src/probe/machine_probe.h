#pragma once
// The machine probe: measures this machine into a Profile. It never fails:
// each measurement that cannot be made leaves its field absent and adds an
// English note. Runs on the caller's thread and shares nothing, apart from
// the once-per-process snapshot.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "probe/profile.h"

namespace vakro::probe {

// What the probe measures through; tests give their own.
struct ProbeSources {
  const platform::Registry& registry;
  const platform::SystemInfo& system;
  const platform::FileSystem& files;
  const platform::CpuFeatureSource& cpu;
};

// This machine: the user's registry stand-in, /proc and sysfs, the file
// system and cpuid. Lives for the process.
const ProbeSources& system_probe_sources();

// Free space is measured on the volume of the working directory.
Profile probe_machine_profile(const ProbeSources& sources);
// Free space is measured on the volume of the install directory, which need
// not exist yet (its nearest existing ancestor is measured).
Profile probe_machine_profile_at(const ProbeSources& sources, const std::filesystem::path& install_directory);

// The same with the system sources.
Profile probe_machine_profile();
Profile probe_machine_profile_at(const std::filesystem::path& install_directory);

// Memory, core counts and the free space of the volume holding `path`.
void probe_resources(Profile& profile, const std::filesystem::path& path, const ProbeSources& sources);

// "sse4.2", "avx", "avx2", "fma", "avx512f", in this order, those present.
std::vector<std::string> detect_cpu_features(const platform::CpuFeatureSource& source);

// The process-wide profile: probed on first use with the system sources
// (callers that arrive meanwhile wait), then only copied.
Profile machine_profile_snapshot();

// Tests only: the next snapshot probes afresh, in the environment of the
// test case then running.
void reset_machine_profile_for_tests();

}  // namespace vakro::probe
