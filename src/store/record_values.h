#pragma once
// The value readers and writers the stored records add to the JSON layer:
// paths, package kinds and optional versions. Pure functions, any thread.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_writer.h"
#include "catalog/va_version.h"
#include "model/package_kind.h"

namespace vakro::store {

// Writing stops with this text when a path is not valid UTF-8; no file is
// written then.
inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

using WriteResult = std::expected<void, std::string>;

// Any JSON string, taken as a path unchanged.
[[nodiscard]] json::Result<std::filesystem::path> read_json_path(const json::Value& value);
[[nodiscard]] json::Result<std::vector<std::filesystem::path>> read_path_list(const json::Value& value);

// Null, or a Semantic Versioning text.
[[nodiscard]] json::Result<std::optional<catalog::SemanticVersion>> read_optional_version(
    const json::Value& value);

// The variant's name as a string, or an object whose only member is the name
// with the value null; any other value is a syntax fault ("expected value").
[[nodiscard]] json::Result<model::PackageKind> read_package_kind(const json::Value& value);

// The path as a JSON string, or kInvalidPathText.
[[nodiscard]] WriteResult write_path_json(json::Writer& writer, const std::filesystem::path& path);

}  // namespace vakro::store
