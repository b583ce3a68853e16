#pragma once
// The product records of repository documents and of the built-in catalogue:
// their strict JSON reading (keys with case in any order, or an array of the
// field values in field order; a repeated key, a missing required field or a
// null fails; other keys are skipped) and their JSON writing. Pure functions,
// callable from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "base/json_writer.h"
#include "model/localized.h"

namespace vakro::feed {

// A product's icon file as its record declares it.
struct RepositoryIcon {
  std::string url;     // lower-cased, a ".png" ending marks a PNG picture; anything else is SVG
  std::string sha256;  // hexadecimal, either case
  std::uint64_t size = 0;

  bool operator==(const RepositoryIcon&) const = default;
};

struct VakroChannel {
  std::string index;

  bool operator==(const VakroChannel&) const = default;
};

struct KorvessaCatalog {
  std::string index;
  std::string catalog;

  bool operator==(const KorvessaCatalog&) const = default;
};

// A "type" tag that names neither known source.
struct Unsupported {
  bool operator==(const Unsupported&) const = default;
};

// Where a product's builds come from.
using ProductSource = std::variant<VakroChannel, KorvessaCatalog, Unsupported>;

struct RepositoryProduct {
  // Read from JSON, in field order.
  std::string id;
  std::string name;
  std::string display_name;  // empty when the key is missing
  std::string app_id;
  model::Localized category;
  model::Localized tagline;
  RepositoryIcon icon;
  model::Localized page;
  std::string status;
  std::string stage;
  std::int32_t order = 0;
  ProductSource source;
  // Never read from JSON: set by whoever holds the product.
  std::string repository_id;             // the repository that lists the product
  std::optional<std::string> icon_path;  // the verified icon file in the repository cache
  bool unlisted = false;                 // carried over by a merge although no repository lists it

  bool operator==(const RepositoryProduct&) const = default;
};

[[nodiscard]] json::Result<model::Localized> read_localized(const json::Value& value);
[[nodiscard]] json::Result<RepositoryIcon> read_repository_icon(const json::Value& value);
[[nodiscard]] json::Result<ProductSource> read_product_source(const json::Value& value);
[[nodiscard]] json::Result<RepositoryProduct> read_repository_product(const json::Value& value);

// The twelve JSON fields in field order; a source as an object with "type" first.
void write_repository_product(json::Writer& writer, const RepositoryProduct& product);

}  // namespace vakro::feed
