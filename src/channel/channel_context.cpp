/*
 * Turns the process's clock, environment, registry and active brand into the plain inputs that the
 * feed and HTTP layers work from, leaving the meaning of each environment value to the feed
 * functions.
 */
#include "channel/channel_context.h"

#include <algorithm>

#include "catalog/launcher_identity.h"
#include "platform/system_registry.h"

namespace vakro::channel {

std::int64_t unix_now(const platform::Clock& clock) {
  return std::max<std::int64_t>(0, clock.unix_seconds());
}

bool allow_unsigned(const platform::EnvironmentLookup& environment) {
  const std::optional<std::string> value = environment("VEZUZORARI_ALLOW_UNSIGNED");
  // The view points into `value`, which outlives the call; an unset variable goes on as none, not
  // as empty text.
  return feed::allow_unsigned_from_env(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

net::HttpAgents build_http_agents() {
  return net::build_http_agents({.environment = platform::process_environment(),
                                 .registry = platform::machine_registry(),
                                 .user_agent = std::string(catalog::kLauncherUserAgent),
                                 .signed_channel = catalog::current_brand().runtime_catalog});
}

std::expected<feed::FeedEndpoints, feed::FeedError> feed_config_from_env() {
  const std::optional<std::string> value = platform::process_environment()("VEZUZORARI_FEED");
  return feed::feed_config_from_env(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

bool allow_unsigned_from_env() {
  // Goes through allow_unsigned, so the process environment and a context's own lookup are judged
  // by one rule.
  return allow_unsigned(platform::process_environment());
}

}  // namespace vakro::channel
