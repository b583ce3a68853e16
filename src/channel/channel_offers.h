#pragma once
// What the verified channel offers one product on this machine: the offer's
// notices, the release to show, and the installer file for a held release.
// They read the channel state through copies and change nothing; a reason
// stored for the product in the state comes before anything else. Job
// threads; calls do not interfere.
#include <optional>
#include <span>
#include <string_view>

#include "catalog/brand.h"
#include "catalog/release.h"
#include "channel/channel_context.h"
#include "model/package_kind.h"

namespace vakro::channel {

// The vault app is served from its own installer catalogue.
[[nodiscard]] bool is_vault_product(std::string_view product_id);

// The offered file of `release` that the channel's choice for this machine
// and `preference` names, with its package kind; none when the repository
// refuses, nothing suitable is chosen or the release lacks that file.
[[nodiscard]] std::optional<ResolvedEntry> resolve_channel_entry(
    const ChannelContext& context, std::string_view product_id, const catalog::Release& release,
    std::span<const model::PackageKind> preference);

[[nodiscard]] ChannelNotices channel_offer_for(const ChannelContext& context, std::string_view product_id);

// "{display name} {upstream version} r{revision}" with the chosen file first.
[[nodiscard]] ChannelRelease refresh_channel_product(const ChannelContext& context,
                                                     const catalog::KnownProduct& product);

}  // namespace vakro::channel
