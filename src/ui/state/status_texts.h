#pragma once
// Where an app stands and the short texts that say so: its update state,
// the status cell with its tone, the version lines and labels, the vault
// app's own update rule and the apps whose update the launcher can apply.
// Pure functions of one row, a few values of the window state and the
// pass's view context: its road chooses the channel rules (every record
// this system builds) or the release-feed rules. Texts come translated into
// the interface language, except the two version labels, which are version
// texts. Main thread.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/va_version.h"
#include "ui/state/launcher_app.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// 0 Checking, 1 Available (Installable), 2 UpToDate, 3 UpdateAvailable,
// 4 Installed (InstalledUnknown), 5 NotAvailableHere (NotAvailable), 6 ComingSoon.
using catalog::UpdateState;

enum class StatusTone : std::uint8_t { Good = 0, Attention = 1, Active = 2, Neutral = 3, Quiet = 4 };

struct StatusText {
  std::string text;
  StatusTone tone = StatusTone::Neutral;

  bool operator==(const StatusText&) const = default;
};

struct PlatformRelease {
  bool found = false;
  std::size_t asset_index = 0;  // meaningful only when found

  bool operator==(const PlatformRelease&) const = default;
};

// The package kinds a host of that platform can use, in the order of preference.
[[nodiscard]] std::span<const model::PackageKind> platform_package_kinds(model::PlatformOs platform);

// The build on offer for this machine: by the requirement verdict when
// there is one, else by the row's kept build (none: no build suits).
[[nodiscard]] PlatformRelease platform_release(const AppRow& row);

// The verdict blocks the build, and the release lists a file or the check failed.
[[nodiscard]] bool is_blocked(const AppRow& row);

// Checking while `gate` is set and the installed record has not been reported.
[[nodiscard]] UpdateState update_target_of(const ViewContext& world, const AppRow& row, bool gate);

[[nodiscard]] StatusText update_state_text(UpdateState state, bool can_install);
// The status cell: blocked and vault rules first, then the job, then the state.
[[nodiscard]] StatusText app_activity_text(const ViewContext& world, const AppRow& row, UpdateState state,
                                           bool can_install);
// The text to show in place of `shown_text`, a status text the caller holds.
[[nodiscard]] std::string availability_label(const ViewContext& world, const AppRow& row,
                                             std::string_view shown_text);
// Release label, size and installed version joined by " · ".
[[nodiscard]] std::string app_status_line(const ViewContext& world, const AppRow& row);
// The version line under an app's name.
[[nodiscard]] std::string app_version_text(const ViewContext& world, const AppRow& row, UpdateState state);
// The offered release's label; none without a release.
[[nodiscard]] std::optional<std::string> available_version_label(const ViewContext& world, const AppRow& row);
// The installed version's canonical text, "Installed" when it did not read,
// none when the app is not installed.
[[nodiscard]] std::optional<std::string> installed_version_label(const AppRow& row);
// True when the vault app has a newer release that must be installed from
// inside the vault app itself.
[[nodiscard]] bool installer_version_of(const ViewContext& world, const AppRow& row);
// A total order: precedence, then build metadata.
[[nodiscard]] std::strong_ordering version_order(const catalog::SemanticVersion& a,
                                                 const catalog::SemanticVersion& b);

// Whether `row` has an update the launcher can apply now.
[[nodiscard]] bool is_updatable(const ViewContext& world, const AppRow& row);
// The next updatable row's product id from `position` on, which moves past it.
[[nodiscard]] std::optional<std::string> next_updatable_id(const ViewContext& world, const LauncherApp& app,
                                                           std::size_t& position);
// Every updatable row's product id, in row order; empty unless apps can be installed.
[[nodiscard]] std::vector<std::string> updatable_app_ids(const ViewContext& world, const LauncherApp& app);
// An offer of the launcher itself that it can apply now: it knows its own
// installation and no job of its own runs.
[[nodiscard]] bool launcher_ready(const LauncherApp& app);
// The updatable apps, plus one when launcher_ready.
[[nodiscard]] std::size_t update_count(const ViewContext& world, const LauncherApp& app);

}  // namespace vakro::ui::state
