#pragma once
// The two message types between the window and the backend, and the records
// their payloads share. The window sends a Request through its handle; the
// dispatcher consumes it on the window's thread. Workers post a BackendEvent
// into the shared queue; the window takes the queue once per frame. Both are
// plain values that own their payloads. Variant positions are fixed: they
// are the codes other code and tests name.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalog/release.h"
#include "catalog/release_feed.h"
#include "catalog/va_version.h"
#include "feed/repository_product.h"
#include "model/localized.h"
#include "model/package_kind.h"
#include "model/repository_config.h"

namespace vakro::backend {

// The status of one product's release as the backend judged it.
struct Unlisted {  // the product is not offered
  bool operator==(const Unlisted&) const = default;
};
struct ReleaseError {
  std::string text;
  bool operator==(const ReleaseError&) const = default;
};
using ReleaseStatus = std::variant<catalog::Release, Unlisted, ReleaseError>;

// How a detected copy was installed. Only Launcher and WindowsInstaller arise
// on this platform; the others keep the removal and update rules complete.
enum class InstallOrigin : std::uint8_t {
  Launcher = 0,  // in the launcher's own install records
  ApplicationsFolder = 1,
  WindowsInstaller = 2,  // an Uninstall registration
  DebianPackage = 3,
  RpmPackage = 4,
  ArchPackage = 5,
  Flatpak = 6,
  AppImage = 7,
  SystemBinary = 8,
};

struct DetectedInstall {
  std::string location{};  // the installed executable's path
  // What names the copy to the system that installed it (an Uninstall key
  // name, an application id, a package name); none for a Launcher copy.
  // Never a version.
  std::optional<std::string> identity{};
  std::optional<catalog::SemanticVersion> version{};
  InstallOrigin source = InstallOrigin::Launcher;

