#pragma once
// Which published build of one product suits this machine: candidates are
// tried by platform preference (the machine's own before an emulated one),
// then by package kind, then in list order, and each is judged against its
// requirements. The first one without a blocking issue wins; when all are
// blocked the first blocked one comes back so the caller can show why.
// Pure; callable from any thread.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feed/build_candidate.h"
#include "feed/channel_index.h"
#include "probe/profile.h"

namespace vakro::probe {

// One finding, with a snake_case code and its English and Arabic texts.
struct RequirementIssue {
  std::string code{};
  std::string en{};
  std::string ar{};
  bool operator==(const RequirementIssue&) const = default;
};

enum class BuildOutcome : std::uint8_t { Ok, Warning, Blocked };

struct BuildChoice {
  BuildOutcome outcome = BuildOutcome::Ok;
  // Ok: none; Warning: the warnings; Blocked: the blocking issues, then the
  // warnings; each group in check order.
  std::vector<RequirementIssue> issues{};
  std::size_t index = 0;  // of the chosen candidate in the list given
  bool native = true;     // false when the build runs through emulation
  feed::TargetPlatform platform = feed::TargetPlatform::WindowsX64;
  feed::ArtifactKind kind = feed::ArtifactKind::Msi;
  bool operator==(const BuildChoice&) const = default;
};

// None when the machine's system or architecture has no preferred platform,
// or no candidate has a preferred platform and kind.
[[nodiscard]] std::optional<BuildChoice> choose_build(const Profile& profile,
                                                      std::span<const feed::BuildCandidate> candidates);

// The package kinds tried on this machine's operating system, best first.
[[nodiscard]] std::vector<feed::ArtifactKind> preferred_artifact_kinds(const Profile& profile);

// 1 to 128 bytes of full-stop separated decimal numbers, each up to
// 4294967295 (leading zeros allowed); none for anything else.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> parse_dotted_version(std::string_view text);

// Piece by piece, a missing piece counting as 0 (14 equals 14.0.0); none
// when either text does not parse.
[[nodiscard]] std::optional<std::strong_ordering> compare_dotted_versions(std::string_view measured,
                                                                          std::string_view required);

// The warning for a check whose measurement is missing, naming the check in
// each language.
[[nodiscard]] RequirementIssue unmeasured_issue(std::string_view check_en, std::string_view check_ar);

}  // namespace vakro::probe
