/*
 * Runs an update check from repositories to release notes and returns its outcome as text lines.
 * The stages run in a fixed order and share the state in world.channel, while one publisher turns
 * products into offer lines before, during and after the manifest fetch. A stage that fails
 * outright ends the run with a single "failed" line, and the lines gathered until then are
 * dropped.
 */
#include "check_driver.h"

#include <fmt/format.h>

#include "channel/channel_offers.h"
#include "channel/index_refresh.h"
#include "channel/release_manifests.h"
#include "channel/release_notes.h"
#include "channel/repository_refresh.h"

namespace vakro::channel::check {

namespace {

// Fills in only the id and display name; every other field keeps its default. A product without a
// display name is shown under its plain name.
std::vector<catalog::KnownProduct> catalogue_of(const RepositorySnapshot& snapshot) {
  std::vector<catalog::KnownProduct> rows;
  for (const feed::RepositoryProduct& product : snapshot.products) {
    rows.emplace_back();
    rows.back().id = product.id;
    rows.back().display_name = product.display_name.empty() ? product.name : product.display_name;
  }
  return rows;
}

std::string offer_line(const ChannelContext& context, const catalog::KnownProduct& product) {
  const ChannelRelease release = refresh_channel_product(context, product);
  const ChannelNotices notices = channel_offer_for(context, product.id);
  // Three outcomes: an error, a success holding no release, and a release. The second gives, for
  // example, "offer photo: nothing offered (0 notices)".
  std::string state = !release   ? "unavailable: " + release.error()
                      : *release ? (*release)->name
                                 : "nothing offered";
  return fmt::format("offer {}: {} ({} notices{})", product.id, state, notices.notices.size(),
                     notices.not_offered ? ", blocked" : "");
}

}  // namespace

std::vector<std::string> run_headless_check(const CheckWorld& world) {
  std::vector<std::string> lines;
  const RepositoryContext repositories{
      .registry = world.registry, .clock = world.channel.clock, .environment = world.channel.environment};
  RepositorySnapshot snapshot = refresh_repositories(world.agents, world.data, {}, repositories);
  // Stops before the products are used if the repository settings no longer match those the
  // snapshot was made from.
  if (!world.registry.repositories_unchanged(snapshot.repositories)) return {"failed: settings changed"};
  lines.push_back(fmt::format("repositories: {} products", snapshot.products.size()));

  auto made = refresh_channel_index(world.agents, world.channel);
  if (!made) return {"failed: " + made.error()};
  // A refusal here is only reported; the check carries on.
  if (auto refused = apply_repository_products(world.registry, snapshot, *made)) lines.push_back(*refused);

  const std::vector<catalog::KnownProduct> catalogue = catalogue_of(snapshot);
  ProductIdSet published;
  const ProductPublisher publisher{
      .catalogue = catalogue, .published = published, .publish = [&](const catalog::KnownProduct& product) {
        lines.push_back(offer_line(world.channel, product));
      }};
  // Products with no manifests to wait for are published first, so a slow fetch does not hold them
  // up.
  for (const catalog::KnownProduct& product : catalogue) {
    if (!world.channel.state.awaits_release_manifests(product.id)) publisher(product.id);
  }
  if (auto fetched = fetch_release_manifests(world.agents, world.channel.state, publisher); !fetched) {
    return {"failed: " + fetched.error()};
  }
  // Picks up whatever is still unpublished; ids already in published get no second offer line.
  for (const catalog::KnownProduct& product : catalogue) publisher(product.id);

  auto notes = load_release_notes(world.agents, world.channel.state);
  if (!notes) return {"failed: " + notes.error()};
  for (const std::string& id : *notes) lines.push_back(fmt::format("notes {}", id));
  return lines;
}

}  // namespace vakro::channel::check
