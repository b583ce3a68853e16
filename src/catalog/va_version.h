#pragma once
// Versions: lenient reading of version texts into Semantic Versioning 2.0
// values, precedence, the update state of an app, the four-number form of
// Windows Installer and the launcher's own version texts. Pure functions,
// callable from any thread.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vakro::catalog {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // empty: none
  std::vector<std::string> build;        // empty: none

  // Equal in every field, build metadata included (precedence ignores it).
  bool operator==(const SemanticVersion&) const = default;

  // The canonical text: 1.2.3-rc.1+build.7
  std::string to_string() const;
};

// Semantic Versioning precedence; build metadata never takes part.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

// Reads a lenient version tag ("v1.2", " 1.2.3~rc1 "); none when it does not read.
std::optional<SemanticVersion> parse_version_tag(std::string_view text);

// The strict Semantic Versioning 2.0 grammar, nothing else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// True when `a` has strictly higher precedence than `b`.
bool version_is_newer(const SemanticVersion& a, const SemanticVersion& b);

enum class UpdateState : std::uint8_t {
  Checking = 0,
  Installable = 1,
  UpToDate = 2,
  UpdateAvailable = 3,
  InstalledUnknown = 4,
  NotAvailable = 5,
  ComingSoon = 6,
};

// What the app list knows about an app's releases.
struct ReleaseOffer {
  enum class Kind : std::uint8_t { Unknown = 0, Unavailable = 1, Unreleased = 2, Available = 3 };
  Kind kind = Kind::Unknown;
  bool has_platform_build = false;        // Available only
  std::optional<SemanticVersion> latest;  // Available only

  static ReleaseOffer unknown() { return {}; }
  static ReleaseOffer unavailable() { return {Kind::Unavailable, false, std::nullopt}; }
  static ReleaseOffer unreleased() { return {Kind::Unreleased, false, std::nullopt}; }
  static ReleaseOffer available(bool has_platform_build, std::optional<SemanticVersion> latest) {
    return {Kind::Available, has_platform_build, std::move(latest)};
  }
};

// An installed app; its version is none when the installed text did not read.
struct InstalledVersion {
  std::optional<SemanticVersion> version;
};

UpdateState release_update_state(const std::optional<InstalledVersion>& installed, const ReleaseOffer& offer);

// Windows Installer's four-number form: "1.2" gives "1.2.0.0".
std::optional<std::string> four_part_version(std::string_view text);

// A build version "X.Y.Z" where Z holds patch * 100 + revision: "0.4.110" shows "0.4.1 r10".
std::string display_build_version(std::string_view text);

// The launcher's version text: the build version's "X.Y.P rR" form when it has
// a revision, otherwise the package version unchanged.
std::string display_version_with_build(std::string_view package_version,
                                       std::optional<std::string_view> build_version);

// The launcher's own build version, trimmed; none when empty.
std::optional<std::string_view> launcher_build_version();

// "<name> 0.4.1 r10 · released 2026-10-17" for this build.
std::string version_banner(std::string_view product_name);

}  // namespace vakro::catalog

template <>
struct fmt::formatter<vakro::catalog::SemanticVersion> : fmt::formatter<std::string_view> {
  auto format(const vakro::catalog::SemanticVersion& v, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.to_string(), ctx);
  }
};
