/*
 * Reads a channel's download catalogue into a sorted set of product ids and merges those ids into
 * the refresh's work. `discover_catalog_products` fetches the body under a size cap and passes it
 * to `parse_download_catalog`, which fails on a bad document or an exceeded limit but skips
 * releases it cannot use. `apply_catalog_listing` runs later, once the channel's entries are
 * known, and adds products and refusals without replacing existing ones.
 */
#include "channel/download_catalog.h"

#include <algorithm>
#include <set>
#include <variant>

#include "base/embedded.h"
#include "base/json.h"
#include "channel/channel_texts.h"
#include "channel/installer_choice.h"
#include "feed/verified_index.h"
#include "net/capped_fetch.h"

namespace vakro::channel {
namespace {

using json::Type;
using json::Value;
using Failure = std::unexpected<std::string>;

// The last of repeated keys, as a map would keep it.
const Value* member(const Value& object, std::string_view key) {
  // `object` must already be known to be an object, which the callers check. The pointer refers
  // into it and is null when the key is absent.
  const Value* found = nullptr;
  for (const json::Member& m : object.as_object()) {
    if (m.key == key) found = &m.value;
  }
  return found;
}

// Compares the number's source text, so the string "1" and the number 1.0 are both turned down, as
// is a missing key.
bool is_schema_one(const Value* value) {
  return value != nullptr && value->type() == Type::Number && value->as_number().integer &&
         value->as_number().text == "1";
}

// Either key is enough. A "channel" that is absent, not a string or names another channel still
// leaves "channels" to be tried, and array items that are not strings are passed over.
bool names_channel(const Value& release, std::string_view channel) {
  const Value* single = member(release, "channel");
  if (single != nullptr && single->type() == Type::String && single->as_string() == channel) return true;
  const Value* many = member(release, "channels");
  if (many == nullptr || many->type() != Type::Array) return false;
  return std::ranges::any_of(many->as_array(), [&](const Value& name) {
    return name.type() == Type::String && name.as_string() == channel;
  });
}

// The product of a release for the channel, when it counts.
std::optional<std::string_view> listed_product(const Value& release, std::string_view channel) {
  // A malformed release is skipped rather than reported, so one bad item does not cost the channel
  // its other listings. The returned view refers into the parsed document.
  if (release.type() != Type::Object) return std::nullopt;
  const Value* product = member(release, "product");
  if (product == nullptr || product->type() != Type::String || !feed::is_valid_id(product->as_string())) {
    return std::nullopt;
  }
  if (!names_channel(release, channel)) return std::nullopt;
  return product->as_string();
}

// The path segment before the index document's name.
std::optional<std::string_view> channel_name(std::string_view index_url) {
  // For "a/stable/index.json" the last slash is at 8, leaving "a/stable", and the slash at 1 gives
  // "stable". With "stable/index.json" no slash remains, so all of "stable" is the name. An
  // address without a slash has none.
  const std::size_t last = index_url.rfind('/');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view before = index_url.substr(0, last);
  const std::size_t previous = before.rfind('/');
  return previous == std::string_view::npos ? before : before.substr(previous + 1);
}

bool listed_here(const std::vector<feed::RepositoryProduct>& products, std::string_view id,
                 const ChannelSource& channel) {
  // Id, repository, source kind and index address must all agree; the same id supplied through
  // another channel does not count as listed here.
  return std::ranges::any_of(products, [&](const feed::RepositoryProduct& product) {
    const auto* source = std::get_if<feed::VakroChannel>(&product.source);
    return product.id == id && product.repository_id == channel.repository_id && source != nullptr &&
           source->index == channel.index_url;
  });
}

}  // namespace

std::expected<std::vector<std::string>, std::string> parse_download_catalog(std::string_view body,
                                                                            std::string_view index_url) {
  const auto document = json::parse(body);
  if (!document) return Failure("Invalid download catalog JSON");
  if (document->type() != Type::Object || !is_schema_one(member(*document, "schema"))) {
    return Failure("Unsupported download catalog schema");
  }
  const Value* releases = member(*document, "releases");
  if (releases == nullptr || releases->type() != Type::Array)
    return Failure("Download catalog has no release list");
  // Counts every release in the document, including those for other channels, before any is
  // examined.
  if (releases->as_array().size() > kMaxCatalogReleases)
    return Failure("Download catalog release limit exceeded");
  const auto channel = channel_name(index_url);
  if (!channel) return Failure("Invalid channel URL");
  // The set removes repeats and keeps the ids sorted. It holds copies, because the views refer
  // into `document`, which ends with this call.
  std::set<std::string, std::less<>> listed;
  for (const Value& release : releases->as_array()) {
    const auto product = listed_product(release, *channel);
    if (!product) continue;
    listed.emplace(*product);
    // Tested after the insert and on distinct ids: the 512th id passes, the 513th fails the whole
    // catalogue, and repeats do not count.
    if (listed.size() > kMaxCatalogListing) return Failure("Download catalog product limit exceeded");
  }
  return std::vector<std::string>(listed.begin(), listed.end());
}

std::expected<std::vector<std::string>, std::string> discover_catalog_products(
    const net::HttpAgents& agents, const feed::FeedEndpoints& endpoints) {
  const auto url = feed::join_url(endpoints.base, "catalog.json");
  if (!url) return Failure(bilingual_message(url.error()));
  const auto body = net::fetch_body_capped(agents, *url, kMaxCatalogBytes);
  if (!body) return Failure(body.error());
  if (!*body) return std::vector<std::string>{};
  return parse_download_catalog(as_text(**body), endpoints.index_url);
}

void apply_catalog_listing(const std::vector<std::string>& listing,
                           const std::unordered_set<std::string>& entry_ids,
                           const feed::RepositoryProduct& model, const ChannelSource& channel,
                           RefreshWork& work) {
  for (const std::string& id : listing) {
    // A verified entry outranks the catalogue, so its id gets neither a product nor a refusal from
    // here.
    if (entry_ids.contains(id)) continue;
    // `made` is searched too, because products created earlier in this refresh are not in
    // `products`.
    const bool here = listed_here(work.products, id, channel) || listed_here(work.made, id, channel);
    // The id is taken by another channel, another kind of source or a dropped product, so this
    // listing must not attach a refusal to it.
    if (work.known_products.contains(id) && !here) continue;
    // Inserting claims the id, so a later channel listing it finds it known and makes no second
    // product. A product that already exists for this channel skips this block and still gets the
    // refusal below.
    if (work.known_products.insert(id).second) {
      feed::RepositoryProduct product = channel_catalog_product(id, model, channel.index_url);
      product.status = "catalog-only";
      product.tagline = {.en = "Listed in download catalog; awaiting a verified channel entry",
                         .ar = "مُدرج في فهرس التنزيلات؛ بانتظار إدراج موثّق في القناة"};
      work.made.push_back(std::move(product));
    }
    // Keeps an earlier refusal, such as the fetch error recorded for this channel's own products,
    // which says more than the catalogue text.
    work.refusals.try_emplace(id, texts::kCatalogOnlyRefusal);
  }
}

}  // namespace vakro::channel
