#pragma once
// The channel index refresh of an update check: every channel that a product
// names is fetched (index, signature and download catalogue at once),
// verified against its repository's key, and the channel state is rebuilt
// from the outcome. Channels are fetched side by side, as many at once as
// repositories are refreshed, and their outcomes taken in the order of the
// channels as if fetched one after another. Runs on the update-check thread;
// one refresh at a time.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "channel/channel_context.h"
#include "feed/repository_product.h"
#include "net/http_agents.h"

namespace vakro::channel {

// The products that the channels made (entries and catalogue ids no product
// had), for the repository merge. Per-channel failures become refusal texts
// of the channel's products; only a worker thread that cannot be started
// fails the whole refresh, and then the state is left as it was.
// Channels fetched at once: repository_refresh_workers().
[[nodiscard]] std::size_t channel_refresh_workers();

[[nodiscard]] std::expected<std::vector<feed::RepositoryProduct>, std::string> refresh_channel_index(
    const net::HttpAgents& agents, const ChannelContext& context);

}  // namespace vakro::channel
