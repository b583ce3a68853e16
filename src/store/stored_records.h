#pragma once
// The records the launcher keeps about installed and staged builds and about
// looked-up releases, and the documents that hold them: "installed.json"
// (Manifest, pretty), "history.json" (ProductHistory, pretty),
// "releases.json" (CacheFile, compact) and "pending-self.json" (a lone
// SavedArtifact, compact). Readers take a record from a JSON object or from
// an array of its values in field order, skip unknown keys and refuse
// repeated ones; writers emit every field in field order, absent values as
// null. Pure functions, any thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_writer.h"
#include "catalog/release.h"
#include "model/package_kind.h"
#include "store/record_values.h"

namespace vakro::store {

// Where and when a build was installed.
struct Record {
  std::string version;  // as installed, not parsed
  model::PackageKind kind = model::PackageKind::Msi;
  std::filesystem::path path;
  std::int64_t installed_at = 0;  // Unix seconds
  std::vector<std::filesystem::path> files;
  bool needs_root = false;

  bool operator==(const Record&) const = default;
};

// A kept build: the installer file's kind and the installation's kind are
// stored apart and need not agree.
struct SavedArtifact {
  catalog::Release release;
  catalog::Asset asset;
  model::PackageKind kind = model::PackageKind::Msi;
  Record record;

  bool operator==(const SavedArtifact&) const = default;
};

struct ProductHistory {
  std::optional<SavedArtifact> current;
  std::optional<SavedArtifact> previous;  // the rollback target

  bool operator==(const ProductHistory&) const = default;
};

// The installed-apps store: product id -> install record.
using Manifest = std::map<std::string, Record>;

// One looked-up release of a code-hosting repository.
struct Entry {
  std::optional<std::string> etag;
  std::optional<catalog::Release> release;
  bool prereleases = false;  // answers only a lookup with the same setting
  std::int64_t fetched_at = 0;

  bool operator==(const Entry&) const = default;
};

// The release cache: "owner/name" -> entry.
using CacheFile = std::map<std::string, Entry>;

// Record readers. In the two maps a repeated key keeps its later value.
[[nodiscard]] json::Result<Record> read_install_record(const json::Value& value);
[[nodiscard]] json::Result<catalog::Asset> read_store_asset(const json::Value& value);
[[nodiscard]] json::Result<std::vector<catalog::Asset>> read_asset_list(const json::Value& value);
[[nodiscard]] json::Result<catalog::Release> read_store_release(const json::Value& value);
[[nodiscard]] json::Result<std::optional<catalog::Release>> read_optional_release(const json::Value& value);
[[nodiscard]] json::Result<SavedArtifact> read_saved_artifact(const json::Value& value);
[[nodiscard]] json::Result<std::optional<SavedArtifact>> read_optional_saved_artifact(
    const json::Value& value);
[[nodiscard]] json::Result<Manifest> read_installed_records(const json::Value& value);
[[nodiscard]] json::Result<CacheFile> read_cache_entries(const json::Value& value);

// Whole documents: errors carry the line and column where reading stopped.
[[nodiscard]] json::Result<Manifest> parse_manifest(std::string_view text);
[[nodiscard]] json::Result<ProductHistory> parse_product_history(std::string_view text);
[[nodiscard]] json::Result<CacheFile> parse_cache_file(std::string_view text);
[[nodiscard]] json::Result<SavedArtifact> parse_saved_artifact(std::string_view text);

// Record writers, in either style; they fail only on a path that is not
// UTF-8 (kInvalidPathText), leaving the writer half-done.
[[nodiscard]] WriteResult write_install_record(json::Writer& writer, const Record& record);
void write_store_asset(json::Writer& writer, const catalog::Asset& asset);
void write_store_release(json::Writer& writer, const catalog::Release& release);
[[nodiscard]] WriteResult write_saved_artifact(json::Writer& writer, const SavedArtifact& artifact);

// Whole documents in their styles, or kInvalidPathText.
[[nodiscard]] std::expected<std::string, std::string> format_manifest(const Manifest& apps);
[[nodiscard]] std::expected<std::string, std::string> format_product_history(const ProductHistory& history);
[[nodiscard]] std::expected<std::string, std::string> format_cache_file(const CacheFile& entries);
[[nodiscard]] std::expected<std::string, std::string> format_saved_artifact(const SavedArtifact& artifact);

}  // namespace vakro::store
