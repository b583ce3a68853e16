#pragma once
// The password-vault app ("vuzidoz") takes a road of its own: its builds
// come from the sibling's signed installer catalogue, kept verified in one
// process-wide cache, not from the maker's channel. This answers what the
// rest of the launcher asks about it: its release, offered installer and
// notices, the authorisation and verification of its download, its
// installed copy (fixed Uninstall entries and the app's executable), and
// the run of its installer and of its own "uninstall.exe".
//
// The cache is refreshed by the update check and read by every other
// thread; its lock is held only to empty, store or copy it. Texts name the
// app "Vakro Vault"; bilingual texts are "English / Arabic".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/messages.h"
#include "catalog/release.h"
#include "channel/channel_context.h"
#include "feed/vault_catalog.h"
#include "identity/maker.h"
#include "install/child_process.h"
#include "install/discovery.h"
#include "install/msi_runs.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "probe/profile.h"

namespace vakro::install {

using VaultCatalogState = feed::VerifiedVaultCatalog;

inline constexpr std::uint64_t kVaultIndexCap = 1'048'576;
inline constexpr std::uint64_t kVaultSignatureCap = 16'384;
inline constexpr std::uint64_t kVaultCatalogCap = 4'194'304;

// What the vault road reaches: the trust anchor, the clock, the registry
// and environment of discovery, child processes, the machine profile and
// the probe of a folder's volume.
struct VaultSetup {
  std::string_view key_id = identity::kBuiltinKeyId;
  std::string_view public_key = identity::kBuiltinKey;
  const platform::Clock* clock = &platform::system_clock();
  DiscoveryContext discovery{};
  ChildContext child = default_child_context();
  std::function<probe::Profile()> profile{};  // empty: the process-wide machine profile
  channel::ProfileAtPath probe_at{};          // empty: the machine probe at the folder
};

// "windows-x64", "windows-arm64", "macos-…", "linux-…"; none elsewhere.
[[nodiscard]] std::optional<std::string> vault_platform_key(const probe::Profile& profile);

// The window of a cached catalogue at `now`: none when usable, else the
// FeedError it is outside by (expired, or dated in the future).
[[nodiscard]] std::optional<feed::FeedError> vault_window_error(const VaultCatalogState& state,
                                                                std::int64_t now);

[[nodiscard]] std::expected<std::optional<VaultCatalogState>, std::string> fetch_vault_catalog(
    const net::HttpAgents& agents, std::string_view index_url, std::string_view catalog_url,
    std::string_view platform_key, const VaultSetup& setup = {});
// Empties the cache, then fills it from the sibling's server.
[[nodiscard]] std::expected<void, std::string> refresh_vault_catalog(const net::HttpAgents& agents,
                                                                     std::string_view index_url,
                                                                     std::string_view catalog_url,
                                                                     const VaultSetup& setup = {});
[[nodiscard]] std::optional<VaultCatalogState> vault_catalog_snapshot();
// Empties the cache (tests; a refresh does it itself).
void clear_vault_catalog();

[[nodiscard]] std::optional<catalog::Asset> vault_artifact_from_catalog(const VaultCatalogState& state);
[[nodiscard]] bool vault_installer_kind_supported(std::string_view kind);
[[nodiscard]] bool vault_artifact_matches_catalog(const catalog::Asset& asset);

// Found installations: the executable's path, the app id, the version.
[[nodiscard]] std::optional<backend::DetectedInstall> detect_vault_install(const VaultSetup& setup = {});
// Starts the executable without arguments and waits for it.
[[nodiscard]] std::expected<void, std::string> run_vault_installer(
    const std::filesystem::path& path, const ChildContext& context = default_child_context());
// Runs "uninstall.exe" beside the installed app's executable.
[[nodiscard]] std::expected<void, std::string> uninstall_vault(
    const std::filesystem::path& executable, const ChildContext& context = default_child_context());

// The road of run_verified_installer for an executable installer: the
// repository's verdict on the product, then the installer run and the
// installed app found.
[[nodiscard]] ExecutableInstallerRoad vault_executable_road(const channel::RepositoryView& repositories,
                                                            VaultSetup setup = {});

// The channel client's view of the road, over the process-wide cache.
class ProcessVaultRoad final : public channel::VaultRoad {
 public:
  ProcessVaultRoad(const channel::RepositoryView& repositories, VaultSetup setup)
      : repositories_(repositories), setup_(std::move(setup)) {}

  [[nodiscard]] std::optional<std::string> refresh_vault_catalog(const net::HttpAgents& agents,
                                                                 std::string_view index_url,
                                                                 std::string_view catalog_url) const override;
  [[nodiscard]] bool vault_artifact_matches_catalog(const catalog::Asset& asset) const override;
  [[nodiscard]] channel::DownloadAuthorization verify_vault_installer(
      const catalog::Asset& asset, const std::filesystem::path& file,
      const std::optional<net::DownloadDigest>& written) const override;
  [[nodiscard]] channel::DownloadAuthorization authorize_vault_download(
      const catalog::Asset& asset, const std::filesystem::path& target) const override;
  [[nodiscard]] std::optional<channel::ResolvedEntry> vault_update_state(
      const catalog::Release& release) const override;
  [[nodiscard]] channel::ChannelNotices vault_catalog_notices() const override;
  [[nodiscard]] channel::ChannelRelease vault_release_entry(
      const catalog::KnownProduct& product) const override;

  [[nodiscard]] const VaultSetup& setup() const { return setup_; }

 private:
  [[nodiscard]] std::int64_t now() const;

  const channel::RepositoryView& repositories_;
  VaultSetup setup_;
};

}  // namespace vakro::install
