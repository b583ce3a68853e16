/*
 * Maps the store's records to JSON and back. Each parse function hands the document's root to
 * nested readers that fill a default-made record field by field; each format function drives one
 * json::Writer through matching nested writers and takes its text at the end. Readers and writers
 * share member names only as literals, so a renamed or added field has to change on both sides.
 * Paths are the one thing that can fail a write, and that failure travels up as a WriteResult
 * until the partial text is dropped.
 */
#include "store/stored_records.h"

#include <initializer_list>
#include <span>
#include <utility>

#include "base/json_decode.h"

namespace vakro::store {
namespace {

using json::Field;
using json::into;
using json::Presence;
using json::Value;

// Reads the fields, which fill `record`, and gives the filled record back.
template <typename T>
json::Result<T> read_fields(const Value& value, std::string_view name, T& record,
                            std::initializer_list<Field> fields) {
  // The fields hold destinations inside `record`, so the caller's record has to live until this
  // returns. The span covers the braced list, which lasts until the end of the caller's full
  // expression.
  return json::read_record_into(value, {.name = name}, std::span(fields.begin(), fields.size()), record);
}

// Documents of one required member, such as {"apps": {...}}.
template <typename T, typename Read>
json::Result<T> read_single_member(const Value& value, std::string_view name, std::string_view key,
                                   Read read) {
  // The member's value is itself the result: for {"apps": {...}} the caller gets the map, with no
  // wrapper type around it.
  T member;
  return read_fields(value, name, member, {{key, Presence::Required, into(member, read)}});
}

// On a failed write the writer holds an unfinished document, so its text is never taken; the error
// goes out in its place.
std::expected<std::string, std::string> finish(json::Writer& writer, const WriteResult& written) {
  if (!written) return std::unexpected(written.error());
  return writer.take();
}

// An empty artifact is written as null, so the member itself is still present in the document.
WriteResult write_optional_artifact(json::Writer& writer, const std::optional<SavedArtifact>& artifact) {
  if (artifact) return write_saved_artifact(writer, *artifact);
  writer.null();
  return {};
}

// Returns nothing because an entry contains no path, and so has no way to fail.
void write_entry(json::Writer& writer, const Entry& entry) {
  writer.begin_object().key("etag").optional_string(entry.etag).key("release");
  if (entry.release) {
    write_store_release(writer, *entry.release);
  } else {
    writer.null();
  }
  writer.key("prereleases")
      .boolean(entry.prereleases)
      .key("fetched_at")
      .integer(entry.fetched_at)
      .end_object();
}

}  // namespace

// Four members must be present; "files" and "needs_root" may be left out, and the record then has
// their defaults. A wrong type in any member fails the record, and with it the whole document.
json::Result<Record> read_install_record(const Value& value) {
  Record record;
  return read_fields(value, "struct Record", record,
                     {
                         {"version", Presence::Required, into(record.version, json::read_string)},
                         {"kind", Presence::Required, into(record.kind, read_package_kind)},
                         {"path", Presence::Required, into(record.path, read_json_path)},
                         {"installed_at", Presence::Required, into(record.installed_at, json::read_i64)},
                         {"files", Presence::Defaulted, into(record.files, read_path_list)},
                         {"needs_root", Presence::Defaulted, into(record.needs_root, json::read_bool)},
                     });
}

json::Result<catalog::Asset> read_store_asset(const Value& value) {
  catalog::Asset asset;
  // Lets "sha256" be null as well as a string; null reads as no checksum.
  const auto read_sha256 = [](const Value& v) { return json::read_optional(v, json::read_string); };
  return read_fields(value, "struct Asset", asset,
                     {
                         {"name", Presence::Required, into(asset.name, json::read_string)},
                         {"size", Presence::Required, into(asset.size, json::read_u64)},
                         {"url", Presence::Required, into(asset.url, json::read_string)},
                         {"sha256", Presence::Optional, into(asset.sha256, read_sha256)},
                     });
}

json::Result<std::vector<catalog::Asset>> read_asset_list(const Value& value) {
  return json::read_list(value, read_store_asset);
}

// "version" may be null while "tag" may not, so a release whose tag is no semantic version can
// still be stored. A version text that is present but malformed is an error.
json::Result<catalog::Release> read_store_release(const Value& value) {
  catalog::Release release;
  const auto read_published = [](const Value& v) { return json::read_optional(v, json::read_i64); };
  return read_fields(value, "struct Release", release,
                     {
                         {"tag", Presence::Required, into(release.tag, json::read_string)},
                         {"version", Presence::Optional, into(release.version, read_optional_version)},
                         {"name", Presence::Required, into(release.name, json::read_string)},
                         {"published_at", Presence::Optional, into(release.published_at, read_published)},
                         {"html_url", Presence::Required, into(release.html_url, json::read_string)},
                         {"notes", Presence::Required, into(release.notes, json::read_string)},
                         {"prerelease", Presence::Required, into(release.prerelease, json::read_bool)},
                         {"assets", Presence::Required, into(release.assets, read_asset_list)},
                     });
}

json::Result<std::optional<catalog::Release>> read_optional_release(const Value& value) {
  return json::read_optional(value, read_store_release);
}

// The kind appears twice, here and inside the record. The two are read independently and nothing
// compares them.
json::Result<SavedArtifact> read_saved_artifact(const Value& value) {
  SavedArtifact artifact;
  return read_fields(value, "struct SavedArtifact", artifact,
                     {
                         {"release", Presence::Required, into(artifact.release, read_store_release)},
                         {"asset", Presence::Required, into(artifact.asset, read_store_asset)},
                         {"kind", Presence::Required, into(artifact.kind, read_package_kind)},
                         {"record", Presence::Required, into(artifact.record, read_install_record)},
                     });
}

json::Result<std::optional<SavedArtifact>> read_optional_saved_artifact(const Value& value) {
  return json::read_optional(value, read_saved_artifact);
}

// The keys are product ids, taken as they stand: no check of their form is made here.
json::Result<Manifest> read_installed_records(const Value& value) {
  return json::read_keyed_map(value, read_install_record);
}

// An entry may have no release, so a lookup can find an entry and still yield no release.
// "prereleases" is required because lookups compare it with the setting asked for.
json::Result<CacheFile> read_cache_entries(const Value& value) {
  return json::read_keyed_map(value, [](const Value& item) -> json::Result<Entry> {
    Entry entry;
    const auto read_etag = [](const Value& v) { return json::read_optional(v, json::read_string); };
    return read_fields(item, "struct Entry", entry,
                       {
                           {"etag", Presence::Optional, into(entry.etag, read_etag)},
                           {"release", Presence::Optional, into(entry.release, read_optional_release)},
                           {"prereleases", Presence::Required, into(entry.prereleases, json::read_bool)},
                           {"fetched_at", Presence::Required, into(entry.fetched_at, json::read_i64)},
                       });
  });
}

// One bad record fails the parse as a whole; the good records beside it are not returned.
json::Result<Manifest> parse_manifest(std::string_view text) {
  return json::read_document(text, [](const Value& root) {
    return read_single_member<Manifest>(root, "struct Manifest", "apps", read_installed_records);
  });
}

// Both members are optional, so a product with a current artifact and nothing before it reads
// well.
json::Result<ProductHistory> parse_product_history(std::string_view text) {
  return json::read_document(text, [](const Value& root) -> json::Result<ProductHistory> {
    ProductHistory history;
    return read_fields(
        root, "struct ProductHistory", history,
        {
            {"current", Presence::Optional, into(history.current, read_optional_saved_artifact)},
            {"previous", Presence::Optional, into(history.previous, read_optional_saved_artifact)},
        });
  });
}

json::Result<CacheFile> parse_cache_file(std::string_view text) {
  return json::read_document(text, [](const Value& root) {
    return read_single_member<CacheFile>(root, "struct CacheFile", "entries", read_cache_entries);
  });
}

// The root is the artifact itself, with no enclosing member as in the manifest and the cache file.
json::Result<SavedArtifact> parse_saved_artifact(std::string_view text) {
  return json::read_document(text, read_saved_artifact);
}

// On failure the writer is left inside an open object, or even an open array, so a caller has to
// stop writing and discard it. On success exactly one complete value has been added, which lets
// callers place it after any key.
WriteResult write_install_record(json::Writer& writer, const Record& record) {
  writer.begin_object().key("version").string(record.version);
  // The kind is written as a plain string. A record read from the object form, {"name": null},
  // therefore changes to the string form at the next save.
  writer.key("kind").string(model::package_kind_name(record.kind)).key("path");
  if (auto path = write_path_json(writer, record.path); !path) return path;
  writer.key("installed_at").integer(record.installed_at).key("files").begin_array();
  for (const std::filesystem::path& file : record.files) {
    // A single file with an invalid path fails the whole record; skipping it would leave an
    // installed file unlisted.
    if (auto path = write_path_json(writer, file); !path) return path;
  }
  writer.end_array().key("needs_root").boolean(record.needs_root).end_object();
  return {};
}

void write_store_asset(json::Writer& writer, const catalog::Asset& asset) {
  // The size is unsigned on both sides, written here and read with read_u64, so values above the
  // signed 64-bit range survive the round trip.
  writer.begin_object().key("name").string(asset.name).key("size").unsigned_integer(asset.size);
  writer.key("url").string(asset.url).key("sha256").optional_string(asset.sha256).end_object();
}

void write_store_release(json::Writer& writer, const catalog::Release& release) {
  writer.begin_object().key("tag").string(release.tag).key("version");
  // The parsed version is turned back into text, and an absent one becomes null, the two forms
  // read_optional_version accepts.
  writer.optional_string(release.version.transform(&catalog::SemanticVersion::to_string));
  writer.key("name").string(release.name).key("published_at");
  if (release.published_at) {
    writer.integer(*release.published_at);
  } else {
    writer.null();
  }
  writer.key("html_url").string(release.html_url).key("notes").string(release.notes);
  writer.key("prerelease").boolean(release.prerelease).key("assets").begin_array();
  for (const catalog::Asset& asset : release.assets) write_store_asset(writer, asset);
  writer.end_array().end_object();
}

// Release and asset cannot fail; the install record can, because of its paths, and then the outer
// object stays open for the caller to discard.
WriteResult write_saved_artifact(json::Writer& writer, const SavedArtifact& artifact) {
  writer.begin_object().key("release");
  write_store_release(writer, artifact.release);
  writer.key("asset");
  write_store_asset(writer, artifact.asset);
  writer.key("kind").string(model::package_kind_name(artifact.kind)).key("record");
  if (auto record = write_install_record(writer, artifact.record); !record) return record;
  writer.end_object();
  return {};
}

// An empty store still gives a full document, an "apps" object without members, which
// parse_manifest reads back as an empty map. The first record with an invalid path ends the loop,
// and no text is returned for the others.
std::expected<std::string, std::string> format_manifest(const Manifest& apps) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object().key("apps").begin_object();
  for (const auto& [id, record] : apps) {
    writer.key(id);
    if (auto written = write_install_record(writer, record); !written)
      return std::unexpected(written.error());
  }
  writer.end_object().end_object();
  return writer.take();
}

