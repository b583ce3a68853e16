#pragma once
// The code-hosting release source: which release of a code-hosting
// repository ("owner/name") is the latest, answered from the release cache
// that "releases.json" holds. Lookups on the code host's release pages are
// switched off in this build; the page road opens only while a request-limit
// deadline is set, and nothing in the launcher sets one. Built once at start
// and shared by the jobs: every operation may run on any thread at once, and
// no lock is held during a request or while the cache file is written.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/code_host_release.h"
#include "catalog/release.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "store/release_cache.h"

namespace vakro::channel {

inline constexpr std::string_view kSourceLogTarget = "brusvorn_launcher_native::source";
inline constexpr std::string_view kLookupsDisabledText = "GitHub release lookups are not part of this build";
inline constexpr std::string_view kRequestLimitText = "GitHub's request limit was reached";

enum class LookupOrigin : std::uint8_t { Fetched, Cached };

// A lookup's answer: the latest release, or none when the repository has
// none, and where the answer came from.
struct LookupAnswer {
  std::optional<catalog::Release> release;
  LookupOrigin origin = LookupOrigin::Cached;

  bool operator==(const LookupAnswer&) const = default;
};

using LookupOutcome = std::expected<LookupAnswer, std::string>;

class ReleaseSource {
 public:
  virtual ~ReleaseSource() = default;

  [[nodiscard]] virtual LookupOutcome fetch_latest_release(std::string_view repository,
                                                           bool include_prereleases) = 0;
  // None when the cache holds no entry for the repository with this
  // setting; else the entry's release, which is none when it had none.
  [[nodiscard]] virtual std::optional<std::optional<catalog::Release>> cached_release(
      std::string_view repository, bool include_prereleases) const = 0;
  [[nodiscard]] virtual bool release_limit_active() const = 0;
  // Until when the request limit holds, while it is in force; else none.
  [[nodiscard]] virtual std::optional<std::int64_t> release_limit_until() const = 0;
  // Writes the whole cache to its file; a failure is logged, not returned.
  virtual void save_release_cache() = 0;
};

struct CodeHostSourceOptions {
  const platform::Clock* clock = &platform::system_clock();
  // The code host's web address, ending in "/"; tests serve the release
  // pages from 127.0.0.1 in its place.
  std::string web_address = catalog::code_host_web_address();
  // Unix seconds until which the request limit holds. The launcher never
  // passes one; tests open the page road with it.
  std::optional<std::int64_t> limit_until{};
};

class CodeHostReleaseSource final : public ReleaseSource {
 public:
  CodeHostReleaseSource(std::unique_ptr<store::ReleaseCache> cache, net::HttpAgents agents,
                        CodeHostSourceOptions options = {});

  [[nodiscard]] LookupOutcome fetch_latest_release(std::string_view repository,
                                                   bool include_prereleases) override;
  [[nodiscard]] std::optional<std::optional<catalog::Release>> cached_release(
      std::string_view repository, bool include_prereleases) const override;
  [[nodiscard]] bool release_limit_active() const override;
  [[nodiscard]] std::optional<std::int64_t> release_limit_until() const override;
  void save_release_cache() override;

 private:
  [[nodiscard]] std::optional<std::int64_t> limit_until() const;
  [[nodiscard]] LookupOutcome fetch_from_pages(std::string_view repository);
  // A code-host address of the catalogue, moved onto this source's web address.
  [[nodiscard]] std::string on_web_address(std::string url) const;

  std::unique_ptr<store::ReleaseCache> cache_;  // holds the path and its own lock
  net::HttpAgents agents_;
  const platform::Clock& clock_;
  std::string web_address_;
  mutable std::mutex limit_mutex_;
  std::optional<std::int64_t> limit_until_;  // guarded by limit_mutex_
};

}  // namespace vakro::channel
