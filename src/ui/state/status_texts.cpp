/*
 * Turns one app row into an update state and into the words shown for it. update_target_of reduces
 * the release state, the usable build and the installed version to an UpdateState, and the text
 * functions take that state back as an argument. is_blocked and installer_version_of override it:
 * availability_label tests them first, app_activity_text does so on the signed channel, and
 * is_updatable refuses a row that either one catches. The list of updatable ids and the count both
 * rest on is_updatable. Nothing is kept between calls.
 */
#include "ui/state/status_texts.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "catalog/code_host_release.h"
#include "feed/repository_product.h"
#include "model/package_kind.h"
#include "text/format.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

using catalog::Release;
using model::PackageKind;

// An absent release state is not a failure: the row then counts as still being checked.
bool check_failed(const AppRow& row) {
  return row.release_state && std::holds_alternative<backend::ReleaseError>(*row.release_state);
}

bool is_installed_state(UpdateState state) {
  return state == UpdateState::UpToDate || state == UpdateState::UpdateAvailable ||
         state == UpdateState::InstalledUnknown;
}

std::string release_label(const ViewContext& world, const AppRow& row, const Release& release) {
  return world.signed_channel() ? text::short_version_label(*row.product, release)
                                : catalog::version_text(release);
}

// An empty identifier is not a number. The range test avoids isdigit, which is undefined for the
// negative char values that non-ASCII bytes can have.
bool all_digits(std::string_view identifier) {
  return !identifier.empty() && std::ranges::all_of(identifier, [](char c) { return c >= '0' && c <= '9'; });
}

// Two all-digit identifiers by value, fewer leading zeros first on a tie.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // For an identifier made only of zeros find_first_not_of gives npos, which substr would throw
  // on; the clamp to the size leaves an empty value, lower than any other number.
  const std::string_view a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  // Without leading zeros the longer number is the larger, so "10" (2 digits) beats "9" (1) and no
  // conversion can overflow.
  if (a_value.size() != b_value.size()) return a_value.size() <=> b_value.size();
  if (const auto order = a_value.compare(b_value); order != 0) return order <=> 0;
  // Equal values with different zeros still get an order: "1" comes before "01". Dropping this
  // would make distinct build texts compare equal.
  return a.size() <=> b.size();
}

// Walks the identifiers pairwise and stops at the first difference. For builds 1.5 and 1.10 the
// first pair ties and 5 < 10 decides by value, where a text comparison would put "10" first.
std::strong_ordering compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A version without build metadata sorts before the same version with some; two without are
  // equal.
  if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const bool a_digits = all_digits(a[i]);
    const bool b_digits = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_digits && b_digits) {
      order = compare_numeric(a[i], b[i]);
    } else if (a_digits != b_digits) {
      // A number sorts before an identifier that contains anything but digits.
      order = a_digits ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  // When one list is a prefix of the other, the shorter comes first: 1.2 before 1.2.0.
  return a.size() <=> b.size();
}

StatusText status(std::string_view source, StatusTone tone) {
  return {std::string(text::tr(source)), tone};
}

}  // namespace

// A requirement verdict decides alone and points at the first file; the kept build is consulted
// only when there is no verdict.
PlatformRelease platform_release(const AppRow& row) {
  const Release* release = row.release();
  if (release == nullptr || release->assets.empty()) return {};
  if (row.requirement_verdict) return {!row.requirement_verdict->blocked, 0};
  // The kept index is checked against this release's file list, so a caller may index assets with
  // asset_index whenever found is true.
  if (!row.builds.install || *row.builds.install >= release->assets.size()) return {};
  return {true, *row.builds.install};
}

// A blocking verdict alone is not enough: with a release that lists no files, or with no release
// and no failed check, the row is not blocked.
bool is_blocked(const AppRow& row) {
  if (!row.requirement_verdict || !row.requirement_verdict->blocked) return false;
  const Release* release = row.release();
  return (release != nullptr && !release->assets.empty()) || check_failed(row);
}

