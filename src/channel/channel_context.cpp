#include "channel/channel_context.h"

#include <algorithm>

namespace vakro::channel {

std::int64_t unix_now(const platform::Clock& clock) { return std::max<std::int64_t>(0, clock.unix_seconds()); }

}  // namespace vakro::channel
