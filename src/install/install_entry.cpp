/*
 * Takes a chosen release asset through checking, download and installation, and hands back either
 * a record or one error text. The signed-channel flag and the product id pick the road. The two
 * signed roads share `download_authorized`, which puts the channel's checks around the download,
 * and `install_verified_artifact`, which prepares the rollback history, runs the installer and
 * returns its record. The release-feed road runs the MSI itself and returns no record. Nothing
 * here keeps state between calls; flag and channel context are asked from the setup when a step
 * needs them. The downloaded file is removed only after success, since failures return earlier.
 */
#include "install/install_entry.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "base/log.h"
#include "catalog/code_host_release.h"
#include "channel/channel_offers.h"
#include "channel/download_authorization.h"
#include "install/child_process.h"
#include "install/install_log.h"
#include "install/rollback_history.h"
#include "net/capped_fetch.h"
#include "net/download.h"
#include "store/user_dirs.h"
#include "store/va_policy.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using backend::InstallOrigin;
using model::PackageKind;

// Compared with the product id in two places that must agree: `install_product` picks the road by
// it, and `download_authorized` picks the vault's own checks instead of the channel's.
constexpr std::string_view kVaultId = "vuzidoz";

// The package kind the present copy came from, judged by where it was detected. Nothing means the
// kind is unknown, which `check_package_kind_conflict` takes as no conflict.
std::optional<PackageKind> installed_kind(const backend::DetectedInstall& detected,
                                          const std::optional<store::Record>& record) {
  switch (detected.source) {
    case InstallOrigin::Launcher:
      // Only the launcher's own installs need the record, because the origin alone does not tell
      // their kind. Without a record the kind stays unknown.
      if (record) return record->kind;
      return std::nullopt;
    case InstallOrigin::ApplicationsFolder:
      return PackageKind::Dmg;
    case InstallOrigin::WindowsInstaller:
      return PackageKind::Msi;
    case InstallOrigin::DebianPackage:
      return PackageKind::Deb;
    case InstallOrigin::RpmPackage:
      return PackageKind::Rpm;
    case InstallOrigin::ArchPackage:
      return std::nullopt;
    case InstallOrigin::Flatpak:
      return PackageKind::Flatpak;
    case InstallOrigin::AppImage:
      return PackageKind::AppImage;
    // A bare system binary counts as a tar.gz install, so asking for an AppImage over it is a
    // conflict while asking for a tar.gz is not.
    case InstallOrigin::SystemBinary:
      return PackageKind::TarGz;
  }
  return std::nullopt;
}

// Shared by the release-feed road and the verified-artifact flow, so both refuse a running app in
// the same words.
std::string running_text(const catalog::KnownProduct& product) {
  return fmt::format("{} is running. Quit it, then try again.", product.display_name);
}

// A detected copy with an empty location counts as not running, because there is no path to look
// for.
bool copy_is_running(const std::optional<backend::DetectedInstall>& detected, const InstallerSetup& setup) {
  return detected && !detected->location.empty() &&
         is_app_running(fs::path(detected->location), setup.msi.child);
}

// An apps root that cannot be resolved falls back to the data folder here. The two signed roads
// resolve the root themselves first and stop on its error, so they do not get as far as this
// fallback.
fs::path applications_root(const std::filesystem::path& data_root, std::string_view product_id,
                           const store::FolderSources& folders) {
  if (const auto roots = store::apps_root_dir(folders)) return roots->first / product_id;
  return data_root / "apps" / product_id;
}

// Drops whatever a passed verdict carries and keeps only the error text, so that the callers can
// test each check in the same way.
std::expected<void, std::string> authorized(const channel::DownloadAuthorization& verdict) {
  if (!verdict) return std::unexpected(verdict.error());
  return {};
}

