#include "install/record_reconcile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "catalog/code_host_release.h"
#include "channel/channel_offers.h"
#include "install/discovery.h"
#include "install/install_log.h"
#include "install/managed_registration.h"
#include "install/msi_runs.h"
#include "install/rollback_history.h"
#include "store/installed_manifest.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using backend::BackendShared;

template <typename Map>
std::optional<typename Map::mapped_type> entry_of(const backend::Guarded<Map>& map, const std::string& id) {
  return map.read([&](const Map& entries) {
    const auto found = entries.find(id);
    return found == entries.end() ? std::nullopt : std::optional(found->second);
  });
}

bool names(const std::optional<store::SavedArtifact>& build, const SystemCopy& system) {
  return build && recorded_version_matches(build->record.version, system);
}

bool same_version(std::string_view a, std::string_view b) {
  const auto first = catalog::parse_version_tag(a);
  const auto second = catalog::parse_version_tag(b);
  return first && second && catalog::compare_precedence(*first, *second) == 0;
}

void keep_record(BackendShared& shared, const std::string& product_id, const store::Record& record,
                 const store::UserDirs& dirs) {
  auto records = shared.install_records.lock();
  records->insert_or_assign(product_id, record);
  if (auto saved = store::save_installed_manifest(*records, store::installed_manifest_path(dirs)); !saved)
    log::warn(kLogTarget, "couldn't save the install record: {}", saved.error());
}

void drop_record(BackendShared& shared, const std::string& product_id, const store::UserDirs& dirs) {
  auto records = shared.install_records.lock();
  records->erase(product_id);
  if (auto saved = store::save_installed_manifest(*records, store::installed_manifest_path(dirs)); !saved)
    log::warn(kLogTarget, "couldn't save the install record: {}", saved.error());
}

// Only what is surely not there: a program the launcher put somewhere is
// taken to be installed while its file is, as the card takes it.
bool gone(const fs::path& program) {
  std::error_code unreadable;
  return fs::status(program, unreadable).type() == fs::file_type::not_found;
}

// Windows Installer has no copy: a removal, or the removal a rollback
// begins with, ran to its end while no launcher was there to record it.
// The kept installers stay, so that an install of either build takes its
// installer from there again; only the current mark goes.
Reconciled follow_removal(BackendShared& shared, const catalog::KnownProduct& product,
                          const std::optional<store::Record>& record, const store::UserDirs& dirs,
                          const InstallerSetup& setup) {
  const auto history = read_rollback_history(dirs, product.id);
  const std::optional<store::SavedArtifact> current = history ? history->current : std::nullopt;
  const fs::path* program = record ? &record->path : current ? &current->record.path : nullptr;
  if (program == nullptr || !gone(*program)) return {};

  const std::string said =
      record ? fmt::format("the install record said {}", record->version)
             : fmt::format("the rollback history said {}", catalog::version_text(current->release));
  const std::string_view follow = !record   ? "the history follows"
                                  : current ? "the record and the rollback history follow"
                                            : "the record follows";
  log::info(kLogTarget, "{}: Windows Installer has nothing installed, {}; {} it", product.id, said, follow);
  Reconciled changed;
  if (record) {
    drop_record(shared, product.id, dirs);
    changed.record = true;
  }
  if (current) {
    const store::ProductHistory left{.current = std::nullopt, .previous = history->previous};
    if (auto written = write_rollback_history(dirs, product.id, left); !written) {
      log::warn(kLogTarget, "{}: couldn't correct the rollback history: {}", product.id, written.error());
    } else {
      changed.history = true;
    }
  }
  // Nothing is there to manage.
  if (auto removed = remove_managed_registration(dirs, product.id, setup.managed); !removed)
    log::warn(kLogTarget, "{}: couldn't remove the managed-update registration: {}", product.id,
              removed.error());
  return changed;
}

