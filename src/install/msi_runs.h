#pragma once
// Windows Installer runs of apps: how a package is installed (for this user
// first, for all users through administrator approval), the run of that
// plan, the removal of a product's registrations, and on the verified road
// the search for the installed executable and the install record.
//
// Everything runs on the calling job thread; failures are English texts.
// Log records go to kLogTarget. One Windows Installer run of the process
// goes at a time (installer_slot).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/backend_shared.h"
#include "backend/messages.h"
#include "catalog/brand.h"
#include "catalog/release.h"
#include "install/child_process.h"
#include "install/discovery.h"
#include "install/msi_identity.h"
#include "install/msiexec.h"
#include "model/package_kind.h"
#include "platform/clock.h"
#include "store/stored_records.h"

namespace vakro::install {

class VerifiedArtifact;  // rollback_history.h

// The steps of an install plan, run in order.
namespace plan {
struct InstallPerUser {
  bool fallback = false;  // refused per-user installs are retried for all users
  bool operator==(const InstallPerUser&) const = default;
};
struct InstallAllUsers {
  bool operator==(const InstallAllUsers&) const = default;
};
struct RemoveAllUsersCopy {
  std::string product_code;
  bool operator==(const RemoveAllUsersCopy&) const = default;
};
}  // namespace plan

using MsiPlan = std::variant<plan::InstallPerUser, plan::InstallAllUsers, plan::RemoveAllUsersCopy>;

// A launch condition that needs an administrator, or ALLUSERS "1" without
// MSIINSTALLPERUSER: all users. Otherwise every all-users copy of the
// upgrade code is removed first, then the package goes to this user; a
// refused per-user run is retried for all users only when nothing was
// removed and the package does not insist on a per-user install.
[[nodiscard]] std::vector<MsiPlan> plan_msi_install(const MsiIdentity& identity);

// As the log lines write them: "InstallPerUser { fallback: true }",
// "InstallAllUsers", "RemoveAllUsersCopy(\"{...}\")"; a plan in brackets.
[[nodiscard]] std::string debug_text(const MsiPlan& step);
[[nodiscard]] std::string debug_text(std::span<const MsiPlan> steps);
// "<name>: Windows Installer plan [...] (ALLUSERS=..., MSIINSTALLPERUSER=...,
// administrator launch condition ..., installed copies [...])".
[[nodiscard]] std::string plan_log_text(const MsiIdentity& identity, std::span<const MsiPlan> steps);

// An executable installer's road, which the vault app's road provides: the
// repository status against the product (none: allowed), and the run of
// the installer followed by the detection of the installed app.
struct ExecutableInstallerRoad {
  std::function<std::optional<std::string>(std::string_view product_id)> repository_status;
  std::function<std::expected<std::optional<backend::DetectedInstall>, std::string>(
      const catalog::KnownProduct& product, const std::filesystem::path& installer,
      const backend::JobControl& control, const ProgressSink& progress)>
      run_and_detect;
};

// What the runs reach: child processes, the installed apps' registrations,
// the approval prompt's clock, the clock of install records, and the road
// of executable installers (none yet: they are refused).
struct MsiRunContext {
  ChildContext child = default_child_context();
  DiscoveryContext discovery{};
  std::optional<platform::WaitClock> approval_clock{};
  const platform::Clock* clock = nullptr;  // none: the system clock
  std::optional<ExecutableInstallerRoad> executable_road{};
};

// A record of the install made now (0 before 1970), needs_root false.
[[nodiscard]] store::Record make_install_record(std::string_view version, model::PackageKind kind,
                                                const std::filesystem::path& path,
                                                std::vector<std::filesystem::path> files,
                                                const platform::Clock& clock = platform::system_clock());

// A DisplayIcon value's path: white space trimmed, a final ",<index>"
// (signed 32-bit) dropped, enclosing double quotes removed. None when
// nothing is left or it holds NUL, LF or CR.
[[nodiscard]] std::optional<std::string> parse_display_icon(std::string_view value);

// "Installer (.msi)", "Portable (.zip)", ... as the settings name the kinds.
[[nodiscard]] std::string_view package_kind_display_name(model::PackageKind kind);

// With the signed-channel flag clear: msiexec "/i <package> /passive
// /norestart REINSTALLMODE=amus" and the release-feed road's exit table.
// With it set: the package's plan, run step by step. `verified`, when
// given, is the package as it was verified: before each run it must still
// be that file, unchanged, and right before each approval prompt it is
// verified again; a package changed meanwhile ends the plan with that
// text, without a run or a prompt.
[[nodiscard]] std::expected<void, std::string> run_msi_install(const std::filesystem::path& package,
                                                               const backend::JobControl& control,
                                                               const ProgressSink& progress,
                                                               VerifiedArtifact* verified = nullptr,
                                                               const MsiRunContext& context = {});

// Removes every registration of the product (its Uninstall key names are
// the product codes). "<display name> isn't registered with the Windows
// Installer" when there is none.
[[nodiscard]] std::expected<void, std::string> run_msi_uninstall(const catalog::KnownProduct& product,
                                                                 const backend::JobControl& control,
                                                                 const ProgressSink& progress,
                                                                 const MsiRunContext& context = {});

// The verified road's install: the file is verified, installed through its
// plan, and its executable is found (the package's DisplayIcon, then its
// InstallLocation, then discovery). With VEZUZORARI_INSTALL_DRY_RUN "1" it
// stops before Windows Installer with the dry-run text.
[[nodiscard]] std::expected<store::Record, std::string> run_verified_installer(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    model::PackageKind kind, const std::filesystem::path& file, const backend::JobControl& control,
    const ProgressSink& progress, const MsiRunContext& context = {});

}  // namespace vakro::install
