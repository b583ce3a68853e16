/*
 * Checks which download choose_build picks for a measured machine and how it words its reasons. A
 * few fixtures describe whole machines, and a test changes a copy of one, so that a case differs
 * from a known state only in what it sets. The table rows hand over a single candidate and compare
 * the outcome and the issues, while the search tests hand over several and look at which one wins.
 * The rest covers the package kinds offered to each system, and the parsing and comparison of
 * dotted versions.
 */
#include "probe/build_choice.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/named_rows.h"

namespace vakro::probe {

// The printers stand outside the unnamed namespace because GoogleTest finds them by
// argument-dependent lookup, which would pass over them inside it. The Arabic text is not printed,
// so a difference there does not show in the failure message.
void PrintTo(const RequirementIssue& issue, std::ostream* os) {
  *os << issue.code << " \"" << issue.en << "\"";
}

// The outcome and the kind appear as their enum numbers, and the issues by code alone, so two
// check_skipped issues look the same here.
void PrintTo(const BuildChoice& choice, std::ostream* os) {
  *os << "outcome " << static_cast<int>(choice.outcome) << ", index " << choice.index << ", native "
      << choice.native << ", platform " << feed::spelling(choice.platform) << ", kind "
      << static_cast<int>(choice.kind) << ", issues";
  for (const RequirementIssue& issue : choice.issues) *os << " " << issue.code;
}

namespace {

using feed::ArtifactKind;
using feed::BuildCandidate;
using feed::GpuNeed;
using feed::MinOs;
using feed::Requirements;
using feed::TargetPlatform;
using rows::PrintTo;
using rows::row_name;

// As a RAM requirement it brings out overflow. With one less available, 4 x available wraps to
// 2^64 - 8 and 3 x required to 2^64 - 3, so wrapped products would block a machine that is only 1
// MB short.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// The messages held as constants quote no measured values, so one constant can serve several rows.
// Messages with figures in them are spelled out in the rows that expect them.
const RequirementIssue kEmulatedBuild{"emulated_build", "This build runs through emulation",
                                      "يعمل هذا الإصدار باستخدام المحاكاة"};
const RequirementIssue kRosettaMissing{"rosetta_missing",
                                       "Rosetta is not installed; install it before running this build",
                                       "أداة Rosetta غير مثبتة؛ ثبّتها قبل تشغيل هذا الإصدار"};
const RequirementIssue kCpuCheckSkipped{
    "cpu_check_skipped",
    "CPU feature check skipped: process features cannot establish this build's compatibility",
    "جرى تجاوز فحص ميزات المعالج؛ فالميزات المتاحة لهذه العملية لا تكفي لتأكيد توافق هذا الإصدار"};
const RequirementIssue kGpuRecommended{"gpu_recommended", "A GPU is recommended; none was detected",
                                       "يُوصى بمعالج رسومات لهذا الإصدار؛ ولم يُكتشف أي معالج رسومات"};
const RequirementIssue kGpuRequired{"gpu_required", "This build requires a GPU; none was detected",
                                    "يتطلب هذا الإصدار معالج رسومات؛ ولم يُكتشف أي معالج رسومات"};
// The skipped checks share the code check_skipped; only the text tells which measurement was
// missing.
const RequirementIssue kRosettaSkipped{"check_skipped",
                                       "Could not check Rosetta availability; the measurement is unavailable",
                                       "تعذر التحقق من توفر Rosetta لعدم توفر بيانات القياس"};
const RequirementIssue kWindowsBuildSkipped{"check_skipped",
                                            "Could not check Windows build; the measurement is unavailable",
                                            "تعذر التحقق من بنية Windows لعدم توفر بيانات القياس"};
const RequirementIssue kMacosSkipped{"check_skipped",
                                     "Could not check minimum macOS version; the measurement is unavailable",
                                     "تعذر التحقق من الحد الأدنى لإصدار macOS لعدم توفر بيانات القياس"};
const RequirementIssue kGlibcSkipped{"check_skipped",
                                     "Could not check glibc version; the measurement is unavailable",
                                     "تعذر التحقق من إصدار مكتبة glibc لعدم توفر بيانات القياس"};
const RequirementIssue kRamSkipped{"check_skipped",
                                   "Could not check RAM capacity; the measurement is unavailable",
                                   "تعذر التحقق من سعة الذاكرة لعدم توفر بيانات القياس"};
const RequirementIssue kDiskSkipped{"check_skipped",
                                    "Could not check free disk space; the measurement is unavailable",
                                    "تعذر التحقق من المساحة الخالية على القرص لعدم توفر بيانات القياس"};

// One code serves both the warning and the blocking shortage, so how serious it is can be read
// only from the outcome. The texts come whole from the row, figures included.
RequirementIssue ram_below(std::string en, std::string ar) {
  return {"ram_below_requirement", std::move(en), std::move(ar)};
}

// A healthy x64 Windows 10 machine that meets every requirement below.
Profile windows_x64() {
  Profile p;
  p.os = Os::Windows;
  p.windows_build = 19045;
  p.native_arch = Arch::X64;
  p.process_arch = Arch::X64;
  p.cpu.features = {"sse4.2", "avx", "avx2", "fma"};
  p.ram_mb = 16384;
  // Has to stay below the 200000 MB of kNeedsBigDisk, which the search tests use to block a
  // candidate.
  p.disk_free_mb = 100000;
  p.gpus = {Gpu{"Radeon RX 580", "AMD", 8192}};
  return p;
}

// Keeps the memory, disk and GPU of the x64 machine. The process is Arm64 as well, so only an x64
// build brings emulation in. The x64 feature names are dropped, as they do not describe this
// processor.
Profile windows_arm64() {
  Profile p = windows_x64();
  p.native_arch = Arch::Arm64;
  p.process_arch = Arch::Arm64;
  p.cpu.features.clear();
  return p;
}

Profile macos_arm64() {
  Profile p = windows_x64();
  p.os = Os::Macos;
  // The copied Windows build number would otherwise remain as a measurement that a Mac cannot
  // have.
  p.windows_build.reset();
  p.os_version = "14.2";
  p.native_arch = Arch::Arm64;
  p.process_arch = Arch::Arm64;
  // With Rosetta present an x64 build gets the emulation warning alone; the rows that test Rosetta
  // change this one value.
  p.rosetta_installed = true;
  return p;
}

// The package family and the libc both steer which package kinds are tried. glibc 2.36 lies just
// above the 2.35 that the rows ask for, so the unchanged machine passes.
Profile linux_x64() {
  Profile p = windows_x64();
  p.os = Os::Linux;
  p.windows_build.reset();
  p.package_family = PackageFamily::Deb;
  p.libc = Libc{LibcKind::Glibc, "2.36"};
  return p;
}

// Takes the profile by value, so the change touches only this copy, and returns it so that a
// changed machine can be written inside a table row. The change has to take its argument by
// reference to have an effect.
Profile with(Profile profile, const std::function<void(Profile&)>& change) {
  change(profile);
  return profile;
}

// Left out, `needs` is a set of requirements with nothing asked; std::nullopt is a candidate that
// carries no requirements at all. The rows use both, so the two should stay distinct. The address
// is the same for every candidate, which leaves index, platform and kind to tell them apart.
BuildCandidate build(TargetPlatform platform, ArtifactKind kind,
                     std::optional<Requirements> needs = Requirements{}) {
  return {std::move(needs), "https://downloads.test/app", platform, kind};
}

// Native to windows_x64(), so in rows with that machine no emulation issue joins the expected
// ones.
BuildCandidate windows_msi(Requirements needs) {
  return build(TargetPlatform::WindowsX64, ArtifactKind::Msi, std::move(needs));
}

// ---- Judging one candidate -------------------------------------------------

struct JudgeRow {
  std::string_view name;
  Profile profile;
  BuildCandidate candidate;
  BuildOutcome outcome;
  // Compared as a list, so the order counts as well as the content.
  std::vector<RequirementIssue> issues;
};

// Holds no state of its own. The four tables below feed it, each under its own instantiation
// prefix, so a new case needs only a row.
class JudgeTest : public ::testing::TestWithParam<JudgeRow> {};

// With one candidate there is nothing to fall back to, so even a blocked build is returned and its
// issues can be read. The optional is asserted first because the lines after it dereference it.
TEST_P(JudgeTest, JudgesTheOnlyCandidate) {
  const JudgeRow& row = GetParam();
  const std::vector<BuildCandidate> candidates{row.candidate};
  const auto choice = choose_build(row.profile, candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->outcome, row.outcome);
  EXPECT_EQ(choice->issues, row.issues);
}

// Running through emulation is a warning by itself, even for a candidate without requirements, and
// the Rosetta check does not depend on them either. Rosetta known to be missing and Rosetta not
// measured give different issues, but neither blocks. Where emulation is involved, a CPU feature
// requirement is reported as skipped and not judged.
const JudgeRow kEmulationRows[] = {
    {"NativeWithoutRequirementsIsOk",
     windows_x64(),
     build(TargetPlatform::WindowsX64, ArtifactKind::Msi, std::nullopt),
     BuildOutcome::Ok,
     {}},
    {"EmulatedWithoutRequirementsWarns",
     windows_arm64(),
     build(TargetPlatform::WindowsX64, ArtifactKind::Msi, std::nullopt),
     BuildOutcome::Warning,
     {kEmulatedBuild}},
    {"RosettaMissing",
     with(macos_arm64(), [](Profile& p) { p.rosetta_installed = false; }),
     build(TargetPlatform::MacosX64, ArtifactKind::Dmg, std::nullopt),
     BuildOutcome::Warning,
     {kEmulatedBuild, kRosettaMissing}},
    {"RosettaUnmeasured",
     with(macos_arm64(), [](Profile& p) { p.rosetta_installed.reset(); }),
     build(TargetPlatform::MacosX64, ArtifactKind::Dmg),
     BuildOutcome::Warning,
     {kEmulatedBuild, kRosettaSkipped}},
    {"RosettaInstalled",
     macos_arm64(),
     build(TargetPlatform::MacosX64, ArtifactKind::Dmg),
     BuildOutcome::Warning,
     {kEmulatedBuild}},
    {"EmulatedBuildSkipsCpuFeatures",
     windows_arm64(),
     build(TargetPlatform::WindowsX64, ArtifactKind::Msi, Requirements{.cpu_features = {"avx2"}}),
     BuildOutcome::Warning,
     {kEmulatedBuild, kCpuCheckSkipped}},
    {"EmulatedProcessSkipsCpuFeatures",
     with(windows_arm64(),
          [](Profile& p) {
            // The machine stays Arm64, so the Arm64 build is native and no emulation issue is
            // expected. The features, however, are those seen by an x64 process. The list is empty
            // here, so a plain comparison would block on neon; the expected result is a skipped
            // check.
            p.process_arch = Arch::X64;
            p.emulated = true;
          }),
     build(TargetPlatform::WindowsArm64, ArtifactKind::Msi, Requirements{.cpu_features = {"neon"}}),
     BuildOutcome::Warning,
     {kCpuCheckSkipped}},
};

// row_name supplies the test names. GoogleTest accepts only letters, digits and underscores there
// and wants each name once per instantiation, so a new row needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Emulation, JudgeTest, ::testing::ValuesIn(kEmulationRows), row_name<JudgeRow>);

// Too little RAM warns down to three quarters of the need and blocks below that. For 8000 MB the
// limit is 3 x 8000 = 24000: 4 x 6000 = 24000 still warns, while 4 x 5999 = 23996 blocks. Disk
// space has no such margin, so 499 MB of 500 blocks. An amount that was not measured gives a
// skipped check and a warning, even where only 1 MB is asked for.
const JudgeRow kMemoryAndDiskRows[] = {
    {"RamEqualPasses",
     with(windows_x64(), [](Profile& p) { p.ram_mb = 8000; }),
     windows_msi({.ram_mb = 8000}),
     BuildOutcome::Ok,
     {}},
    {"RamAtThreeQuartersWarns",
     with(windows_x64(), [](Profile& p) { p.ram_mb = 6000; }),
     windows_msi({.ram_mb = 8000}),
     BuildOutcome::Warning,
     {ram_below("Needs 8000 MB RAM; this computer has 6000 MB",
                "يتطلب ذاكرة بسعة 8000 ميغابايت؛ المتوفر في هذا الجهاز 6000 ميغابايت")}},
    {"RamUnderThreeQuartersBlocks",
     with(windows_x64(), [](Profile& p) { p.ram_mb = 5999; }),
     windows_msi({.ram_mb = 8000}),
     BuildOutcome::Blocked,
     {ram_below("Needs 8000 MB RAM; this computer has 5999 MB",
                "يتطلب ذاكرة بسعة 8000 ميغابايت؛ المتوفر في هذا الجهاز 5999 ميغابايت")}},
    // 4 x available and 3 x required both wrap in 64 bits, in the wrong order.
    {"RamNearTheTopOfTheRangeDoesNotWrap",
     with(windows_x64(), [](Profile& p) { p.ram_mb = kMaxU64 - 1; }),
     windows_msi({.ram_mb = kMaxU64}),
     BuildOutcome::Warning,
     {ram_below("Needs 18446744073709551615 MB RAM; this computer has 18446744073709551614 MB",
                "يتطلب ذاكرة بسعة 18446744073709551615 ميغابايت؛ المتوفر في هذا الجهاز 18446744073709551614 "
                "ميغابايت")}},
    {"RamUnmeasured",
     with(windows_x64(), [](Profile& p) { p.ram_mb.reset(); }),
     windows_msi({.ram_mb = 1}),
     BuildOutcome::Warning,
     {kRamSkipped}},
    {"DiskEqualPasses",
     with(windows_x64(), [](Profile& p) { p.disk_free_mb = 500; }),
     windows_msi({.disk_mb = 500}),
     BuildOutcome::Ok,
     {}},
    {"DiskOneShortBlocks",
     with(windows_x64(), [](Profile& p) { p.disk_free_mb = 499; }),
     windows_msi({.disk_mb = 500}),
     BuildOutcome::Blocked,
     {{"disk_space_low", "Needs 500 MB free disk space; the install volume has 499 MB",
       "يتطلب مساحة خالية قدرها 500 ميغابايت؛ المتوفر على قرص التثبيت 499 ميغابايت"}}},
    {"DiskUnmeasured",
     with(windows_x64(), [](Profile& p) { p.disk_free_mb.reset(); }),
     windows_msi({.disk_mb = 500}),
     BuildOutcome::Warning,
     {kDiskSkipped}},
};

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, JudgeTest, ::testing::ValuesIn(kMemoryAndDiskRows),
                         row_name<JudgeRow>);

// Only the floor of the machine's own system is looked at, so a Windows machine passes whatever is
// asked of macOS or glibc. A value equal to the floor passes and a lower one blocks. When either
// side is absent or cannot be parsed as a dotted version, the check is skipped with a warning
// instead of being guessed. Versions compare by number: 13.0.1 is below 13.1 because 0 is below 1
// in the second piece, and 13.1.0 equals 13.1.
const JudgeRow kOperatingSystemRows[] = {
    {"WindowsBuildEqualPasses",
     windows_x64(),
     windows_msi({.min_os = MinOs{.windows_build = 19045}}),
     BuildOutcome::Ok,
     {}},
    {"WindowsBuildOlderBlocks",
     with(windows_x64(), [](Profile& p) { p.windows_build = 19044; }),
     windows_msi({.min_os = MinOs{.windows_build = 19045}}),
     BuildOutcome::Blocked,
     {{"windows_too_old", "Needs Windows build 19045; this computer has build 19044",
       "يتطلب Windows بالبنية 19045 أو أحدث؛ بنية هذا الجهاز هي 19044"}}},
    {"WindowsBuildUnmeasured",
     with(windows_x64(), [](Profile& p) { p.windows_build.reset(); }),
     windows_msi({.min_os = MinOs{.windows_build = 19045}}),
     BuildOutcome::Warning,
     {kWindowsBuildSkipped}},
    {"OtherFamiliesFloorsIgnored",
     with(windows_x64(), [](Profile& p) { p.windows_build.reset(); }),
     windows_msi({.min_os = MinOs{.macos = "99", .glibc = "99"}}),
     BuildOutcome::Ok,
     {}},
    {"MacosOlderBlocks",
     with(macos_arm64(), [](Profile& p) { p.os_version = "13.0.1"; }),
     build(TargetPlatform::MacosArm64, ArtifactKind::Dmg, Requirements{.min_os = MinOs{.macos = "13.1"}}),
     BuildOutcome::Blocked,
     {{"macos_too_old", "Needs macOS 13.1; this computer has macOS 13.0.1",
       "يتطلب macOS 13.1 أو أحدث؛ إصدار هذا الجهاز هو 13.0.1"}}},
    {"MacosWithTrailingZeroPasses",
     with(macos_arm64(), [](Profile& p) { p.os_version = "13.1.0"; }),
     build(TargetPlatform::MacosArm64, ArtifactKind::Dmg, Requirements{.min_os = MinOs{.macos = "13.1"}}),
     BuildOutcome::Ok,
     {}},
    {"MacosWithSuffixIsSkipped",
     with(macos_arm64(), [](Profile& p) { p.os_version = "13.1-beta"; }),
     build(TargetPlatform::MacosArm64, ArtifactKind::Dmg, Requirements{.min_os = MinOs{.macos = "13.1"}}),
     BuildOutcome::Warning,
     {kMacosSkipped}},
    {"MacosUnmeasured",
     with(macos_arm64(), [](Profile& p) { p.os_version.reset(); }),
     build(TargetPlatform::MacosArm64, ArtifactKind::Dmg, Requirements{.min_os = MinOs{.macos = "13.1"}}),
     BuildOutcome::Warning,
     {kMacosSkipped}},
    {"MacosRequirementUnparseableIsSkipped",
     macos_arm64(),
     build(TargetPlatform::MacosArm64, ArtifactKind::Dmg, Requirements{.min_os = MinOs{.macos = "thirteen"}}),
     BuildOutcome::Warning,
     {kMacosSkipped}},
    {"GlibcOlderBlocks",
     with(linux_x64(), [](Profile& p) { p.libc->version = "2.31"; }),
     build(TargetPlatform::LinuxX64, ArtifactKind::Deb, Requirements{.min_os = MinOs{.glibc = "2.35"}}),
     BuildOutcome::Blocked,
     {{"glibc_too_old", "Needs glibc 2.35; this computer has glibc 2.31",
       "يتطلب مكتبة glibc بالإصدار 2.35 أو أحدث؛ الإصدار المتوفر هو 2.31"}}},
    {"GlibcNewerPasses",
     linux_x64(),
     build(TargetPlatform::LinuxX64, ArtifactKind::Deb, Requirements{.min_os = MinOs{.glibc = "2.35"}}),
     BuildOutcome::Ok,
     {}},
    {"MuslWhereGlibcIsNeededBlocks",
     with(linux_x64(),
          [](Profile& p) {
            // The libc kind decides here; 1.2.4 is a musl version and is not measured against
            // 2.35, hence a code other than glibc_too_old. The candidate is a tarball because that
            // is the only kind tried on musl; a Deb would give no choice to judge.
            p.libc = Libc{LibcKind::Musl, "1.2.4"};
          }),
     build(TargetPlatform::LinuxX64, ArtifactKind::TarGz, Requirements{.min_os = MinOs{.glibc = "2.35"}}),
     BuildOutcome::Blocked,
     {{"glibc_required", "Needs glibc 2.35; this computer uses musl",
       "يتطلب مكتبة glibc بالإصدار 2.35؛ يستخدم هذا الجهاز مكتبة musl"}}},
    {"LibcUnmeasured",
     with(linux_x64(), [](Profile& p) { p.libc.reset(); }),
     build(TargetPlatform::LinuxX64, ArtifactKind::Deb, Requirements{.min_os = MinOs{.glibc = "2.35"}}),
     BuildOutcome::Warning,
     {kGlibcSkipped}},
    {"GlibcVersionUnmeasured",
     with(linux_x64(), [](Profile& p) { p.libc->version.reset(); }),
     build(TargetPlatform::LinuxX64, ArtifactKind::Deb, Requirements{.min_os = MinOs{.glibc = "2.35"}}),
     BuildOutcome::Warning,
     {kGlibcSkipped}},
};

INSTANTIATE_TEST_SUITE_P(OperatingSystem, JudgeTest, ::testing::ValuesIn(kOperatingSystemRows),
                         row_name<JudgeRow>);

// Feature names match without regard to ASCII case, but a message quotes the name as the candidate
// spells it, so Fma stays Fma. Every missing feature gets an issue of its own, in the order asked.
// Spaces belong to the name: "avx2 " is not found among the features although avx2 is there. For
// the GPU, the same empty list blocks, warns or passes depending on whether one is required,
// recommended or not needed.
const JudgeRow kProcessorAndGraphicsRows[] = {
    {"FeaturesMatchIgnoringAsciiCase",
     windows_x64(),
     windows_msi({.cpu_features = {"AVX2", "SSE4.2"}}),
     BuildOutcome::Ok,
     {}},
    {"EachMissingFeatureBlocksOnce",
     with(windows_x64(), [](Profile& p) { p.cpu.features = {"avx2"}; }),
     windows_msi({.cpu_features = {"AVX2", "avx512f", "Fma"}}),
     BuildOutcome::Blocked,
     {{"cpu_feature_missing", "Needs CPU feature avx512f; it is unavailable to this process",
       "يتطلب ميزة المعالج avx512f؛ وهي غير متاحة لهذه العملية"},
      {"cpu_feature_missing", "Needs CPU feature Fma; it is unavailable to this process",
       "يتطلب ميزة المعالج Fma؛ وهي غير متاحة لهذه العملية"}}},
    {"FeatureNamesAreNotTrimmed",
     windows_x64(),
     windows_msi({.cpu_features = {"avx2 "}}),
     BuildOutcome::Blocked,
     {{"cpu_feature_missing", "Needs CPU feature avx2 ; it is unavailable to this process",
       "يتطلب ميزة المعالج avx2 ؛ وهي غير متاحة لهذه العملية"}}},
    {"GpuRequiredWithAnyAdapterPasses",
     with(windows_x64(),
          [](Profile& p) {
            // The adapter has a name and nothing else, which shows that its presence is enough to
            // meet the need.
            p.gpus = {Gpu{"Basic Render", std::nullopt, std::nullopt}};
          }),
     windows_msi({.gpu = GpuNeed::Required}),
     BuildOutcome::Ok,
     {}},
    {"GpuRequiredWithoutAdapterBlocks",
     with(windows_x64(), [](Profile& p) { p.gpus.clear(); }),
     windows_msi({.gpu = GpuNeed::Required}),
     BuildOutcome::Blocked,
     {kGpuRequired}},
    {"GpuRecommendedWithoutAdapterWarns",
     with(windows_x64(), [](Profile& p) { p.gpus.clear(); }),
     windows_msi({.gpu = GpuNeed::Recommended}),
     BuildOutcome::Warning,
     {kGpuRecommended}},
    {"GpuNoneWithoutAdapterPasses",
     with(windows_x64(), [](Profile& p) { p.gpus.clear(); }),
     windows_msi({.gpu = GpuNeed::None}),
     BuildOutcome::Ok,
     {}},
    {"BlockingIssuesComeBeforeWarnings",
     with(windows_x64(),
          [](Profile& p) {
            // Sets up two warnings and two blocks at once: RAM not measured and no GPU, against 10
            // MB of disk where 20 are needed and no avx. RAM comes first among the requirements,
            // yet its skipped check is expected after both blocking issues. Within each group the
            // order is disk before CPU and RAM before GPU.
            p.ram_mb.reset();
            p.disk_free_mb = 10;
            p.gpus.clear();
            p.cpu.features.clear();
          }),
     windows_msi({.ram_mb = 4096, .disk_mb = 20, .cpu_features = {"avx"}, .gpu = GpuNeed::Recommended}),
     BuildOutcome::Blocked,
     {{"disk_space_low", "Needs 20 MB free disk space; the install volume has 10 MB",
       "يتطلب مساحة خالية قدرها 20 ميغابايت؛ المتوفر على قرص التثبيت 10 ميغابايت"},
      {"cpu_feature_missing", "Needs CPU feature avx; it is unavailable to this process",
       "يتطلب ميزة المعالج avx؛ وهي غير متاحة لهذه العملية"},
      kRamSkipped,
      kGpuRecommended}},
};

INSTANTIATE_TEST_SUITE_P(ProcessorAndGraphics, JudgeTest, ::testing::ValuesIn(kProcessorAndGraphicsRows),
                         row_name<JudgeRow>);

// ---- Search order ----------------------------------------------------------

const Requirements kNeedsBigDisk{.disk_mb = 200000};  // blocks on every fixture above
// Gives a warning, and only on a machine with an empty GPU list, so the tests that use it clear
// p.gpus. It marks a candidate that is usable but not without issues.
const Requirements kNeedsGpu{.gpu = GpuNeed::Recommended};

// The whole choice is compared, which ties the fields together: the platform is that of the build
// and not of the machine, and `native` is false because the two differ.
TEST(ChooseBuildTest, OnArmWindowsFallsBackToTheEmulatedX64Build) {
  const std::vector<BuildCandidate> candidates{build(TargetPlatform::WindowsX64, ArtifactKind::Msi)};
  const auto choice = choose_build(windows_arm64(), candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(*choice, (BuildChoice{.outcome = BuildOutcome::Warning,
                                  .issues = {kEmulatedBuild},
                                  .index = 0,
                                  .native = false,
                                  .platform = TargetPlatform::WindowsX64,
                                  .kind = ArtifactKind::Msi}));
}

// The x64 build stands first in the list and asks for nothing, yet index 1 wins. The native
// platform is searched before the emulated one, and a warning is not a reason to go on searching.
TEST(ChooseBuildTest, PrefersTheNativeBuildWithWarningsToACleanEmulatedOne) {
  const Profile profile = with(windows_arm64(), [](Profile& p) { p.gpus.clear(); });
  const std::vector<BuildCandidate> candidates{
      build(TargetPlatform::WindowsX64, ArtifactKind::Msi),
      build(TargetPlatform::WindowsArm64, ArtifactKind::Msi, kNeedsGpu)};
  const auto choice = choose_build(profile, candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(*choice, (BuildChoice{.outcome = BuildOutcome::Warning,
                                  .issues = {kGpuRecommended},
                                  .index = 1,
                                  .native = true,
                                  .platform = TargetPlatform::WindowsArm64,
                                  .kind = ArtifactKind::Msi}));
}

// The two Arm64 builds need 200000 MB where 100000 are free. One is an MSI and the other a Zip, so
// every kind of the native platform has to fail before the x64 build at index 2 gets its turn.
TEST(ChooseBuildTest, TriesTheEmulatedBuildOnlyWhenEveryNativeOneIsBlocked) {
  const std::vector<BuildCandidate> candidates{
      build(TargetPlatform::WindowsArm64, ArtifactKind::Msi, kNeedsBigDisk),
      build(TargetPlatform::WindowsArm64, ArtifactKind::Zip, kNeedsBigDisk),
      build(TargetPlatform::WindowsX64, ArtifactKind::Zip)};
  const auto choice = choose_build(windows_arm64(), candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->index, 2U);
  EXPECT_FALSE(choice->native);
}

// The order of kinds outranks the order of the list: the Zip comes first in both lists, but the
// MSI is tried before it.
TEST(ChooseBuildTest, TriesTheMsiBeforeTheZip) {
  const std::vector<BuildCandidate> clean{build(TargetPlatform::WindowsX64, ArtifactKind::Zip),
                                          build(TargetPlatform::WindowsX64, ArtifactKind::Msi)};
  const auto first = choose_build(windows_x64(), clean);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->index, 1U);
  EXPECT_EQ(first->kind, ArtifactKind::Msi);

  // A blocked MSI gives way to the Zip of the same platform. The outcome is Ok, so the trouble of
  // the candidate passed over does not colour the result.
  const std::vector<BuildCandidate> msi_blocked{
      build(TargetPlatform::WindowsX64, ArtifactKind::Zip),
      build(TargetPlatform::WindowsX64, ArtifactKind::Msi, kNeedsBigDisk)};
  const auto fallback = choose_build(windows_x64(), msi_blocked);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->index, 0U);
  EXPECT_EQ(fallback->kind, ArtifactKind::Zip);
  EXPECT_EQ(fallback->outcome, BuildOutcome::Ok);
}

// The Linux build does not fit the machine but still counts as a position, so the first MSI has
// index 1. That one only warns about the GPU, which ends the search before the second MSI,
// although the second would have no issue at all.
TEST(ChooseBuildTest, TriesCandidatesOfOnePlatformAndKindInListOrder) {
  const std::vector<BuildCandidate> candidates{
      build(TargetPlatform::LinuxX64, ArtifactKind::Deb),
      build(TargetPlatform::WindowsX64, ArtifactKind::Msi, kNeedsGpu),
      build(TargetPlatform::WindowsX64, ArtifactKind::Msi)};
  const auto choice = choose_build(with(windows_x64(), [](Profile& p) { p.gpus.clear(); }), candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->index, 1U);
  EXPECT_EQ(choice->outcome, BuildOutcome::Warning);
}

// First means first in search order, not in the list. Native comes before emulated and MSI before
// Zip, so the search starts at index 2 and that candidate is reported, with its own issues: the
// blocking disk shortage, then the GPU warning.
TEST(ChooseBuildTest, ReturnsTheFirstBlockedCandidateWhenAllAreBlocked) {
  const Profile profile = with(windows_arm64(), [](Profile& p) { p.gpus.clear(); });
  // Both Arm64 builds have the same needs, so their issues cannot tell them apart and the index
  // and kind must.
  const Requirements arm_needs{.disk_mb = 200000, .gpu = GpuNeed::Recommended};
  const std::vector<BuildCandidate> candidates{
      build(TargetPlatform::WindowsX64, ArtifactKind::Msi, kNeedsBigDisk),
      build(TargetPlatform::WindowsArm64, ArtifactKind::Zip, arm_needs),
      build(TargetPlatform::WindowsArm64, ArtifactKind::Msi, arm_needs)};
  const auto choice = choose_build(profile, candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(*choice,
            (BuildChoice{.outcome = BuildOutcome::Blocked,
                         .issues = {{"disk_space_low",
                                     "Needs 200000 MB free disk space; the install volume has 100000 MB",
                                     "يتطلب مساحة خالية قدرها 200000 ميغابايت؛ المتوفر على قرص التثبيت "
                                     "100000 ميغابايت"},
                                    kGpuRecommended},
                         .index = 2,
                         .native = true,
                         .platform = TargetPlatform::WindowsArm64,
                         .kind = ArtifactKind::Msi}));
}

TEST(ChooseBuildTest, ChoosesNothingWithoutAPreferredPlatformAndKind) {
  // Holds a build for each of the six system and processor pairs, so when nothing is chosen the
  // cause lies in the profile and not in a gap in the list.
  const std::vector<BuildCandidate> everything{build(TargetPlatform::WindowsX64, ArtifactKind::Msi),
                                               build(TargetPlatform::WindowsArm64, ArtifactKind::Msi),
                                               build(TargetPlatform::MacosX64, ArtifactKind::Dmg),
                                               build(TargetPlatform::MacosArm64, ArtifactKind::Dmg),
                                               build(TargetPlatform::LinuxX64, ArtifactKind::Deb),
                                               build(TargetPlatform::LinuxArm64, ArtifactKind::Deb)};
  EXPECT_FALSE(choose_build(with(windows_x64(), [](Profile& p) { p.os = Os::Other; }), everything));
  // Only native_arch changes and process_arch stays x64, so the platform follows the machine and
  // not the process. An x86 machine is not offered the x64 build.
  EXPECT_FALSE(choose_build(with(windows_x64(), [](Profile& p) { p.native_arch = Arch::X86; }), everything));
  EXPECT_FALSE(choose_build(with(linux_x64(), [](Profile& p) { p.native_arch = Arch::Other; }), everything));
  // A kind foreign to the system is never tried.
  const std::vector<BuildCandidate> zip_for_mac{build(TargetPlatform::MacosArm64, ArtifactKind::Zip)};
  EXPECT_FALSE(choose_build(macos_arm64(), zip_for_mac));
  // An empty list gives no choice, which differs from a choice that is blocked.
  EXPECT_FALSE(choose_build(windows_x64(), {}));
}

// An Arm64 machine with Windows or macOS is offered the x64 build with a warning; on Linux the
// same situation gives no choice at all, not even a blocked one.
TEST(ChooseBuildTest, ArmLinuxHasNoEmulatedFallback) {
  const Profile profile = with(linux_x64(), [](Profile& p) { p.native_arch = p.process_arch = Arch::Arm64; });
  const std::vector<BuildCandidate> candidates{build(TargetPlatform::LinuxX64, ArtifactKind::Deb)};
  EXPECT_FALSE(choose_build(profile, candidates));
}

// ---- Package kinds ---------------------------------------------------------

struct KindsRow {
  std::string_view name;
  Profile profile;
  // In order of preference, the first being tried first; empty where no kind suits the system.
  std::vector<ArtifactKind> kinds;
};

class KindsTest : public ::testing::TestWithParam<KindsRow> {};

// Only the profile goes in, so the answer does not depend on which builds are on offer.
TEST_P(KindsTest, FollowsTheOperatingSystem) {
  EXPECT_EQ(preferred_artifact_kinds(GetParam().profile), GetParam().kinds);
}

// On Linux the machine's own package type comes first, then the AppImage and the tarball. A family
// that is neither Deb nor Rpm leaves the last two, and musl leaves the tarball alone.
const KindsRow kKindsRows[] = {
    {"Windows", windows_x64(), {ArtifactKind::Msi, ArtifactKind::Zip}},
    {"Macos", macos_arm64(), {ArtifactKind::Dmg}},
    {"MuslOutranksTheFamily",
     with(linux_x64(),
          [](Profile& p) {
            // The family is still Deb from the fixture, and the musl version is left unset: the
            // libc kind alone removes the Deb and the AppImage.
            p.libc = Libc{LibcKind::Musl, std::nullopt};
          }),
     {ArtifactKind::TarGz}},
    {"Deb", linux_x64(), {ArtifactKind::Deb, ArtifactKind::AppImage, ArtifactKind::TarGz}},
    {"RpmWithUnknownLibc",
     with(linux_x64(),
          [](Profile& p) {
            p.package_family = PackageFamily::Rpm;
            // A libc that was not measured is not taken for musl, so the Rpm and the AppImage stay
            // on the list.
            p.libc.reset();
          }),
     {ArtifactKind::Rpm, ArtifactKind::AppImage, ArtifactKind::TarGz}},
    {"OtherLinux",
     with(linux_x64(), [](Profile& p) { p.package_family = PackageFamily::Other; }),
     {ArtifactKind::AppImage, ArtifactKind::TarGz}},
    {"OtherSystem", with(windows_x64(), [](Profile& p) { p.os = Os::Other; }), {}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, KindsTest, ::testing::ValuesIn(kKindsRows), row_name<KindsRow>);

// The Deb comes first and fits both the platform and the package family, so it would win if the
// family were asked before the libc.
TEST(ChooseBuildTest, MuslLinuxTriesOnlyTheTarball) {
  const Profile profile = with(linux_x64(), [](Profile& p) { p.libc = Libc{LibcKind::Musl, "1.2.4"}; });
  const std::vector<BuildCandidate> candidates{build(TargetPlatform::LinuxX64, ArtifactKind::Deb),
                                               build(TargetPlatform::LinuxX64, ArtifactKind::TarGz)};
  const auto choice = choose_build(profile, candidates);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->index, 1U);
}

// ---- Dotted versions -------------------------------------------------------

constexpr std::string_view kEmptyVersion = "";
// Each of these breaks one rule: an empty piece in the middle, at the start or at the end, a sign,
// a space, a suffix, a piece that is too large, or digits outside ASCII.
constexpr std::string_view kDoubleDot = "1..2";
constexpr std::string_view kLeadingDot = ".1";
constexpr std::string_view kTrailingDot = "1.";
constexpr std::string_view kSigned = "+1";
constexpr std::string_view kSpaced = " 1";
constexpr std::string_view kSuffixed = "13.1-beta";
// 2^32, one more than the largest value a 32-bit piece can hold.
constexpr std::string_view kOverflowingPiece = "4294967296";
constexpr std::string_view kNonAsciiDigit = "١٣";  // Arabic-Indic digits

TEST(DottedVersionTest, ParsesFullStopSeparatedNumbers) {
  EXPECT_EQ(parse_dotted_version("14"), (std::vector<std::uint32_t>{14}));
  // A leading zero has no meaning of its own: 010 is read as ten, not as octal eight.
  EXPECT_EQ(parse_dotted_version("05.010.0"), (std::vector<std::uint32_t>{5, 10, 0}));
  // The first piece is the largest that fits. In the second the long run of zeros does not count
  // as overflow, since the limit applies to the value and not to the number of digits.
  EXPECT_EQ(parse_dotted_version("4294967295.00000000000000000001"),
            (std::vector<std::uint32_t>{4294967295U, 1}));
}

TEST(DottedVersionTest, RefusesMalformedText) {
  for (const std::string_view text : {kEmptyVersion, kDoubleDot, kLeadingDot, kTrailingDot, kSigned, kSpaced,
                                      kSuffixed, kOverflowingPiece, kNonAsciiDigit}) {
    EXPECT_FALSE(parse_dotted_version(text)) << text;
  }
}

// 127 zeros and a 7 make exactly 128 bytes and give the value 7. One more zero makes 129 bytes and
// is refused for its length alone, as the value 70 would easily fit.
TEST(DottedVersionTest, TakesAtMost128Bytes) {
  std::string longest(127, '0');
  longest += "7";
  EXPECT_EQ(parse_dotted_version(longest), (std::vector<std::uint32_t>{7}));
  EXPECT_FALSE(parse_dotted_version(longest + "0"));
}

TEST(DottedVersionTest, ComparesPieceByPieceWithMissingPiecesAsZero) {
  EXPECT_EQ(compare_dotted_versions("14", "14.0.0"), std::strong_ordering::equal);
  EXPECT_EQ(compare_dotted_versions("2.10", "2.9"), std::strong_ordering::greater);
  EXPECT_EQ(compare_dotted_versions("13.0.1", "13.1"), std::strong_ordering::less);
  EXPECT_EQ(compare_dotted_versions("13.1.0.1", "13.1"), std::strong_ordering::greater);
  // Text that cannot be parsed, on either side, gives no ordering at all, which a caller can tell
  // apart from less or equal.
  EXPECT_FALSE(compare_dotted_versions(kSuffixed, "13"));
  EXPECT_FALSE(compare_dotted_versions("13", kSuffixed));
}

}  // namespace
}  // namespace vakro::probe
