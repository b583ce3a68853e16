#pragma once
// The main window's state: one LauncherApp per process, built once by the
// shell and handed to every frame and every pass of the tray pump, also
// while the window is hidden. It owns the settings, the backend handle, one
// AppRow per product of the catalogue record in force, the toasts, the
// launcher's own update state and the small flags of the scheduled
// requests. Main thread only; the catalogue records its rows point into are
// never released, so those pointers stay valid.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "backend/backend.h"
#include "backend/backend_shared.h"
#include "backend/messages.h"
#include "catalog/brand.h"
#include "catalog/release.h"
#include "catalog/release_feed.h"
#include "model/localized.h"
#include "model/package_kind.h"
#include "model/platform_codes.h"
#include "model/repository_config.h"
#include "platform/environment.h"
#include "probe/profile.h"
#include "settings/settings.h"
#include "text/language.h"
#include "ui/context/frame_context.h"
#include "ui/state/update_review_record.h"
#include "ui/state/view_context.h"

namespace vakro::ui::state {

// The log target of the window state's records.
inline constexpr std::string_view kLogTarget = "brusvorn_launcher_ui::app";

// The toolkit memory ids of the window's temporary records.
inline constexpr std::string_view kSentRepositoriesId = "vakro-sent-repositories";
inline constexpr std::string_view kAddRepositoryId = "vakro-add-repository";
inline constexpr std::string_view kDownloadCacheStateId = "vakro-download-cache-state";

using backend::InstallProgress;

// The stage of a job's progress; Idle when no job runs.
enum class JobStage : std::uint8_t {
  Idle,
  Downloading,
  Reconnecting,
  Verifying,
  Waiting,
  Installing,
  Removing,
  AwaitingApproval,
};
[[nodiscard]] JobStage stage_of(const std::optional<InstallProgress>& progress);

// What the last check found for an app: none yet, a release, Unlisted
// (shown as coming soon) or a failed check with its text.
using ReleaseState = std::optional<backend::ReleaseStatus>;

// Where a row's release information came from.
enum class ReleaseSource : std::uint8_t { FeedService = 0, ReleasePage = 1, Neither = 2 };
// The byte of a product status event: 0 the service, 1 a release page;
// anything else names neither.
[[nodiscard]] ReleaseSource release_source_of(std::uint8_t feed_state);

// The app's kept download: state 0 none, 1 a paused partial download.
struct DownloadState {
  std::uint64_t state = 0;
  std::uint64_t received = 0;
  std::uint64_t total = 0;

  bool operator==(const DownloadState&) const = default;
};

// The requirement findings of the build on offer; blocked: it cannot be
// installed on this machine.
struct RequirementVerdict {
  std::vector<model::Localized> issues;
  bool blocked = false;

  bool operator==(const RequirementVerdict&) const = default;
};

// The machine facts that decide which build of a release suits here.
struct BuildMachine {
  std::optional<model::PlatformOs> os;  // none: nothing can be installed here
  model::PlatformArch arch = model::PlatformArch::X64;

  bool operator==(const BuildMachine&) const = default;
};

// The files of a row's release that suit this machine, as indices into its
// assets. Picked when the offer, the catalogue row or the machine changes,
// so the views read them and never pick again.
struct KeptBuilds {
  std::optional<std::size_t> install;   // by the product's install names
  std::optional<std::size_t> download;  // by its id and install names: the file a browser fetches
  std::vector<std::pair<model::PackageKind, std::size_t>> by_kind;  // as download, one per kind

  bool operator==(const KeptBuilds&) const = default;
};

// The files of the launcher's own offered release that suit this machine,
// picked when the offer, the record's launcher or the machine changes and
// kept beside the offer with what they were picked from.
struct LauncherBuilds {
  std::string id;                          // the launcher's product id
  std::vector<std::string> install_names;  // its installers' names
  // The release and machine they were picked for; none: never picked.
  std::optional<std::string> tag;
  std::size_t asset_count = 0;
  BuildMachine machine;
  std::optional<std::size_t> install;   // as an app row's install build: the banner's "Download"
  std::optional<std::size_t> download;  // by the id among the launcher's own kinds: the dialog's

  [[nodiscard]] bool picked_for(const catalog::Release& release, const BuildMachine& on) const {
    return tag == release.tag && asset_count == release.assets.size() && machine == on;
  }
  bool operator==(const LauncherBuilds&) const = default;
};

// The launcher's builds in `release` for `machine`.
[[nodiscard]] LauncherBuilds pick_launcher_builds(std::string id, std::vector<std::string> install_names,
                                                  const catalog::Release& release,
                                                  const BuildMachine& machine);

// One row per catalogue product.
struct AppRow {
  DownloadState download_state{};
  ReleaseState release_state{};
  std::optional<backend::DetectedInstall> installed{};
  std::optional<RequirementVerdict> requirement_verdict{};
  std::optional<InstallProgress> job_phase{};      // none: no job runs
  const catalog::KnownProduct* product = nullptr;  // into the record in force; never null
  bool installed_reported = false;                 // the backend has reported the installed record once
  bool download_kept = false;  // a complete, verified installer of the offered build is kept
  bool rollback_available = false;
  ReleaseSource release_source = ReleaseSource::Neither;
  KeptBuilds builds{};  // of release_state for the machine; written by offer() and pick_builds()
  // The "installer_version" of the offered release's notes, read by offer();
  // none when they hold none that reads.
  std::optional<catalog::SemanticVersion> notes_installer_version{};