// Authorises, downloads, authorises the file and the installer again. The
// file's check takes the digest the download computed as it wrote it.
std::expected<fs::path, std::string> download_authorized(const catalog::KnownProduct& product,
                                                         const catalog::Release& release,
                                                         const catalog::Asset& asset, const fs::path& folder,
                                                         const InstallContext& context) {
  // Taken once, so that all checks around this download use the same context object.
  const channel::ChannelContext channel = context.setup.channel();
  // The vault product goes through the same three steps as the others below (folder, file, folder
  // again), but each is answered by the vault's own authorisation.
  if (product.id == kVaultId) {
    if (auto verdict = authorized(channel.vault.authorize_vault_download(asset, folder)); !verdict)
      return std::unexpected(verdict.error());
    auto downloaded = download_verified_asset(release.assets, asset, context);
    if (!downloaded) return std::unexpected(std::move(downloaded.error()));
    if (auto verdict =
            authorized(channel.vault.verify_vault_installer(asset, downloaded->file, downloaded->digest));
        !verdict)
      return std::unexpected(verdict.error());
    // Asked a second time because the download may have taken long, and the first answer dates
    // from before it. A refusal here returns before any installer runs.
    if (auto verdict = authorized(channel.vault.authorize_vault_download(asset, folder)); !verdict)
      return std::unexpected(verdict.error());
    return std::move(downloaded->file);
  }
  if (auto verdict = authorized(channel::authorize_installer(channel, asset, folder)); !verdict)
    return std::unexpected(verdict.error());
  auto downloaded = download_verified_asset(release.assets, asset, context);
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  if (auto verdict =
          authorized(channel::authorize_download(channel, asset, downloaded->file, downloaded->digest));
      !verdict)
    return std::unexpected(verdict.error());
  // The same repeated question for the channel's products: the answer that counts is the one given
  // after the download, right before the file is handed on.
  if (auto verdict = authorized(channel::authorize_installer(channel, asset, folder)); !verdict)
    return std::unexpected(verdict.error());
  return std::move(downloaded->file);
}

std::expected<std::optional<store::Record>, std::string> vault_road(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    PackageKind kind, const std::optional<backend::DetectedInstall>& detected,
    const std::optional<store::Record>& record, const InstallContext& context) {
  // Checked before the download so that a conflict costs no transfer. `install_verified_artifact`
  // checks it again.
  if (auto conflict = check_package_kind_conflict(detected, record, kind); !conflict)
    return std::unexpected(conflict.error());
  // Only the error matters on this road. Without this test `app_install_dir` could quietly answer
  // with the data folder when the apps root cannot be resolved.
  const auto roots = store::apps_root_dir(context.setup.folders);
  if (!roots) return std::unexpected(roots.error());
  // The folder only feeds the authorisation checks; the install call below is not given it.
  const fs::path folder = app_install_dir(product, kind, detected, context.dirs.data, context.setup.folders);
  const auto file = download_authorized(product, release, asset, folder, context);
  if (!file) return std::unexpected(file.error());
  auto installed = install_verified_artifact(product, release, asset, kind, *file, detected, record,
                                             context.dirs, context.control, context.progress, context.setup);
  if (!installed) return std::unexpected(installed.error());
  remove_downloaded_installer(context.keep_installers, *file);
  return std::optional(std::move(*installed));
}

std::expected<std::optional<store::Record>, std::string> signed_road(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    PackageKind kind, const std::optional<backend::DetectedInstall>& detected,
    const std::optional<store::Record>& record, const InstallContext& context) {
  if (auto conflict = check_package_kind_conflict(detected, record, kind); !conflict)
    return std::unexpected(conflict.error());
  // Asks the channel again right before the download, because the release was chosen earlier and
  // may have been replaced since.
  const channel::ChannelRelease latest = channel::refresh_channel_product(context.setup.channel(), product);
  // Stops only when the refresh succeeded, offers a release, and both versions are known and
  // differ. With 1.4.0 chosen, an offer of 1.4.1 stops the job, and so does 1.3.9, since the test
  // is for inequality and not for newer. In the other cases the job goes on to the authorisation
  // checks.
  if (latest && *latest && (*latest)->version && release.version && *(*latest)->version != *release.version) {
    std::string text = fmt::format(
        "{} {} is no longer the latest; the channel offers {}. Check for updates, then try again.",
        product.display_name, catalog::version_text(release), catalog::version_text(**latest));
    log::warn(kLogTarget, "install: {}", text);
    return std::unexpected(std::move(text));
  }
  const auto roots = store::apps_root_dir(context.setup.folders);
  if (!roots) return std::unexpected(roots.error());
  // AppImage and tar.gz are authorised for the launcher's own apps folder even when a copy was
  // detected elsewhere. `app_install_dir` would return the detected location first, so it is asked
  // only for the other kinds.
  const fs::path folder =
      kind == PackageKind::AppImage || kind == PackageKind::TarGz
          ? roots->first / product.id
          : app_install_dir(product, kind, detected, context.dirs.data, context.setup.folders);
  const auto file = download_authorized(product, release, asset, folder, context);
  if (!file) return std::unexpected(file.error());
  auto installed = install_verified_artifact(product, release, asset, kind, *file, detected, record,
                                             context.dirs, context.control, context.progress, context.setup);
  // Only errors of the install step are reworded; a download error was already returned above as
  // it came.
  if (!installed) return std::unexpected(map_install_cancelled(std::move(installed.error())));
  remove_downloaded_installer(context.keep_installers, *file);
  return std::optional(std::move(*installed));
}

