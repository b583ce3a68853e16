/*
 * Probes a machine described by fakes and checks the profile that comes back, its notes included.
 * The fixture holds a registry, a system, a file system and a CPU source that together describe a
 * healthy machine; a test changes some of them and then probes, so its expectations are
 * differences from that baseline. The install-volume cases are table rows that edit the same fakes
 * before one shared test body runs. The tests at the end use the real Linux sources instead, so
 * they check presence, agreement between threads, or equality with facts read separately.
 */
#include "probe/machine_probe.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/file_registry.h"
#include "platform/machine_facts.h"
#include "platform/system_fakes.h"
#include "probe/print_profile.h"
#include "probe/scripted_registry.h"
#include "support/named_rows.h"

namespace vakro::probe {

namespace {

using platform::Volume;
using platform::testing::FakeCpuFeatures;
using platform::testing::FakeFileSystem;
using platform::testing::FakeSystemInfo;
using platform::testing::TemporaryFolder;
using rows::PrintTo;
using rows::row_name;
using testing::ScriptedRegistry;

// The 64-bit type matters: 16 * 1024 * kMebibyte is 17179869184 bytes, which does not fit in 32
// bits.
constexpr std::uint64_t kMebibyte = 1024 * 1024;

// A healthy machine: Windows 11 in the registry, 16 GiB, 4 cores of 2
// threads, and a C: volume at "/C" with 100 GiB free.
class MachineProbeTest : public ::testing::Test {
 protected:
  // The working directory lies under /C, so the entry point that takes no path measures the same
  // volume as a probe of "/C". Both folders are added because a mount point or directory has to
  // resolve in the fake file system before it can be matched.
  MachineProbeTest() {
    testing::seed_windows_11(registry_);
    system_.memory_bytes = 16 * 1024 * kMebibyte;
    system_.physical_cores = 4;
    system_.logical_processors = 8;
    system_.volume_list = {Volume{"/C", 100 * 1024 * kMebibyte}};
    files_.working_directory = std::filesystem::path("/C/Users/me");
    files_.add("/C");
    files_.add("/C/Users/me");
  }

  // The sources refer to the fixture's own members, so a fake changed between two probes in one
  // test affects the second probe.
  ProbeSources sources() const { return {registry_, system_, files_, cpu_}; }
  Profile probe_at(const std::filesystem::path& path) const {
    return probe_machine_profile_at(sources(), path);
  }