  [[nodiscard]] const std::string& id() const { return product->id; }
  // The release on offer, or null.
  [[nodiscard]] const catalog::Release* release() const;
  // Takes the check's result and picks its builds for `machine` with it.
  void offer(ReleaseState state, const BuildMachine& machine);
  // Picks the builds again, after the product or the machine changed.
  void pick_builds(const BuildMachine& machine);
};

// A row at its initial values.
[[nodiscard]] AppRow fresh_app_row(const catalog::KnownProduct& product);

struct Toast {
  std::string text;   // translated when drawn
  double expires_at;  // toolkit input time, seconds
  bool is_error;

  bool operator==(const Toast&) const = default;
};
inline constexpr std::size_t kMaxToasts = 4;

namespace screenshots {
struct Loading {
  bool operator==(const Loading&) const = default;
};
struct Loaded {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};
struct Failed {
  std::string text;
  bool operator==(const Failed&) const = default;
};
}  // namespace screenshots
using ScreenshotEntry = std::variant<screenshots::Loading, screenshots::Loaded, screenshots::Failed>;

// (product id, picture name)
using ScreenshotKey = std::pair<std::string, std::string>;
// Seeded once per cache from the system's random source.
struct ScreenshotKeyHash {
  std::size_t seed = std::random_device{}();
  std::size_t operator()(const ScreenshotKey& key) const;
};
using ScreenshotCache = std::unordered_map<ScreenshotKey, ScreenshotEntry, ScreenshotKeyHash>;

// An announcement or alert of the release-information feed.
struct Notice {
  std::optional<std::int64_t> created_at;
  std::string key;
  std::string title;
  std::string body;
  std::optional<std::string> link;

  bool operator==(const Notice&) const = default;
};
[[nodiscard]] Notice notice_from_feed(const catalog::FeedNotice& notice);

// The dialog window that is open.
namespace dialogs {
struct LauncherUpdate {
  catalog::Release release;
  bool operator==(const LauncherUpdate&) const = default;
};
struct Notes {
  std::string product_id;
  bool operator==(const Notes&) const = default;
};
struct Uninstall {
  std::string product_id;
  bool operator==(const Uninstall&) const = default;
};
struct Settings {
  bool operator==(const Settings&) const = default;
};
struct About {
  bool operator==(const About&) const = default;
};
}  // namespace dialogs
using OpenDialog = std::variant<dialogs::LauncherUpdate, dialogs::Notes, dialogs::Uninstall,
                                dialogs::Settings, dialogs::About>;

// An administrator-approval prompt already announced.
struct ElevationPrompt {
  std::string product_id;
  backend::ElevationReason reason = backend::ElevationReason::AllUsersInstall;

  bool operator==(const ElevationPrompt&) const = default;
};

// The part of a configured repository whose change must reach the backend.
struct SentRepository {
  std::string id;
  std::string url;
  std::string public_key;
  bool enabled = true;

  bool operator==(const SentRepository&) const = default;
};
[[nodiscard]] std::vector<SentRepository> sent_repositories(const std::vector<model::RepositoryConfig>& list);

// The add-repository page, under kAddRepositoryId. Absent: the closed page.
struct AddRepositoryState {
  std::optional<model::RepositoryConfig> result;  // fetched and verified; none while the form shows
  std::string url;                                // as typed
  std::string public_key;                         // as typed
  std::optional<std::string> error;
  bool open = false;
  bool waiting = false;  // a request was sent and its answer has not arrived
  // The trimmed address and key of the request awaiting its answer: an
  // answer to an earlier request (one the user cancelled) must not fill the page.
  std::string sent_url;
  std::string sent_public_key;

  bool operator==(const AddRepositoryState&) const = default;
};

// The download-cache report and the input time it arrived at, under kDownloadCacheStateId.
struct DownloadCacheRecord {
  backend::events::DownloadCacheState report;
  double received_at = 0.0;

