#pragma once
// The product list of the built-in repository, carried as a JSON document in
// the program, and the compact JSON text of a product list, whose length the
// catalogue budget counts. No lock, no log; the one shared state is the
// decoded built-in list, which never changes once made. Any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "feed/repository_product.h"

namespace vakro::catalog {

// The id of the built-in repository, which every built-in product carries.
inline constexpr std::string_view kBuiltinRepositoryId = "vakro";

// Reads a catalogue document: a JSON array of product records, nothing but
// white space after it. Each product gets `kBuiltinRepositoryId` as its
// repository, whatever the document says.
[[nodiscard]] json::Result<std::vector<feed::RepositoryProduct>> products_from_catalog_document(
    std::string_view text);

// The sixteen built-in products in document order, decoded from the
// program's document once, on first use, and kept unchanged for the
// process's life; empty when the document does not decode (the error is
// dropped: callers hold the catalogue lock, under which nothing may log).
[[nodiscard]] const std::vector<feed::RepositoryProduct>& builtin_catalog_list();
// A copy of that list.
[[nodiscard]] std::vector<feed::RepositoryProduct> builtin_catalog_products();

// "[" products joined by "," "]" with no white space; each product holds its
// twelve JSON fields in field order.
[[nodiscard]] std::string compact_products_json(std::span<const feed::RepositoryProduct> products);

}  // namespace vakro::catalog
