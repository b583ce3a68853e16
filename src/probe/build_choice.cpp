/*
 * Ranks the candidates for a machine, judges them one at a time and stops at the first that is not
 * blocked. choose_build takes the ranking from search_order, which crosses preferred_platforms
 * with preferred_artifact_kinds, and hands each attempt to evaluate. There the check functions
 * append to one shared Findings, and evaluate turns its two lists into an outcome. A measurement
 * whose optional is empty becomes a check_skipped warning, so it does not block by itself. Version
 * floors go through compare_dotted_versions, which answers none for text it cannot parse. No state
 * outlives a call.
 */
#include "probe/build_choice.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"

namespace vakro::probe {
namespace {

using feed::ArtifactKind;
using feed::BuildCandidate;
using feed::GpuNeed;
using feed::Requirements;
using feed::TargetPlatform;

// Tested before any piece is parsed, which bounds the result: 64 one-digit pieces with 63 dots
// take 127 bytes, so no version gives more than 64 pieces.
constexpr std::size_t kMaxVersionBytes = 128;

// Views of string literals, so the constants below own nothing and can be constexpr.
struct CheckName {
  std::string_view en, ar;
};

// These names fill the hole in the sentences of unmeasured_issue, so they are noun phrases without
// a full stop.
constexpr CheckName kRosettaCheck{"Rosetta availability", "توفر Rosetta"};
constexpr CheckName kWindowsBuildCheck{"Windows build", "بنية Windows"};
constexpr CheckName kMacosCheck{"minimum macOS version", "الحد الأدنى لإصدار macOS"};
constexpr CheckName kGlibcCheck{"glibc version", "إصدار مكتبة glibc"};
constexpr CheckName kRamCheck{"RAM capacity", "سعة الذاكرة"};
constexpr CheckName kDiskCheck{"free disk space", "المساحة الخالية على القرص"};

// Both texts take the same holes in the same order.
template <typename... Args>
RequirementIssue make_issue(std::string_view code, fmt::format_string<const Args&...> en,
                            fmt::format_string<const Args&...> ar, const Args&... args) {
  // The arguments are formatted twice, so they are taken by const reference and not forwarded. fmt
  // checks both texts against the argument types at compile time; a hole without an argument does
  // not build.
  return {std::string(code), fmt::format(en, args...), fmt::format(ar, args...)};
}

RequirementIssue skipped(const CheckName& check) {
  return unmeasured_issue(check.en, check.ar);
}

// Kept as two lists because checks find blocking issues and warnings in mixed order, while
// evaluate must put the blocking ones first.
struct Findings {
  std::vector<RequirementIssue> blocking;
  std::vector<RequirementIssue> warnings;
};

// Called for attempts that are not native. The first warning is added unconditionally, so an
// emulated build can at best end as Warning.
void check_emulation(const Profile& profile, Findings& out) {
  out.warnings.push_back(make_issue("emulated_build", "This build runs through emulation",
                                    "يعمل هذا الإصدار باستخدام المحاكاة"));
  // Rosetta matters to macOS alone; an x64 build on an ARM Windows machine gets just the emulation
  // warning.
  if (profile.os != Os::Macos) return;
  // Three states: empty means not measured, false means absent, true adds nothing. Neither of the
  // first two blocks, since Rosetta can still be installed.
  if (!profile.rosetta_installed) {
    out.warnings.push_back(skipped(kRosettaCheck));
  } else if (!*profile.rosetta_installed) {
    out.warnings.push_back(make_issue("rosetta_missing",
                                      "Rosetta is not installed; install it before running this build",
                                      "أداة Rosetta غير مثبتة؛ ثبّتها قبل تشغيل هذا الإصدار"));
  }
}

void check_windows_build(const Profile& profile, std::uint32_t required, Findings& out) {
  // The floor itself passes: with a required build of 22000, a machine at 22000 adds nothing and
  // one at 19045 is blocked.
  if (!profile.windows_build) {
    out.warnings.push_back(skipped(kWindowsBuildCheck));
  } else if (*profile.windows_build < required) {
    out.blocking.push_back(make_issue("windows_too_old", "Needs Windows build {}; this computer has build {}",
                                      "يتطلب Windows بالبنية {} أو أحدث؛ بنية هذا الجهاز هي {}", required,
                                      *profile.windows_build));
  }
}

void check_macos(const Profile& profile, const std::string& required, Findings& out) {
  // The order is none when the version was not measured, and also when either text fails to parse,
  // so a malformed floor in the candidate warns instead of blocking. A measured 14.5 against a
  // floor of 14 compares 5 with 0 and passes.
  const auto order =
      profile.os_version ? compare_dotted_versions(*profile.os_version, required) : std::nullopt;
  if (!order) {
    out.warnings.push_back(skipped(kMacosCheck));
  } else if (*order < 0) {
    out.blocking.push_back(make_issue("macos_too_old", "Needs macOS {}; this computer has macOS {}",
                                      "يتطلب macOS {} أو أحدث؛ إصدار هذا الجهاز هو {}", required,
                                      *profile.os_version));
  }
}

void check_glibc(const Profile& profile, const std::string& required, Findings& out) {
  // Must come before the comparison: musl numbers its versions on its own scale, so 1.2.5 says
  // nothing about a glibc floor of 2.31. It blocks even when the musl version is unknown.
  if (profile.libc && profile.libc->kind == LibcKind::Musl) {
    out.blocking.push_back(make_issue("glibc_required", "Needs glibc {}; this computer uses musl",
                                      "يتطلب مكتبة glibc بالإصدار {}؛ يستخدم هذا الجهاز مكتبة musl",
                                      required));
    return;
  }
  // An unknown C library and a glibc of unknown version both arrive here as none and end as a
  // skipped check.
  const std::optional<std::string> version = profile.libc ? profile.libc->version : std::nullopt;
  const auto order = version ? compare_dotted_versions(*version, required) : std::nullopt;
  if (!order) {
    out.warnings.push_back(skipped(kGlibcCheck));
  } else if (*order < 0) {
    // Reading *version is valid here, because order holds a value only when version did.
    out.blocking.push_back(make_issue("glibc_too_old", "Needs glibc {}; this computer has glibc {}",
                                      "يتطلب مكتبة glibc بالإصدار {} أو أحدث؛ الإصدار المتوفر هو {}",
                                      required, *version));
  }
}

// Only the floor of the machine's own family counts.
void check_min_os(const Profile& profile, const feed::MinOs& min_os, Findings& out) {
  if (profile.os == Os::Windows && min_os.windows_build) {
    check_windows_build(profile, *min_os.windows_build, out);
  }
  if (profile.os == Os::Macos && min_os.macos) check_macos(profile, *min_os.macos, out);
  if (profile.os == Os::Linux && min_os.glibc) check_glibc(profile, *min_os.glibc, out);
}

void check_memory(const Profile& profile, std::uint64_t required, Findings& out) {
  if (!profile.ram_mb) {
    out.warnings.push_back(skipped(kRamCheck));
    return;
  }
  const std::uint64_t available = *profile.ram_mb;
  // Meeting the need exactly is enough. Below it the issue text is the same in both cases; only
  // the list it goes into differs.
  if (available >= required) return;
  RequirementIssue issue =
      make_issue("ram_below_requirement", "Needs {} MB RAM; this computer has {} MB",
                 "يتطلب ذاكرة بسعة {} ميغابايت؛ المتوفر في هذا الجهاز {} ميغابايت", required, available);
  // Under three quarters of the need blocks; 128-bit so no product wraps.
  using Wide = unsigned __int128;
  // Multiplying both sides avoids the rounding of a division. For a need of 8192 MB, 6144 MB gives
  // 24576 on both sides and warns, while 6143 MB gives 24572 against 24576 and blocks.
  const bool blocks = Wide{4} * available < Wide{3} * required;
  (blocks ? out.blocking : out.warnings).push_back(std::move(issue));
}

void check_disk(const Profile& profile, std::uint64_t required, Findings& out) {
  if (!profile.disk_free_mb) {
    // Unlike memory, disk space has no margin: one megabyte short blocks.
    out.warnings.push_back(skipped(kDiskCheck));
  } else if (*profile.disk_free_mb < required) {
    out.blocking.push_back(
        make_issue("disk_space_low", "Needs {} MB free disk space; the install volume has {} MB",
                   "يتطلب مساحة خالية قدرها {} ميغابايت؛ المتوفر على قرص التثبيت {} ميغابايت", required,
                   *profile.disk_free_mb));
  }
}

// Whole names are compared with case ignored on both sides, so AVX2 matches avx2 but avx does not
// match avx2. Spelling variants are not mapped to each other.
bool has_feature(const Cpu& cpu, std::string_view feature) {
  const std::string wanted = ascii_lowercase(feature);
  return std::ranges::any_of(cpu.features,
                             [&](const std::string& have) { return ascii_lowercase(have) == wanted; });
}

void check_cpu(const Profile& profile, bool native, const std::vector<std::string>& features, Findings& out) {
  // Comes before the architecture test, so a build that names no features gets no warning about a
  // skipped check.
  if (features.empty()) return;
  // The features this process sees say nothing about another architecture.
  if (!native || profile.emulated || profile.process_arch != profile.native_arch) {
    // One warning stands for the whole list, since none of its features can be judged here.
    out.warnings.push_back(make_issue(
        "cpu_check_skipped",
        "CPU feature check skipped: process features cannot establish this build's compatibility",
        "جرى تجاوز فحص ميزات المعالج؛ فالميزات المتاحة لهذه العملية لا تكفي لتأكيد توافق هذا الإصدار"));
    return;
  }
  // Goes on after a missing feature so that the issues name each one the machine lacks.
  for (const std::string& feature : features) {
    if (has_feature(profile.cpu, feature)) continue;
    out.blocking.push_back(make_issue("cpu_feature_missing",
                                      "Needs CPU feature {}; it is unavailable to this process",
                                      "يتطلب ميزة المعالج {}؛ وهي غير متاحة لهذه العملية", feature));
  }
}

// Any detected adapter satisfies the need.
void check_gpu(const Profile& profile, std::optional<GpuNeed> need, Findings& out) {
  // An empty adapter list counts as none detected; this check has no skipped form, so a Required
  // need then blocks.
  if (!profile.gpus.empty() || !need) return;
  if (*need == GpuNeed::Recommended) {
    out.warnings.push_back(make_issue("gpu_recommended", "A GPU is recommended; none was detected",
                                      "يُوصى بمعالج رسومات لهذا الإصدار؛ ولم يُكتشف أي معالج رسومات"));
  } else if (*need == GpuNeed::Required) {
    out.blocking.push_back(make_issue("gpu_required", "This build requires a GPU; none was detected",
                                      "يتطلب هذا الإصدار معالج رسومات؛ ولم يُكتشف أي معالج رسومات"));
  }
}

// The order of these calls is the order of issues within each list. The last two run without a
// guard because they deal with an empty list or an absent need themselves.
void check_requirements(const Profile& profile, const Requirements& needs, bool native, Findings& out) {
  if (needs.min_os) check_min_os(profile, *needs.min_os, out);
  if (needs.ram_mb) check_memory(profile, *needs.ram_mb, out);
  if (needs.disk_mb) check_disk(profile, *needs.disk_mb, out);
  check_cpu(profile, native, needs.cpu_features, out);
  check_gpu(profile, needs.gpu, out);
}

// Holds a position in the caller's span, not a copy, so it is meaningful only together with the
// span that search_order was given.
struct Attempt {
  std::size_t index;
  bool native;
};

BuildChoice evaluate(const Profile& profile, const BuildCandidate& candidate, Attempt attempt) {
  Findings found;
  if (!attempt.native) check_emulation(profile, found);
  // A candidate without requirements is judged on emulation alone; a native one then comes out as
  // Ok.
  if (candidate.requirements) check_requirements(profile, *candidate.requirements, attempt.native, found);

  // The outcome keeps its default of Ok unless one of the lists below has an entry.
  BuildChoice choice{.index = attempt.index,
                     .native = attempt.native,
                     .platform = candidate.platform,
                     .kind = candidate.kind};
  // Blocking issues move to the front whatever the order of discovery. An emulated build short of
  // disk space lists disk_space_low before emulated_build, although the latter was found first.
  if (!found.blocking.empty()) {
    choice.outcome = BuildOutcome::Blocked;
    choice.issues = std::move(found.blocking);
    std::ranges::move(found.warnings, std::back_inserter(choice.issues));
  } else if (!found.warnings.empty()) {
    choice.outcome = BuildOutcome::Warning;
    choice.issues = std::move(found.warnings);
  }
  return choice;
}

struct PlatformPick {
  TargetPlatform platform;
  bool native;
};

// By the machine's architecture, not the process's.
std::vector<PlatformPick> preferred_platforms(const Profile& profile) {
  // An x64 process running on an ARM machine therefore still gets the ARM build first.
  const bool arm = profile.native_arch == Arch::Arm64;
  // Other architectures get an empty list, which makes choose_build return none.
  if (!arm && profile.native_arch != Arch::X64) return {};
  switch (profile.os) {
    case Os::Windows:
      if (arm) return {{TargetPlatform::WindowsArm64, true}, {TargetPlatform::WindowsX64, false}};
      return {{TargetPlatform::WindowsX64, true}};
    case Os::Macos:
      if (arm) return {{TargetPlatform::MacosArm64, true}, {TargetPlatform::MacosX64, false}};
      return {{TargetPlatform::MacosX64, true}};
    case Os::Linux:
      // Linux has no emulated fallback, so an x64 build is not tried on an ARM machine.
      return {{arm ? TargetPlatform::LinuxArm64 : TargetPlatform::LinuxX64, true}};
    case Os::Other:
      break;
  }
  return {};
}

// Platform preference, then kind preference, then list order.
std::vector<Attempt> search_order(const Profile& profile, std::span<const BuildCandidate> candidates) {
  const std::vector<ArtifactKind> kinds = preferred_artifact_kinds(profile);
  std::vector<Attempt> order;
  // Platform is the outer loop, so an ARM Windows machine tries ARM Msi, ARM Zip, x64 Msi, x64
  // Zip. The native Zip comes before the emulated Msi.
  for (const PlatformPick& pick : preferred_platforms(profile)) {
    for (const ArtifactKind kind : kinds) {
      // Candidates that share platform and kind keep their list order. Platforms and kinds do not
      // repeat in their lists, so a candidate enters the order at most once.
      for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (candidates[index].platform == pick.platform && candidates[index].kind == kind) {
          order.push_back({index, pick.native});
        }
      }
    }
  }
  return order;
}

std::optional<std::uint32_t> parse_version_piece(std::string_view piece) {
  // The digit test is needed because from_chars stops at the first other character and still
  // reports success: 10rc would read as 10.
  if (piece.empty() || !std::ranges::all_of(piece, is_ascii_digit)) return std::nullopt;
  std::uint32_t value = 0;
  // With digits assured, the remaining failure is overflow, as for 4294967296.
  if (std::from_chars(piece.data(), piece.data() + piece.size(), value).ec != std::errc{})
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<BuildChoice> choose_build(const Profile& profile, std::span<const BuildCandidate> candidates) {
  std::optional<BuildChoice> first_blocked;
  for (const Attempt& attempt : search_order(profile, candidates)) {
    BuildChoice choice = evaluate(profile, candidates[attempt.index], attempt);
    // A warning ends the search just as Ok does. A native build with a memory warning wins over a
    // later candidate that would have none.
    if (choice.outcome != BuildOutcome::Blocked) return choice;
    // Later blocked candidates are dropped, so the issues returned belong to the most preferred
    // build.
    if (!first_blocked) first_blocked = std::move(choice);
  }
  return first_blocked;
}

std::vector<ArtifactKind> preferred_artifact_kinds(const Profile& profile) {
  switch (profile.os) {
    case Os::Windows:
      return {ArtifactKind::Msi, ArtifactKind::Zip};
    case Os::Macos:
      return {ArtifactKind::Dmg};
    case Os::Linux:
      // Tested before the package family, so a Deb system on musl is offered only TarGz. An
      // unknown C library falls through to the family lists.
      if (profile.libc && profile.libc->kind == LibcKind::Musl) return {ArtifactKind::TarGz};
      if (profile.package_family == PackageFamily::Deb) {
        return {ArtifactKind::Deb, ArtifactKind::AppImage, ArtifactKind::TarGz};
      }
      if (profile.package_family == PackageFamily::Rpm) {
        return {ArtifactKind::Rpm, ArtifactKind::AppImage, ArtifactKind::TarGz};
      }
      return {ArtifactKind::AppImage, ArtifactKind::TarGz};
    case Os::Other:
      break;
  }
  return {};
}

std::optional<std::vector<std::uint32_t>> parse_dotted_version(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionBytes) return std::nullopt;
  std::vector<std::uint32_t> pieces;
  while (true) {
    const std::size_t dot = text.find('.');
    // On the last piece dot is npos, and substr then takes the rest of the text.
    const auto piece = parse_version_piece(text.substr(0, dot));
    if (!piece) return std::nullopt;
    pieces.push_back(*piece);
    if (dot == std::string_view::npos) return pieces;
    // After a trailing dot this leaves empty text, so 14. fails on the next round, as 1..2 does on
    // its middle piece.
    text.remove_prefix(dot + 1);
  }
}

std::optional<std::strong_ordering> compare_dotted_versions(std::string_view measured,
                                                            std::string_view required) {
  const auto have = parse_dotted_version(measured);
  if (!have) return std::nullopt;
  const auto need = parse_dotted_version(required);
  if (!need) return std::nullopt;
  const std::size_t length = std::max(have->size(), need->size());
  for (std::size_t i = 0; i < length; ++i) {
    // Padding with 0 makes 14 less than 14.1, since the second pieces compare as 0 and 1.
    const std::uint32_t a = i < have->size() ? (*have)[i] : 0;
    const std::uint32_t b = i < need->size() ? (*need)[i] : 0;
    // The first difference decides, and by number: 2.9 is less than 2.31 because 9 is less than
    // 31, although as text it would sort after.
    if (a != b) return a <=> b;
  }
  return std::strong_ordering::equal;
}

// Skipped checks share one code, so only the texts tell which check was left out.
RequirementIssue unmeasured_issue(std::string_view check_en, std::string_view check_ar) {
  return {"check_skipped", fmt::format("Could not check {}; the measurement is unavailable", check_en),
          fmt::format("تعذر التحقق من {} لعدم توفر بيانات القياس", check_ar)};
}

}  // namespace vakro::probe
