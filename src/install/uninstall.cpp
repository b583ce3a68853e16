/*
 * Removes an installed product, or words the reason why that can't be done from here.
 * uninstall_product chooses the way from the signed-channel flag, the stored record and the
 * detected origin; a recorded install on the signed channel goes through remove_recorded_install,
 * which clears the rollback files and the registration only after the app's own removal has
 * succeeded. Failures come back as texts for the user. outside_install_message changes nothing and
 * only gives advice on updating.
 */
#include "install/uninstall.h"

#include <fmt/format.h>

#include <system_error>
#include <variant>

#include "base/ascii.h"
#include "base/split.h"
#include "catalog/catalog_lookup.h"
#include "catalog/va_version.h"
#include "install/child_process.h"
#include "install/discovery.h"
#include "install/managed_registration.h"
#include "install/msi_identity.h"
#include "install/rollback_history.h"
#include "install/vault_road.h"
#include "store/user_dirs.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using backend::InstallOrigin;

constexpr std::string_view kVaultId = "vuzidoz";

std::string running_text(const catalog::KnownProduct& product) {
  return fmt::format("{} is running. Quit it, then try again.", product.display_name);
}

// The empty label is not shown by uninstall_product, which hands a Windows Installer product to
// run_msi_uninstall before it words its refusal.
std::string_view origin_label(InstallOrigin origin) {
  switch (origin) {
    case InstallOrigin::Launcher:
      return "Vakro Launcher";
    case InstallOrigin::ApplicationsFolder:
      return "Applications folder";
    case InstallOrigin::WindowsInstaller:
      return "";
    case InstallOrigin::DebianPackage:
      return "Debian package";
    case InstallOrigin::RpmPackage:
      return "RPM package";
    case InstallOrigin::ArchPackage:
      return "Arch package (AUR)";
    case InstallOrigin::Flatpak:
      return "Flatpak";
    case InstallOrigin::AppImage:
      return "AppImage";
    case InstallOrigin::SystemBinary:
      return "System binary";
  }
  return "";
}

std::string outside_text(const catalog::KnownProduct& product) {
  return fmt::format("{} was installed outside the launcher. Update or remove it the way it was installed.",
                     product.display_name);
}

// Success means that there was nothing of this kind to delete or that it is gone: a missing file,
// a link, a folder or a path whose status can't be read is left alone without an error.
std::expected<void, std::string> delete_plain_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error)) || error) return {};
  // remove also returns false when the file vanished after the check; only a set error code makes
  // that a failure.
  if (!fs::remove(path, error) && error) return std::unexpected(error.message());
  return {};
}

// The history has to be read first, because it names the kept installers and
// remove_rollback_folder deletes it. Each step ends the clean-up when it fails, so the
// registration goes last, once the files are gone.
std::expected<void, std::string> clean_up_after_removal(const catalog::KnownProduct& product,
                                                        const store::UserDirs& dirs,
                                                        const InstallerSetup& setup) {
  const auto history = read_rollback_history(dirs, product.id);
  if (!history) return std::unexpected(history.error());
  for (const auto& artifact : {history->current, history->previous}) {
    if (!artifact) continue;
    const auto kept = saved_artifact_path(dirs, product.id, artifact->asset);
    if (!kept) return std::unexpected(kept.error());
    if (auto deleted = delete_plain_file(*kept); !deleted) return deleted;
  }
  if (auto removed = remove_rollback_folder(dirs, product.id); !removed) return removed;
  return remove_managed_registration(dirs, product.id, setup.managed);
}

}  // namespace

bool is_sibling_catalog_product(std::string_view product_id) {
  const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(product_id);
  return listed && std::holds_alternative<feed::KorvessaCatalog>(listed->source);
}

// Without the signed channel the record is not consulted and the detected origin alone decides.
// With it, a record takes precedence over the origin, and the product kVaultId without a record is
// removed by its detected location.
std::expected<void, std::string> uninstall_product(
    const catalog::KnownProduct& product, const backend::DetectedInstall& detected,
    const std::optional<store::Record>& record, const store::UserDirs& dirs,
    const backend::JobControl& control, const ProgressSink& progress, const InstallerSetup& setup) {
  const bool signed_channel = setup.signed_channel();
  if (signed_channel && product.id == kVaultId && !record)
    return uninstall_vault(fs::path(detected.location), setup.msi.child);
  if (signed_channel && record) {
    // The folder is not used further here; failing to determine it ends the call before anything
    // is removed.
    const auto roots = store::apps_root_dir(setup.folders);
    if (!roots) return std::unexpected(roots.error());
    return remove_recorded_install(product, *record, dirs, control, progress, setup);
  }
  switch (detected.source) {
    case InstallOrigin::SystemBinary:
      return std::unexpected(outside_text(product));
    case InstallOrigin::Launcher:
    case InstallOrigin::ApplicationsFolder:
    case InstallOrigin::WindowsInstaller:
    case InstallOrigin::AppImage:
      // An empty location gives nothing to look for, so the running check is skipped then.
      if (!detected.location.empty() && is_app_running(fs::path(detected.location), setup.msi.child))
        return std::unexpected(running_text(product));
      if (detected.source == InstallOrigin::WindowsInstaller)
        return run_msi_uninstall(product, control, progress, setup.msi);
      // The launcher, Applications folder and AppImage origins end in the refusal below, such as
      // "AppImage can't be removed from here", but a running app is reported first.
      break;
    default:
      break;
  }
  return std::unexpected(fmt::format("{} can't be removed from here", origin_label(detected.source)));
}