  ScriptedRegistry registry_;
  FakeSystemInfo system_;
  FakeFileSystem files_;
  FakeCpuFeatures cpu_;
};

TEST_F(MachineProbeTest, MeasuresAHealthyMachine) {
  // The one feature set to false must be missing from the expected feature list below.
  cpu_.value = {.sse42 = true, .avx = true, .avx2 = true, .fma = true, .avx512f = false};
  Profile expected;
  expected.os_name = "Windows 11 Pro";
  expected.os_version = "22631.4317";
  expected.windows_build = 22631;
  expected.windows_ubr = 4317;
  expected.native_arch = Arch::X64;
  expected.process_arch = Arch::X64;
  expected.cpu = Cpu{"AMD EPYC", 4, 8, {"sse4.2", "avx", "avx2", "fma"}};
  // 16 * 1024 MiB of memory gives 16384, and the volume's 100 * 1024 MiB gives 102400.
  expected.ram_mb = 16384;
  expected.disk_free_mb = 102400;
  expected.gpus = {Gpu{"Radeon RX 580", "AMD", 8192}};
  EXPECT_EQ(probe_machine_profile(sources()), expected);
}

TEST_F(MachineProbeTest, RoundsMemoryAndFreeSpaceDown) {
  // Both sizes are one byte short of a whole mebibyte count, 8192 and 512. Rounding to the nearest
  // would report those numbers; rounding down gives 8191 and 511.
  system_.memory_bytes = 8 * 1024 * kMebibyte - 1;
  system_.volume_list = {Volume{"/C", 536870911}};
  const Profile profile = probe_at("/C");
  EXPECT_EQ(profile.ram_mb, 8191u);
  EXPECT_EQ(profile.disk_free_mb, 511u);
  EXPECT_TRUE(profile.notes.empty());
}

TEST_F(MachineProbeTest, NotesMemoryAndCoresItCannotMeasure) {
  // Zero is how a source says it could not measure. The profile then holds no value rather than 0,
  // and a note explains the gap, while the logical count that was measured is kept.
  system_.memory_bytes = 0;
  system_.physical_cores = 0;
  const Profile profile = probe_at("/C");
  EXPECT_EQ(profile.ram_mb, std::nullopt);
  EXPECT_EQ(profile.cpu.physical_cores, std::nullopt);
  EXPECT_EQ(profile.cpu.logical_cores, 8u);
  EXPECT_EQ(profile.notes,
            (std::vector<std::string>{"RAM probe unavailable", "CPU core count probe incomplete"}));

  // Now the other count is the missing one. Either zero gives the same core note, and the RAM note
  // stays because the memory is still 0.
  system_.physical_cores = 4;
  system_.logical_processors = 0;
  EXPECT_EQ(probe_at("/C").notes,
            (std::vector<std::string>{"RAM probe unavailable", "CPU core count probe incomplete"}));
}

// Where the free space of an install directory is measured.
struct VolumeRow {
  std::string_view name;
  // Runs on top of the healthy machine the fixture has already built, so a row states only what it
  // adds or breaks, and the C: volume with 102400 MiB is still listed.
  std::function<void(FakeSystemInfo&, FakeFileSystem&)> arrange;
  std::filesystem::path install_directory;
  std::optional<std::uint64_t> disk_free_mb;
  std::vector<std::string> notes;
};

// The fixture is built afresh for each row, so what one row arranges cannot leak into the next.
class InstallVolumeTest : public MachineProbeTest, public ::testing::WithParamInterface<VolumeRow> {};

TEST_P(InstallVolumeTest, MeasuresTheVolumeHoldingTheDirectory) {
  GetParam().arrange(system_, files_);
  const Profile profile = probe_at(GetParam().install_directory);
  EXPECT_EQ(profile.disk_free_mb, GetParam().disk_free_mb);
  EXPECT_EQ(profile.notes, GetParam().notes);
}

// The two notes mark different failures. This one means the directory itself could not be
// resolved; the next means it was resolved but no listed volume contains it, as with the network
// share below.
constexpr std::string_view kUnresolved = "Install volume could not be resolved; disk check skipped";
constexpr std::string_view kNoVolume = "Install volume free space unavailable; disk check skipped";

const VolumeRow kVolumeRows[] = {
    {"MissingDirectoryMeasuredOnItsNearestAncestor",
     [](FakeSystemInfo& s, FakeFileSystem& f) {
       // Neither 1.2 nor Tool exists, so the walk climbs from /D/Apps/Tool/1.2 to /D/Apps, which
       // lies on /D. The answer 7 also shows that the C: volume was not used.
       s.volume_list.push_back(Volume{"/D", 7 * kMebibyte});
       f.add("/D");
       f.add("/D/Apps");
     },
     "/D/Apps/Tool/1.2",
     7,
     {}},
    {"DriveThatDoesNotExist",
     [](FakeSystemInfo&, FakeFileSystem&) {},
     "/Z/Apps",
     std::nullopt,
     {std::string(kUnresolved)}},
    {"AccessDeniedStopsTheWalk",
     [](FakeSystemInfo&, FakeFileSystem& f) {
       // A missing folder sends the walk to its parent, but a refused one must end it. Had the
       // walk gone on from /C/Secret to /C, the row would report 102400 for a place that could not
       // be examined.
       f.canonical_paths.insert_or_assign(
           "/C/Secret", std::unexpected(std::make_error_code(std::errc::permission_denied)));
     },
     "/C/Secret/App",
     std::nullopt,
     {std::string(kUnresolved)}},
    {"NetworkShareIsNoListedVolume",
     [](FakeSystemInfo&, FakeFileSystem& f) { f.add("/net/share"); },
     "/net/share",
     std::nullopt,
     {std::string(kNoVolume)}},
    {"VolumeMountedInAFolderWins",
     [](FakeSystemInfo& s, FakeFileSystem& f) {
       // Both /C and /C/Data contain the directory; the deeper mount point has to win, giving 3
       // and not 102400.
       s.volume_list.push_back(Volume{"/C/Data", 3 * kMebibyte});
       f.add("/C/Data");
       f.add("/C/Data/Apps");
     },
     "/C/Data/Apps",
     3,
     {}},
    {"FolderNamesAreComparedWhole",
     [](FakeSystemInfo& s, FakeFileSystem& f) {
       // The text "/C/DataSets" starts with "/C/Data", yet it is a sibling folder. Comparing plain
       // string prefixes would pick the 3 MiB volume instead of /C.
       s.volume_list.push_back(Volume{"/C/Data", 3 * kMebibyte});
       f.add("/C/Data");
       f.add("/C/DataSets");
     },
     "/C/DataSets",
     102400,
     {}},
    {"LaterOfTwoEqualMountPointsWins",
     [](FakeSystemInfo& s, FakeFileSystem& f) {
       // The mount point is resolved before it is compared, so /mnt/alias becomes /C and ties with
       // the first volume. The later entry wins the tie: 5, not 102400.
       s.volume_list.push_back(Volume{"/mnt/alias", 5 * kMebibyte});
       f.canonical_paths.insert_or_assign("/mnt/alias", std::filesystem::path("/C"));
     },
     "/C",
     5,
     {}},
    {"MountPointThatDoesNotResolveIsPassedOver",
     [](FakeSystemInfo& s, FakeFileSystem&) {
       // /C/Gone is listed as a volume but never added to the file system, so it cannot be
       // matched. The install directory climbs to /C and is measured there, and the skipped volume
       // leaves no note.
       s.volume_list.push_back(Volume{"/C/Gone", 1 * kMebibyte});
     },
     "/C/Gone/App",
     102400,
     {}},
    {"LinksAreFollowed",
     [](FakeSystemInfo& s, FakeFileSystem& f) {
       // By its spelling /C/Link/... belongs to /C. The volume is chosen from the resolved path
       // /D/Target, which lies under /D, hence 9.
       s.volume_list.push_back(Volume{"/D", 9 * kMebibyte});
       f.add("/D");
       f.canonical_paths.insert_or_assign("/C/Link", std::filesystem::path("/D/Target"));
     },
     "/C/Link",
     9,
     {}},
    {"RelativeToTheWorkingDirectory",
     [](FakeSystemInfo& s, FakeFileSystem& f) {
       // "Apps/Tool" is taken from /C/Users/me and climbs back to that folder, whose deepest
       // containing volume is /C/Users. That mount point needs its own add below, or it would be
       // passed over like /C/Gone.
       s.volume_list.push_back(Volume{"/C/Users", 2 * kMebibyte});
       f.add("/C/Users");
     },
     "Apps/Tool",
     2,
     {}},
    {"RelativeWithoutAWorkingDirectory",
     [](FakeSystemInfo&, FakeFileSystem& f) {
       // A relative path has nothing to start from here. An absolute path is not affected by this
       // failure, as the last check of NotesAMissingWorkingDirectoryLast shows.
       f.working_directory = std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
     },
     "Apps",
     std::nullopt,
     {std::string(kUnresolved)}},
};

INSTANTIATE_TEST_SUITE_P(Volumes, InstallVolumeTest, ::testing::ValuesIn(kVolumeRows), row_name<VolumeRow>);

TEST_F(MachineProbeTest, NotesAMissingWorkingDirectoryLast) {
  files_.working_directory = std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  // Removing the update revision brings in a registry note, so the order of the notes can be seen:
  // registry first, then disk, then the entry point's own. The assertion stops the test if nothing
  // was removed, since the expected list would then be wrong.
  ASSERT_TRUE(registry_.inner.delete_value(platform::kLocalMachine64, testing::kCurrentVersion, "UBR"));
  const Profile profile = probe_machine_profile(sources());
  EXPECT_EQ(profile.disk_free_mb, std::nullopt);
  EXPECT_EQ(profile.notes,
            (std::vector<std::string>{"Windows update revision was unavailable.", std::string(kUnresolved),
                                      "Working directory unavailable; disk check skipped"}));
  // Only the working-directory entry point adds that note.
  EXPECT_EQ(probe_at("/C").notes, (std::vector<std::string>{"Windows update revision was unavailable."}));
}

TEST_F(MachineProbeTest, KeepsWhatTheRegistryProbeStoredBeforeAFault) {
  // The fault strikes after the version values are read and before the architecture and CPU brand.
  // What was stored earlier stays, the later fields keep Arch::Other and no value, and the
  // resource probe still runs. The profile gets only a general note; the fault's own text goes to
  // the log.
  registry_.fault_on_open = std::string(testing::kEnvironment);
  log::Capture capture;
  const Profile profile = probe_at("/C");
  EXPECT_EQ(profile.os_name, "Windows 11 Pro");
  EXPECT_EQ(profile.os_version, "22631.4317");
  EXPECT_EQ(profile.windows_build, 22631u);
  EXPECT_EQ(profile.windows_ubr, 4317u);
  EXPECT_EQ(profile.native_arch, Arch::Other);
  EXPECT_EQ(profile.cpu.brand, std::nullopt);
  EXPECT_EQ(profile.ram_mb, 16384u);
  EXPECT_EQ(profile.disk_free_mb, 102400u);
  EXPECT_EQ(profile.notes, (std::vector<std::string>{"Operating system probe failed; some checks skipped"}));
  EXPECT_TRUE(capture.contains(log::Level::Error, "system_probe", "internal error: scripted fault"));
}

// Answers the memory and core questions and throws only when asked for volumes. The physical count
// of 0 makes a note arise before the fault, so the test can tell that earlier notes survive as
// well as earlier values.
struct FaultingVolumes final : platform::SystemInfo {
  std::uint64_t total_memory_bytes() const override { return 4 * 1024 * kMebibyte; }
  std::size_t physical_core_count() const override { return 0; }
  std::size_t logical_processor_count() const override { return 2; }
  std::vector<Volume> volumes() const override { throw std::runtime_error("mount table fault"); }
};

TEST_F(MachineProbeTest, KeepsWhatTheResourceProbeStoredBeforeAFault) {
  const FaultingVolumes system;
  log::Capture capture;
  const Profile profile = probe_machine_profile_at({registry_, system, files_, cpu_}, "/C");
  EXPECT_EQ(profile.ram_mb, 4096u);
  EXPECT_EQ(profile.cpu.logical_cores, 2u);
  EXPECT_EQ(profile.disk_free_mb, std::nullopt);
  EXPECT_EQ(profile.os_name, "Windows 11 Pro");
  EXPECT_EQ(profile.notes, (std::vector<std::string>{"CPU core count probe incomplete",
                                                     "Resource probe failed; some checks skipped"}));
  EXPECT_TRUE(capture.contains(log::Level::Error, "system_probe", "internal error: mount table fault"));
}

TEST_F(MachineProbeTest, ListsARepeatedNoteOnce) {
  const auto adapter = [](std::string_view subkey) {
    return std::string(testing::kAdapters) + "\\" + std::string(subkey);
  };
  // Two adapters end up without a memory size: 0000 loses the one it had, and 0001 is created with
  // a name alone. Both stay in the GPU list, but the note they share appears once.
  ASSERT_TRUE(registry_.inner.delete_value(platform::kLocalMachine64, adapter("0000"),
                                           "HardwareInformation.qwMemorySize"));
  ASSERT_TRUE(registry_.inner.set_value(platform::kLocalMachine64, adapter("0001"), "DriverDesc",
                                        platform::RegistryValue::sz("T4")));
  const Profile profile = probe_at("/C");
  EXPECT_EQ(profile.gpus.size(), 2u);
  EXPECT_EQ(profile.notes,
            (std::vector<std::string>{"A Windows GPU memory size was unavailable or malformed."}));
}

TEST_F(MachineProbeTest, AnArmMachineRunsThisProcessEmulated) {
  // Only the native architecture comes from this value. The process architecture stays X64, and
  // the difference between the two is what makes the profile emulated.
  ASSERT_TRUE(registry_.inner.set_value(platform::kLocalMachine64, testing::kEnvironment,
                                        "PROCESSOR_ARCHITECTURE", platform::RegistryValue::sz("ARM64")));
  const Profile profile = probe_at("/C");
  EXPECT_EQ(profile.native_arch, Arch::Arm64);
  EXPECT_EQ(profile.process_arch, Arch::X64);
  EXPECT_TRUE(profile.emulated);

  // A registry probe that faults after the architecture still leaves the
  // process judged emulated.
  registry_.fault_on_open = std::string(testing::kProcessor);
  const Profile cut_short = probe_at("/C");
  EXPECT_EQ(cut_short.native_arch, Arch::Arm64);
  EXPECT_TRUE(cut_short.emulated);
  EXPECT_EQ(cut_short.notes.back(), "Operating system probe failed; some checks skipped");
}

TEST(DetectCpuFeaturesTest, NamesTheFeaturesInTheirFixedOrder) {
  FakeCpuFeatures cpu;
  EXPECT_EQ(detect_cpu_features(cpu), std::vector<std::string>{});
  // Leaving out avx while avx2 is set shows that each name follows its own flag; none is inferred
  // from another.
  cpu.value = {.sse42 = true, .avx = false, .avx2 = true, .fma = true, .avx512f = true};
  EXPECT_EQ(detect_cpu_features(cpu), (std::vector<std::string>{"sse4.2", "avx2", "fma", "avx512f"}));
}

// An empty feature list is a valid answer, unlike a memory size or core count of zero. The other
// sources are therefore filled with small working values, so that any note could only come from
// the features.
TEST(DetectCpuFeaturesTest, NoFeaturesLeavesNoNote) {
  ScriptedRegistry registry;
  testing::seed_windows_11(registry);
  FakeSystemInfo system;
  system.memory_bytes = kMebibyte;
  system.physical_cores = 1;
  system.logical_processors = 1;
  system.volume_list = {Volume{"/", kMebibyte}};
  FakeFileSystem files;
  files.add("/");
  const FakeCpuFeatures cpu;
  const Profile profile = probe_machine_profile_at({registry, system, files, cpu}, "/");
  EXPECT_TRUE(profile.cpu.features.empty());
  EXPECT_TRUE(profile.notes.empty());
}

// ---------------------------------------------------------------------------
// This machine

#if defined(__x86_64__)
// The kernel's flags follow the same rules: a feature of wider registers
// counts only when their state is saved.
std::vector<std::string> kernel_features() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("flags")) continue;
    // If the line had no colon, find would return npos and adding 1 would wrap to 0, so the whole
    // line would be read.
    std::istringstream words(line.substr(line.find(':') + 1));
    // Splitting into whole words keeps "avx" from matching inside "avx2".
    std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
    std::vector<std::string> names;
    // The order must equal that of detect_cpu_features, because the test compares the two lists
    // element by element.
    for (const auto& [flag, name] : {std::pair{"sse4_2", "sse4.2"},
                                     {"avx", "avx"},
                                     {"avx2", "avx2"},
                                     {"fma", "fma"},
                                     {"avx512f", "avx512f"}}) {
      if (flags.contains(flag)) names.emplace_back(name);
    }
    // The first flags line decides; those of further processors are not read.
    return names;
  }
  // Reached when the file cannot be opened or has no flags line; the test then expects the probe
  // to report no features either.
  return {};
}
#endif