std::expected<std::string, std::string> format_product_history(const ProductHistory& history) {
  json::Writer writer(json::Style::Pretty);
  writer.begin_object().key("current");
  // Stops before "previous" is begun, since nothing may be added to a writer after a failed value.
  if (auto current = write_optional_artifact(writer, history.current); !current)
    return finish(writer, current);
  writer.key("previous");
  auto previous = write_optional_artifact(writer, history.previous);
  // The object is closed only after a complete value; on failure finish ignores the writer, so the
  // missing end does no harm.
  if (previous) writer.end_object();
  return finish(writer, previous);
}

// The return type allows an error to match the other format functions, but without paths no step
// here produces one.
std::expected<std::string, std::string> format_cache_file(const CacheFile& entries) {
  json::Writer writer(json::Style::Compact);
  writer.begin_object().key("entries").begin_object();
  for (const auto& [repository, entry] : entries) {
    writer.key(repository);
    write_entry(writer, entry);
  }
  writer.end_object().end_object();
  return writer.take();
}

std::expected<std::string, std::string> format_saved_artifact(const SavedArtifact& artifact) {
  json::Writer writer(json::Style::Compact);
  // The artifact is written before finish takes the text: the argument is evaluated first, and
  // both work on the same writer.
  return finish(writer, write_saved_artifact(writer, artifact));
}

}  // namespace vakro::store
