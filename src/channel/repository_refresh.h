#pragma once
// The repository refresh of an update check: every enabled repository's
// signed document is fetched with its detached signature and verified
// against the key its record pins, or, when the repository cannot be
// reached, its last verified copy from the cache is verified again. The
// products of all repositories are merged and the records' statuses set.
// Runs on the update-check thread; the records refresh side by side on
// scoped workers, and their results are taken in the configured order: a
// record's validity window is recorded once it and every record before it
// are done, so the validity map always holds what a refresh of one record
// after another would have recorded by some moment.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "channel/repository_registry.h"
#include "feed/feed_error.h"
#include "feed/repository_document.h"
#include "model/repository_config.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace vakro::channel {

inline constexpr std::uint64_t kMaxRepositorySignatureBytes = 16'384;
// Records refreshed at once, each with its document, signature and icons.
inline constexpr std::size_t kMaxParallelRepositoryRefreshes = 8;

// min(processors, kMaxParallelRepositoryRefreshes), at least 1.
[[nodiscard]] std::size_t repository_refresh_workers();

// What the refresh works with; the referenced objects must outlive it.
struct RepositoryContext {
  RepositoryRegistry& registry;
  const platform::Clock& clock;
  // Read for VEZUZORARI_ALLOW_UNSIGNED and VEZUZORARI_REPOSITORY.
  platform::EnvironmentLookup environment;
};

// The document or its signature could not be fetched, or the document is
// not there.
struct Unreachable {
  bool operator==(const Unreachable&) const = default;
};
using RepositoryFetchError = std::variant<feed::FeedError, Unreachable>;

struct FetchedRepository {
  feed::VerifiedRepository verified{};
  std::string body{};
  std::optional<std::string> signature{};  // none: the repository publishes none
};

// The status a repository gets when its document is refused with `error`.
[[nodiscard]] model::RepositoryStatus status_for(feed::FeedError error);

[[nodiscard]] std::expected<FetchedRepository, RepositoryFetchError> fetch_signed_repository(
    const net::HttpAgents& agents, const model::RepositoryConfig& repository, bool allow_unsigned,
    const RepositoryContext& context);

// Never fails as a whole: each repository's failure ends in its status. The
// result reaches the registry only when the settings did not change meanwhile.
[[nodiscard]] RepositorySnapshot refresh_repositories(const net::HttpAgents& agents,
                                                      const std::filesystem::path& data,
                                                      const std::unordered_set<std::string>& installed_ids,
                                                      const RepositoryContext& context);

// In product order, the ids that are listed and not in `known`.
[[nodiscard]] std::vector<std::string> new_repository_product_ids(
    const std::vector<feed::RepositoryProduct>& products, const std::unordered_set<std::string>& known);

// Adds the channel's products to `result` (a listed repository product always
// wins) and makes it the snapshot; none, or the refusal text.
[[nodiscard]] std::optional<std::string> apply_repository_products(
    RepositoryRegistry& registry, RepositorySnapshot& result,
    const std::vector<feed::RepositoryProduct>& channel_products);

}  // namespace vakro::channel
