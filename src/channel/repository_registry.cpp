/*
 * Holds the configured repositories, the latest refresh result and the validity windows, each
 * under a mutex of its own, and works out from them why a product is refused, if it is. A refresh
 * takes the list together with a change count and hands its result back with that count, and the
 * result is dropped if the settings changed in between. Readers get copies, so what they hold
 * stays valid after the lock is released.
 */
#include "channel/repository_registry.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "channel/repository_texts.h"
#include "feed/feed_error.h"
#include "feed/verified_index.h"
#include "settings/repository_list.h"

namespace vakro::channel {

namespace {

bool same_settings(const model::RepositoryConfig& left, const model::RepositoryConfig& right) {
  return left.id == right.id && left.url == right.url && left.public_key == right.public_key &&
         left.enabled == right.enabled && left.core == right.core;
}

}  // namespace

// Order counts: the lists [a, b] and [b, a] differ although they hold the same records. A record
// that only got a new status still compares equal, so a status update does not pass for a change
// of settings.
bool repository_settings_equal(const std::vector<model::RepositoryConfig>& left,
                               const std::vector<model::RepositoryConfig>& right) {
  return std::ranges::equal(left, right, same_settings);
}

RepositoryRegistry::RepositoryRegistry(const platform::Clock& clock)
    : clock_(clock), configured_{settings::builtin_repository()} {}

void RepositoryRegistry::set_repository_configs(std::vector<model::RepositoryConfig> repositories) {
  // Normalised before the comparison below, so a list sent without the core entry is not taken for
  // a change merely because that entry is added here.
  settings::ensure_core_repository(repositories);
  const std::scoped_lock lock(registry_mutex_);
  // Counted before the old list is overwritten and under the same lock, so a refresh that noted
  // the earlier count cannot commit over the new settings. The list is replaced even when the
  // settings are equal, which brings in its other fields without raising the count.
  if (!repository_settings_equal(configured_, repositories)) change_count_.fetch_add(1);
  configured_ = std::move(repositories);
}

bool RepositoryRegistry::repositories_unchanged(
    const std::vector<model::RepositoryConfig>& repositories) const {
  const std::scoped_lock lock(registry_mutex_);
  return repository_settings_equal(configured_, repositories);
}

std::vector<model::RepositoryConfig> RepositoryRegistry::configured_repositories() const {
  const std::scoped_lock lock(registry_mutex_);
  return configured_;
}

RepositoryRegistry::Configured RepositoryRegistry::configured_with_count() const {
  const std::scoped_lock lock(registry_mutex_);
  // Both are read under one lock. Read separately, a new count could be paired with an old list,
  // and commit_refresh would then accept a result made from outdated settings.
  return {.change_count = change_count_.load(), .repositories = configured_};
}

bool RepositoryRegistry::commit_refresh(std::uint64_t noted, const RepositorySnapshot& result) {
  const std::scoped_lock lock(registry_mutex_);
  // With count 4 noted and one change of settings since, the count is 5 and the result is
  // discarded whole. Storing a result does not raise the count, because a commit is not a change
  // of settings.
  if (change_count_.load() != noted) return false;
  configured_ = result.repositories;
  // Taken while the registry lock is still held, so no other commit can slip between the list and
  // the snapshot and leave the two from different refreshes.
  const std::scoped_lock snapshot_lock(snapshot_mutex_);
  snapshot_ = result;
  return true;
}

std::optional<std::string> RepositoryRegistry::update_snapshot(RepositorySnapshot& result,
                                                               const SnapshotChange& change) {
  const std::scoped_lock lock(registry_mutex_);
  // The callback runs with registry_mutex_ held, and that mutex is not recursive: a callback that
  // calls back into a method taking it would deadlock. It may have altered `result` before
  // refusing; the stored snapshot stays as it was.
  std::optional<std::string> refused = change(configured_, result);
  if (refused) return refused;
  const std::scoped_lock snapshot_lock(snapshot_mutex_);
  snapshot_ = result;
  return std::nullopt;
}

std::optional<RepositorySnapshot> RepositoryRegistry::snapshot() const {
  const std::scoped_lock lock(snapshot_mutex_);
  return snapshot_;
}

void RepositoryRegistry::clear_validity() {
  const std::scoped_lock lock(validity_mutex_);
  validity_.clear();
}

void RepositoryRegistry::record_validity(const std::string& repository_id, std::int64_t created,
                                         std::int64_t expires) {
  const std::scoped_lock lock(validity_mutex_);
  validity_.insert_or_assign(repository_id, Validity{.created = created, .expires = expires});
}

std::optional<std::pair<std::int64_t, std::int64_t>> RepositoryRegistry::recorded_validity(
    std::string_view repository_id) const {
  const std::scoped_lock lock(validity_mutex_);
  // The map's transparent comparator lets the string_view be looked up without building a string.
  const auto found = validity_.find(repository_id);
  if (found == validity_.end()) return std::nullopt;
  return std::pair(found->second.created, found->second.expires);
}

std::optional<std::vector<feed::RepositoryProduct>> RepositoryRegistry::repository_snapshot() const {
  const std::scoped_lock lock(snapshot_mutex_);
  if (!snapshot_) return std::nullopt;
  // Copies the products alone, where snapshot() would copy the whole result.
  return snapshot_->products;
}

std::optional<model::RepositoryConfig> RepositoryRegistry::enabled_repository(std::string_view id) const {
  const std::scoped_lock lock(registry_mutex_);
  const auto found = std::ranges::find_if(
      configured_, [id](const model::RepositoryConfig& record) { return record.enabled && record.id == id; });
  if (found == configured_.end()) return std::nullopt;
  return *found;
}

std::optional<std::string> RepositoryRegistry::repository_public_key(std::string_view repository_id) const {
  auto record = enabled_repository(repository_id);
  if (!record) return std::nullopt;
  // The record is this call's own copy, so moving the key out of it leaves the configured list
  // untouched.
  return std::move(record->public_key);
}

std::optional<std::string> RepositoryRegistry::validity_refusal(const std::string& repository_id) const {
  const std::int64_t now = unix_now(clock_);
  const std::scoped_lock lock(validity_mutex_);
  const auto found = validity_.find(repository_id);
  if (found == validity_.end()) return std::nullopt;
  const Validity& window = found->second;
  // The window is open at its start and closed at its end: with expires = 1000, a clock at 999
  // passes and one at 1000 is refused.
  if (now < window.expires && !feed::is_future_dated(window.created, now)) return std::nullopt;
  return std::string(texts::kRepositoryExpired);
}

// Gives none when there is no snapshot, when the product is not in it, or when no check objects;
// otherwise the text of the first check that does. The locks are taken one after another, never
// nested, so the answer may combine a snapshot with slightly newer settings.
std::optional<std::string> RepositoryRegistry::repository_status(std::string_view product_id) const {
  const std::optional<RepositorySnapshot> taken = snapshot();
  if (!taken) return std::nullopt;
  const auto product = std::ranges::find(taken->products, product_id, &feed::RepositoryProduct::id);
  if (product == taken->products.end()) return std::nullopt;
  if (product->unlisted) return std::string(texts::kNoLongerListed);
  if (std::holds_alternative<feed::Unsupported>(product->source)) {
    return std::string(feed::repository_status_label(model::RepositoryStatus::Unsupported, "en"));
  }
  // Looked up in the live list, not the snapshot, so a repository switched off since the refresh
  // is noticed at once.
  const std::optional<model::RepositoryConfig> live = enabled_repository(product->repository_id);
  if (!live) return std::string(texts::kRepositoryDisabled);
  const auto refreshed = std::ranges::find(taken->repositories, live->id, &model::RepositoryConfig::id);
  // The product was listed under the address and key of the refresh. If either has been edited
  // since, the product says nothing about the repository as it is now configured.
  if (refreshed == taken->repositories.end() || refreshed->url != live->url ||
      refreshed->public_key != live->public_key) {
    return std::string(texts::kRepositorySettingsChanged);
  }
  using enum model::RepositoryStatus;
  // The core repository is judged by its validity window whatever its status; the others get that
  // far only when their document was accepted online or from the cache.
  if (live->status == Ok || live->status == OfflineCached || live->core) return validity_refusal(live->id);
  return std::string(feed::repository_status_label(live->status, "en"));
}

RepositoryRegistry& process_repository_registry() {
  // A function-local static is initialised once even when several threads make the first call
  // together.
  static RepositoryRegistry registry(platform::system_clock());
  return registry;
}

}  // namespace vakro::channel
