/*
 * Refreshes the channel state: it groups the known products by the channel that supplies them,
 * fetches and verifies the channels in parallel, then applies the results one by one in channel
 * order. Fetching writes to a slot per channel, while merging into `RefreshWork` happens on the
 * calling thread, so the outcome does not depend on which fetch ends first. The records and
 * refusals are handed to the state in one call at the end, and the products made on the way are
 * returned.
 */
#include "channel/index_refresh.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/bounded_parallel.h"
#include "base/embedded.h"
#include "base/log.h"
#include "catalog/builtin_catalog.h"
#include "channel/channel_texts.h"
#include "channel/download_catalog.h"
#include "channel/installer_choice.h"
#include "channel/refresh_work.h"
#include "channel/repository_refresh.h"
#include "feed/channel_address.h"
#include "feed/signature.h"
#include "feed/vault_catalog.h"
#include "feed/verified_index.h"
#include "net/capped_fetch.h"

namespace vakro::channel {
namespace {

using Body = std::expected<std::optional<std::vector<std::uint8_t>>, std::string>;
using Listing = std::expected<std::vector<std::string>, std::string>;
using Outcome = std::expected<ChannelRecord, std::string>;
using Groups = std::map<ChannelSource, std::unordered_set<std::string>>;

// Used both as the built-in group's key and to recognise that channel in `endpoints_of`, so both
// must get the same spelling.
std::string builtin_index_url() {
  return fmt::format("{}/{}", feed::builtin_feed_base(), feed::kIndexPath);
}

// A worker's result, or the given text when it ended by a fault.
template <typename Result, typename Work>
Result guarded(std::string_view stopped, Work&& body) {
  // An exception leaving a thread's function would end the process, so any fault becomes an
  // ordinary error here.
  try {
    return body();
  } catch (...) {
    return std::unexpected(std::string(stopped));
  }
}

// The repository that supplies each id after the merge: the first usable
// product with it. Only that repository's channel may speak for the id.
std::unordered_map<std::string, std::string> suppliers(const std::vector<feed::RepositoryProduct>& products) {
  std::unordered_map<std::string, std::string> supplied;
  for (const auto& product : products) {
    if (!product.unlisted) supplied.try_emplace(product.id, product.repository_id);
  }
  return supplied;
}

// Products that share index, key and repository share one group and therefore one fetch. The map's
// order is the channel order in which results are applied later.
Groups group_products(const ChannelContext& context, const net::HttpAgents& agents, RefreshWork& work) {
  Groups groups;
  const auto supplied = suppliers(work.products);
  for (const auto& product : work.products) {
    if (product.unlisted) continue;
    if (const auto* channel = std::get_if<feed::VakroChannel>(&product.source)) {
      // `at` cannot fail, since every product that is not unlisted was given a supplier. If
      // repositories A and B both carry an id and A comes first, B's product is skipped and B's
      // channel gets no claim to the id.
      if (supplied.at(product.id) != product.repository_id) continue;
      // A repository without a key of its own is checked against the built-in key.
      const auto key = context.repositories.repository_public_key(product.repository_id);
      ChannelSource source{channel->index, key ? *key : std::string(context.builtin_key),
                           product.repository_id};
      groups[std::move(source)].insert(product.id);
    } else if (const auto* vault = std::get_if<feed::KorvessaCatalog>(&product.source);
               vault != nullptr && product.id == feed::kVaultProductId) {
      // The vault's catalogue is refreshed here, on the calling thread and before any channel is
      // fetched. It forms no group, and a failure shows up as a refusal for its product.
      if (auto failure = context.vault.refresh_vault_catalog(agents, vault->index, vault->catalog)) {
        work.refusals.insert_or_assign(product.id, std::move(*failure));
      }
    } else {
      // Also reached by a vault-type source whose product has any other id than the vault's.
      work.refusals.insert_or_assign(product.id, std::string(texts::kUnsupportedSource));
    }
  }
  // The built-in channel is fetched even when no product names it, so that it can introduce new
  // ones. An existing group for the same source keeps its ids.
  groups.try_emplace(ChannelSource{builtin_index_url(), std::string(context.builtin_key),
                                   std::string(catalog::kBuiltinRepositoryId)});
  return groups;
}

std::expected<feed::FeedEndpoints, feed::FeedError> endpoints_of(const ChannelContext& context,
                                                                 const ChannelSource& channel) {
  // The environment may redirect the built-in channel, so its endpoints can differ from
  // `channel.index_url`. The record stores the endpoints' address, while products made from the
  // channel carry `channel.index_url`.
  if (channel.index_url == builtin_index_url()) {
    const auto feed = context.environment("VEZUZORARI_FEED");
    return feed::feed_config_from_env(feed ? std::optional<std::string_view>(*feed) : std::nullopt);
  }
  return feed::channel_endpoints(channel.index_url, allow_unsigned(context.environment));
}

Outcome verify(const ChannelContext& context, const ChannelSource& channel,
               const feed::FeedEndpoints& endpoints, const std::vector<std::uint8_t>& index,
               const std::optional<std::vector<std::uint8_t>>& signature,
               const std::unordered_set<std::string>& product_ids) {
  const std::string key_id = feed::key_id_of(channel.key);
  // A missing signature is passed on as absent rather than refused here; the parser takes it
  // together with the unsigned setting. The text is a view of the caller's bytes.
  const auto signature_text = signature ? std::optional(as_text(*signature)) : std::nullopt;
  auto parsed = feed::parse_channel_index(as_text(index), signature_text, allow_unsigned(context.environment),
                                          unix_now(context.clock), key_id, channel.key);
  if (!parsed) return std::unexpected(bilingual_message(parsed.error()));
  if (parsed->trust == feed::IndexTrust::Trusted || parsed->trust == feed::IndexTrust::UnsignedAllowed) {
    // The dates are judged again: the index may have run out while it was read.
    const std::int64_t now = unix_now(context.clock);
    // If `expires` is 1000 and parsing began at 999, a clock that now reads 1000 turns a trusted
    // index into an expired one.
    if (now >= parsed->expires) {
      parsed->trust = feed::IndexTrust::Expired;
    } else if (feed::is_future_dated(parsed->created, now)) {
      parsed->trust = feed::IndexTrust::FutureDated;
    } else {
      // The product ids are copied, because `apply_outcome` adds the ids of new products to the
      // record's own set.
      return ChannelRecord{.entries = std::move(parsed->entries),
                           .created = parsed->created,
                           .expires = parsed->expires,
                           .trust = parsed->trust,
                           .base = endpoints.base,
                           .index = endpoints.index_url,
                           .signature = endpoints.signature_url,
                           .product_ids = product_ids};
    }
  }
  // Reached for an index that parsed but is not trusted or not in date. The cast needs those trust
  // values to share their numbers with `FeedError`.
  return std::unexpected(bilingual_message(static_cast<feed::FeedError>(parsed->trust)));
}

// What fetching one channel gives; the refresh takes these in channel
// order, whichever finished first.
struct ChannelFetch {
  Outcome outcome;
  Listing listing;  // a failure is only logged, when the outcome is taken
};

// The three fetches of one channel overlap; both workers are joined before
// this returns, the signature worker first.
ChannelFetch fetch_and_verify(const ChannelContext& context, const net::HttpAgents& agents,
                              const ChannelSource& channel, const feed::FeedEndpoints& endpoints,
                              const std::unordered_set<std::string>& product_ids) {
  // Declared before the worker that writes it: if something below throws, the thread is joined
  // before `listing` is destroyed.
  Listing listing;
  std::jthread catalog_worker([&] {
    listing = guarded<Listing>(texts::kCatalogWorkerStopped,
                               [&] { return discover_catalog_products(agents, endpoints); });
  });
  Body signature;
  Body index;
  {
    // The inner scope ends by joining this thread, so `signature` is complete before it is read
    // below. The index is fetched on the current thread meanwhile.
    std::jthread signature_worker([&] {
      signature = guarded<Body>(texts::kSignatureWorkerStopped, [&] {
        return net::fetch_body_capped(agents, endpoints.signature_url, feed::kMaxSignatureBytes);
      });
    });
    index = net::fetch_body_capped(agents, endpoints.index_url, feed::kMaxIndexBytes);
  }
  Outcome outcome = [&]() -> Outcome {
    // The index is judged first, so when both fetches fail its error is the one reported. A
    // missing index is a failure here, while a missing signature goes on to `verify`.
    if (!index) return std::unexpected(index.error());
    if (!*index) return std::unexpected(std::string(texts::kIndexUnavailable));
    if (!signature) return std::unexpected(signature.error());
    return verify(context, channel, endpoints, **index, *signature, product_ids);
  }();
  // `listing` belongs to the worker until this join and must not be moved earlier.
  catalog_worker.join();
  return {std::move(outcome), std::move(listing)};
}

// Touches nothing that another channel's fetch reads or writes, so
// channels are fetched side by side.
ChannelFetch fetch_channel(const ChannelContext& context, const net::HttpAgents& agents,
                           const ChannelSource& channel, const std::unordered_set<std::string>& product_ids) {
  const auto endpoints = endpoints_of(context, channel);
  // Without endpoints nothing is fetched. The empty listing counts as a success, so no catalogue
  // warning is logged on top of the refusal.
  if (!endpoints) return {std::unexpected(bilingual_message(endpoints.error())), std::vector<std::string>{}};
  return fetch_and_verify(context, agents, channel, *endpoints, product_ids);
}

// The product that channel-made products copy: the first usable one of the
// channel's repository, else of the built-in list.
std::optional<feed::RepositoryProduct> template_for(const std::vector<feed::RepositoryProduct>& products,
                                                    const ChannelSource& channel) {
  const auto usable_here = [&](const feed::RepositoryProduct& product) {
    return product.repository_id == channel.repository_id && !product.unlisted;
  };
  if (const auto found = std::ranges::find_if(products, usable_here); found != products.end()) return *found;
  // The same test applies to the built-in list, so a repository with no usable product in either
  // place gives no template. Its channel then makes no products.
  const auto builtin = catalog::builtin_catalog_products();
  if (const auto found = std::ranges::find_if(builtin, usable_here); found != builtin.end()) return *found;
  return std::nullopt;
}

// Must run for one channel at a time and in channel order: an id that two channels introduce goes
// to the one applied first.
void apply_outcome(const ChannelSource& channel, Outcome outcome, const std::vector<std::string>& listing,
                   RefreshWork& work, std::vector<ChannelRecord>& accepted,
                   const std::unordered_set<std::string>& product_ids) {
  const auto model = template_for(work.products, channel);
  std::unordered_set<std::string> entry_ids;
  if (!outcome) {
    // Replaces any refusal recorded earlier for these ids and leaves other channels' ids alone.
    // `entry_ids` stays empty, so the catalogue listing is still considered in full.
    for (const auto& id : product_ids) work.refusals.insert_or_assign(id, outcome.error());
  } else {
    // Collected before the foreign entries are erased below, so an id with a verified entry gets
    // no catalogue refusal even when its entry is dropped.
    for (const auto& entry : outcome->entries) entry_ids.insert(entry.product);
    if (model) {
      for (const auto& entry : outcome->entries) {
        // A new product with two entries, say for two platforms, is made at the first and skipped
        // at the second. Its id is then in `product_ids`, so both entries survive the erase.
        if (!work.known_products.insert(entry.product).second) continue;
        work.made.push_back(channel_catalog_product(entry.product, *model, channel.index_url));
        outcome->product_ids.insert(entry.product);
      }
    }
    // Entries for ids that another repository supplies stay out of the record.
    std::erase_if(outcome->entries, [&](const feed::ChannelEntry& entry) {
      return !outcome->product_ids.contains(entry.product);
    });
    accepted.push_back(std::move(*outcome));
  }
  // Works from `entry_ids`, since the outcome may have been moved away by now.
  if (model) apply_catalog_listing(listing, entry_ids, *model, channel, work);
}

// Collects the products that have a manifest address on an entry for one of this machine's
// platforms. Several such entries add the product once.
ProductIdSet pending_manifests(const std::vector<ChannelRecord>& records, const probe::Profile& profile) {
  const auto platforms = platform_list(profile);
  ProductIdSet pending;
  for (const auto& record : records) {
    for (const auto& entry : record.entries) {
      if (entry.manifest_url && std::ranges::find(platforms, entry.platform) != platforms.end()) {
        pending.insert(entry.product);
      }
    }
  }
  return pending;
}

}  // namespace

std::size_t channel_refresh_workers() {
  return repository_refresh_workers();
}

std::expected<std::vector<feed::RepositoryProduct>, std::string> refresh_channel_index(
    const net::HttpAgents& agents, const ChannelContext& context) {
  RefreshWork work;
  auto snapshot = context.repositories.repository_snapshot();
  // Without a repository snapshot the refresh falls back on the built-in products instead of
  // failing.
  work.products = snapshot ? std::move(*snapshot) : catalog::builtin_catalog_products();
  const Groups groups = group_products(context, agents, work);
  // Dropped products keep their ids: no channel may make a product in their place.
  for (const auto& product : work.products) work.known_products.insert(product.id);

  // A channel whose worker could not be started, or ended by a fault, is
  // fetched again here, where a thread that cannot be started stops the
  // refresh as it always did.
  std::vector<const Groups::value_type*> channels;
  // The pointers refer into `groups`, which is const and outlives them, and give each channel a
  // fixed index.
  for (const auto& group : groups) channels.push_back(&group);
  // Each finished fetch fills the slot of its own channel. A slot still empty after the parallel
  // run marks a channel to be fetched again below.
  std::vector<std::optional<ChannelFetch>> fetched(channels.size());
  (void)run_bounded_parallel<ChannelFetch>(
      channels.size(),
      [&](std::size_t index) {
        return fetch_channel(context, agents, channels[index]->first, channels[index]->second);
      },
      [&](std::size_t index, ChannelFetch outcome) { fetched[index] = std::move(outcome); }, {},
      channel_refresh_workers());
  std::vector<ChannelRecord> accepted;
  // Thread creation can throw `std::system_error` in the repeated fetch. Returning from the
  // handler skips `replace_after_refresh`, so a stopped refresh does not hand over a partial set
  // of records.
  try {
    for (std::size_t index = 0; index < channels.size(); ++index) {
      const auto& [channel, product_ids] = *channels[index];
      if (!fetched[index]) fetched[index] = fetch_channel(context, agents, channel, product_ids);
      ChannelFetch& outcome = *fetched[index];
      if (!outcome.listing) {
        log::warn(kChannelLogTarget, "Download catalog discovery unavailable: {}", outcome.listing.error());
        // Leaves an empty list in place of the error, so that the dereference below is valid and
        // the channel's verified entries still apply.
        outcome.listing.emplace();
      }
      apply_outcome(channel, std::move(outcome.outcome), *outcome.listing, work, accepted, product_ids);
    }
  } catch (const std::system_error& error) {
    return std::unexpected(fmt::format("channel refresh stopped: {}", error.what()));
  }

  // Must come before the next line, which moves `accepted` away.
  auto pending = pending_manifests(accepted, context.state.machine_profile_snapshot());
  // A channel that failed has no record in `accepted`; its products appear in the refusals
  // instead.
  context.state.replace_after_refresh(std::move(pending), std::move(accepted), std::move(work.refusals));
  // A member of a local is not moved implicitly on return, so without `std::move` the list would
  // be copied.
  return std::move(work.made);
}

}  // namespace vakro::channel
