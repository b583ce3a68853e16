/*
 * Measures the machine in steps that fill one Profile, starting from fixed defaults. The public
 * entry points choose the path whose volume counts and pass it to probe_frame, which runs the
 * registry step, the resource step and the CPU feature step, then settles the emulated flag and
 * drops repeated notes. The first two steps are guarded, so an exception there costs a note and
 * whatever the step had not yet stored. The snapshot keeps one such profile behind a mutex and
 * hands out copies.
 */
#include "probe/machine_probe.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <set>

#include "base/log.h"
#include "platform/system_registry.h"
#include "probe/registry_probe.h"

namespace vakro::probe {
namespace {

constexpr std::string_view kLogTarget = "system_probe";
// Dividing by it rounds down: 1572864 bytes count as 1 MB.
constexpr std::uint64_t kMebibyte = 1024 * 1024;

// The architecture this program is built for.
constexpr std::string_view kBuildArchitecture =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "i686";
#else
    "unknown";
#endif

Profile starting_profile() {
  Profile profile;
  profile.os = Os::Windows;
  // Stays Other until a probe learns better, and Other keeps probe_frame from marking the process
  // as emulated. The process architecture needs no probe, as it is fixed at build time.
  profile.native_arch = Arch::Other;
  profile.process_arch = parse_arch_name(kBuildArchitecture);
  profile.package_family = PackageFamily::Other;
  return profile;
}

// Contains a fault of one probe step so the rest of the probe goes on; the
// fault is still logged as every fault is.
template <typename Step>
bool run_guarded(Step&& step) {
  // Fields and notes that the step stored before it threw stay in the profile; nothing is rolled
  // back.
  try {
    step();
    return true;
  } catch (const std::exception& fault) {
    log::error(kLogTarget, "internal error: {}", fault.what());
  } catch (...) {
    log::error(kLogTarget, "internal error: unknown fault");
  }
  return false;
}

void remove_repeated_notes(std::vector<std::string>& notes) {
  std::set<std::string> seen;
  // insert reports false for a text already seen, so the first of equal notes stays. The set holds
  // copies because erase_if moves the strings of the vector while it runs.
  std::erase_if(notes, [&](const std::string& note) { return !seen.insert(note).second; });
}

// The canonical path of `path`, or of its nearest ancestor that exists.
std::optional<std::filesystem::path> resolve_volume_path(std::filesystem::path path,
                                                         const platform::FileSystem& files) {
  // Needed before the climb below: the parents of a relative a/b are a and then the empty path, so
  // the climb would end without reaching a real directory.
  if (!path.is_absolute()) {
    auto working_directory = files.current_directory();
    if (!working_directory) return std::nullopt;
    path = *working_directory / path;
  }
  // If only /opt exists, /opt/app/new is tried first, then /opt/app, then /opt.
  for (;;) {
    auto resolved = files.canonical(path);
    if (resolved) return *resolved;
    // Only a missing path justifies going up. After another error, such as denied access, the path
    // may exist on a different volume from its parent.
    if (resolved.error() != std::errc::no_such_file_or_directory) return std::nullopt;
    std::filesystem::path parent = path.parent_path();
    // The root is its own parent, so without this test the loop would not end there.
    if (parent.empty() || parent == path) return std::nullopt;
    path = std::move(parent);
  }
}

bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  // Compares whole components, so /data is no prefix of /data2. mismatch also stops at the end of
  // the shorter path, which then fails the test if the prefix has parts left.
  return std::ranges::mismatch(prefix, path).in1 == prefix.end();
}

// The volume mounted deepest above `path`; of equal depths the one listed last.
std::optional<platform::Volume> volume_holding(const std::filesystem::path& path,
                                               const ProbeSources& sources) {
  std::optional<platform::Volume> best;
  std::ptrdiff_t best_depth = 0;
  for (const platform::Volume& volume : sources.system.volumes()) {
    // The path is canonical already, so the mount point must be too, or a symbolic link in it
    // would hide the match.
    auto mount = sources.files.canonical(volume.mount_path);
    if (!mount || !starts_with_components(path, *mount)) continue;
    // The root counts as 1 and /home as 2, so /home/user is assigned to /home when both are
    // mounted.
    const std::ptrdiff_t depth = std::distance(mount->begin(), mount->end());
    if (!best || depth >= best_depth) {
      best = volume;
      best_depth = depth;
    }
  }
  return best;
}

Profile probe_frame(const ProbeSources& sources, const std::filesystem::path& path) {
  Profile profile = starting_profile();
  if (!run_guarded([&] { probe_windows_registry(profile, sources.registry); })) {
    profile.notes.emplace_back("Operating system probe failed; some checks skipped");
  }
  if (!run_guarded([&] { probe_resources(profile, path, sources); })) {
    profile.notes.emplace_back("Resource probe failed; some checks skipped");
  }
  profile.cpu.features = detect_cpu_features(sources.cpu);
  // Once more after both probes: a registry probe cut short by a fault may
  // have stored the architecture without judging it.
  if (profile.native_arch != Arch::Other && profile.process_arch != Arch::Other &&
      profile.native_arch != profile.process_arch) {
    profile.emulated = true;
  }
  // Runs after both probes so that repeats across them are caught as well.
  remove_repeated_notes(profile.notes);
  return profile;
}

}  // namespace

