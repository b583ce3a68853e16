/*
 * Decodes the product document embedded in the program into a list kept for the whole process, and
 * writes product lists as compact JSON. The embedded text takes the same decoding path as text
 * given by a caller, so both get the built-in repository's id. The copying function starts from
 * the kept list, so its callers may change what they receive.
 */
#include "catalog/builtin_catalog.h"

#include "base/embedded.h"
#include "base/json_decode.h"
#include "base/json_writer.h"
#include "catalog_document.h"

namespace vakro::catalog {

json::Result<std::vector<feed::RepositoryProduct>> products_from_catalog_document(std::string_view text) {
  auto products = json::read_document(
      text, [](const json::Value& root) { return json::read_list(root, feed::read_repository_product); });
  if (!products) return products;
  for (feed::RepositoryProduct& product : *products) product.repository_id = kBuiltinRepositoryId;
  return products;
}

const std::vector<feed::RepositoryProduct>& builtin_catalog_list() {
  // The document is part of the program: what it decodes to cannot change.
  static const std::vector<feed::RepositoryProduct> products = [] {
    // Whatever this yields is final: an absent or undecodable document leaves an empty list, and
    // later calls do not try again.
    const auto document = document::find("builtin_catalog.json");
    if (!document) return std::vector<feed::RepositoryProduct>{};
    auto decoded = products_from_catalog_document(as_text(*document));
    return decoded ? std::move(*decoded) : std::vector<feed::RepositoryProduct>{};
  }();
  return products;
}

std::vector<feed::RepositoryProduct> builtin_catalog_products() {
  return builtin_catalog_list();
}

std::string compact_products_json(std::span<const feed::RepositoryProduct> products) {
  json::Writer writer(json::Style::Compact);
  writer.begin_array();
  for (const feed::RepositoryProduct& product : products) feed::write_repository_product(writer, product);
  writer.end_array();
  return writer.take();
}

}  // namespace vakro::catalog