// Downloads and runs the installer without rollback history or record. `install_product` takes
// this road when the signed-channel flag is off.
std::expected<std::optional<store::Record>, std::string> release_feed_road(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    PackageKind kind, const std::optional<backend::DetectedInstall>& detected,
    const InstallContext& context) {
  // Looks for a running copy before the download, and only for these four origins. Copies from a
  // system package manager, Flatpak or a bare system binary are not looked up.
  if (detected &&
      (detected->source == InstallOrigin::Launcher || detected->source == InstallOrigin::ApplicationsFolder ||
       detected->source == InstallOrigin::WindowsInstaller || detected->source == InstallOrigin::AppImage) &&
      copy_is_running(detected, context.setup))
    return std::unexpected(running_text(product));
  log::info(kLogTarget, "{}: starting {} to {} ({})", product.display_name, detected ? "update" : "install",
            catalog::version_text(release), package_kind_display_name(kind));
  const fs::path folder = app_install_dir(product, kind, detected, context.dirs.data, context.setup.folders);
  // The flag is read anew at each step, so it can be on here although it was off when the road was
  // picked. The channel's checks then apply to this download as well.
  if (context.setup.signed_channel()) {
    if (auto verdict = authorized(channel::authorize_installer(context.setup.channel(), asset, folder));
        !verdict)
      return std::unexpected(verdict.error());
  }
  const auto downloaded = download_verified_asset(release.assets, asset, context);
  if (!downloaded) return std::unexpected(downloaded.error());
  const fs::path& file = downloaded->file;
  if (context.setup.signed_channel()) {
    const channel::ChannelContext channel = context.setup.channel();
    if (auto verdict = authorized(channel::authorize_download(channel, asset, file, downloaded->digest));
        !verdict)
      return std::unexpected(verdict.error());
    if (auto verdict = authorized(channel::authorize_installer(channel, asset, folder)); !verdict)
      return std::unexpected(verdict.error());
  }
  log::info(kLogTarget, "{}: download ready ({}), running installer...", product.display_name, file.string());
  context.progress(backend::progress::Installing{});
  // A fresh value means success, so each branch below has to assign it. Only an MSI is run on this
  // road; another kind ends in the error text.
  std::expected<void, std::string> installed;
  if (kind == PackageKind::Msi) {
    installed = run_msi_install(file, context.control, context.progress, nullptr, context.setup.msi);
    if (installed)
      log::info(kLogTarget, "{}: successfully installed/updated to {}", product.display_name,
                catalog::version_text(release));
  } else {
    installed =
        std::unexpected(fmt::format("{} isn't supported on this system", package_kind_display_name(kind)));
  }
  if (!installed) {
    // Compared before the text goes through `map_install_cancelled`, which would change it and
    // make this test miss. A cancelled install is logged as information, not as an error.
    if (installed.error() == net::kCancelled) {
      log::info(kLogTarget, "{}: installation cancelled", product.display_name);
    } else {
      log::error(kLogTarget, "{}: installation failed: {}", product.display_name, installed.error());
    }
    return std::unexpected(map_install_cancelled(std::move(installed.error())));
  }
  remove_downloaded_installer(context.keep_installers, file);
  // Success with an empty optional: the install worked and there is no record to keep. The caller
  // has to test the outer result for failure, not the optional.
  return std::optional<store::Record>();
}

}  // namespace

// The flag is tested before the product id, so without it even the vault product takes the
// release-feed road. That road is not given the record.
std::expected<std::optional<store::Record>, std::string> install_product(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    PackageKind kind, const std::optional<backend::DetectedInstall>& detected,
    const std::optional<store::Record>& record, const InstallContext& context) {
  if (!context.setup.signed_channel())
    return release_feed_road(product, release, asset, kind, detected, context);
  if (product.id == kVaultId) return vault_road(product, release, asset, kind, detected, record, context);
  return signed_road(product, release, asset, kind, detected, record, context);
}