// Makes the history's current build the system's copy when something the
// launcher knows names it; true when history.json changed.
bool settle_history(const store::ProductHistory& history, const SystemCopy& system,
                    const catalog::KnownProduct& product, const store::Record& record,
                    const std::optional<catalog::Release>& offer, const store::UserDirs& dirs,
                    const InstallerSetup& setup) {
  if (names(history.current, system)) return false;
  if (names(history.previous, system)) {
    const store::ProductHistory swapped{.current = history.previous, .previous = history.current};
    if (auto written = write_rollback_history(dirs, product.id, swapped); !written) {
      log::warn(kLogTarget, "{}: couldn't correct the rollback history: {}", product.id, written.error());
      return false;
    }
    return true;
  }
  if (!offer || !same_version(catalog::version_text(*offer), record.version)) return false;
  const model::PackageKind kinds[] = {model::PackageKind::Msi};
  const std::optional<channel::ResolvedEntry> entry =
      channel::resolve_channel_entry(setup.channel(), product.id, *offer, kinds);
  if (!entry) return false;
  // The current build's kept installer is what its removal and a later
  // rollback run. A killed install finishes keeping it only after its
  // installer ran, so it is kept now from the download, which stays until
  // the install is recorded.
  const catalog::Asset& asset = entry->first;
  if (!catalog::is_safe_file_name(asset.name)) return false;
  if (auto kept = keep_verified_installer(dirs, product.id, asset, dirs.cache / "downloads" / asset.name);
      !kept) {
    // An update made outside the launcher left none: nothing to correct with.
    log::info(kLogTarget, "{}: the installer of {} is not at hand to keep ({}); the rollback history stays",
              product.id, record.version, kept.error());
    return false;
  }
  if (auto recorded = record_rollback_artifact(dirs, product.id, *offer, asset, entry->second, record);
      !recorded) {
    log::warn(kLogTarget, "{}: couldn't correct the rollback history: {}", product.id, recorded.error());
    return false;
  }
  return true;
}

// `history_kept` answers rollback_history_kept for the product. The
// system's copy is looked for only for an app the launcher cares for.
template <typename HistoryKept>
Reconciled reconcile(BackendShared& shared, const catalog::KnownProduct& product, const store::UserDirs& dirs,
                     const InstallerSetup& setup, const HistoryKept& history_kept) {
  if (!setup.signed_channel() || channel::is_vault_product(product.id)) return {};
  std::optional<store::Record> record = entry_of(shared.install_records, product.id);
  if (record && record->kind != model::PackageKind::Msi) return {};
  if (!record && !history_kept()) return {};
  DiscoveryContext discovery = setup.msi.discovery;
  discovery.signed_channel = true;
  const std::optional<SystemCopy> system = find_system_copy(product, discovery);
  if (!system) return follow_removal(shared, product, record, dirs, setup);
  if (!system->install.version) return {};
  const auto history = read_rollback_history(dirs, product.id);

  Reconciled changed;
  if (!record || !recorded_version_matches(record->version, *system)) {
    const std::string installed = system->install.version->to_string();
    log::info(kLogTarget,
              "{}: Windows Installer has {} installed, the install record said {}; the record follows it",
              product.id, installed, record ? record->version : std::string("nothing"));
    // The record of the build as its install made it, when the history has it.
    if (history && names(history->current, *system)) {
      record = history->current->record;
    } else if (history && names(history->previous, *system)) {
      record = history->previous->record;
    } else {
      record =
          make_install_record(installed, model::PackageKind::Msi, system->install.location, {}, *setup.clock);
    }
    keep_record(shared, product.id, *record, dirs);
    changed.record = true;
  }
  if (history) {
    changed.history =
        settle_history(*history, *system, product, *record, entry_of(shared.offers, product.id), dirs, setup);
    if (changed.history)
      log::info(kLogTarget, "{}: the rollback history names {} as the installed build", product.id,
                record->version);
  }
  return changed;
}

}  // namespace

Reconciled reconcile_installed_app(BackendShared& shared, const catalog::KnownProduct& product,
                                   const store::UserDirs& dirs, const InstallerSetup& setup) {
  return reconcile(shared, product, dirs, setup, [&] { return rollback_history_kept(dirs, product.id); });
}

Reconciled reconcile_installed_app(BackendShared& shared, const catalog::KnownProduct& product,
                                   const store::UserDirs& dirs, const InstallerSetup& setup,
                                   const RollbackFolders& folders) {
  return reconcile(shared, product, dirs, setup, [&] { return folders.history_kept(product.id); });
}

}  // namespace vakro::install