TEST(ThisMachineTest, MeasuresMemoryCoresFeaturesAndFreeSpace) {
  TemporaryFolder folder;
  platform::FileRegistry registry(folder.path() / "registry");
  const platform::MachineFacts facts = platform::read_machine_facts();
  ASSERT_TRUE(platform::seed_registry(registry, facts));
  const platform::LinuxSystemInfo system;
  const platform::LinuxFileSystem files;
  const platform::CpuidFeatureSource cpu;

  // The last two folders do not exist, so the free space has to come from the temporary folder
  // above them.
  const Profile profile =
      probe_machine_profile_at({registry, system, files, cpu}, folder.path() / "not" / "yet");
  EXPECT_GT(profile.ram_mb.value_or(0), 0u);
  EXPECT_GT(profile.cpu.physical_cores.value_or(0), 0u);
  EXPECT_GT(profile.cpu.logical_cores.value_or(0), 0u);
  EXPECT_TRUE(profile.disk_free_mb.has_value());
  EXPECT_EQ(profile.cpu.brand, facts.processor_name);
#if defined(__x86_64__)
  EXPECT_EQ(profile.native_arch, Arch::X64);
  EXPECT_EQ(profile.cpu.features, kernel_features());
#endif
  // Only what this machine truly cannot say: no Windows version, no display adapters.
  std::vector<std::string> notes{"Windows version registry probe failed."};
  // These two facts may be missing on a given machine, and then the brand or architecture is
  // noted. The notes must be built in the probe's order: version, architecture, brand, display
  // adapters.
  if (!facts.processor_architecture)
    notes.emplace_back("Windows native CPU architecture registry probe failed.");
  if (!facts.processor_name) notes.emplace_back("Windows CPU brand registry probe failed.");
  notes.emplace_back("Windows GPU registry probe failed.");
  EXPECT_EQ(profile.notes, notes);
}

