/*
 * Lets channel code run against neighbours that answer from plain members. ChannelWorld owns the
 * state and the fakes, and context() ties them into the ChannelContext that the code under test
 * receives. The context refers to the world and does not copy it, so a test may change a fake
 * after making the context and the next call sees the change.
 */
#pragma once
// Scripted neighbours of the channel client: a repository registry, a vault
// road that matches nothing unless told, and a clock that stands still.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "channel/channel_context.h"
#include "channel_fixture.h"

namespace vakro::channel::fixture {

struct FakeRepositories final : RepositoryView {
  // An empty optional and an optional holding an empty list are different answers; the default is
  // the former.
  std::optional<std::vector<feed::RepositoryProduct>> snapshot{};
  // The transparent comparator std::less<> lets find take a string_view without building a
  // std::string first.
  std::map<std::string, std::string, std::less<>> keys{};
  std::map<std::string, std::string, std::less<>> refusals{};

  std::optional<std::vector<feed::RepositoryProduct>> repository_snapshot() const override {
    return snapshot;
  }
  std::optional<std::string> repository_public_key(std::string_view id) const override {
    const auto found = keys.find(id);
    return found == keys.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<std::string> repository_status(std::string_view product_id) const override {
    const auto found = refusals.find(product_id);
    return found == refusals.end() ? std::nullopt : std::optional(found->second);
  }
};

struct FakeVault final : VaultRoad {
  std::optional<std::string> refresh_failure{};
  // Mutable because the overridden method is const but has to log its calls.
  mutable std::vector<std::string> refreshed{};  // "index catalog" per call

  std::optional<std::string> refresh_vault_catalog(const net::HttpAgents&, std::string_view index,
                                                   std::string_view catalog) const override {
    // Logged before the scripted result is returned, so failed refreshes are recorded too.
    refreshed.push_back(std::string(index) + " " + std::string(catalog));
    return refresh_failure;
  }
  bool vault_artifact_matches_catalog(const catalog::Asset&) const override { return false; }
  DownloadAuthorization verify_vault_installer(const catalog::Asset&, const std::filesystem::path&,
                                               const std::optional<net::DownloadDigest>&) const override {
    // The two refusals carry different texts, so a test can tell which check was reached.
    return std::unexpected("vault verify");
  }
  DownloadAuthorization authorize_vault_download(const catalog::Asset&,
                                                 const std::filesystem::path&) const override {
    return std::unexpected("vault authorize");
  }
  std::optional<ResolvedEntry> vault_update_state(const catalog::Release&) const override {
    return std::nullopt;
  }
  ChannelNotices vault_catalog_notices() const override { return {}; }
  ChannelRelease vault_release_entry(const catalog::KnownProduct&) const override { return std::nullopt; }
};

struct StillClock final : platform::Clock {
  std::int64_t now = kNow;
  std::int64_t unix_seconds() const override { return now; }
  // Returns the clock's epoch whatever now holds, so spans measured with it are zero; changing now
  // moves only the wall time.
  std::chrono::steady_clock::time_point monotonic() const override { return {}; }
};

// A state, neighbours and a context over them, for one Windows x64 machine.
struct ChannelWorld {
  // Receives the function windows_x64 itself, not a profile; target_profile below holds the result
  // of calling it.
  ChannelState state{windows_x64};
  FakeRepositories repositories{};
  FakeVault vault{};
  StillClock clock{};
  std::map<std::string, std::string, std::less<>> environment{};
  probe::Profile target_profile = windows_x64();

  // The result refers to members of this world and its lambdas capture this, so the world must
  // outlive the context and stay where it is. Both lambdas look at the members when called, and
  // probe_at gives target_profile for every path.
  ChannelContext context() {
    return ChannelContext{
        .state = state,
        .repositories = repositories,
        .vault = vault,
        .clock = clock,
        .environment = [this](std::string_view name) -> std::optional<std::string> {
          const auto found = environment.find(name);
          return found == environment.end() ? std::nullopt : std::optional(found->second);
        },
        .probe_at = [this](const std::filesystem::path&) { return target_profile; },
    };
  }
};

}  // namespace vakro::channel::fixture