std::expected<DownloadedInstaller, std::string> download_verified_asset(
    std::span<const catalog::Asset> release_assets, const catalog::Asset& asset,
    const InstallContext& context) {
  // The name becomes the last part of the target path below, so it has to be a plain file name
  // before anything else uses it.
  if (!catalog::is_safe_file_name(asset.name))
    return std::unexpected("the release has an unexpected file name");
  if (!context.agents) return std::unexpected("secure connections aren't available on this system");
  // The asset's own digest wins; the release's checksum list is fetched only when the asset has
  // none.
  std::optional<std::string> digest = asset.sha256;
  if (!digest) {
    for (const catalog::Asset& listed : release_assets) {
      if (listed.name != catalog::kChecksumListName) continue;
      const auto text = net::fetch_text_capped(*context.agents, listed.url);
      // A list that exists but cannot be fetched ends the job with a text that invites another
      // try, unlike a missing entry, which falls through to the text about no checksum.
      if (!text)
        return std::unexpected(
            fmt::format("couldn't fetch the release's checksums ({}). Try again", text.error()));
      if (*text) {
        for (const catalog::ChecksumEntry& entry : catalog::parse_checksum_list(**text)) {
          // An entry without a digest is skipped, so a later line for the same name can still
          // supply one. The first usable entry wins.
          if (entry.name == asset.name && !entry.digest.empty()) {
            digest = entry.digest;
            break;
          }
        }
      }
      // Only the first asset with the list's name is read, whether or not it had a matching entry.
      break;
    }
  }
  // Without an expected digest nothing is downloaded, so the downloader below always has one to
  // check against.
  if (!digest) {
    return std::unexpected(
        fmt::format("the release publishes no checksum for {}, so it can't be verified and wasn't installed. "
                    "Try again later, "
                    "or report it on GitHub.",
                    asset.name));
  }
  // The path depends on the asset's name alone, so two assets with the same name share one file in
  // the cache.
  const fs::path target = context.dirs.cache / "downloads" / asset.name;
  const ProgressSink& sink = context.progress;
  auto downloaded = net::download_resumable(
      *context.agents, asset.url, target, asset.size, *digest, context.control,
      [&sink](const net::TransferProgress& report) { forward_download_progress(sink, report); },
      context.setup.download_wait);
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  context.progress(backend::progress::Verifying{});
  return DownloadedInstaller{.file = target, .digest = std::move(*downloaded)};
}

// Every stage other than Reconnecting is shown as Downloading. The same byte count changes its
// meaning: 300 of 1000 bytes is reported as kept while reconnecting and as received otherwise.
void forward_download_progress(const ProgressSink& progress, const net::TransferProgress& report) {
  if (report.stage == net::TransferStage::Reconnecting) {
    progress(backend::progress::Reconnecting{.kept = report.bytes, .total = report.total});
  } else {
    progress(backend::progress::Downloading{.received = report.bytes, .total = report.total});
  }
}

// The shared end of both signed roads. Errors up to the installer's start leave the installed app
// as it was. From `run_verified_installer` on, an error no longer means that nothing was
// installed, because the rollback steps after it can fail too. Steps after those only warn.
std::expected<store::Record, std::string> install_verified_artifact(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    PackageKind kind, const fs::path& file, const std::optional<backend::DetectedInstall>& detected,
    const std::optional<store::Record>& record, const store::UserDirs& dirs,
    const backend::JobControl& control, const ProgressSink& progress, const InstallerSetup& setup) {
  // The id goes into the rollback, registration and consent calls below, so it is checked before
  // the first of them.
  if (!store::is_safe_product_id(product.id)) return std::unexpected("Unsafe product identifier");
  if (auto conflict = check_package_kind_conflict(detected, record, kind); !conflict)
    return std::unexpected(conflict.error());
  // The signed roads look for a running copy only here, after the download, so an app started
  // during a long transfer is still noticed.
  if (copy_is_running(detected, setup)) return std::unexpected(running_text(product));
  // A history that cannot be read or saved stops the install before
  // anything runs. Saved before the copy starts, so its flush does not wait
  // for the copy's bytes to reach the disk.
  const auto history = read_rollback_history(dirs, product.id);
  if (!history) return std::unexpected(history.error());
  if (auto written = write_rollback_history(dirs, product.id, *history); !written)
    return std::unexpected(written.error());
  // Keeping reads the download once and refuses it unless it still is the
  // asset; the installer run checks it once more right before it starts.
  // The copy reaches the disk during that check and the installer's run,
  // and has its kept name before the history names it.
  auto keeping = start_keeping_installer(dirs, product.id, asset, file);
  if (!keeping) return std::unexpected(keeping.error());
  progress(backend::progress::Installing{});
  const std::string version = catalog::version_text(release);
  log::info(kLogTarget, "{}", install_start_note(product.id, version, file));
  auto installed = run_verified_installer(product, release, asset, kind, file, control, progress, setup.msi);
  // The text is passed on unchanged, cancellation included; rewording it is left to the caller.
  if (!installed) return std::unexpected(installed.error());
  if (auto kept = keeping->finish(); !kept) return std::unexpected(kept.error());
  if (auto recorded = record_rollback_artifact(dirs, product.id, release, asset, kind, *installed); !recorded)
    return std::unexpected(recorded.error());
  // The app is installed by now. Returning an error here would cost the caller the record of a
  // working install, so a failure is only logged.
  if (auto managed = record_managed_registration(dirs, product.id, version, setup.managed); !managed) {
    log::warn(kLogTarget, "{} was installed, but managed-update registration failed: {}", product.id,
              managed.error());
  }
  // Treated like the registration above and tried even when that failed; neither depends on the
  // other.
  if (auto consent = store::set_managed_auto_update_consent(dirs.data, product.id); !consent) {
    log::warn(kLogTarget, "{} was installed, but automatic-update consent could not be saved: {}", product.id,
              consent.error());
  }
  return installed;
}

