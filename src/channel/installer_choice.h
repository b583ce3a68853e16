#pragma once
// Which installer file of a verified channel record suits this machine under
// a package preference, the file an entry offers, and the catalogue product
// made for an id that only the channel lists. Pure, any thread.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalog/release.h"
#include "channel/channel_state.h"
#include "feed/build_candidate.h"
#include "feed/release_selection.h"
#include "feed/repository_product.h"
#include "model/package_kind.h"
#include "probe/build_choice.h"
#include "probe/profile.h"

namespace vakro::channel {

using InstallerSelection = feed::ReleaseSelection<probe::BuildChoice>;
using ChosenInstaller = feed::ReleaseChoice<probe::BuildChoice>;
// Refused with a bilingual text, nothing chosen, or the chosen build with
// its entry's position among the record's entries.
using InstallerChoice = std::expected<std::optional<ChosenInstaller>, std::string>;

// The file an entry offers: its name is the url's last piece, its address
// the url joined to the base. None when the join is refused.
[[nodiscard]] std::optional<catalog::Asset> resolve_entry_artifact(std::string_view base,
                                                                   const feed::ChannelEntry& entry);

// Artifact kinds keep their number; tar.gz is TarGz.
[[nodiscard]] model::PackageKind package_kind_of(feed::ArtifactKind kind);

// Without a preference outside Linux every entry takes part; otherwise only
// the entries whose file kind the preference names (on Linux without a
// preference: the per-user formats AppImage and tar.gz).
[[nodiscard]] InstallerSelection select_installer(const probe::Profile& profile,
                                                  std::span<const feed::ChannelEntry> entries,
                                                  std::string_view product_id, std::string_view base,
                                                  std::span<const model::PackageKind> preference);

[[nodiscard]] InstallerChoice installer_choice(const ChannelRecord& record, std::string_view product_id,
                                               const probe::Profile& profile,
                                               std::span<const model::PackageKind> preference);

// A copy of `model` (a product of the same repository) made into a
// published beta product of the channel at `index_url`, sorted last.
[[nodiscard]] feed::RepositoryProduct channel_catalog_product(std::string_view product_id,
                                                              const feed::RepositoryProduct& model,
                                                              std::string_view index_url);

}  // namespace vakro::channel