const ProbeSources& system_probe_sources() {
  static const platform::LinuxSystemInfo system;
  static const platform::LinuxFileSystem files;
  static const platform::CpuidFeatureSource cpu;
  // Holds references to the objects above, which is why they are static too and come first.
  static const ProbeSources sources{platform::machine_registry(), system, files, cpu};
  return sources;
}

Profile probe_machine_profile(const ProbeSources& sources) {
  auto working_directory = sources.files.current_directory();
  if (working_directory) return probe_frame(sources, *working_directory);
  // The path is a placeholder that lets memory, core counts and the registry still be measured
  // without a working directory.
  Profile profile = probe_frame(sources, ".");
  profile.notes.emplace_back("Working directory unavailable; disk check skipped");
  return profile;
}

Profile probe_machine_profile_at(const ProbeSources& sources,
                                 const std::filesystem::path& install_directory) {
  return probe_frame(sources, install_directory);
}

Profile probe_machine_profile() {
  return probe_machine_profile(system_probe_sources());
}

Profile probe_machine_profile_at(const std::filesystem::path& install_directory) {
  return probe_machine_profile_at(system_probe_sources(), install_directory);
}

void probe_resources(Profile& profile, const std::filesystem::path& path, const ProbeSources& sources) {
  const std::uint64_t memory = sources.system.total_memory_bytes();
  // A total of 0 means the source could not tell, so the field stays empty rather than claiming no
  // memory.
  if (memory > 0) {
    profile.ram_mb = memory / kMebibyte;
  } else {
    profile.notes.emplace_back("RAM probe unavailable");
  }
  const std::size_t physical = sources.system.physical_core_count();
  const std::size_t logical = sources.system.logical_processor_count();
  // A count of 0 becomes none as well; either one missing adds the same single note.
  profile.cpu.physical_cores = physical > 0 ? std::optional<std::uint64_t>(physical) : std::nullopt;
  profile.cpu.logical_cores = logical > 0 ? std::optional<std::uint64_t>(logical) : std::nullopt;
  if (physical == 0 || logical == 0) profile.notes.emplace_back("CPU core count probe incomplete");

  // The disk comes last because its failures return early; a measurement placed after it would be
  // lost with them.
  const std::optional<std::filesystem::path> resolved = resolve_volume_path(path, sources.files);
  if (!resolved) {
    profile.notes.emplace_back("Install volume could not be resolved; disk check skipped");
    return;
  }
  const std::optional<platform::Volume> volume = volume_holding(*resolved, sources);
  if (!volume) {
    profile.notes.emplace_back("Install volume free space unavailable; disk check skipped");
    return;
  }
  profile.disk_free_mb = volume->free_bytes / kMebibyte;
}

// check_cpu looks requirements up among these names, so their spelling has to agree with the one
// candidates use.
std::vector<std::string> detect_cpu_features(const platform::CpuFeatureSource& source) {
  const platform::CpuFeatures found = source.features();
  std::vector<std::string> names;
  if (found.sse42) names.emplace_back("sse4.2");
  if (found.avx) names.emplace_back("avx");
  if (found.avx2) names.emplace_back("avx2");
  if (found.fma) names.emplace_back("fma");
  if (found.avx512f) names.emplace_back("avx512f");
  return names;
}

namespace {

// The lock guards the profile and is also held during the first probe.
struct Snapshot {
  std::mutex lock;
  std::optional<Profile> profile;  // probed on first use
};

Snapshot& snapshot() {
  // Never destroyed: threads that outlive main may still ask for it.
  static auto* const made = new Snapshot;
  return *made;
}

}  // namespace

Profile machine_profile_snapshot() {
  Snapshot& made = snapshot();
  const std::lock_guard guard(made.lock);
  // If the probe throws, the profile stays empty and the next caller probes again.
  if (!made.profile) made.profile = probe_machine_profile();
  // The copy is made before the guard releases the lock, so a reset cannot interfere with it.
  return *made.profile;
}

void reset_machine_profile_for_tests() {
  Snapshot& made = snapshot();
  const std::lock_guard guard(made.lock);
  made.profile.reset();
}

}  // namespace vakro::probe