// Passes when no copy was detected, when its kind is unknown, or when the kinds are equal. A
// Windows Installer copy passes for an MSI and is refused for an AppImage.
std::expected<void, std::string> check_package_kind_conflict(
    const std::optional<backend::DetectedInstall>& detected, const std::optional<store::Record>& record,
    PackageKind requested) {
  if (!detected) return {};
  const std::optional<PackageKind> kind = installed_kind(*detected, record);
  if (!kind || *kind == requested) return {};
  return std::unexpected(
      fmt::format("This product is installed as {}. Remove that installation before changing to {}.",
                  package_kind_display_name(*kind), package_kind_display_name(requested)));
}

// A detected copy's location wins whatever the kind, so an update stays with the folder in use; an
// empty location gives an empty path. The kind decides only for a first install.
fs::path app_install_dir(const catalog::KnownProduct& product, PackageKind kind,
                         const std::optional<backend::DetectedInstall>& detected, const fs::path& data_root,
                         const store::FolderSources& folders) {
  if (detected) return fs::path(detected->location);
  switch (kind) {
    case PackageKind::Msi: {
      const std::optional<fs::path> local = folders.local_app_data ? folders.local_app_data() : std::nullopt;
      return local.value_or(data_root) / "Programs" / product.display_name;
    }
    case PackageKind::Dmg:
      return "/Applications";
    case PackageKind::AppImage:
    case PackageKind::TarGz:
      return applications_root(data_root, product.id, folders);
    case PackageKind::Deb:
    case PackageKind::Rpm:
      return "/usr";
    case PackageKind::PortableZip:
    case PackageKind::Flatpak:
      return data_root / "apps" / product.id;
  }
  // Reached only for a value outside the enumeration, as the switch returns for each kind it
  // lists.
  return data_root / "apps" / product.id;
}

void remove_downloaded_installer(bool keep, const fs::path& path) {
  if (keep) return;
  // The overload with an error code reports a failure instead of throwing, so a file that is still
  // held open cannot turn a finished install into a failed one.
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The whole text has to match; a longer message that merely contains the word stays as it is.
// Mapping twice does no harm, since the new text no longer matches.
std::string map_install_cancelled(std::string text) {
  if (text == net::kCancelled) return "install cancelled";
  return text;
}

// The key is not part of the result. An empty side keeps the separator, so a note without English
// text starts with " / ".
std::vector<std::string> join_bilingual_notes(std::span<const BilingualNote> notes) {
  std::vector<std::string> texts;
  texts.reserve(notes.size());
  for (const BilingualNote& note : notes) texts.push_back(fmt::format("{} / {}", note.en, note.ar));
  return texts;
}

// Speaks of the channel, so it fits only the verified-artifact flow, which logs it right before
// the installer runs. The release-feed road logs its own texts.
std::string install_start_note(std::string_view product_id, std::string_view version, const fs::path& file) {
  return fmt::format("install: {} {} from the channel's latest ({})", product_id, version, file.string());
}

}  // namespace vakro::install
