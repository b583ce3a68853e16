/*
 * Holds what the channels offer and lets jobs read and replace it concurrently. A refresh swaps in
 * records, pending ids and refusals through replace_after_refresh. A manifest job has to read
 * channel_generation before its work and pass that number to merge_release_manifests, which gives
 * up when a refresh has moved it. Records are immutable behind shared pointers, so a merge builds
 * a new one and readers of the old one are undisturbed. These updates take their locks one after
 * another, not nested, so the members change at slightly different moments.
 */
#include "channel/channel_state.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "probe/machine_probe.h"

namespace vakro::channel {
namespace {

using feed::TargetPlatform;

// Matched by content, not by pointer: a merge publishes a new object, so after one product's merge
// a second product's job still finds the record it started from.
bool same_products(const ChannelRecord& a, const ChannelRecord& b) {
  return a.index == b.index && a.product_ids == b.product_ids;
}

bool on_platforms(const feed::ChannelEntry& entry, std::span<const TargetPlatform> platforms) {
  return std::ranges::find(platforms, entry.platform) != platforms.end();
}

// Entries of the product on this machine's platforms that a manifest stands
// for are replaced by the manifest's entries, or dropped after a refusal or
// when no outcome names them.
std::vector<feed::ChannelEntry> rebuild_entries(const std::vector<feed::ChannelEntry>& old,
                                                std::string_view product_id,
                                                std::span<const TargetPlatform> platforms,
                                                const std::vector<ManifestResult>& results, bool refused) {
  std::map<std::string, const std::vector<feed::ChannelEntry>*, std::less<>> replacements;
  for (const ManifestResult& result : results) {
    // The pointers lead into `results`, which outlives the map; when two results share a url, the
    // later one counts.
    if (result.entries) replacements.insert_or_assign(result.url, &*result.entries);
  }
  std::vector<feed::ChannelEntry> rebuilt;
  for (const feed::ChannelEntry& entry : old) {
    const bool matches = entry.product == product_id && entry.manifest_url && on_platforms(entry, platforms);
    if (!matches) {
      rebuilt.push_back(entry);
      continue;
    }
    // One refusal drops all the product's manifest entries on these platforms, including those
    // whose own manifest was read.
    if (refused) continue;
    const auto found = replacements.find(entry.url);
    if (found == replacements.end()) continue;
    // New entries take the old one's place: [A, M, C] with M giving m1 and m2 becomes [A, m1, m2,
    // C]. Erasing the replacement afterwards means a second entry with the same url is dropped,
    // not expanded twice.
    rebuilt.insert(rebuilt.end(), found->second->begin(), found->second->end());
    replacements.erase(found);
  }
  return rebuilt;
}

std::optional<std::string> first_refusal(const std::vector<ManifestResult>& results) {
  for (const ManifestResult& result : results) {
    if (!result.entries) return result.entries.error();
  }
  return std::nullopt;
}

}  // namespace

std::vector<TargetPlatform> platform_list(const probe::Profile& profile) {
  using probe::Arch;
  using probe::Os;
  const Arch arch = profile.native_arch;
  switch (profile.os) {
    case Os::Windows:
      if (arch == Arch::X64) return {TargetPlatform::WindowsX64};
      // Windows on Arm64 can also run x64 programs, so x64 follows as second choice; macOS is
      // treated alike, while Linux lists its own architecture alone.
      if (arch == Arch::Arm64) return {TargetPlatform::WindowsArm64, TargetPlatform::WindowsX64};
      break;
    case Os::Macos:
      if (arch == Arch::X64) return {TargetPlatform::MacosX64};
      if (arch == Arch::Arm64) return {TargetPlatform::MacosArm64, TargetPlatform::MacosX64};
      break;
    case Os::Linux:
      if (arch == Arch::X64) return {TargetPlatform::LinuxX64};
      if (arch == Arch::Arm64) return {TargetPlatform::LinuxArm64};
      break;
    case Os::Other:
      break;
  }
  return {};
}

ChannelState::ChannelState(ProfileSource probe) : probe_(std::move(probe)) {}

SharedChannelRecord ChannelState::channel_record_for(std::string_view product_id) const {
  const std::string id(product_id);
  const std::lock_guard lock(records_mutex_);
  for (const SharedChannelRecord& record : records_) {
    if (record->product_ids.contains(id)) return record;
  }
  return nullptr;
}

std::vector<SharedChannelRecord> ChannelState::channel_records() const {
  const std::lock_guard lock(records_mutex_);
  return records_;
}

SharedChannelRecord ChannelState::find_record(const std::function<bool(const ChannelRecord&)>& visit) const {
  // Walks a copy of the list, so `visit` may call back into this object without deadlock, and the
  // move empties the copy's pointer, not the stored one.
  for (SharedChannelRecord& record : channel_records()) {
    if (visit(*record)) return std::move(record);
  }
  return nullptr;
}

std::uint64_t ChannelState::channel_generation() const {
  return generation_.load();
}

bool ChannelState::merge_release_manifests(std::uint64_t generation, const ChannelRecord& record,
                                           std::string_view product_id,
                                           std::span<const TargetPlatform> platforms,
                                           const std::vector<ManifestResult>& results) {
  const std::optional<std::string> refusal = first_refusal(results);
  {
    const std::lock_guard lock(records_mutex_);
    // Checked under the records lock: a merge that gets the lock after a refresh swapped the list
    // sees the moved number and stops; one that got in earlier has its record replaced by the
    // swap.
    if (generation_.load() != generation) return false;
    const auto target = std::ranges::find_if(
        records_, [&](const SharedChannelRecord& held) { return same_products(*held, record); });
    if (target != records_.end()) {
      // Its entries are made anew, so only the rest is copied.
      const ChannelRecord& held = **target;
      *target = std::make_shared<const ChannelRecord>(ChannelRecord{
          .entries = rebuild_entries(held.entries, product_id, platforms, results, refusal.has_value()),
          .created = held.created,
          .expires = held.expires,
          .trust = held.trust,
          .base = held.base,
          .index = held.index,
          .signature = held.signature,
          .product_ids = held.product_ids});
    }
  }
  if (refusal) {
    log::warn(kChannelLogTarget, "{}: release manifest refused or unavailable: {}", product_id, *refusal);
    const std::lock_guard lock(refusals_mutex_);
    refusals_.insert_or_assign(std::string(product_id), *refusal);
  }
  // Cleared last: by the time the product stops being pending, its merged entries and any refusal
  // are stored.
  const std::lock_guard lock(pending_mutex_);
  if (const auto found = pending_.find(product_id); found != pending_.end()) pending_.erase(found);
  return true;
}

std::optional<std::string> ChannelState::refusal_for(std::string_view product_id) const {
  const std::lock_guard lock(refusals_mutex_);
  const auto found = refusals_.find(product_id);
  if (found == refusals_.end()) return std::nullopt;
  return found->second;
}

std::vector<model::PackageKind> ChannelState::package_preference_for(std::string_view product_id) const {
  const std::lock_guard lock(preferences_mutex_);
  const auto found = preferences_.find(product_id);
  if (found == preferences_.end()) return {};
  return found->second;
}

void ChannelState::set_package_preferences(std::string_view product_id,
                                           std::vector<model::PackageKind> kinds) {
  const std::lock_guard lock(preferences_mutex_);
  preferences_.insert_or_assign(std::string(product_id), std::move(kinds));
}

bool ChannelState::awaits_release_manifests(std::string_view product_id) const {
  const std::lock_guard lock(pending_mutex_);
  return pending_.contains(product_id);
}

std::optional<std::string> ChannelState::release_notes_for(std::string_view entry_url) const {
  const std::lock_guard lock(notes_mutex_);
  const auto found = notes_.find(entry_url);
  if (found == notes_.end()) return std::nullopt;
  return found->second;
}

// Notes outlive a refresh, which does not touch this map; storing the same url again replaces the
// text.
void ChannelState::store_release_notes(std::string entry_url, std::string document) {
  const std::lock_guard lock(notes_mutex_);
  notes_.insert_or_assign(std::move(entry_url), std::move(document));
}

probe::Profile ChannelState::machine_profile_snapshot() const {
  // Concurrent first callers wait for the one probe; afterwards the profile is not written again,
  // so it is copied without a lock. If the probe throws, the next caller runs it again.
  std::call_once(profile_once_, [this] { profile_ = probe_(); });
  return *profile_;
}

void ChannelState::replace_after_refresh(ProductIdSet pending, std::vector<ChannelRecord> records,
                                         RefusalMap refusals) {
  std::vector<SharedChannelRecord> shared;
  shared.reserve(records.size());
  for (ChannelRecord& record : records)
    shared.push_back(std::make_shared<const ChannelRecord>(std::move(record)));
  // The number must move before the records do: moved after, it would let a merge with an old
  // generation slip into the new list.
  generation_.fetch_add(1);
  {
    // Pending ids go in before the records, so whoever is handed a new record can already see that
    // its manifests are awaited.
    const std::lock_guard lock(pending_mutex_);
    pending_ = std::move(pending);
  }
  {
    const std::lock_guard lock(records_mutex_);
    records_ = std::move(shared);
  }
  const std::lock_guard lock(refusals_mutex_);
  refusals_ = std::move(refusals);
}

ChannelState& channel_state() {
  // Built on the first call, which the language makes thread-safe; the machine is not probed until
  // a profile is asked for.
  static ChannelState state([] { return probe::machine_profile_snapshot(); });
  return state;
}

}  // namespace vakro::channel
