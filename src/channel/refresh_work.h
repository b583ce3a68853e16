#pragma once
// The working data of one channel index refresh, handed between its steps
// on the refreshing thread only.
#include <compare>
#include <string>
#include <unordered_set>
#include <vector>

#include "channel/channel_state.h"
#include "feed/repository_product.h"

namespace vakro::channel {

// The grouping key of the refresh: products with the same three texts share
// one fetch of their channel. Ordered byte-wise in this order.
struct ChannelSource {
  std::string index_url{};
  std::string key{};  // the trusted public key text
  std::string repository_id{};

  auto operator<=>(const ChannelSource&) const = default;
};

struct RefreshWork {
  std::vector<feed::RepositoryProduct> products{};  // as the refresh found them
  std::unordered_set<std::string> known_products{};
  RefusalMap refusals{};
  std::vector<feed::RepositoryProduct> made{};  // the refresh's result
};

}  // namespace vakro::channel
