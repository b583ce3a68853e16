// Each product's offer: the installed copy, the build the channel offers
// this machine, the package kinds to offer, and the kept download.
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/log.h"
#include "catalog/code_host_release.h"
#include "channel/channel_offers.h"
#include "feed/vault_catalog.h"
#include "install/discovery.h"
#include "install/rollback_history.h"
#include "net/partial_download.h"
#include "services/launcher_services.h"

namespace vakro::backend {
namespace {

namespace fs = std::filesystem;

// Works out what each product's row shows about its build: the installed copy, the offer to store
// or withhold, and the state of its kept download. Installed copies and records feed the choice of
// package kinds, the kinds and the channel's release give one asset, and the asset's name and size
// give the download path. Offers, detected installs and records live in guarded maps on the shared
// backend state, and results reach the window as posted events. The two download methods read
// offers that publish_product_update_state stored, so it has to run first for them to find a
// target.
template <typename Map>
std::optional<typename Map::mapped_type> entry_of(const Guarded<Map>& map, const std::string& id) {
  return map.read([&](const Map& entries) {
    const auto found = entries.find(id);
    return found == entries.end() ? std::nullopt : std::optional(found->second);
  });
}

// Maps the channel's three answers in a fixed order: an error becomes ReleaseError, a successful
// but empty answer becomes Unlisted, and a release is passed on. The error test has to come first,
// because the value may not be read while an error is held.
ReleaseStatus status_of(channel::ChannelRelease release) {
  if (!release) return ReleaseError{std::move(release.error())};
  if (!*release) return Unlisted{};
  return std::move(**release);
}

// Each issue gives one "English / Arabic" line, joined by line breaks with none at the end. An
// empty list gives an empty string, not a missing one.
std::string issue_lines(const std::vector<model::Localized>& issues) {
  std::vector<std::string> lines;
  for (const model::Localized& issue : issues) lines.push_back(fmt::format("{} / {}", issue.en, issue.ar));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// The kind is settled at compile time for each alternative. One without a branch here would leave
// the lambda returning nothing, which std::visit rejects because the other alternatives return a
// PackageKind, so a new install kind has to be added here before it builds. The Package
// alternative carries its own kind.
model::PackageKind kind_of(const LauncherInstallKind& kind) {
  return std::visit(
      [](const auto& installed) {
        using Kind = std::decay_t<decltype(installed)>;
        if constexpr (std::is_same_v<Kind, install_kind::Msi>) return model::PackageKind::Msi;
        if constexpr (std::is_same_v<Kind, install_kind::Portable>) return model::PackageKind::PortableZip;
        if constexpr (std::is_same_v<Kind, install_kind::AppImage>) return model::PackageKind::AppImage;
        if constexpr (std::is_same_v<Kind, install_kind::MacApp>) return model::PackageKind::Dmg;
        if constexpr (std::is_same_v<Kind, install_kind::Package>) return installed.kind;
      },
      kind);
}

}  // namespace

// Looks in a fixed order and stops at the first answer: the vault's own detection on a signed
// channel, then the launcher's record, then a general search of the machine. The caller supplies
// the records, so a caller looping over products can judge them all against one snapshot.
std::optional<DetectedInstall> LauncherServices::installed_version_of(const catalog::KnownProduct& product,
                                                                      const store::Manifest& records) {
  const bool signed_channel = options_.brand().runtime_catalog;
  if (signed_channel && product.id == feed::kVaultProductId) return detect_vault_install(product);
  const install::DiscoveryContext discovery{
      .registry = options_.registry, .environment = options_.environment, .signed_channel = signed_channel};
  if (const auto record = records.find(product.id); record != records.end()) {
    // A record counts only while its path can be looked up. If the lookup sets an error, the
    // record is passed over and the general search below decides.
    std::error_code unreadable;
    (void)fs::status(record->second.path, unreadable);
    if (!unreadable) {
      DetectedInstall recorded{.location = record->second.path.string(),
                               .identity = std::nullopt,
                               .version = catalog::parse_version_tag(record->second.version),
                               .source = InstallOrigin::Launcher};
      // The record lags what an installer did when the launcher was stopped
      // while it ran: the copy Windows Installer registered is the one there.
      if (signed_channel && record->second.kind == model::PackageKind::Msi) {
        // For example, with a record of 1.2.0 and a registered copy of 1.3.0, location and version
        // come from the registered copy. The source stays Launcher, and the stored record itself
        // is not changed here. With no registered copy, or a matching version, the record's values
        // stand.
        const std::optional<install::SystemCopy> system = install::find_system_copy(product, discovery);
        if (system && !install::recorded_version_matches(record->second.version, *system)) {
          recorded.location = system->install.location;
          recorded.version = system->install.version;
        }
      }
      return recorded;
    }
  }
  return install::find_installed_copy(product, discovery);
}

// Settles the status first, then stores the offer, then posts the events. The launcher has a
// different path from the apps: its offer goes to launcher_offer and is announced by its own two
// events, and it gets no ProductStatus.
void LauncherServices::publish_product_update_state(BackendShared& shared,
                                                    const catalog::KnownProduct& product,
                                                    const std::optional<std::string>& failure) {
  const std::string launcher_id = options_.brand().launcher.id;
  const bool launcher = product.id == launcher_id;
  const channel::ChannelContext context = channel_context();
  // A given failure replaces the channel lookup altogether, so the channel is not asked for a
  // product whose answer is already decided.
  ReleaseStatus status = failure ? ReleaseStatus(ReleaseError{*failure})
                                 : status_of(channel::refresh_channel_product(context, product));
  // When no channel answered, or this machine cannot be judged, there is no
  // build on offer to judge against it: the row shows the check's failure
  // and a retry, not a blocked build (the failure's refusals stay for the
  // install road).
  const channel::ChannelNotices verdict =
      failure ? channel::ChannelNotices{} : channel::channel_offer_for(context, product.id);

  bool offered = false;
  if (const auto* release = std::get_if<catalog::Release>(&status)) {
    if (!launcher) {
      // An app's release is stored even when the verdict withholds it; the BuildIssues event below
      // carries the block. The launcher's offer is held back instead.
      shared.offers.lock()->insert_or_assign(product.id, *release);
    } else if (!verdict.not_offered) {
      const std::optional<catalog::SemanticVersion> running = current_launcher_version();
      // Both versions must be known. With 2.4.0 running and 2.4.0 on offer nothing is newer, so
      // `offered` stays false and the cleared event below goes out without a text.
      if (release->version && running && catalog::version_is_newer(*release->version, *running)) {
        *shared.launcher_offer.lock() = *release;
        post_event(shared, events::LauncherUpdateState{*release});
        log::info(kLogTarget, "self-update offered: {}", release->name);
        offered = true;
      }
    }
  }
  const auto* error = std::get_if<ReleaseError>(&status);
  if (error) log::warn(kLogTarget, "{}: no build on offer: {}", product.id, error->text);
  // The text tells the cases apart: an error gives its own text, a withheld build gives its
  // notices, and a launcher that is up to date gives none. This posts the event but does not empty
  // launcher_offer; run_update_check resets that before it publishes.
  if (launcher && !offered) {
    std::optional<std::string> text;
    if (error) {
      text = error->text;
    } else if (verdict.not_offered) {
      text = issue_lines(verdict.notices);
    }
    post_event(shared, events::LauncherUpdateCleared{std::move(text)});
  }
  post_event(shared,
             events::BuildIssues{
                 .product_id = product.id, .issues = verdict.notices, .blocked = verdict.not_offered});
  // The status is moved away in this last step because `release` and `error` above point into it.
  // Reading either after the move would see a moved-from value.
  if (!launcher)
    post_event(shared, events::ProductStatus{.status = std::move(status), .product_id = product.id});
}

// An empty list means the launcher's own install state is not known. Otherwise the one kind it was
// installed as is the whole preference.
std::vector<model::PackageKind> LauncherServices::launcher_kinds() const {
  if (!launcher_install_) return {};
  return {kind_of(launcher_install_->kind)};
}

// Combines the user's preferred kinds with what is installed and recorded for each app, and hands
// the result to the channel. The three maps stay locked for the whole loop so that all apps are
// judged on the same state; code called from here must not take these locks again. A product
// without an entry passes an empty value.
void LauncherServices::refresh_package_preferences(BackendShared& shared) {
  const catalog::Brand& brand = options_.brand();
  if (!brand.runtime_catalog) return;
  auto preferences = shared.install_preferences.lock();
  auto detected = shared.detected_installs.lock();
  auto records = shared.install_records.lock();
  for (const catalog::KnownProduct& product : brand.products) {
    const auto installed = detected->find(product.id);
    const auto record = records->find(product.id);
    channel_.set_package_preferences(
        product.id, install::effective_package_kinds(
                        installed == detected->end() ? std::nullopt : std::optional(installed->second),
                        record == records->end() ? std::nullopt : std::optional(record->second),
                        preferences->preferred_kinds, true));
  }
  channel_.set_package_preferences(brand.launcher.id, launcher_kinds());
}

// Narrows the kinds by what is installed and recorded, then picks one asset. The signed channel
// resolves its own entry and does not use `platform` here; the other road matches the release's
// assets against the product's install names and needs a known operating system. No match gives an
// empty result.
std::optional<OfferedAsset> LauncherServices::resolve_offered_asset(
    const catalog::KnownProduct& product, const catalog::Release& release, PlatformBytes platform,
    std::span<const model::PackageKind> kinds, const std::optional<DetectedInstall>& installed,
    const std::optional<store::Record>& record) {
  const bool signed_channel = options_.brand().runtime_catalog;
  const std::vector<model::PackageKind> effective =
      install::effective_package_kinds(installed, record, kinds, signed_channel);
  std::optional<std::pair<catalog::Asset, model::PackageKind>> chosen;
  if (signed_channel) {
    chosen = channel::resolve_channel_entry(channel_context(), product.id, release, effective);
  } else {
    if (!platform.os) return std::nullopt;
    chosen =
        catalog::pick_platform_asset(release, product.install_names, *platform.os, platform.arch, effective);
  }
  if (!chosen) return std::nullopt;
  // These names refer into the local `chosen`, so the strings can be moved into the result without
  // a copy.
  auto& [asset, kind] = *chosen;
  return OfferedAsset{.name = std::move(asset.name),
                      .url = std::move(asset.url),
                      .sha256 = std::move(asset.sha256),
                      .size = asset.size,
                      .kind = kind};
}

// Copies the offer, the detected install and the record out under separate short locks, so no lock
// is held while the asset is chosen. The three can therefore come from slightly different moments.
// Without a stored offer there is no target.
std::optional<KeptDownload> LauncherServices::download_target_of(const catalog::KnownProduct& product,
                                                                 BackendShared& shared,
                                                                 const store::UserDirs& dirs,
                                                                 PlatformBytes platform,
                                                                 std::span<const model::PackageKind> kinds) {
  const std::optional<catalog::Release> release = entry_of(shared.offers, product.id);
  if (!release) return std::nullopt;
  const std::optional<DetectedInstall> installed = entry_of(shared.detected_installs, product.id);
  const std::optional<store::Record> record = entry_of(shared.install_records, product.id);
  // This applies to the signed channel too, although resolve_offered_asset would not need the
  // operating system there.
  if (!platform.os) return std::nullopt;
  const std::optional<OfferedAsset> asset =
      resolve_offered_asset(product, *release, platform, kinds, installed, record);
  // The name comes from the release and becomes part of a path in the next step, so a name that
  // fails this check yields no target at all.
  if (!asset || !catalog::is_safe_file_name(asset->name)) return std::nullopt;
  return KeptDownload{.path = dirs.cache / "downloads" / asset->name, .size = asset->size};
}

// Posts both events in each case, also without a target, so that an earlier partial or ready state
// in the window is replaced. With 400 of 1000 bytes kept as a partial download, the first event
// carries 400 and 1000; with none it carries an empty value.
void LauncherServices::publish_download_state(const catalog::KnownProduct& product, BackendShared& shared,
                                              const store::UserDirs& dirs, PlatformBytes platform,
                                              std::span<const model::PackageKind> kinds) {
  const std::optional<KeptDownload> target = download_target_of(product, shared, dirs, platform, kinds);
  std::optional<events::DownloadBytes> partial;
  if (target) {
    const net::PartialDownload kept = net::has_partial_download(target->path, target->size);
    if (kept.present) partial = events::DownloadBytes{.received = kept.size, .total = target->size};
  }
  post_event(shared, events::PartialDownload{.partial = partial, .product_id = product.id});
  bool complete = false;
  if (target) {
    std::error_code unreadable;
    // The entry itself is examined, not what it points to, so a symbolic link at the target path
    // does not count as the finished download, and neither does a directory.
    const fs::file_status own = fs::symlink_status(target->path, unreadable);
    if (!unreadable && !fs::is_directory(own) && !fs::is_symlink(own)) {
      const std::uintmax_t size = fs::file_size(target->path, unreadable);
      // The size must match exactly: for an offer of 1000 bytes, a file of 999 or 1001 is not
      // complete. A size that cannot be read counts as not complete too.
      complete = !unreadable && size == target->size;
    }
  }
  post_event(shared, events::DownloadReady{.product_id = product.id, .complete = complete});
}

}  // namespace vakro::backend
