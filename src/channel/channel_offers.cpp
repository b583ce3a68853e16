/*
 * Answers, for one product, whether the channel offers it here, which release to show and which
 * installer file a held release yields. Each of the three lookups first asks for a refusal, then
 * sends the vault app down its own road, then takes the product's record from the channel state
 * and lets installer_choice pick an entry. That choice is an error text, nothing, or an entry
 * position with its probe outcome. The shared record is held for the whole call, so positions and
 * references into its entries stay valid while a refresh publishes others.
 */
#include "channel/channel_offers.h"

#include <variant>

#include <fmt/format.h>

#include "catalog/catalog_lookup.h"
#include "catalog/va_version.h"
#include "channel/channel_texts.h"
#include "channel/installer_choice.h"
#include "feed/vault_catalog.h"

namespace vakro::channel {
namespace {

using feed::ChannelEntry;

model::Localized both(const std::string& text) {
  return {.en = text, .ar = text};
}

std::vector<model::Localized> notices_of(const probe::BuildChoice& choice) {
  std::vector<model::Localized> notices;
  for (const probe::RequirementIssue& issue : choice.issues)
    notices.push_back({.en = issue.en, .ar = issue.ar});
  return notices;
}

// The later entry wins ties; an unparsed version never beats a parsed one.
const ChannelEntry* newest_entry(const ChannelRecord& record, std::string_view product_id) {
  const ChannelEntry* pick = nullptr;
  std::optional<catalog::SemanticVersion> pick_version;
  for (const ChannelEntry& entry : record.entries) {
    if (entry.product != product_id) continue;
    auto version = catalog::parse_version_tag(entry.machine_version);
    // While the pick has no version, any later entry replaces it; once it has one, a challenger
    // must parse and rank at least as high. With 1.2.0, then an unreadable text, then 1.2.0 again,
    // the third entry is returned.
    const bool replaces = pick == nullptr || !pick_version ||
                          (version && catalog::compare_precedence(*version, *pick_version) >= 0);
    if (!replaces) continue;
    pick = &entry;
    pick_version = std::move(version);
  }
  return pick;
}

catalog::Release release_from(const ChannelContext& context, const catalog::KnownProduct& product,
                              const ChannelEntry& entry) {
  // Tag and version come from the machine version while the name shows the upstream one, so
  // upstream 1.4.0 at revision 2 ends in "1.4.0 r2". Assets stay empty for the caller to fill.
  return catalog::Release{
      .tag = entry.machine_version,
      .version = catalog::parse_version_tag(entry.machine_version),
      .name = fmt::format("{} {} r{}", product.display_name, entry.upstream_version, entry.revision),
      .published_at = entry.published,
      .html_url = catalog::product_releases_url(product),
      .notes = context.state.release_notes_for(entry.url).value_or(""),
      .prerelease = false,
      .assets = {},
  };
}

// The chosen file first, then the other files of the same build.
std::vector<catalog::Asset> build_assets(const ChannelRecord& record, const ChannelEntry& chosen,
                                         catalog::Asset first) {
  std::vector<catalog::Asset> assets{std::move(first)};
  for (const ChannelEntry& entry : record.entries) {
    if (entry.product != chosen.product || entry.platform != chosen.platform ||
        entry.machine_version != chosen.machine_version || entry.url == chosen.url) {
      continue;
    }
    // A sibling file whose address does not resolve is left out, while refresh_channel_product
    // refuses the release when the chosen one fails.
    if (auto asset = resolve_entry_artifact(record.base, entry)) assets.push_back(std::move(*asset));
  }
  return assets;
}

}  // namespace

bool is_vault_product(std::string_view product_id) {
  if (product_id != feed::kVaultProductId) return false;
  const auto product = catalog::catalog_product(product_id);
  // The id alone does not decide: without a KorvessaCatalog source in the catalogue the product
  // takes the ordinary record path.
  return product && std::holds_alternative<feed::KorvessaCatalog>(product->source);
}

std::optional<ResolvedEntry> resolve_channel_entry(const ChannelContext& context, std::string_view product_id,
                                                   const catalog::Release& release,
                                                   std::span<const model::PackageKind> preference) {
  if (context.repositories.repository_status(product_id)) return std::nullopt;
  if (is_vault_product(product_id)) return context.vault.vault_update_state(release);
  const auto record = context.state.channel_record_for(product_id);
  if (!record) return std::nullopt;
  const InstallerChoice choice =
      installer_choice(*record, product_id, context.state.machine_profile_snapshot(), preference);
  // A Warning outcome passes here; an error, no choice and Blocked all give none.
  if (!choice || !*choice || (*choice)->choice.outcome == probe::BuildOutcome::Blocked) return std::nullopt;
  const auto asset = resolve_entry_artifact(record->base, record->entries[(*choice)->entry_position]);
  if (!asset) return std::nullopt;
  // Compared as whole assets: if the channel's choice now names a file the held release does not
  // list, the caller gets none instead of a file from another release.
  for (const catalog::Asset& held : release.assets) {
    if (held == *asset) return ResolvedEntry{held, package_kind_of((*choice)->choice.kind)};
  }
  return std::nullopt;
}

ChannelNotices channel_offer_for(const ChannelContext& context, std::string_view product_id) {
  if (auto refusal = context.state.refusal_for(product_id)) return {true, {both(*refusal)}};
  if (is_vault_product(product_id)) return context.vault.vault_catalog_notices();
  const auto record = context.state.channel_record_for(product_id);
  // No record and no suitable entry both leave not_offered false without notices; a refusal or a
  // choice error sets it.
  if (!record) return {};
  const InstallerChoice choice =
      installer_choice(*record, product_id, context.state.machine_profile_snapshot(),
                       context.state.package_preference_for(product_id));
  if (!choice) return {true, {both(choice.error())}};
  if (!*choice) return {};
  const probe::BuildChoice& build = (*choice)->choice;
  switch (build.outcome) {
    case probe::BuildOutcome::Warning:
      return {false, notices_of(build)};
    case probe::BuildOutcome::Blocked:
      return {true, notices_of(build)};
    case probe::BuildOutcome::Ok:
      break;
  }
  return {};
}

ChannelRelease refresh_channel_product(const ChannelContext& context, const catalog::KnownProduct& product) {
  if (auto refusal = context.state.refusal_for(product.id)) return std::unexpected(std::move(*refusal));
  if (is_vault_product(product.id)) return context.vault.vault_release_entry(product);
  const auto record = context.state.channel_record_for(product.id);
  if (!record) return std::unexpected(std::string(texts::kRefreshIndex));
  const InstallerChoice choice =
      installer_choice(*record, product.id, context.state.machine_profile_snapshot(),
                       context.state.package_preference_for(product.id));
  if (!choice) return std::unexpected(choice.error());
  // Nothing suits this machine, yet the newest published version can still be shown: the release
  // carries no assets, so resolve_channel_entry finds no file in it.
  if (!*choice) {
    const ChannelEntry* newest = newest_entry(*record, product.id);
    if (newest == nullptr) return std::nullopt;
    catalog::Release release = release_from(context, product, *newest);
    release.notes.clear();
    return release;
  }
  // The outcome is not looked at here: a Blocked build still gives a release with files, and
  // channel_offer_for reports the block.
  const ChannelEntry& chosen = record->entries[(*choice)->entry_position];
  auto asset = resolve_entry_artifact(record->base, chosen);
  if (!asset) return std::unexpected(std::string(texts::kInvalidDownloadAddress));
  catalog::Release release = release_from(context, product, chosen);
  release.assets = build_assets(*record, chosen, std::move(*asset));
  return release;
}

}  // namespace vakro::channel
