#include "channel/channel_context.h"

#include <algorithm>

#include "feed/channel_address.h"

namespace vakro::channel {

std::int64_t unix_now(const platform::Clock& clock) { return std::max<std::int64_t>(0, clock.unix_seconds()); }

bool allow_unsigned(const net::EnvironmentLookup& environment) {
  const std::optional<std::string> value = environment("VEZUZORARI_ALLOW_UNSIGNED");
  return feed::allow_unsigned_from_env(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

}  // namespace vakro::channel