// Removes a recorded install by means of the kept installer of its current build, or through
// run_msi_uninstall when the history has no current build. A failure before the clean-up returns
// early and leaves the history and the kept installers in place, so a later attempt can still use
// them.
std::expected<void, std::string> remove_recorded_install(
    const catalog::KnownProduct& product, const store::Record& record, const store::UserDirs& dirs,
    const backend::JobControl& control, const ProgressSink& progress, const InstallerSetup& setup) {
  if (!store::is_safe_product_id(product.id)) return std::unexpected("Unsafe product identifier");
  if (!record.path.empty() && is_app_running(record.path, setup.msi.child))
    return std::unexpected(running_text(product));
  progress(backend::progress::Removing{});
  if (record.kind != model::PackageKind::Msi)
    return std::unexpected("This package cannot be removed on this platform");
  const auto history = read_rollback_history(dirs, product.id);
  if (!history) return std::unexpected(history.error());
  if (const auto& current = history->current) {
    const auto kept = saved_artifact_path(dirs, product.id, current->asset);
    if (!kept) return std::unexpected(kept.error());
    // The kept file decides below which product is removed, so it must still have the recorded
    // size and SHA-256 before it is read.
    if (auto verified = verify_saved_artifact(current->asset, *kept); !verified) return verified;
    // The file name decides here, not the record's kind, which is Msi for both branches:
    // "Setup.EXE" is lowercased and takes this one.
    if (ascii_lowercase(current->asset.name).ends_with(".exe")) {
      if (!is_sibling_catalog_product(product.id))
        return std::unexpected("Executable installer source is no longer authorized");
      if (std::optional<std::string> refused = setup.channel().repositories.repository_status(product.id))
        return std::unexpected(*refused);
      // This removal works from the recorded install path; the kept executable was only verified.
      if (auto removed = uninstall_vault(record.path, setup.msi.child); !removed) return removed;
    } else {
      // The product to remove is read from the kept package itself, so exactly one code is passed
      // on.
      const auto identity = read_msi_product(*kept, setup.msi.child);
      if (!identity) return std::unexpected(identity.error());
      const std::string codes[] = {identity->first};
      if (auto removed = remove_msi_products(codes, control, progress, setup.msi.child); !removed)
        return removed;
    }
  } else if (auto removed = run_msi_uninstall(product, control, progress, setup.msi); !removed) {
    return removed;
  }
  return clean_up_after_removal(product, dirs, setup);
}

// No value means that there is no advice to give. A system binary gets a fixed text; an Arch
// package gets a command built from its detected identity, or from the product id when none was
// detected.
std::optional<std::string> outside_install_message(const catalog::KnownProduct& product,
                                                   const backend::DetectedInstall& detected,
                                                   const InstallerSetup& setup) {
  if (setup.signed_channel() && product.id == kVaultId) return std::nullopt;
  if (detected.source == InstallOrigin::SystemBinary) return outside_text(product);
  if (detected.source != InstallOrigin::ArchPackage) return std::nullopt;
  const std::string package = detected.identity.value_or(product.id);
  std::optional<std::string> helper;
  if (const std::optional<std::string> path = setup.msi.child.environment("PATH")) {
    // The whole PATH is searched for the first name before the second is tried. With yay in
    // /usr/local/bin and paru in /usr/bin, the advice is therefore "paru -S" whatever the order of
    // the folders.
    for (std::string_view name : {"paru", "yay"}) {
      for (std::string_view folder : split_keep_empty(*path, ':')) {
        // "/usr/bin::/bin" yields an empty middle part; joined with a name it would be a relative
        // path and be looked up in the current directory.
        if (folder.empty()) continue;
        std::error_code error;
        const fs::path candidate = fs::path(folder) / name;
        // Unlike the check before a deletion, this follows links, so a helper reached through a
        // link counts.
        const fs::file_status status = fs::status(candidate, error);
        if (!error && fs::is_regular_file(status)) {
          helper = std::string(name);
          break;
        }
      }
      // The break above leaves only the loop over folders; this one keeps the second name from
      // replacing a helper already found.
      if (helper) break;
    }
  }
  const std::string command = helper ? fmt::format("{} -S {}", *helper, package)
                                     : fmt::format("your AUR helper (for example: yay -S {})", package);
  return fmt::format("{} was installed from the AUR ({}). Update it with {}", product.display_name, package,
                     command);
}

}  // namespace vakro::install