// The snapshot keeps the user's registry stand-in in a data folder of the test's own.
TEST(ThisMachineTest, ProbesTheSnapshotOnceForEveryThread) {
  TemporaryFolder data_home;
  platform::testing::Environment environment;
  // This has to precede the first snapshot in the process. A snapshot already taken would be
  // returned as it is, and the file looked for at the end would not be in this folder.
  environment.set("XDG_DATA_HOME", data_home.path().c_str());
  // Sized before the threads start, so the elements never move and each thread writes to its own
  // one without a lock.
  std::vector<Profile> profiles(4);
  {
    // Leaving this block joins the threads, so every profile is fully written before the
    // comparisons read it.
    std::vector<std::jthread> threads;
    for (Profile& profile : profiles)
      threads.emplace_back([&profile] { profile = machine_profile_snapshot(); });
  }
  for (const Profile& profile : profiles) EXPECT_EQ(profile, profiles.front());
  EXPECT_EQ(machine_profile_snapshot(), profiles.front());
  EXPECT_GT(profiles.front().ram_mb.value_or(0), 0u);
  // The user's registry stand-in now holds the facts Linux knows.
  EXPECT_TRUE(std::filesystem::exists(data_home.path() / "vakro-registry" / "HKEY_LOCAL_MACHINE.json"));
}

}  // namespace
}  // namespace vakro::probe
