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

std::vector<feed::RepositoryProduct> builtin_catalog_products() {
  const auto document = document::find("builtin_catalog.json");
  if (!document) return {};
  auto products = products_from_catalog_document(as_text(*document));
  return products ? std::move(*products) : std::vector<feed::RepositoryProduct>{};
}

std::string compact_products_json(std::span<const feed::RepositoryProduct> products) {
  json::Writer writer(json::Style::Compact);
  writer.begin_array();
  for (const feed::RepositoryProduct& product : products) feed::write_repository_product(writer, product);
  writer.end_array();
  return writer.take();
}

}  // namespace vakro::catalog
