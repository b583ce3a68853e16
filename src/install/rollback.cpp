/*
 * Puts an app back on the previous build its rollback history names, then writes the history with
 * the two builds swapped. The history, the kept installer's digest and a running app can each
 * refuse before anything is installed or removed. When both builds are Windows Installer packages,
 * the current one is removed before the previous one is installed, with a reinstall of the current
 * one as the way back; any other pair goes straight to the installer run. The history is written
 * after that install has succeeded, so a failed one leaves it as it was.
 */
#include "install/rollback.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/log.h"
#include "catalog/code_host_release.h"
#include "install/child_process.h"
#include "install/install_log.h"
#include "install/managed_registration.h"
#include "install/msi_identity.h"
#include "install/msiexec.h"
#include "install/rollback_history.h"
#include "net/download.h"

namespace vakro::install {
namespace {

// The recorded kind and the file name must both say MSI, because the path this selects reads a
// product code out of both installers.
bool is_msi_artifact(const store::SavedArtifact& artifact) {
  return artifact.kind == model::PackageKind::Msi && ascii_lowercase(artifact.asset.name).ends_with(".msi");
}

}  // namespace

std::expected<store::Record, std::string> rollback_product(const catalog::KnownProduct& product,
                                                           const store::UserDirs& dirs,
                                                           const backend::JobControl& control,
                                                           const ProgressSink& progress,
                                                           const InstallerSetup& setup) {
  if (const auto roots = store::apps_root_dir(setup.folders); !roots) return std::unexpected(roots.error());
  const auto history = read_rollback_history(dirs, product.id);
  if (!history) return std::unexpected(history.error());
  if (!history->previous) return std::unexpected("No previous verified revision is available");
  // Reconciling a removed app leaves a history with a previous build and no current one; it is
  // turned away here.
  if (!history->current) return std::unexpected("No current installation is recorded");
  const store::SavedArtifact& previous = *history->previous;
  const store::SavedArtifact& current = *history->current;
  const auto kept = saved_artifact_path(dirs, product.id, previous.asset);
  if (!kept) return std::unexpected(kept.error());
  // Comes ahead of any removal, so a damaged kept file refuses the rollback while the app is still
  // installed.
  if (auto verified = verify_saved_artifact(previous.asset, *kept); !verified)
    return std::unexpected(verified.error());
  log::info(kLogTarget, "rollback: {} {}", product.id, catalog::version_text(previous.release));
  if (!current.record.path.empty() && is_app_running(current.record.path, setup.msi.child))
    return std::unexpected(fmt::format("{} is running. Quit it, then try again.", product.display_name));
  progress(backend::progress::Installing{});
  const auto restored = is_msi_artifact(previous) && is_msi_artifact(current)
                            ? restore_previous_msi(product, previous, current, dirs, control, progress, setup)
                            : run_verified_installer(product, previous.release, previous.asset, previous.kind,
                                                     *kept, control, progress, setup.msi);
  if (!restored) return std::unexpected(restored.error());
  // With current 2.0 and previous 1.0, the history becomes current 1.0 and previous 2.0. The 1.0
  // entry takes the record this install returned, not the one saved earlier; 2.0 keeps its own.
  store::ProductHistory swapped{
      .current = store::SavedArtifact{.release = previous.release,
                                      .asset = previous.asset,
                                      .kind = previous.kind,
                                      .record = *restored},
      .previous = current,
  };
  if (auto written = write_rollback_history(dirs, product.id, swapped); !written)
    return std::unexpected(written.error());
  // App and history already agree at this point, so a failed registration is logged and the
  // rollback still counts as done.
  if (auto managed = record_managed_registration(dirs, product.id, restored->version, setup.managed);
      !managed) {
    log::warn(kLogTarget, "{} was restored, but managed-update registration failed: {}", product.id,
              managed.error());
  }
  return restored;
}

std::expected<store::Record, std::string> restore_previous_msi(
    const catalog::KnownProduct& product, const store::SavedArtifact& previous,
    const store::SavedArtifact& current, const store::UserDirs& dirs, const backend::JobControl& control,
    const ProgressSink& progress, const InstallerSetup& setup) {
  const auto previous_path = saved_artifact_path(dirs, product.id, previous.asset);
  if (!previous_path) return std::unexpected(previous_path.error());
  const auto current_path = saved_artifact_path(dirs, product.id, current.asset);
  if (!current_path) return std::unexpected(current_path.error());
  if (auto verified = verify_saved_artifact(previous.asset, *previous_path); !verified)
    return std::unexpected(verified.error());
  // The current installer is checked as strictly as the previous one, since it is the way back
  // once the package has been removed.
  if (auto verified = verify_saved_artifact(current.asset, *current_path); !verified)
    return std::unexpected(verified.error());
  const auto previous_identity = read_msi_product(*previous_path, setup.msi.child);
  if (!previous_identity) return std::unexpected(previous_identity.error());
  const auto current_identity = read_msi_product(*current_path, setup.msi.child);
  if (!current_identity) return std::unexpected(current_identity.error());
  // The code to remove is read from the kept installer, not from the history; a malformed one of
  // either build stops here with nothing removed.
  if (!is_msi_product_code(previous_identity->first) || !is_msi_product_code(current_identity->first))
    return std::unexpected("Invalid MSI rollback identity");
  const std::string codes[] = {current_identity->first};
  if (auto removed = remove_msi_products(codes, control, progress, setup.msi.child); !removed)
    return std::unexpected(removed.error());
  auto installed = run_verified_installer(product, previous.release, previous.asset, previous.kind,
                                          *previous_path, control, progress, setup.msi);
  if (installed) return installed;
  // The user's cancel must not leave the app removed: the restore runs on.
  const backend::JobControl restore_control{net::kTransferGoOn};
  const auto restored = run_verified_installer(product, current.release, current.asset, current.kind,
                                               *current_path, restore_control, progress, setup.msi);
  // A successful restore is still returned as an error, so rollback_product stops before the swap
  // and the history goes on naming the build that is installed.
  if (restored)
    return std::unexpected(
        fmt::format("Rollback failed; the current version was restored ({})", installed.error()));
  return std::unexpected(
      fmt::format("Rollback failed ({}); restoring the current version also failed ({}). Retained installers "
                  "remain available.",
                  installed.error(), restored.error()));
}

}  // namespace vakro::install
