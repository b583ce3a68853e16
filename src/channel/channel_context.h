#pragma once
// What the channel operations share: the channel state, the neighbours they
// consult (the repository registry and the vault app's own installer road),
// the clock and the environment. Callers build one per job; the referenced
// objects must outlive it.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/brand.h"
#include "catalog/release.h"
#include "channel/channel_state.h"
#include "feed/channel_address.h"
#include "feed/repository_product.h"
#include "identity/maker.h"
#include "model/localized.h"
#include "model/package_kind.h"
#include "net/download.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "probe/profile.h"

namespace vakro::channel {

// Authorised, or refused with the text the caller shows unchanged.
using DownloadAuthorization = std::expected<void, std::string>;

// What the channel says about offering a product on this machine; notices
// are (English, Arabic) pairs.
struct ChannelNotices {
  bool not_offered = false;
  std::vector<model::Localized> notices{};

  bool operator==(const ChannelNotices&) const = default;
};

// The release the channel offers; none when it publishes nothing for the
// product; or unavailable with a text.
using ChannelRelease = std::expected<std::optional<catalog::Release>, std::string>;

// An offered installer file and the package kind it installs as.
using ResolvedEntry = std::pair<catalog::Asset, model::PackageKind>;

// The repository registry as the channel client reads it.
class RepositoryView {
 public:
  virtual ~RepositoryView() = default;
  // The products of the last completed repository refresh; none before the first.
  [[nodiscard]] virtual std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const = 0;
  // The public key text of the enabled configured repository with this id.
  [[nodiscard]] virtual std::optional<std::string> repository_public_key(
      std::string_view repository_id) const = 0;
  // A refusal text when the product's repository may not serve it now.
  [[nodiscard]] virtual std::optional<std::string> repository_status(std::string_view product_id) const = 0;
};

// The vault app's separate road through its own signed installer catalogue.
class VaultRoad {
 public:
  virtual ~VaultRoad() = default;
  // None on success, else the reason.
  [[nodiscard]] virtual std::optional<std::string> refresh_vault_catalog(
      const net::HttpAgents& agents, std::string_view index_url, std::string_view catalog_url) const = 0;
  [[nodiscard]] virtual bool vault_artifact_matches_catalog(const catalog::Asset& asset) const = 0;
  // `written`, when given, is what the download computed over the bytes it
  // wrote; the file is then not read again.
  [[nodiscard]] virtual DownloadAuthorization verify_vault_installer(
      const catalog::Asset& asset, const std::filesystem::path& file,
      const std::optional<net::DownloadDigest>& written) const = 0;
  [[nodiscard]] virtual DownloadAuthorization authorize_vault_download(
      const catalog::Asset& asset, const std::filesystem::path& target) const = 0;
  [[nodiscard]] virtual std::optional<ResolvedEntry> vault_update_state(
      const catalog::Release& release) const = 0;
  [[nodiscard]] virtual ChannelNotices vault_catalog_notices() const = 0;
  [[nodiscard]] virtual ChannelRelease vault_release_entry(const catalog::KnownProduct& product) const = 0;
};

using ProfileAtPath = std::function<probe::Profile(const std::filesystem::path&)>;

struct ChannelContext {
  ChannelState& state;
  const RepositoryView& repositories;
  const VaultRoad& vault;
  const platform::Clock& clock;
  // Read for VEZUZORARI_FEED and VEZUZORARI_ALLOW_UNSIGNED at each use.
  platform::EnvironmentLookup environment;
  // A fresh profile whose free space is that of the volume holding the path.
  ProfileAtPath probe_at;
  // The key the maker's built-in channel is signed with; tests sign with their own.
  std::string_view builtin_key = identity::kBuiltinKey;
};

// Unix seconds, 0 before 1970.
[[nodiscard]] std::int64_t unix_now(const platform::Clock& clock);

// Whether VEZUZORARI_ALLOW_UNSIGNED, as `environment` gives it, allows
// unsigned documents.
[[nodiscard]] bool allow_unsigned(const platform::EnvironmentLookup& environment);

// The HTTP agents from this process's environment and registry, sending the
// launcher's user agent, and following the active catalogue record's
// signed-channel flag as it stands now.
[[nodiscard]] net::HttpAgents build_http_agents();

// The channel that VEZUZORARI_FEED names, and whether
// VEZUZORARI_ALLOW_UNSIGNED allows unsigned documents, as this process's
// environment holds them at each call.
[[nodiscard]] std::expected<feed::FeedEndpoints, feed::FeedError> feed_config_from_env();
[[nodiscard]] bool allow_unsigned_from_env();

}  // namespace vakro::channel
