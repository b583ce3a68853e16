#pragma once
// The update check for a catalogue record without the signed-channel flag:
// the release-information service's document, kept as "feed.json", and the
// code host's release pages for what it does not answer. Calls to the
// service are paced by the persistent back-off state.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/services.h"
#include "channel/release_source.h"
#include "net/http_agents.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "services/launcher_services.h"
#include "store/user_dirs.h"

namespace vakro::backend {

inline constexpr std::string_view kFeedUrlVariable = "BRUSVORN_LAUNCHER_FEED_URL";
inline constexpr std::string_view kReleaseInfoPath = "/v1/vorn_apps/release_info";

// The service's own address, from the build's host.
[[nodiscard]] std::string builtin_release_info_address();

// The address of the release information: `configured` (the variable's raw
// value) when it is UTF-8 and secure or a loopback test server with a port,
// else the service's own.
[[nodiscard]] std::string release_info_address(const std::optional<std::string>& configured);

// The release source's lookups ranked as the check reports them: 0 a page
// answered; 3 the page was of no use, so the answer is the cache's or none.
[[nodiscard]] std::uint8_t lookup_outcome_code(const channel::LookupOutcome& outcome);

// What one release-feed check's thread owns.
struct FeedCheckJob {
  store::UserDirs dirs;
  net::HttpAgents agents;
  CheckStopGuard guard;
  std::shared_ptr<BackendShared> shared;
  std::shared_ptr<channel::ReleaseSource> source;
  bool prereleases = false;
  bool manual = false;
  PlatformBytes platform;
  // A local mirror's base address; nothing in the launcher sets one.
  std::optional<std::string> mirror_base;
};

}  // namespace vakro::backend
