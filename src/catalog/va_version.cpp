#include "catalog/va_version.h"

#include <algorithm>
#include <limits>

#include <fmt/ranges.h>

#include "base/ascii.h"
#include "base/unicode.h"
#include "catalog/launcher_identity.h"

namespace vakro::catalog {
namespace {

// Release tags longer than this are not version tags; the bound also keeps
// the work per tag small.
constexpr std::size_t kMaxTagBytes = 64;

bool is_identifier_char(char c) {
  return is_ascii_digit(c) || is_ascii_alpha(c) || c == '-';
}

bool is_numeric(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, is_ascii_digit);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// ASCII digits only, no sign; none when empty or above `max`. Checked before
// each step, so no run of digits can wrap around.
std::optional<std::uint64_t> parse_digits(std::string_view digits, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The loose unsigned form of version resources: one optional "+", leading
// zeros allowed.
std::optional<std::uint64_t> parse_loose_unsigned(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_digits(text, max);
}

// Every "."-separated part as a loose u64; none when any part does not read.
std::optional<std::vector<std::uint64_t>> loose_number_parts(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : split(text, '.')) {
    const auto number = parse_loose_unsigned(part, std::numeric_limits<std::uint64_t>::max());
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<std::uint64_t> parse_core_number(std::string_view text) {
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  return parse_digits(text, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool is_pre_release) {
  std::vector<std::string> ids;
  for (const std::string_view id : split(text, '.')) {
    if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) return std::nullopt;
    // Build metadata is opaque, so only pre-release numbers must be canonical.
    if (is_pre_release && id.size() > 1 && id.front() == '0' && is_numeric(id)) return std::nullopt;
    ids.emplace_back(id);
  }
  return ids;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Any length: drop leading zeros, then the longer number is the larger.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // char_traits<char> compares as unsigned char: plain byte order.
  return a.compare(b) <=> 0;
}

// Package-style tags mark a pre-release with "~"; whatever follows the first "-" is a
// packaging revision and is not part of the version.
std::string normalise_tilde(std::string_view text) {
  if (text.find('~') == std::string_view::npos) return std::string(text);
  std::string normalised(text.substr(0, text.find('-')));
  std::ranges::replace(normalised, '~', '-');
  return normalised;
}

// "1.2", "1.2-rc1", "1.2+7" read as if the patch were 0.
std::optional<SemanticVersion> parse_two_number_form(std::string_view text) {
  const std::size_t suffix_start = std::min(text.find_first_of("+-"), text.size());
  const std::string_view core = text.substr(0, suffix_start);
  const std::vector<std::string_view> parts = split(core, '.');
  if (parts.size() != 2 || !std::ranges::all_of(parts, is_numeric)) return std::nullopt;
  std::string padded(core);
  padded += ".0";
  padded += text.substr(suffix_start);
  return parse_semantic_version(padded);
}

}  // namespace

std::string SemanticVersion::to_string() const {
  std::string text = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre_release.empty()) text += fmt::format("-{}", fmt::join(pre_release, "."));
  if (!build.empty()) text += fmt::format("+{}", fmt::join(build, "."));
  return text;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // A release outranks every pre-release of the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return std::lexicographical_compare_three_way(
      a.pre_release.begin(), a.pre_release.end(), b.pre_release.begin(), b.pre_release.end(),
      [](const std::string& x, const std::string& y) { return compare_identifiers(x, y); });
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  // Identifiers cannot contain "+", and the core cannot contain "-" or "+",
  // so the first of each marks where that piece starts.
  const std::size_t core_end = std::min(text.find_first_of("-+"), text.size());
  const std::vector<std::string_view> core = split(text.substr(0, core_end), '.');
  if (core.size() != 3) return std::nullopt;
  SemanticVersion version;
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < core.size(); ++i) {
    const auto number = parse_core_number(core[i]);
    if (!number) return std::nullopt;
    *fields[i] = *number;
  }

