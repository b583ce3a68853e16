#pragma once
// The one entry through which a product job installs or updates an app, on
// one of three roads: the vault app's own catalogue, the signed channel,
// or (without the signed-channel flag) the release feed. Both signed roads
// end in the verified-artifact flow: the file is copied for rollback in one
// read that checks it, checked once more right before the installer runs,
// installed, and recorded as the current revision (its copy flushed and
// named first) and as managed. The
// channel's check of the download takes the digest the download computed
// as it wrote the file, so no check reads bytes that nobody wrote since.
//
// Everything runs on the calling job thread and fails with one text; the
// texts of the channel client keep their Arabic half. Log records go to
// kLogTarget.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend_shared.h"
#include "backend/messages.h"
#include "catalog/brand.h"
#include "catalog/release.h"
#include "channel/channel_context.h"
#include "install/managed_registration.h"
#include "install/msi_runs.h"
#include "install/msiexec.h"
#include "model/package_kind.h"
#include "net/download.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::install {

// What every job step reaches beside its own inputs. Long-lived: the
// channel context's referents outlive the jobs.
struct InstallerSetup {
  // The channel client's view for this process: state, repositories, the
  // vault road, clock, environment and the probe of a folder's volume.
  std::function<channel::ChannelContext()> channel;
  MsiRunContext msi{};
  store::FolderSources folders{};
  ManagedContext managed{};
  platform::WaitClock download_wait = platform::system_wait_clock();
  const platform::Clock* clock = &platform::system_clock();
  // The catalogue record in force, read anew at each step.
  std::function<const catalog::Brand&()> brand = catalog::current_brand;

  [[nodiscard]] bool signed_channel() const { return brand().runtime_catalog; }
};

// One job's install, as `install_product` is given it.
struct InstallContext {
  const std::optional<net::HttpAgents>& agents;
  const store::UserDirs& dirs;
  bool keep_installers = false;
  const backend::JobControl& control;
  ProgressSink progress;
  const InstallerSetup& setup;
};

// A build's blocking note: its key, English and Arabic text.
struct BilingualNote {
  std::string key;
  std::string en;
  std::string ar;
};

// The install record to keep (signed roads), nothing (release-feed road),
// or why it failed.
[[nodiscard]] std::expected<std::optional<store::Record>, std::string> install_product(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    model::PackageKind kind, const std::optional<backend::DetectedInstall>& detected,
    const std::optional<store::Record>& record, const InstallContext& context);

// A downloaded installer and what the download computed over its bytes.
struct DownloadedInstaller {
  std::filesystem::path file;
  net::DownloadDigest digest;
};

// Downloads the asset into cache/"downloads" under its own name, checked
// against its SHA-256 (or the release's "SHA256SUMS.txt"), then posts
// Verifying. "the release has an unexpected file name" before any path is
// formed from a name that is not a plain file name.
[[nodiscard]] std::expected<DownloadedInstaller, std::string> download_verified_asset(
    std::span<const catalog::Asset> release_assets, const catalog::Asset& asset,
    const InstallContext& context);

// The downloader's report as the job's Reconnecting or Downloading stage.
void forward_download_progress(const ProgressSink& progress, const net::TransferProgress& report);

[[nodiscard]] std::expected<store::Record, std::string> install_verified_artifact(
    const catalog::KnownProduct& product, const catalog::Release& release, const catalog::Asset& asset,
    model::PackageKind kind, const std::filesystem::path& file,
    const std::optional<backend::DetectedInstall>& detected, const std::optional<store::Record>& record,
    const store::UserDirs& dirs, const backend::JobControl& control, const ProgressSink& progress,
    const InstallerSetup& setup);

// "This product is installed as {}. Remove that installation before
// changing to {}." when the installed copy's kind differs from the asked one.
[[nodiscard]] std::expected<void, std::string> check_package_kind_conflict(
    const std::optional<backend::DetectedInstall>& detected, const std::optional<store::Record>& record,
    model::PackageKind requested);

[[nodiscard]] std::filesystem::path app_install_dir(const catalog::KnownProduct& product,
                                                    model::PackageKind kind,
                                                    const std::optional<backend::DetectedInstall>& detected,
                                                    const std::filesystem::path& data_root,
                                                    const store::FolderSources& folders = {});

// Deletes the file unless `keep`; a failure is ignored.
void remove_downloaded_installer(bool keep, const std::filesystem::path& path);

// "cancelled" becomes "install cancelled"; other texts stay.
[[nodiscard]] std::string map_install_cancelled(std::string text);

// "{en} / {ar}" per note, in order.
[[nodiscard]] std::vector<std::string> join_bilingual_notes(std::span<const BilingualNote> notes);

// "install: {id} {version} from the channel's latest ({file})".
[[nodiscard]] std::string install_start_note(std::string_view product_id, std::string_view version,
                                             const std::filesystem::path& file);

}  // namespace vakro::install