  bool operator==(const DownloadCacheRecord&) const = default;
};

// The records above as the toolkit's memory keeps them, each under its id.
// The list last sent, or null when none was sent yet.
[[nodiscard]] const std::vector<SentRepository>* last_sent_repositories(FrameContext& context);
void keep_sent_repositories(FrameContext& context, std::vector<SentRepository> list);
void forget_sent_repositories(FrameContext& context);
// The page, or null when it is closed with every field at its default.
[[nodiscard]] AddRepositoryState* add_repository_page(FrameContext& context);
void keep_add_repository_page(FrameContext& context, AddRepositoryState page);
// The report last stored, or null before the first.
[[nodiscard]] const DownloadCacheRecord* stored_download_cache(FrameContext& context);
void keep_download_cache(FrameContext& context, DownloadCacheRecord record);

// A page of the toolkit's memory stands over the window and takes its keys:
// the update review, or the add-repository page while it is open.
[[nodiscard]] bool memory_page_open(FrameContext& context);

struct LauncherApp {
  settings::Settings settings;
  std::optional<std::int64_t> rate_limited_until;
  std::optional<std::int64_t> started_at;
  std::optional<probe::Profile> machine_profile;
  std::optional<catalog::Release> launcher_update;
  LauncherBuilds launcher_builds;  // of launcher_update
  std::optional<OpenDialog> open_dialog;
  std::vector<AppRow> apps;
  std::vector<ElevationPrompt> elevation_prompts;
  std::vector<Notice> announcements;
  std::vector<Notice> alerts;
  std::string pane_query;
  std::vector<Toast> toasts;  // oldest first, at most kMaxToasts
  std::optional<backend::events::SelfUpdateFailed> self_update_failure;
  std::optional<std::string> selected_app;
  std::optional<backend::InstallPreferences> sent_install_preferences;  // none: never sent
  std::string reveal_label;
  bool can_install = false;
  bool can_self_update = false;
  std::optional<InstallProgress> launcher_operation;  // none: no job
  std::unique_ptr<backend::LauncherHost> host;
  ScreenshotCache screenshots;
  const text::Language* cjk_font_language = nullptr;
  std::int64_t last_profile_refresh = 0;                  // 0: never
  std::map<std::string, std::string> auto_update_queued;  // product id -> version label
  std::optional<model::PlatformOs> platform_index;        // none: nothing can be installed here
  model::PlatformArch platform_variant = model::PlatformArch::X64;
  bool allow_unsigned = false;
  bool check_running = false;
  bool checked_once = false;
  bool quit_requested = false;
  bool first_poll_done = false;
  bool was_focused = true;
  // The frame's and the drawer's view state.
  bool fonts_ready = false;
  std::optional<settings::ThemeChoice> theme_applied;  // none: no theme applied yet
  bool motion_reduced = false;
  double motion_poll_at = 0.0;
  std::optional<bool> motion_applied;  // the reduce-motion value in the styles; none: not written yet
  std::optional<std::string> details_shown;
  std::uint64_t picture_index = 0;
  bool lightbox_open = false;

  [[nodiscard]] BuildMachine build_machine() const { return {platform_index, platform_variant}; }
  // Takes the machine facts and picks every row's builds again, and the launcher's.
  void set_build_machine(const BuildMachine& machine);
  // Offers the launcher's own `release` (none: withdraws it) with its builds for this machine.
  void offer_launcher_update(const catalog::KnownProduct& launcher, std::optional<catalog::Release> release);
  // The row's offer and its builds for this machine, kept together.
  void set_offer(AppRow& row, ReleaseState state) { row.offer(std::move(state), build_machine()); }

  // The first row of that product id, or null.
  [[nodiscard]] AppRow* find_row(std::string_view id);
  [[nodiscard]] const AppRow* find_row(std::string_view id) const;
};

// Builds the state: language and fonts, the host's labels and platform, one
// row per product of the record in force, the unsigned-channel flag from
// VEZUZORARI_ALLOW_UNSIGNED in `environment`, and on a first run every
// catalogue product marked as seen.
[[nodiscard]] LauncherApp build_launcher_app(
    FrameContext& context, std::unique_ptr<backend::LauncherHost> host, settings::Settings settings,
    const platform::EnvironmentLookup& environment = platform::process_environment());

// Appends a toast that lasts 8 s (error) or 4.5 s from the input time,
// dropping the oldest beyond four.
void push_toast(LauncherApp& app, const FrameContext& context, std::string text, bool is_error);
void push_toast_str(LauncherApp& app, const FrameContext& context, std::string_view text, bool is_error);

[[nodiscard]] AppRow clone_app_row(const AppRow& row);
[[nodiscard]] ReleaseState clone_release_state(const ReleaseState& state);
[[nodiscard]] Notice clone_feed_alert(const Notice& notice);
[[nodiscard]] std::vector<model::RepositoryConfig> clone_repository_configs(
    const std::vector<model::RepositoryConfig>& list);
[[nodiscard]] AddRepositoryState clone_add_repository_state(const AddRepositoryState& state);

}  // namespace vakro::ui::state
