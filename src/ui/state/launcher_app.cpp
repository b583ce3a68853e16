/*
 * Builds the window's state at start and keeps its derived parts in step with what they come from.
 * A check result enters a row through offer(), which stores it, then reads the installer version
 * and picks the fitting assets; the launcher's own release takes a similar path through
 * offer_launcher_update(). set_build_machine() repeats both picks, so writing release_state,
 * platform_index or platform_variant directly would leave the picked indices stale. Toasts expire
 * against the context's input time, and the temporary records live in the frame context under
 * fixed ids, not in LauncherApp.
 */
#include "ui/state/launcher_app.h"

#include <algorithm>
#include <array>
#include <functional>
#include <ranges>
#include <span>
#include <type_traits>
#include <variant>

#include "base/json.h"
#include "catalog/catalog_lookup.h"
#include "catalog/code_host_release.h"
#include "text/format.h"
#include "ui/state/launcher_update_view.h"
#include "ui/state/status_texts.h"

namespace vakro::ui::state {

namespace {

namespace progress = backend::progress;

constexpr JobStage stage_of_step(const progress::Downloading&) {
  return JobStage::Downloading;
}
constexpr JobStage stage_of_step(const progress::Reconnecting&) {
  return JobStage::Reconnecting;
}
constexpr JobStage stage_of_step(const progress::Verifying&) {
  return JobStage::Verifying;
}
constexpr JobStage stage_of_step(const progress::Waiting&) {
  return JobStage::Waiting;
}
constexpr JobStage stage_of_step(const progress::Installing&) {
  return JobStage::Installing;
}
constexpr JobStage stage_of_step(const progress::Removing&) {
  return JobStage::Removing;
}
constexpr JobStage stage_of_step(const progress::AwaitingApproval&) {
  return JobStage::AwaitingApproval;
}

}  // namespace

JobStage stage_of(const std::optional<InstallProgress>& progress) {
  if (!progress) return JobStage::Idle;
  // Overload resolution picks the stage from the step's type, so a step without a matching
  // overload is a compile error.
  return std::visit([](const auto& step) { return stage_of_step(step); }, *progress);
}

ReleaseSource release_source_of(std::uint8_t feed_state) {
  switch (feed_state) {
    case 0:
      return ReleaseSource::FeedService;
    case 1:
      return ReleaseSource::ReleasePage;
    default:
      return ReleaseSource::Neither;
  }
}

const catalog::Release* AppRow::release() const {
  // Null before the first check and for a status other than a release. The pointer leads into
  // release_state, so the next offer() ends its use.
  return release_state ? std::get_if<catalog::Release>(&*release_state) : nullptr;
}

namespace {

// machine.os must hold a value; both callers test it first. The result is a position in
// release.assets rather than a pointer, so it still fits after a row is copied together with its
// release.
std::optional<std::size_t> asset_index_of(const catalog::Release& release, std::span<const std::string> names,
                                          const BuildMachine& machine,
                                          std::span<const model::PackageKind> kinds) {
  const auto picked = catalog::pick_platform_asset(release, names, *machine.os, machine.arch, kinds);
  if (!picked) return std::nullopt;
  const auto it = std::ranges::find(release.assets, picked->first);
  return static_cast<std::size_t>(it - release.assets.begin());
}

// The "installer_version" of the release notes, or none when the notes hold none that reads.
std::optional<catalog::SemanticVersion> installer_version_in_notes(std::string_view notes) {
  const auto parsed = json::parse(notes);
  if (!parsed || parsed->type() != json::Type::Object) return std::nullopt;
  // The first member of that name decides, even when a second follows: {"installer_version": 3}
  // gives none, since the value is no string.
  for (const json::Member& member : parsed->as_object()) {
    if (member.key != "installer_version") continue;
    if (member.value.type() != json::Type::String) return std::nullopt;
    return catalog::parse_version_tag(member.value.as_string());
  }
  return std::nullopt;
}

}  // namespace

// The order matters: release() reads release_state, so the state is stored first. A result without
// a release clears the installer version and the builds of the one before.
void AppRow::offer(ReleaseState state, const BuildMachine& machine) {
  release_state = std::move(state);
  const catalog::Release* offered = release();
  notes_installer_version = offered != nullptr ? installer_version_in_notes(offered->notes) : std::nullopt;
  pick_builds(machine);
}

void AppRow::pick_builds(const BuildMachine& machine) {
  builds = {};
  const catalog::Release* offered = release();
  if (offered == nullptr || !machine.os) return;
  const std::span<const model::PackageKind> kinds = platform_package_kinds(*machine.os);
  builds.install = asset_index_of(*offered, product->install_names, machine, kinds);
  // The file a browser fetches may also be named by the product id alone.
  std::vector<std::string> names{id()};
  names.insert(names.end(), product->install_names.begin(), product->install_names.end());
  builds.download = asset_index_of(*offered, names, machine, kinds);
  // A kind without a fitting asset gets no entry, so by_kind follows the order of `kinds` but may
  // be shorter.
  for (const model::PackageKind kind : kinds) {
    const std::array one{kind};
    if (const auto index = asset_index_of(*offered, names, machine, one))
      builds.by_kind.emplace_back(kind, *index);
  }
}

LauncherBuilds pick_launcher_builds(std::string id, std::vector<std::string> install_names,
                                    const catalog::Release& release, const BuildMachine& machine) {
  LauncherBuilds builds;
  // Set even when nothing fits, which lets picked_for() tell a pick without a result from one
  // never made. With the count kept too, the same tag going from 3 to 4 assets no longer matches.
  builds.tag = release.tag;
  builds.asset_count = release.assets.size();
  builds.machine = machine;
  if (machine.os && !release.assets.empty()) {
    builds.install = asset_index_of(release, install_names, machine, platform_package_kinds(*machine.os));
    const std::array names{id};
    builds.download = asset_index_of(release, names, machine, launcher_package_kinds(*machine.os));
  }
  // Moved only now, because the picks above still read both.
  builds.id = std::move(id);
  builds.install_names = std::move(install_names);
  return builds;
}

void LauncherApp::set_build_machine(const BuildMachine& machine) {
  platform_index = machine.os;
  platform_variant = machine.arch;
  for (AppRow& row : apps) row.pick_builds(machine);
  // The id and names come from the last pick, so there must have been one. They are passed as
  // copies, so the result can overwrite launcher_builds.
  if (launcher_update && launcher_builds.tag) {
    launcher_builds =
        pick_launcher_builds(launcher_builds.id, launcher_builds.install_names, *launcher_update, machine);
  }
}

void LauncherApp::offer_launcher_update(const catalog::KnownProduct& launcher,
                                        std::optional<catalog::Release> release) {
  // Stored first, as the builds are picked from the stored release. None resets both, so no build
  // outlives its offer.
  launcher_update = std::move(release);
  launcher_builds = launcher_update ? pick_launcher_builds(launcher.id, launcher.install_names,
                                                           *launcher_update, build_machine())
                                    : LauncherBuilds{};
}

AppRow fresh_app_row(const catalog::KnownProduct& product) {
  AppRow row;
  row.product = &product;
  return row;
}

std::size_t ScreenshotKeyHash::operator()(const ScreenshotKey& key) const {
  const std::size_t first = std::hash<std::string>{}(key.first);
  const std::size_t second = std::hash<std::string>{}(key.second);
  // Each round mixes in shifted bits of the running value, so the order of the strings counts:
  // ("a", "b") and ("b", "a") normally get different hashes.
  std::size_t h = seed ^ (first + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  return h ^ (second + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

Notice notice_from_feed(const catalog::FeedNotice& notice) {
  return Notice{
      .created_at = notice.created_at,
      .key = notice.id,
      .title = notice.title,
      .body = notice.body,
      .link = notice.maybe_web_link,
  };
}

std::vector<SentRepository> sent_repositories(const std::vector<model::RepositoryConfig>& list) {
  std::vector<SentRepository> sent;
  sent.reserve(list.size());
  for (const model::RepositoryConfig& repository : list)
    sent.push_back({repository.id, repository.url, repository.public_key, repository.enabled});
  return sent;
}

AppRow* LauncherApp::find_row(std::string_view id) {
  const auto it = std::ranges::find_if(apps, [id](const AppRow& row) { return row.id() == id; });
  return it != apps.end() ? &*it : nullptr;
}

const AppRow* LauncherApp::find_row(std::string_view id) const {
  const auto it = std::ranges::find_if(apps, [id](const AppRow& row) { return row.id() == id; });
  return it != apps.end() ? &*it : nullptr;
}

LauncherApp build_launcher_app(FrameContext& context, std::unique_ptr<backend::LauncherHost> host,
                               settings::Settings settings, const platform::EnvironmentLookup& environment) {
  LauncherApp app;

  const text::Language& language = interface_language(settings);
  if (language.cjk_script != text::CjkScript::None) {
    // Without the script's system font the interface falls back to the other fonts.
    if (context.install_fonts(language)) app.cjk_font_language = &language;
  } else {
    context.install_fonts(language);
  }

  // The host is asked here, before it moves into the app and `host` turns null.
  const backend::RevealLabel reveal = host->reveal_label();
  app.reveal_label = reveal.label;
  app.can_install = reveal.available;
  app.can_self_update = reveal.launcher_installed;
  const backend::PlatformBytes platform = host->platform_flags();
  // No system, or one outside the known codes, names no platform; the
  // processor is passed on as it is.
  BuildMachine machine{.os = std::nullopt, .arch = platform.arch};
  if (platform.os && *platform.os <= model::PlatformOs::FreeBsd) machine.os = platform.os;
  // No rows exist yet, so this only records the machine; rows start without a release and have
  // nothing to pick.
  app.set_build_machine(machine);
  app.host = std::move(host);

  const catalog::Brand& brand = view_context({}).record();
  app.apps.reserve(brand.products.size());
  // By reference, because fresh_app_row() keeps the product's address and a loop copy would leave
  // it dangling.
  for (const catalog::KnownProduct& product : brand.products) app.apps.push_back(fresh_app_row(product));

  const std::optional<std::string> allow =
      environment ? environment("VEZUZORARI_ALLOW_UNSIGNED") : std::nullopt;
  // Just the exact text "1" counts; "true", "0" or an unset variable leaves it false.
  app.allow_unsigned = allow && *allow == "1";

  app.settings = std::move(settings);

  // On the first run nothing counts as new.
  settings::VaSettings& vakro = app.settings.vakro;
  // Needs the settings already moved into the app, as the marks are written there. With
  // runtime_catalog off, seen_initialized is left alone, and a later start can still do the
  // marking.
  if (brand.runtime_catalog && !vakro.seen_initialized) {
    for (const catalog::KnownProduct& product : brand.products)
      vakro.seen_apps.insert(text::qualified_app_key(product.id));
    vakro.seen_initialized = true;
  }
  return app;
}

void push_toast(LauncherApp& app, const FrameContext& context, std::string text, bool is_error) {
  const double now = context.input_time();
  // List order isn't expiry order: an error pushed at 100 ends at 108, a plain toast pushed at 101
  // already at 105.5.
  app.toasts.push_back(Toast{std::move(text), now + (is_error ? 8.0 : 4.5), is_error});
  // Each push adds one, so a single erase keeps the limit; the oldest goes even with time left.
  if (app.toasts.size() > kMaxToasts) app.toasts.erase(app.toasts.begin());
}

void push_toast_str(LauncherApp& app, const FrameContext& context, std::string_view text, bool is_error) {
  push_toast(app, context, std::string(text), is_error);
}

// The copy points at the same `product` as the original; its build indices go with its own copy of
// the release.
AppRow clone_app_row(const AppRow& row) {
  return row;
}

ReleaseState clone_release_state(const ReleaseState& state) {
  return state;
}

Notice clone_feed_alert(const Notice& notice) {
  return notice;
}

std::vector<model::RepositoryConfig> clone_repository_configs(
    const std::vector<model::RepositoryConfig>& list) {
  return list;
}

AddRepositoryState clone_add_repository_state(const AddRepositoryState& state) {
  return state;
}

const std::vector<SentRepository>* last_sent_repositories(FrameContext& context) {
  return context.get<std::vector<SentRepository>>(kSentRepositoriesId);
}

void keep_sent_repositories(FrameContext& context, std::vector<SentRepository> list) {
  context.put(kSentRepositoriesId, std::move(list));
}

void forget_sent_repositories(FrameContext& context) {
  context.remove(kSentRepositoriesId);
}

AddRepositoryState* add_repository_page(FrameContext& context) {
  return context.get<AddRepositoryState>(kAddRepositoryId);
}

void keep_add_repository_page(FrameContext& context, AddRepositoryState page) {
  context.put(kAddRepositoryId, std::move(page));
}

const DownloadCacheRecord* stored_download_cache(FrameContext& context) {
  return context.get<DownloadCacheRecord>(kDownloadCacheStateId);
}

void keep_download_cache(FrameContext& context, DownloadCacheRecord record) {
  context.put(kDownloadCacheStateId, std::move(record));
}

// The update review counts as soon as its record exists. An add-repository page can stay in memory
// while closed, so there `open` decides, not its presence.
bool memory_page_open(FrameContext& context) {
  if (update_review_record(context) != nullptr) return true;
  const AddRepositoryState* page = add_repository_page(context);
  return page != nullptr && page->open;
}

}  // namespace vakro::ui::state
