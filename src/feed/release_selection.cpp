/*
 * Narrows a channel's entries to one product and turns each entry with a known file kind into a
 * candidate with its absolute needs, address and platform. Skipped entries make candidate numbers
 * differ from entry numbers, so both are gathered side by side. select_release in the header uses
 * that pairing to lead the chosen candidate back to its entry.
 */
#include "feed/release_selection.h"

#include <cstdint>
#include <string>

#include "feed/channel_address.h"

namespace vakro::feed {
namespace {

constexpr std::uint64_t kBytesPerMib = 1'048'576;

// Divides before adding, so a size near the 64-bit maximum cannot wrap: 1,048,576 bytes give 1,
// 1,048,577 give 1 + 1 = 2, and 0 gives 0.
std::uint64_t whole_mib_rounded_up(std::uint64_t bytes) {
  return bytes / kBytesPerMib + (bytes % kBytesPerMib != 0 ? 1 : 0);
}

}  // namespace

std::expected<std::optional<BuildCandidate>, FeedError> resolve_index_entry(const ChannelEntry& entry,
                                                                            std::string_view base) {
  const auto kind = artifact_kind_from_name(entry_file_name(entry));
  if (!kind) return std::nullopt;
  // Even a build that states no needs is checked for room to download it.
  Requirements requirements = entry.requirements.value_or(Requirements{});
  const std::uint64_t artifact_mib = whole_mib_rounded_up(entry.size);
  // A stated need is only ever raised: for a file of 3,000,000 bytes, which rounds up to 3 MiB, a
  // stated 2 becomes 3 and a stated 500 stays.
  if (!requirements.disk_mb || *requirements.disk_mb < artifact_mib) requirements.disk_mb = artifact_mib;
  auto url = join_url(base, entry.url);
  if (!url) return std::unexpected(url.error());
  return BuildCandidate{.requirements = std::move(requirements),
                        .url = std::move(*url),
                        .platform = entry.platform,
                        .kind = *kind};
}

std::expected<ProductCandidates, FeedError> product_candidates(std::span<const ChannelEntry> entries,
                                                               std::string_view product_id,
                                                               std::string_view base) {
  ProductCandidates out;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    if (entries[position].product != product_id) continue;
    auto candidate = resolve_index_entry(entries[position], base);
    if (!candidate) return std::unexpected(candidate.error());
    // Success without a value means an unknown file kind. It is skipped before either push, which
    // keeps both lists equally long.
    if (!*candidate) continue;
    out.candidates.push_back(std::move(**candidate));
    out.entry_positions.push_back(position);
  }
  return out;
}

}  // namespace vakro::feed
