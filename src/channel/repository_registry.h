#pragma once
// What the process knows about repositories: the configured list the window
// last sent, a counter that reveals changes to it, the validity window of
// every document the latest refresh accepted, and the latest refresh result.
// Thread-safe. Lock order: the registry lock, then the snapshot lock inside
// it; the validity lock is always taken alone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/channel_context.h"
#include "feed/repository_product.h"
#include "model/repository_config.h"
#include "platform/clock.h"

namespace vakro::channel {

// The result of a repository refresh.
struct RepositorySnapshot {
  std::vector<model::RepositoryConfig> repositories{};
  std::vector<feed::RepositoryProduct> products{};
  std::vector<std::string> new_product_ids{};
  bool unsigned_accepted = false;

  bool operator==(const RepositorySnapshot&) const = default;
};

// Same length and, position by position, the same id, address, key and
// switches; names, statuses, counts, times and conflicts are not compared.
[[nodiscard]] bool repository_settings_equal(const std::vector<model::RepositoryConfig>& left,
                                             const std::vector<model::RepositoryConfig>& right);

class RepositoryRegistry final : public RepositoryView {
 public:
  // Starts with the built-in repository alone.
  explicit RepositoryRegistry(const platform::Clock& clock);

  // The window's list, normalised with the core entry first.
  void set_repository_configs(std::vector<model::RepositoryConfig> repositories);
  [[nodiscard]] bool repositories_unchanged(const std::vector<model::RepositoryConfig>& repositories) const;
  [[nodiscard]] std::vector<model::RepositoryConfig> configured_repositories() const;

  // The configured list with the change count that belongs to it.
  struct Configured {
    std::uint64_t change_count = 0;
    std::vector<model::RepositoryConfig> repositories{};
  };
  [[nodiscard]] Configured configured_with_count() const;

  // Stores `result` as the configured list and the snapshot when the change
  // count is still `noted`; false (nothing stored) when settings changed.
  bool commit_refresh(std::uint64_t noted, const RepositorySnapshot& result);

  // Runs `change` under the registry lock with the configured list; when it
  // gives none, a copy of `result` becomes the snapshot.
  using SnapshotChange = std::function<std::optional<std::string>(
      const std::vector<model::RepositoryConfig>& configured, RepositorySnapshot& result)>;
  [[nodiscard]] std::optional<std::string> update_snapshot(RepositorySnapshot& result,
                                                           const SnapshotChange& change);

  // The latest refresh result, a deep copy; none before the first.
  [[nodiscard]] std::optional<RepositorySnapshot> snapshot() const;

  void clear_validity();
  void record_validity(const std::string& repository_id, std::int64_t created, std::int64_t expires);
  // The (created, expires) recorded for the repository since the latest
  // refresh started; none when none is.
  [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> recorded_validity(
      std::string_view repository_id) const;

  // RepositoryView
  [[nodiscard]] std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const override;
  [[nodiscard]] std::optional<std::string> repository_public_key(
      std::string_view repository_id) const override;
  [[nodiscard]] std::optional<std::string> repository_status(std::string_view product_id) const override;

 private:
  struct Validity {
    std::int64_t created = 0;
    std::int64_t expires = 0;
  };

  [[nodiscard]] std::optional<model::RepositoryConfig> enabled_repository(std::string_view id) const;
  [[nodiscard]] std::optional<std::string> validity_refusal(const std::string& repository_id) const;

  const platform::Clock& clock_;

  mutable std::mutex registry_mutex_;
  std::vector<model::RepositoryConfig> configured_;
  std::atomic<std::uint64_t> change_count_{0};  // changed only under registry_mutex_

  mutable std::mutex snapshot_mutex_;
  std::optional<RepositorySnapshot> snapshot_;

  mutable std::mutex validity_mutex_;
  std::map<std::string, Validity, std::less<>> validity_;
};

// The process-wide registry, on the system clock; created on first use.
[[nodiscard]] RepositoryRegistry& process_repository_registry();

}  // namespace vakro::channel
