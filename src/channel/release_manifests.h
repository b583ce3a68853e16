#pragma once
// Release manifests of an update check: every channel entry for this
// machine that names a manifest has it fetched from under its channel's
// root, checked against the digest the signed index pins, and merged per
// product into the channel state; each product is published as soon as its
// merge is accepted. Runs on the update-check thread, fetches on at most six
// workers.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/brand.h"
#include "channel/channel_state.h"
#include "net/http_agents.h"

namespace vakro::channel {

// The check's side of publishing: its catalogue, the ids it has published,
// and how one product's update state is published.
struct ProductPublisher {
  std::span<const catalog::KnownProduct> catalogue;
  ProductIdSet& published;
  std::function<void(const catalog::KnownProduct&)> publish;

  // Publishes a catalogue product once per check; other ids are passed over.
  void operator()(std::string_view product_id) const;
};

// The outcome of one entry's manifest.
[[nodiscard]] ManifestResult fetch_release_manifest(const net::HttpAgents& agents,
                                                    const ChannelRecord& record,
                                                    const feed::ChannelEntry& entry);

// Fails only when a worker stopped by a fault or could not be started.
[[nodiscard]] std::expected<void, std::string> fetch_release_manifests(const net::HttpAgents& agents,
                                                                       ChannelState& state,
                                                                       const ProductPublisher& publisher);

}  // namespace vakro::channel
