/*
 * Converts single JSON values to and from the store's own types. The readers have the shape the
 * JSON layer takes as callbacks, so the record readers can name them per field, and each reports a
 * bad value as an error instead of substituting a default.
 */
#include "store/record_values.h"

#include "base/json_decode.h"
#include "base/unicode.h"
#include "feed/json_variant.h"

namespace vakro::store {

namespace fs = std::filesystem;

json::Result<fs::path> read_json_path(const json::Value& value) {
  auto text = json::read_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return fs::path(std::move(*text));
}

json::Result<std::vector<fs::path>> read_path_list(const json::Value& value) {
  return json::read_list(value, read_json_path);
}

json::Result<std::optional<catalog::SemanticVersion>> read_optional_version(const json::Value& value) {
  return json::read_optional(value, [](const json::Value& text) -> json::Result<catalog::SemanticVersion> {
    auto string = json::read_string(text);
    if (!string) return std::unexpected(std::move(string.error()));
    auto version = catalog::parse_semantic_version(*string);
    // A text that does not parse is an error at this value, not an absent version.
    if (!version) return std::unexpected(json::invalid_value(text, "a Semantic Versioning version"));
    return std::move(*version);
  });
}

json::Result<model::PackageKind> read_package_kind(const json::Value& value) {
  // The shape is settled before the name is looked at: 7, [] or an object of two members stops
  // here, while an unknown string is left to read_unit_variant.
  const bool named = value.type() == json::Type::String ||
                     (value.type() == json::Type::Object && value.as_object().size() == 1);
  // Where a syntax fault is reported: just past the value's first byte.
  if (!named) return std::unexpected(json::Error{"expected value", value.begin() + 1});
  auto index = feed::read_unit_variant(value, "PackageKind", model::kPackageKindNames);
  if (!index) return std::unexpected(std::move(index.error()));
  // The cast relies on kPackageKindNames listing the names in the order of the enumerators'
  // values.
  return static_cast<model::PackageKind>(*index);
}

WriteResult write_path_json(json::Writer& writer, const fs::path& path) {
  const std::string& text = path.native();
  if (!unicode::is_valid_utf8(text)) return std::unexpected(std::string(kInvalidPathText));
  writer.string(text);
  return {};
}

}  // namespace vakro::store