UpdateState update_target_of(const ViewContext& world, const AppRow& row, bool gate) {
  if (gate && !row.installed_reported) return UpdateState::Checking;
  using catalog::ReleaseOffer;
  // Stays unknown while no release state has arrived.
  ReleaseOffer offer = ReleaseOffer::unknown();
  if (row.release_state) {
    if (std::holds_alternative<backend::Unlisted>(*row.release_state)) {
      offer = ReleaseOffer::unreleased();
    } else if (check_failed(row)) {
      offer = ReleaseOffer::unavailable();
    } else {
      // std::get throws on any other alternative, so a further kind of release state needs its own
      // branch above.
      const Release& release = std::get<Release>(*row.release_state);
      const bool found = platform_release(row).found;
      // The signed channel treats a release with no build for this machine as unreleased, unless a
      // verdict blocks it. The feed form still reports it as available, with found false, so that
      // the version is not lost.
      if (!world.signed_channel() || found || is_blocked(row)) {
        offer = ReleaseOffer::available(found, release.version);
      } else {
        offer = ReleaseOffer::unreleased();
      }
    }
  }
  // Two levels of absence matter here: no InstalledVersion means the app is not installed, while
  // one with an empty version means it is installed but its version did not read.
  std::optional<catalog::InstalledVersion> installed;
  if (row.installed) installed = catalog::InstalledVersion{row.installed->version};
  return catalog::release_update_state(installed, offer);
}

