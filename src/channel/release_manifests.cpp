/*
 * Fetches the manifests that channel entries name for this machine's platforms and merges them
 * into the channel state one product at a time. fetch_release_manifests takes a snapshot of the
 * records, publishes at once the products that wait for no manifest, then runs the fetches in
 * parallel. Results are gathered per record and product, and a group is merged and published when
 * its last result arrives. A manifest that fails to load travels in its group as an error text and
 * does not end the run. ProductPublisher keeps the ids already published, so repeated calls for a
 * product have no further effect.
 */
#include "channel/release_manifests.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "base/bounded_parallel.h"
#include "base/embedded.h"
#include "channel/channel_texts.h"
#include "feed/channel_address.h"
#include "feed/platform_manifest.h"
#include "net/capped_fetch.h"

namespace vakro::channel {

namespace {

constexpr std::string_view kManifestUnavailable = "Release manifest unavailable / بيان الإصدار غير متاح";
constexpr std::string_view kManifestWorkerStopped = "manifest worker stopped";

using GroupKey = std::pair<std::size_t, std::string>;  // record number, product id

struct WorkItem {
  std::size_t record = 0;
  feed::ChannelEntry entry{};
};

std::expected<std::vector<feed::ChannelEntry>, std::string> manifest_entries(
    const net::HttpAgents& agents, const ChannelRecord& record, const feed::ChannelEntry& entry) {
  // Only the path of an absolute address is used: a manifest always comes
  // from under the root of the channel that lists its entry.
  auto path = feed::validate_download_url(entry.manifest_url.value_or(""));
  // An entry without a manifest address passes the empty text to the validation above.
  if (!path) return std::unexpected(bilingual_message(path.error()));
  auto url = feed::join_url(record.base, *path);
  if (!url) return std::unexpected(bilingual_message(url.error()));
  auto body = net::fetch_body_capped(agents, *url, feed::kMaxManifestBytes);
  if (!body) return std::unexpected(std::move(body.error()));
  // The fetch can succeed without a body, which is a failure for this entry too.
  if (!*body) return std::unexpected(std::string(kManifestUnavailable));
  auto entries = feed::parse_platform_manifest(entry, as_text(**body));
  if (!entries) return std::unexpected(bilingual_message(entries.error()));
  return std::move(*entries);
}

bool listed(std::span<const feed::TargetPlatform> platforms, feed::TargetPlatform platform) {
  return std::ranges::find(platforms, platform) != platforms.end();
}

}  // namespace

void ProductPublisher::operator()(std::string_view product_id) const {
  const auto product = std::ranges::find(catalogue, product_id, &catalog::KnownProduct::id);
  if (product == catalogue.end()) return;
  // The id is inserted before publish runs, and only a new insertion leads to a publish.
  if (published.insert(product->id).second) publish(*product);
}

ManifestResult fetch_release_manifest(const net::HttpAgents& agents, const ChannelRecord& record,
                                      const feed::ChannelEntry& entry) {
  return {.url = entry.url, .entries = manifest_entries(agents, record, entry)};
}

std::expected<void, std::string> fetch_release_manifests(const net::HttpAgents& agents, ChannelState& state,
                                                         const ProductPublisher& publisher) {
  // The generation is read before the records are, and goes with every merge below, so the state
  // can tell which generation the results belong to.
  const std::uint64_t generation = state.channel_generation();
  const std::vector<feed::TargetPlatform> platforms = platform_list(state.machine_profile_snapshot());
  const std::vector<SharedChannelRecord> snapshot = state.channel_records();

  std::vector<WorkItem> work;
  std::map<GroupKey, std::size_t> pending;
  for (std::size_t number = 0; number < snapshot.size(); ++number) {
    for (const feed::ChannelEntry& entry : snapshot[number]->entries) {
      if (!entry.manifest_url || !listed(platforms, entry.platform)) continue;
      // Counts the results still due per record and product. Two matching entries of one product
      // in record 0 give 2: the first result lowers it to 1 and waits, the second reaches 0 and
      // merges both.
      ++pending[{number, entry.product}];
      work.push_back({.record = number, .entry = entry});
    }
  }

  ProductIdSet without_manifests;
  for (const SharedChannelRecord& record : snapshot) {
    for (const feed::ChannelEntry& entry : record->entries) without_manifests.insert(entry.product);
  }
  // Erased by product id alone, so a product listed in several records is held back when even one
  // of them has a manifest to fetch.
  for (const auto& [key, count] : pending) without_manifests.erase(key.second);
  for (const std::string& id : without_manifests) publisher(id);

  std::map<GroupKey, std::vector<ManifestResult>> groups;
  return run_bounded_parallel<ManifestResult>(
      work.size(),
      [&](std::size_t index) {
        return fetch_release_manifest(agents, *snapshot[work[index].record], work[index].entry);
      },
      [&](std::size_t index, ManifestResult result) {
        const GroupKey key{work[index].record, work[index].entry.product};
        groups[key].push_back(std::move(result));
        // pending and groups are changed here without a lock, so this callback must not run for
        // two results at once.
        if (--pending[key] != 0) return;
        const std::vector<ManifestResult> group = std::move(groups[key]);
        groups.erase(key);
        // The group includes failed fetches as well as loaded ones; a merge that is turned down
        // leaves the product unpublished here.
        if (state.merge_release_manifests(generation, *snapshot[key.first], key.second, platforms, group)) {
          publisher(key.second);
        }
      },
      kManifestWorkerStopped);
}

}  // namespace vakro::channel
