#pragma once
// The process-wide picture of what the verified channels offer this machine.
// Every member has its own lock and nothing is held across network, file or
// hashing work. Channel records are shared read-only: a reader keeps the
// record it was handed while a refresh or a manifest merge publishes a new
// one in its place. Other readers take copies. Only the notes load nests
// locks, and then `release_notes_lock` always comes first. Any thread.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "feed/verified_index.h"
#include "model/package_kind.h"
#include "probe/profile.h"

namespace vakro::channel {

inline constexpr std::string_view kChannelLogTarget = "brusvorn_launcher_native::va_channel";

// One verified channel index and the products that point to it.
struct ChannelRecord {
  std::vector<feed::ChannelEntry> entries{};  // index order
  std::int64_t created = 0;                   // Unix seconds
  std::int64_t expires = 0;                   // Unix seconds
  feed::IndexTrust trust = feed::IndexTrust::NotSigned;
  std::string base{};   // entry, manifest and notes paths are joined to it
  std::string index{};  // with product_ids, identifies the record
  std::string signature{};
  std::unordered_set<std::string> product_ids{};

  bool operator==(const ChannelRecord&) const = default;
};

// A record as the state hands it out; never changed once published.
using SharedChannelRecord = std::shared_ptr<const ChannelRecord>;

// The outcome of one release-manifest fetch: the entries that replace the
// index entry with this url, or a bilingual refusal.
struct ManifestResult {
  std::string url{};
  std::expected<std::vector<feed::ChannelEntry>, std::string> entries{};
};

// Byte order for text keys.
using RefusalMap = std::map<std::string, std::string, std::less<>>;
using ProductIdSet = std::set<std::string, std::less<>>;

// The platforms this machine runs, its own first; empty for any other machine.
[[nodiscard]] std::vector<feed::TargetPlatform> platform_list(const probe::Profile& profile);

using ProfileSource = std::function<probe::Profile()>;

class ChannelState {
 public:
  // `probe` runs at most once, on first use of the profile.
  explicit ChannelState(ProfileSource probe);
  ChannelState(const ChannelState&) = delete;
  ChannelState& operator=(const ChannelState&) = delete;

  // The first record whose products include the id; null when none does.
  [[nodiscard]] SharedChannelRecord channel_record_for(std::string_view product_id) const;
  [[nodiscard]] std::vector<SharedChannelRecord> channel_records() const;
  // Calls `visit` on each record in order until it returns true and hands
  // that record back; null when none. The visit runs outside the lock.
  [[nodiscard]] SharedChannelRecord find_record(const std::function<bool(const ChannelRecord&)>& visit) const;
  [[nodiscard]] std::uint64_t channel_generation() const;

  // Merges one product's manifest outcomes into the record that stands for
  // `record` (same index and products), publishing the result as a new record. False, changing nothing, when
  // a refresh has run since `generation` was read.
  [[nodiscard]] bool merge_release_manifests(std::uint64_t generation, const ChannelRecord& record,
                                             std::string_view product_id,
                                             std::span<const feed::TargetPlatform> platforms,
                                             const std::vector<ManifestResult>& results);

  [[nodiscard]] std::optional<std::string> refusal_for(std::string_view product_id) const;
  [[nodiscard]] std::vector<model::PackageKind> package_preference_for(std::string_view product_id) const;
  void set_package_preferences(std::string_view product_id, std::vector<model::PackageKind> kinds);
  [[nodiscard]] bool awaits_release_manifests(std::string_view product_id) const;

  [[nodiscard]] std::optional<std::string> release_notes_for(std::string_view entry_url) const;
  void store_release_notes(std::string entry_url, std::string document);
  // Held by one notes load for its whole run.
  [[nodiscard]] std::mutex& release_notes_lock() { return release_notes_lock_; }

  [[nodiscard]] probe::Profile machine_profile_snapshot() const;

  // What a completed index refresh leaves: the generation moves first, then
  // each member is replaced under its own lock.
  void replace_after_refresh(ProductIdSet pending, std::vector<ChannelRecord> records, RefusalMap refusals);

 private:
  mutable std::mutex records_mutex_;
  std::vector<SharedChannelRecord> records_;
  std::atomic<std::uint64_t> generation_{0};
  mutable std::mutex refusals_mutex_;
  RefusalMap refusals_;
  mutable std::mutex pending_mutex_;
  ProductIdSet pending_;
  mutable std::mutex preferences_mutex_;
  std::map<std::string, std::vector<model::PackageKind>, std::less<>> preferences_;
  mutable std::mutex notes_mutex_;
  std::map<std::string, std::string, std::less<>> notes_;
  std::mutex release_notes_lock_;
  ProfileSource probe_;
  mutable std::once_flag profile_once_;
  mutable std::optional<probe::Profile> profile_;
};

// The launcher's own state, whose profile is the once-probed machine profile.
[[nodiscard]] ChannelState& channel_state();

}  // namespace vakro::channel
