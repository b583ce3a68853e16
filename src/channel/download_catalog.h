#pragma once
// The unsigned download catalogue "catalog.json" at a channel's root: which
// products the channel is about to publish. It never authorises anything;
// it only gives ids that no verified entry covers a reason, and a
// catalogue-only product when nothing else names them.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "channel/refresh_work.h"
#include "feed/channel_address.h"
#include "feed/repository_product.h"
#include "net/http_agents.h"

namespace vakro::channel {

inline constexpr std::size_t kMaxCatalogBytes = 1'048'576;
inline constexpr std::size_t kMaxCatalogReleases = 8192;
inline constexpr std::size_t kMaxCatalogListing = 512;

// The distinct product ids that the catalogue lists for the channel whose
// index is at `index_url`, in byte order; or an English failure text.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> parse_download_catalog(
    std::string_view body, std::string_view index_url);

// Fetches and reads the channel's catalogue; a missing one lists nothing.
// Runs on a worker thread of the refresh and only reads its arguments.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> discover_catalog_products(
    const net::HttpAgents& agents, const feed::FeedEndpoints& endpoints);

// Gives each listed id that the channel's verified entries (`entry_ids`) do
// not cover a reason, and makes a catalogue-only product from `model` for an
// id no product has.
void apply_catalog_listing(const std::vector<std::string>& listing,
                           const std::unordered_set<std::string>& entry_ids,
                           const feed::RepositoryProduct& model, const ChannelSource& channel,
                           RefreshWork& work);

}  // namespace vakro::channel
