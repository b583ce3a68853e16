#pragma once
// The builds of one product turned into candidates for the build choice,
// and which channel entry the chosen build is. Pure, callable from any
// thread.
//
// The build choice itself judges candidates against the machine profile, a
// layer above this one; `select_release` takes it as a function, so the
// probe layer binds it once: select_release(entries, id, base,
// [&](auto candidates) { return choose_build(profile, candidates); }).
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "feed/build_candidate.h"
#include "feed/feed_error.h"
#include "feed/verified_index.h"

namespace vakro::feed {

// A candidate; none when the entry's file has no known kind (nothing to
// install, no error); or the refusal of the joined download address. Reads
// only `url`, `size`, `requirements` and `platform`. The candidate's disk
// need is at least the file's size in whole MiB, rounded up.
[[nodiscard]] std::expected<std::optional<BuildCandidate>, FeedError> resolve_index_entry(
    const ChannelEntry& entry, std::string_view base);

struct ProductCandidates {
  std::vector<BuildCandidate> candidates{};
  std::vector<std::size_t> entry_positions{};  // per candidate, its entry's position in the given list
};

// The candidates of `product_id`'s entries in list order. The first entry
// that fails to resolve ends the product with its code.
[[nodiscard]] std::expected<ProductCandidates, FeedError> product_candidates(
    std::span<const ChannelEntry> entries, std::string_view product_id, std::string_view base);

template <typename Choice>
struct ReleaseChoice {
  Choice choice;
  std::size_t entry_position = 0;  // of the chosen build in the entries given to select_release
};

// A refusal, nothing chosen, or the choice with its entry.
template <typename Choice>
using ReleaseSelection = std::expected<std::optional<ReleaseChoice<Choice>>, FeedError>;

// `choose` is given every candidate of the product, also none, and returns
// an optional choice whose `index` names one of them.
template <typename Choose>
auto select_release(std::span<const ChannelEntry> entries, std::string_view product_id, std::string_view base,
                    Choose&& choose)
    -> ReleaseSelection<typename std::invoke_result_t<Choose, std::span<const BuildCandidate>>::value_type> {
  using Choice = typename std::invoke_result_t<Choose, std::span<const BuildCandidate>>::value_type;
  auto gathered = product_candidates(entries, product_id, base);
  if (!gathered) return std::unexpected(gathered.error());
  auto choice = std::forward<Choose>(choose)(std::span<const BuildCandidate>(gathered->candidates));
  // An index that names no given candidate chooses nothing.
  if (!choice || choice->index >= gathered->entry_positions.size()) return std::nullopt;
  const std::size_t position = gathered->entry_positions[choice->index];
  return ReleaseChoice<Choice>{std::move(*choice), position};
}

}  // namespace vakro::feed