  bool operator==(const DetectedInstall&) const = default;
};

// Why administrator approval is asked.
enum class ElevationReason : std::uint8_t {
  AllUsersInstall = 0,
  RemoveAllUsersCopy = 1,
  PerUserFailed = 2,
  Uninstall = 3,
};

// The name written in log lines: "AllUsersInstall", ...
[[nodiscard]] std::string_view elevation_reason_name(ElevationReason reason);

// The stages of a job; the variant's position is the stage code.
namespace progress {
struct Downloading {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  bool operator==(const Downloading&) const = default;
};
struct Reconnecting {
  std::uint64_t kept = 0;  // bytes of the partial file kept for resuming
  std::uint64_t total = 0;
  bool operator==(const Reconnecting&) const = default;
};
struct Verifying {
  bool operator==(const Verifying&) const = default;
};
struct Waiting {
  bool operator==(const Waiting&) const = default;
};
struct Installing {
  bool operator==(const Installing&) const = default;
};
struct Removing {
  bool operator==(const Removing&) const = default;
};
struct AwaitingApproval {
  ElevationReason reason = ElevationReason::AllUsersInstall;
  bool operator==(const AwaitingApproval&) const = default;
};
}  // namespace progress

using InstallProgress =
    std::variant<progress::Downloading, progress::Reconnecting, progress::Verifying, progress::Waiting,
                 progress::Installing, progress::Removing, progress::AwaitingApproval>;

// The kind of a product job.
enum class JobKind : std::uint8_t {
  Install = 0,  // install, or update when installed
  Remove = 1,
  Rollback = 2,
  Launcher = 3,  // the launcher's own update
};

// The name written in log lines: "Install", "Remove", "Rollback", "Launcher".
[[nodiscard]] std::string_view job_kind_name(JobKind kind);

// The requests, in their order.
namespace requests {
struct UpdateAll {
  bool operator==(const UpdateAll&) const = default;
};
struct SetAutoUpdateSwitch {
  bool enabled = false;
  bool operator==(const SetAutoUpdateSwitch&) const = default;
};
struct SetAutoUpdate {
  std::string product_id;
  bool enabled = false;
  bool operator==(const SetAutoUpdate&) const = default;
};
struct SetRepositories {
  std::vector<model::RepositoryConfig> repositories;
  bool operator==(const SetRepositories&) const = default;
};
struct AddRepository {
  std::string url;
  std::string public_key;  // base64 Ed25519
  bool operator==(const AddRepository&) const = default;
};
// Actions on the download cache.
inline constexpr std::uint8_t kReportCache = 0;
inline constexpr std::uint8_t kOpenCacheFolder = 1;
inline constexpr std::uint8_t kClearCache = 2;
struct DownloadCache {
  std::uint8_t action = kReportCache;
  bool operator==(const DownloadCache&) const = default;
};
struct CheckUpdates {
  bool manual = false;
  bool operator==(const CheckUpdates&) const = default;
};
struct RefreshProfile {
  bool operator==(const RefreshProfile&) const = default;
};
struct Install {
  std::string product_id;
  bool operator==(const Install&) const = default;
};
struct Rollback {
  std::string product_id;
  bool operator==(const Rollback&) const = default;
};
struct Uninstall {
  std::string product_id;
  bool operator==(const Uninstall&) const = default;
};
struct Open {
  std::string product_id;
  bool operator==(const Open&) const = default;
};
struct Reveal {
  std::string product_id;
  bool operator==(const Reveal&) const = default;
};
struct Pause {
  std::string product_id;
  bool operator==(const Pause&) const = default;
};
struct Cancel {
  std::string product_id;
  bool operator==(const Cancel&) const = default;
};
struct SelfUpdate {
  bool operator==(const SelfUpdate&) const = default;
};
struct InstallManually {
  std::optional<std::string> installer;  // the installer path a failure report named
  bool operator==(const InstallManually&) const = default;
};
struct FetchScreenshots {
  std::string product_id;
  bool operator==(const FetchScreenshots&) const = default;
};
struct SetInstallPreferences {
  std::vector<model::PackageKind> preferred_kinds;
  bool keep_installers = false;
  bool prereleases = false;
  bool operator==(const SetInstallPreferences&) const = default;
};
}  // namespace requests

using Request =
    std::variant<requests::UpdateAll, requests::SetAutoUpdateSwitch, requests::SetAutoUpdate,
                 requests::SetRepositories, requests::AddRepository, requests::DownloadCache,
                 requests::CheckUpdates, requests::RefreshProfile, requests::Install, requests::Rollback,
                 requests::Uninstall, requests::Open, requests::Reveal, requests::Pause, requests::Cancel,
                 requests::SelfUpdate, requests::InstallManually, requests::FetchScreenshots,
                 requests::SetInstallPreferences>;

// A notice's summary: a text the window shows as an error, or the count of
// completed updates, which shows nothing.
using NoticeSummary = std::variant<std::string, std::uint64_t>;

// The events, in their order.
namespace events {
struct AutoUpdateConsent {
  std::string product_id;
  bool enabled = false;
  bool operator==(const AutoUpdateConsent&) const = default;
};
struct Notice {
  NoticeSummary summary;
  bool operator==(const Notice&) const = default;
};
struct CatalogRefreshed {
  std::vector<model::RepositoryConfig> repositories;  // with their refreshed status
  std::vector<feed::RepositoryProduct> products;
  std::vector<std::string> added_product_ids;
  bool allow_unsigned = false;  // the check ran with an unsigned test channel allowed
  bool operator==(const CatalogRefreshed&) const = default;
};
struct RepositoryAdded {
  std::expected<model::RepositoryConfig, std::string> result;
  bool operator==(const RepositoryAdded&) const = default;
};
struct DownloadCacheState {
  std::string folder;  // as displayed
  std::optional<std::string> message;
  std::uint64_t total_bytes = 0;
  bool downloads_active = false;
  bool operator==(const DownloadCacheState&) const = default;
};
struct MachineProfile {
  std::string json;  // the machine report, compact
  bool operator==(const MachineProfile&) const = default;
};
struct RollbackAvailability {
  std::string product_id;
  bool available = false;
  bool operator==(const RollbackAvailability&) const = default;
};
struct BuildIssues {
  std::string product_id;
  std::vector<model::Localized> issues;
  bool blocked = false;
  bool operator==(const BuildIssues&) const = default;
};
struct ProductStatus {
  ReleaseStatus status;
  std::string product_id;
  std::uint8_t feed_state = 0;  // 1 when it came from the code-hosting release source
  bool operator==(const ProductStatus&) const = default;
};
struct LauncherUpdateState {
  ReleaseStatus status;
  bool operator==(const LauncherUpdateState&) const = default;
};
struct LauncherUpdateCleared {
  std::optional<std::string> text;
  bool operator==(const LauncherUpdateCleared&) const = default;
};
struct RestartingForUpdate {
  bool operator==(const RestartingForUpdate&) const = default;
};
struct SelfUpdateFailed {
  std::string text;  // bilingual
  std::optional<std::string> version;
  std::optional<std::string> installer;  // path as displayed
  std::optional<std::int32_t> code;      // Windows Installer's
  bool operator==(const SelfUpdateFailed&) const = default;
};
struct FeedNotices {
  std::vector<catalog::FeedNotice> announcements;
  std::vector<catalog::FeedNotice> alerts;
  bool operator==(const FeedNotices&) const = default;
};
struct InstalledState {
  std::string product_id;
  std::optional<DetectedInstall> installed;
  bool operator==(const InstalledState&) const = default;
};
struct JobProgress {
  std::string product_id;
  InstallProgress progress;
  bool operator==(const JobProgress&) const = default;
};
struct DownloadBytes {
  std::uint64_t received = 0;  // the size of the kept partial file
  std::uint64_t total = 0;     // the installer's expected size
  bool operator==(const DownloadBytes&) const = default;
};
struct PartialDownload {
  std::optional<DownloadBytes> partial;
  std::string product_id;
  bool operator==(const PartialDownload&) const = default;
};
struct DownloadReady {
  std::string product_id;
  bool complete = false;
  bool operator==(const DownloadReady&) const = default;
};
struct JobOutcome {
  bool failed = false;
  std::string text;
  std::string product_id;
  // Set only by the job itself: its worker, or the update queue for its
  // current entry. Only such an outcome frees the queue's current slot, so
  // an outcome the dispatcher posts about the same product (an Open that
  // failed, say) cannot start the next job while this one runs. The window
  // does not read it.
  bool from_job = false;
  bool operator==(const JobOutcome&) const = default;
};
struct Screenshot {
  std::expected<std::vector<std::uint8_t>, std::string> picture;
  std::string product_id;
  std::string name;
  bool operator==(const Screenshot&) const = default;
};
struct CheckStarted {
  bool operator==(const CheckStarted&) const = default;
};
struct CheckFinished {
  std::optional<std::int64_t> retry_at;  // when the code host's request limit ends
  std::int64_t finished_at = 0;
  std::uint8_t feed_outcome = 0;  // 0 on the signed road
  bool operator==(const CheckFinished&) const = default;
};
}  // namespace events

using BackendEvent =
    std::variant<events::AutoUpdateConsent, events::Notice, events::CatalogRefreshed, events::RepositoryAdded,
                 events::DownloadCacheState, events::MachineProfile, events::RollbackAvailability,
                 events::BuildIssues, events::ProductStatus, events::LauncherUpdateState,
                 events::LauncherUpdateCleared, events::RestartingForUpdate, events::SelfUpdateFailed,
                 events::FeedNotices, events::InstalledState, events::JobProgress, events::PartialDownload,
                 events::DownloadReady, events::JobOutcome, events::Screenshot, events::CheckStarted,
                 events::CheckFinished>;

// The outcome of a job cancelled before or while it ran; the window words it itself.
inline constexpr std::string_view kOutcomeCancelled = "cancelled";

}  // namespace vakro::backend
