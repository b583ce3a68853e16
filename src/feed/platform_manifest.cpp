/*
 * Checks a build's manifest against its channel entry and turns it into one ChannelEntry per
 * listed file. The body passes a size bound and a digest comparison before the JSON reader sees
 * it; the parsed record must then restate the entry, and each file must pass the entry rules. A
 * failure at any stage ends the call with an error, so a partial list is never returned.
 */
#include "feed/platform_manifest.h"

#include <array>
#include <unordered_set>

#include "base/ascii.h"
#include "base/json_decode.h"
#include "feed/digest.h"

namespace vakro::feed {
namespace {

using json::Field;
using json::Presence;
using json::Value;

json::Result<ManifestFile> read_manifest_file(const Value& value) {
  ManifestFile out;
  const std::array<Field, 4> fields{{
      {"name", Presence::Required, json::into(out.name, json::read_string)},
      {"url", Presence::Required, json::into(out.url, json::read_string)},
      {"sha256", Presence::Required, json::into(out.sha256, json::read_string)},
      {"size", Presence::Required, json::into(out.size, json::read_u64)},
  }};
  return json::read_record_into(value, {.name = "struct ManifestFile"}, fields, out);
}

json::Result<PlatformManifest> read_manifest_value(const Value& value) {
  PlatformManifest out;
  // The array form matches values by position, so this order is part of the format, and
  // requirements must stay last to be the one that can be left out.
  const std::array<Field, 9> fields{{
      {"schema", Presence::Required, json::into(out.schema, json::read_u32)},
      {"product", Presence::Required, json::into(out.product, json::read_string)},
      {"platform", Presence::Required, json::into(out.platform, read_target_platform)},
      {"version", Presence::Required, json::into(out.version, json::read_string)},
      {"upstream_version", Presence::Required, json::into(out.upstream_version, json::read_string)},
      {"revision", Presence::Required, json::into(out.revision, json::read_u32)},
      {"machine_version", Presence::Required, json::into(out.machine_version, json::read_string)},
      {"files", Presence::Required,
       [&](const Value& v) { return json::assign(out.files, json::read_list(v, read_manifest_file)); }},
      // The only value the array form may leave out.
      {"requirements", Presence::Defaulted,
       [&](const Value& v) {
         return json::assign(out.requirements, json::read_optional(v, read_requirements));
       }},
  }};
  return json::read_record_into(value, {.name = "struct PlatformManifest"}, fields, out);
}

// The entry keeps one version text: the index requires `version` to equal `machine_version`.
bool restates_entry(const PlatformManifest& manifest, const ChannelEntry& entry) {
  // Requirements are compared as optionals: a manifest without them matches only an entry without
  // them.
  return manifest.schema == kManifestSchema && manifest.product == entry.product &&
         manifest.platform == entry.platform && manifest.version == entry.machine_version &&
         manifest.machine_version == entry.machine_version &&
         manifest.upstream_version == entry.upstream_version && manifest.revision == entry.revision &&
         manifest.requirements == entry.requirements && !manifest.files.empty();
}

std::expected<std::vector<ChannelEntry>, FeedError> file_entries(const PlatformManifest& manifest,
                                                                 const ChannelEntry& entry) {
  std::vector<ChannelEntry> out;
  out.reserve(manifest.files.size());
  // The set holds views into the manifest's own strings, which stay unchanged and outlive it, so
  // no address is copied.
  std::unordered_set<std::string_view> seen_urls;
  bool lists_installer = false;
  for (const ManifestFile& file : manifest.files) {
    // Starting from a copy keeps the product, platform and versions of the build, so
    // check_channel_entry judges each file as if it were an entry of the index.
    ChannelEntry file_entry = entry;
    file_entry.url = file.url;
    // Lower-casing lets the digest match the entry's byte for byte in the installer test below.
    file_entry.artifact_sha256 = ascii_lowercase(file.sha256);
    file_entry.size = file.size;
    if (auto checked = check_channel_entry(file_entry); !checked) return std::unexpected(checked.error());
    // insert reports false in second when the address is already in the set, which refuses a
    // repeated file.
    if (file.name != entry_file_name(file_entry) || !seen_urls.insert(file.url).second) {
      return std::unexpected(FeedError::ManifestMismatch);
    }
    // The address, digest and size must all match within one file. A manifest that lists the
    // installer's address with another size does not count as listing it.
    lists_installer = lists_installer ||
                      (file_entry.url == entry.url && file_entry.artifact_sha256 == entry.artifact_sha256 &&
                       file_entry.size == entry.size);
    out.push_back(std::move(file_entry));
  }
  if (!lists_installer) return std::unexpected(FeedError::ManifestMismatch);
  return out;
}

}  // namespace

json::Result<PlatformManifest> read_platform_manifest(std::string_view text) {
  return json::read_document(text, read_manifest_value);
}

std::expected<std::vector<ChannelEntry>, FeedError> parse_platform_manifest(const ChannelEntry& entry,
                                                                            std::string_view body) {
  if (body.size() > kMaxManifestBytes) return std::unexpected(FeedError::TooLarge);
  if (!entry.sha256) return std::unexpected(FeedError::ManifestMismatch);
  // The comparison is case-sensitive and sha256_hex writes lower case, so the pinned digest must
  // be in lower case too.
  if (sha256_hex(body) != *entry.sha256) return std::unexpected(FeedError::IntegrityFailure);
  const auto manifest = read_platform_manifest(body);
  // The reader's detailed error is dropped here; callers learn only that the manifest was
  // unreadable.
  if (!manifest) return std::unexpected(FeedError::Unreadable);
  if (!restates_entry(*manifest, entry)) return std::unexpected(FeedError::ManifestMismatch);
  return file_entries(*manifest, entry);
}

}  // namespace vakro::feed