  std::string_view rest = text.substr(core_end);
  if (rest.starts_with('-')) {
    const std::size_t pre_end = std::min(rest.find('+'), rest.size());
    auto ids = parse_identifiers(rest.substr(1, pre_end - 1), true);
    if (!ids) return std::nullopt;
    version.pre_release = std::move(*ids);
    rest.remove_prefix(pre_end);
  }
  if (rest.starts_with('+')) {
    auto ids = parse_identifiers(rest.substr(1), false);
    if (!ids) return std::nullopt;
    version.build = std::move(*ids);
    rest = {};
  }
  if (!rest.empty()) return std::nullopt;
  return version;
}

std::optional<SemanticVersion> parse_version_tag(std::string_view text) {
  text = unicode::trim_white_space(text);
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  if (text.empty() || text.size() > kMaxTagBytes) return std::nullopt;
  const std::string normalised = normalise_tilde(text);
  if (auto version = parse_semantic_version(normalised)) return version;
  return parse_two_number_form(normalised);
}

bool version_is_newer(const SemanticVersion& a, const SemanticVersion& b) {
  return compare_precedence(a, b) == std::strong_ordering::greater;
}

UpdateState release_update_state(const std::optional<InstalledVersion>& installed,
                                 const ReleaseOffer& offer) {
  using Kind = ReleaseOffer::Kind;
  if (!installed) {
    switch (offer.kind) {
      case Kind::Unknown:
        return UpdateState::Checking;
      case Kind::Unavailable:
        return UpdateState::NotAvailable;
      case Kind::Unreleased:
        return UpdateState::ComingSoon;
      case Kind::Available:
        return offer.has_platform_build ? UpdateState::Installable : UpdateState::NotAvailable;
    }
    return UpdateState::Checking;
  }
  // Once installed, the app stays usable whatever this platform's builds are;
  // only a comparable pair of versions can say more than "installed".
  if (offer.kind != Kind::Available || !offer.latest || !installed->version) {
    return UpdateState::InstalledUnknown;
  }
  return version_is_newer(*offer.latest, *installed->version) ? UpdateState::UpdateAvailable
                                                              : UpdateState::UpToDate;
}

std::optional<std::string> four_part_version(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, '.');
  if (parts.size() > 4) return std::nullopt;
  std::uint64_t numbers[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto number = parse_loose_unsigned(parts[i], std::numeric_limits<std::uint16_t>::max());
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return fmt::format("{}.{}.{}.{}", numbers[0], numbers[1], numbers[2], numbers[3]);
}

std::string display_build_version(std::string_view text) {
  const auto numbers = loose_number_parts(text);
  if (!numbers || numbers->size() != 3) return std::string(text);
  const std::uint64_t major = (*numbers)[0];
  const std::uint64_t minor = (*numbers)[1];
  const std::uint64_t patch = (*numbers)[2] / 100;
  const std::uint64_t revision = (*numbers)[2] % 100;
  if (revision != 0) return fmt::format("{}.{}.{} r{}", major, minor, patch, revision);
  return fmt::format("{}.{}.{}", major, minor, patch);
}

std::string display_version_with_build(std::string_view package_version,
                                       std::optional<std::string_view> build_version) {
  // Only a build that carries a revision says more than the package version.
  if (!build_version) return std::string(package_version);
  const auto numbers = loose_number_parts(*build_version);
  if (!numbers || numbers->size() != 3) return std::string(package_version);
  const std::uint64_t build = (*numbers)[2];
  if (build < 100 || build % 100 == 0) return std::string(package_version);
  return fmt::format("{}.{}.{} r{}", (*numbers)[0], (*numbers)[1], build / 100, build % 100);
}

std::optional<std::string_view> launcher_build_version() {
  const std::string_view build = unicode::trim_white_space(kLauncherBuildVersion);
  if (build.empty()) return std::nullopt;
  return build;
}

std::string version_banner(std::string_view product_name) {
  return fmt::format("{} {} \u00B7 released {}", product_name,
                     display_version_with_build(kLauncherPackageVersion, launcher_build_version()),
                     kLauncherReleaseDate);
}

}  // namespace vakro::catalog
