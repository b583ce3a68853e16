/*
 * Narrows a channel record's entries to the file formats a preference allows, lets
 * feed::select_release pick among them with probe::choose_build, and turns the outcome into a
 * choice, an empty choice or a refusal text. installer_choice is the outer call: it runs
 * select_installer over the record and asks linux_refusal for a reason when nothing was chosen.
 * Positions in a result count in the full entry list, even when the selection ran on a filtered
 * copy. Separately, channel_catalog_product fills a catalogue product from a sibling product and
 * an id. Nothing here keeps state between calls.
 */
#include "channel/installer_choice.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "channel/channel_texts.h"
#include "feed/brand_name.h"
#include "feed/channel_address.h"
#include "identity/maker.h"

namespace vakro::channel {
namespace {

using feed::ArtifactKind;
using model::PackageKind;

std::optional<ArtifactKind> entry_kind(const feed::ChannelEntry& entry) {
  // The kind is read off the file name in the entry's url, so a name that maps to no kind gives
  // none.
  return feed::artifact_kind_from_name(feed::entry_file_name(entry));
}

bool kept_by(std::span<const PackageKind> preference, std::optional<ArtifactKind> kind) {
  // An entry of unknown kind is dropped whenever the filter runs, with or without a preference.
  if (!kind) return false;
  // Reached only on Linux: elsewhere select_installer returns before filtering when the preference
  // is empty.
  if (preference.empty()) return *kind == ArtifactKind::AppImage || *kind == ArtifactKind::TarGz;
  return std::ranges::find(preference, package_kind_of(*kind)) != preference.end();
}

std::optional<feed::TargetPlatform> linux_platform(const probe::Profile& profile) {
  if (profile.native_arch == probe::Arch::X64) return feed::TargetPlatform::LinuxX64;
  if (profile.native_arch == probe::Arch::Arm64) return feed::TargetPlatform::LinuxArm64;
  return std::nullopt;
}

// On Linux a product published only in formats the preference excludes
// gets a reason instead of silence.
std::optional<std::string_view> linux_refusal(const ChannelRecord& record, std::string_view product_id,
                                              const probe::Profile& profile,
                                              std::span<const PackageKind> preference) {
  if (profile.os != probe::Os::Linux || record.entries.empty()) return std::nullopt;
  const auto platform = linux_platform(profile);
  if (!platform) return std::nullopt;
  // Formats play no part in this test. One entry for the product and platform is enough to tell
  // "published, but in no allowed format" from "not published for this machine", which stays
  // silent.
  const bool published = std::ranges::any_of(record.entries, [&](const feed::ChannelEntry& entry) {
    return entry.product == product_id && entry.platform == *platform;
  });
  if (!published) return std::nullopt;
  return preference.empty() ? texts::kNoPerUserLinuxInstaller : texts::kLinuxFormatUnavailable;
}

}  // namespace

std::optional<catalog::Asset> resolve_entry_artifact(std::string_view base, const feed::ChannelEntry& entry) {
  auto url = feed::join_url(base, entry.url);
  if (!url) return std::nullopt;
  return catalog::Asset{.name = std::string(feed::entry_file_name(entry)),
                        .size = entry.size,
                        .url = std::move(*url),
                        .sha256 = entry.artifact_sha256};
}

PackageKind package_kind_of(ArtifactKind kind) {
  // The cast relies on both enums giving the same number to every kind but TarGz; a new kind must
  // keep to that or be mapped by name here.
  return kind == ArtifactKind::TarGz ? PackageKind::TarGz : static_cast<PackageKind>(kind);
}

InstallerSelection select_installer(const probe::Profile& profile,
                                    std::span<const feed::ChannelEntry> entries, std::string_view product_id,
                                    std::string_view base, std::span<const PackageKind> preference) {
  const auto choose = [&](std::span<const feed::BuildCandidate> candidates) {
    return probe::choose_build(profile, candidates);
  };
  // Without a filter the positions already refer to the full list, so no copy or translation is
  // needed.
  if (preference.empty() && profile.os != probe::Os::Linux) {
    return feed::select_release(entries, product_id, base, choose);
  }
  std::vector<feed::ChannelEntry> kept;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!kept_by(preference, entry_kind(entries[i]))) continue;
    kept.push_back(entries[i]);
    positions.push_back(i);
  }
  auto selection = feed::select_release(std::span<const feed::ChannelEntry>(kept), product_id, base, choose);
  // Translates a position in kept back to one in entries, since callers index the record's own
  // list. If entries 1 and 3 of four are kept, positions is {1, 3}, and a chosen position 1
  // becomes 3.
  if (selection && *selection) (*selection)->entry_position = positions[(*selection)->entry_position];
  return selection;
}

InstallerChoice installer_choice(const ChannelRecord& record, std::string_view product_id,
                                 const probe::Profile& profile, std::span<const PackageKind> preference) {
  auto selection = select_installer(profile, record.entries, product_id, record.base, preference);
  if (!selection) return std::unexpected(bilingual_message(selection.error()));
  // A selection error has already been returned above, so a refusal replaces only an empty choice;
  // when linux_refusal has nothing to say, the empty choice itself is returned.
  if (!*selection) {
    if (auto refusal = linux_refusal(record, product_id, profile, preference)) {
      return std::unexpected(std::string(*refusal));
    }
  }
  return std::move(*selection);
}

feed::RepositoryProduct channel_catalog_product(std::string_view product_id,
                                                const feed::RepositoryProduct& model,
                                                std::string_view index_url) {
  // Fields not set below keep the model's values, so anything that belongs to the model product
  // alone must be overwritten or cleared here.
  feed::RepositoryProduct product = model;
  product.id = std::string(product_id);
  product.name = std::string(product_id);
  product.display_name = feed::brand_display_name(product_id);
  product.app_id = fmt::format("{}.{}", identity::kAppIdPrefix, product_id);
  product.category = {.en = "Applications", .ar = "تطبيقات"};
  product.tagline = {.en = "Published in the download channel", .ar = "منشور في قناة التنزيل"};
  product.page = {.en = fmt::format("{}/products/{}", identity::kWebsite, product_id),
                  .ar = fmt::format("{}/ar/products/{}", identity::kWebsite, product_id)};
  product.status = "published";
  product.stage = "beta";
  product.order = std::numeric_limits<std::int32_t>::max();
  product.source = feed::VakroChannel{.index = std::string(index_url)};
  product.icon_path.reset();
  product.unlisted = false;
  return product;
}

}  // namespace vakro::channel