StatusText update_state_text(UpdateState state, bool can_install) {
  switch (state) {
    case UpdateState::Checking:
      return status("Checking…", StatusTone::Quiet);
    case UpdateState::Installable:
      return can_install ? status("Available to install", StatusTone::Active)
                         : status("Available", StatusTone::Active);
    case UpdateState::UpToDate:
      return status("Installed · up to date", StatusTone::Good);
    case UpdateState::UpdateAvailable:
      return status("Update available", StatusTone::Attention);
    case UpdateState::InstalledUnknown:
      return status("Installed", StatusTone::Neutral);
    case UpdateState::NotAvailable:
      return status("Not available here", StatusTone::Quiet);
    case UpdateState::ComingSoon:
      return status("Coming soon", StatusTone::Quiet);
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return status("Checking…", StatusTone::Quiet);
}

// The order of the tests is the priority of the messages. The blocked and vault messages belong to
// the signed channel and win even over a running job; the feed form starts at the job stage.
StatusText app_activity_text(const ViewContext& world, const AppRow& row, UpdateState state,
                             bool can_install) {
  const bool channel = world.signed_channel();
  const bool blocked = is_blocked(row);
  if (channel && blocked) return status("Build blocked", StatusTone::Attention);
  if (channel && installer_version_of(world, row))
    return status("Update available — open Vakro Vault to update", StatusTone::Attention);
  const JobStage stage = stage_of(row.job_phase);
  const bool installed = is_installed_state(state);
  // On the signed channel a row with no job and a download state of 0 is settled here. Only this
  // branch can say "Couldn't verify"; in the feed form a failed check falls through to the update
  // state's text.
  if (channel && stage == JobStage::Idle && row.download_state.state == 0) {
    if (!installed && check_failed(row) && !blocked) return status("Couldn't verify", StatusTone::Attention);
    return update_state_text(state, can_install);
  }
  if (stage == JobStage::Downloading)
    return installed ? status("Updating…", StatusTone::Active) : status("Downloading…", StatusTone::Active);
  if (stage == JobStage::Reconnecting) return status("Reconnecting…", StatusTone::Attention);
  // A download counts as paused only while no job runs. Other stages and download states fall
  // through to the plain state text.
  if (stage == JobStage::Idle && row.download_state.state == 1)
    return installed ? status("Update paused", StatusTone::Attention)
                     : status("Download paused", StatusTone::Attention);
  return update_state_text(state, can_install);
}

std::string availability_label(const ViewContext& world, const AppRow& row, std::string_view shown_text) {
  if (is_blocked(row)) return std::string(text::tr("Build blocked"));
  if (installer_version_of(world, row))
    return std::string(text::tr("Update available — open Vakro Vault to update"));
  if (row.installed) return std::string(shown_text);
  if (const Release* release = row.release(); release != nullptr && release->assets.empty())
    return std::string(text::tr("Not available for this platform"));
  // shown_text is already translated, so it is compared with the translation, not with the English
  // source. The plain "Available" does not match and passes through unchanged.
  if (shown_text == text::tr("Available to install")) return std::string(text::tr("Not installed"));
  return std::string(shown_text);
}

// Collects the pieces that apply, so a missing one leaves no stray separator. With a failed check,
// no release and no installed app the result is empty.
std::string app_status_line(const ViewContext& world, const AppRow& row) {
  std::vector<std::string> pieces;
  if (const Release* release = row.release()) {
    pieces.push_back(release_label(world, row, *release));
    if (!release->assets.empty())
      pieces.push_back(text::format_size_localized(release->assets.front().size, world.code()));
  } else if (!check_failed(row)) {
    pieces.emplace_back(text::tr("Coming soon"));
  }
  if (row.installed) {
    std::string piece(text::tr("Installed"));
    if (row.installed->version) {
      piece += ' ';
      piece += row.installed->version->to_string();
    }
    pieces.push_back(std::move(piece));
  }
  std::string line;
  for (const std::string& piece : pieces) {
    if (!line.empty()) line += " · ";
    line += piece;
  }
  return line;
}

// In the feed form the wording depends on which of the installed version, the released version and
// the date are known. The date is added only where the text ends with the released version or the
// installed one is up to date.
std::string app_version_text(const ViewContext& world, const AppRow& row, UpdateState state) {
  if (world.signed_channel()) return app_status_line(world, row);
  const bool installed = row.installed.has_value();
  std::optional<std::string> v;
  if (installed && row.installed->version) v = row.installed->version->to_string();
  const Release* release = row.release();
  std::optional<std::string> l;
  if (release != nullptr) l = catalog::version_text(*release);
  std::string d;
  if (release != nullptr && release->published_at) d = " · " + text::format_date(*release->published_at);

  if (v) {
    if (state == UpdateState::UpToDate)
      return text::fill_placeholders(text::tr("Version {version}"), {{"version", *v}}) + d;
    if (state == UpdateState::UpdateAvailable && l)
      return text::fill_placeholders(text::tr("{version} installed → {latest} released"),
                                     {{"version", *v}, {"latest", *l}}) +
             d;
    // Covers states that are neither up to date nor an update, such as InstalledUnknown, by
    // showing both versions without a claim about which is newer.
    if (state != UpdateState::UpdateAvailable && l)
      return text::fill_placeholders(text::tr("{installed} installed · latest {latest}"),
                                     {{"installed", *v}, {"latest", *l}});
    return text::fill_placeholders(text::tr("Version {version} installed"), {{"version", *v}});
  }
  if (l) {
    if (!installed) return text::fill_placeholders(text::tr("Version {latest}"), {{"latest", *l}}) + d;
    return text::fill_placeholders(text::tr("Installed · latest {latest}"), {{"latest", *l}});
  }
  if (installed) return std::string(text::tr("Installed"));
  if (state == UpdateState::ComingSoon) return std::string(text::tr("No release published yet"));
  // A single space, not an empty string, when there is nothing to say yet.
  return " ";
}

std::optional<std::string> available_version_label(const ViewContext& world, const AppRow& row) {
  const Release* release = row.release();
  if (release == nullptr) return std::nullopt;
  return release_label(world, row, *release);
}

std::optional<std::string> installed_version_label(const AppRow& row) {
  if (!row.installed) return std::nullopt;
  if (row.installed->version) return row.installed->version->to_string();
  // Left in English; table_row_view replaces it with the translated word.
  return "Installed";
}

bool installer_version_of(const ViewContext& world, const AppRow& row) {
  if (!row.installed || !row.installed->version) return false;
  const Release* release = row.release();
  if (release == nullptr || !release->version) return false;
  const catalog::SemanticVersion& installed = *row.installed->version;
  if (version_order(*release->version, installed) != std::strong_ordering::greater) return false;
  const feed::RepositoryProduct* product = world.catalog_entry(row.id());
  if (product == nullptr || !std::holds_alternative<feed::KorvessaCatalog>(product->source)) return false;
  // Without a readable installer version the update cannot be judged here.
  if (!row.notes_installer_version) return true;
  return version_order(*row.notes_installer_version, installed) != std::strong_ordering::greater;
}

// Semantic versioning precedence ignores build metadata, so compare_build breaks the tie: 1.0.0+5
// is less than 1.0.0+10, and the latter counts as newer in installer_version_of.
std::strong_ordering version_order(const catalog::SemanticVersion& a, const catalog::SemanticVersion& b) {
  if (const auto order = catalog::compare_precedence(a, b); order != 0) return order;
  return compare_build(a.build, b.build);
}

bool is_updatable(const ViewContext& world, const AppRow& row) {
  // The gate is on, so a row whose installed record has not been reported is Checking and never
  // counts.
  return update_target_of(world, row, true) == UpdateState::UpdateAvailable &&
         stage_of(row.job_phase) == JobStage::Idle && !is_blocked(row) && !installer_version_of(world, row);
}

std::optional<std::string> next_updatable_id(const ViewContext& world, const LauncherApp& app,
                                             std::size_t& position) {
  if (!app.can_install) {
    // Moving to the end keeps a caller that loops on position from finding rows later in the same
    // walk.
    position = app.apps.size();
    return std::nullopt;
  }
  while (position < app.apps.size()) {
    // Advances before the test, so a returned row is not offered again on the next call.
    const AppRow& row = app.apps[position++];
    if (is_updatable(world, row)) return row.id();
  }
  return std::nullopt;
}

std::vector<std::string> updatable_app_ids(const ViewContext& world, const LauncherApp& app) {
  std::vector<std::string> ids;
  std::size_t position = 0;
  while (auto id = next_updatable_id(world, app, position)) ids.push_back(std::move(*id));
  return ids;
}

bool launcher_ready(const LauncherApp& app) {
  return app.launcher_update.has_value() && app.can_self_update &&
         stage_of(app.launcher_operation) == JobStage::Idle;
}

std::size_t update_count(const ViewContext& world, const LauncherApp& app) {
  // The launcher's own update does not depend on can_install, so the count can be 1 while the list
  // of apps is empty.
  return updatable_app_ids(world, app).size() + (launcher_ready(app) ? 1 : 0);
}

namespace {
// These arrays have static storage, so the spans handed out below stay valid after the call. Their
// order is the order of preference.
constexpr std::array kWindowsKinds{model::PackageKind::Msi, model::PackageKind::PortableZip};
constexpr std::array kMacKinds{model::PackageKind::Dmg};
constexpr std::array kLinuxKinds{model::PackageKind::AppImage, model::PackageKind::Deb,
                                 model::PackageKind::Rpm, model::PackageKind::Flatpak,
                                 model::PackageKind::TarGz};
constexpr std::array kFreeBsdKinds{model::PackageKind::TarGz};
}  // namespace

std::span<const model::PackageKind> platform_package_kinds(model::PlatformOs platform) {
  switch (platform) {
    case model::PlatformOs::Windows:
      return kWindowsKinds;
    case model::PlatformOs::MacOs:
      return kMacKinds;
    case model::PlatformOs::Linux:
      return kLinuxKinds;
    case model::PlatformOs::FreeBsd:
      return kFreeBsdKinds;
  }
  return {};
}

}  // namespace vakro::ui::state
