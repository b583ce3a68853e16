/*
 * Turns build records into the JSON texts of a release channel by filling fixed templates, with no
 * I/O except reading the signing key. Data flows upward: a build gives its manifest, the
 * manifest's digest goes into the build's index entry, and the entries make up the index. The
 * functions share no state, so the same input gives the same bytes, which the digests and
 * signatures rely on.
 */
#include "channel_documents/channel_documents.h"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/json_writer.h"
#include "feed/digest.h"

namespace vakro::channel_documents {
namespace {

// The result carries its own quotes, so templates put a bare {} where it goes. Values placed
// between literal quotes instead, such as digests and machine versions, are not escaped.
std::string json_string(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

std::string file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// std::map iterates in key order, so equal notes give equal bytes. No notes give {}.
std::string notes_object(const std::map<std::string, std::string>& notes) {
  std::vector<std::string> members;
  for (const auto& [language, path] : notes)
    members.push_back(json_string(language) + ":" + json_string(path));
  return fmt::format("{{{}}}", fmt::join(members, ","));
}

}  // namespace

// Upstream "1.4.2" with revision 3 gives 2 * 100 + 3, so "1.4.203". Revisions must stay below 100
// to sort before the next patch: revision 100 of "1.4.2" would equal revision 0 of "1.4.3".
std::string machine_version(std::string_view upstream_version, std::uint32_t revision) {
  const auto dot = upstream_version.rfind('.');
  // std::stoul throws when the last part does not start with a number.
  const auto patch = std::stoul(std::string(upstream_version.substr(dot + 1)));
  return fmt::format("{}.{}", upstream_version.substr(0, dot), patch * 100 + revision);
}

// The revision is not in the path, so builds that differ only by it share one address.
std::string manifest_path(const Build& build) {
  return fmt::format("{}/{}-{}.json", build.platform, build.product, build.upstream_version);
}

std::string manifest_document(const Build& build) {
  const std::string version = machine_version(build.upstream_version, build.revision);
  return fmt::format(
      R"({{"schema":1,"product":{},"platform":{},"version":"{}","upstream_version":{},"revision":{},)"
      R"("machine_version":"{}","files":[{{"name":{},"url":{},"sha256":"{}","size":{}}}]}})",
      json_string(build.product), json_string(build.platform), version, json_string(build.upstream_version),
      build.revision, version, json_string(file_name_of(build.installer_path)),
      json_string(build.installer_path), build.installer_sha256, build.installer_size);
}

// "artifact_sha256" is the installer's digest, while "sha256" covers the manifest, rebuilt here.
// The file published at manifest_path must be manifest_document's exact bytes, without even an
// added newline.
std::string index_entry(const Build& build) {
  const std::string version = machine_version(build.upstream_version, build.revision);
  return fmt::format(R"({{"product":{},"platform":{},"version":"{}","upstream_version":{},"revision":{},)"
                     R"("machine_version":"{}","url":{},"artifact_sha256":"{}","size":{},"release_notes":{},)"
                     R"("sha256":"{}","manifest_url":{}}})",
                     json_string(build.product), json_string(build.platform), version,
                     json_string(build.upstream_version), build.revision, version,
                     json_string(build.installer_path), build.installer_sha256, build.installer_size,
                     notes_object(build.release_notes), feed::sha256_hex(manifest_document(build)),
                     json_string(manifest_path(build)));
}

std::string index_document(const std::vector<Build>& builds, Dates dates) {
  std::vector<std::string> products;
  // Builds are not merged: two platforms of one product give two entries with the same id.
  for (const Build& build : builds) {
    products.push_back(fmt::format(R"({{"id":{},"platforms":{{{}:{}}}}})", json_string(build.product),
                                   json_string(build.platform), index_entry(build)));
  }
  return fmt::format(R"({{"schema":2,"created":{},"expires":{},"products":[{}]}})", dates.created,
                     dates.expires, fmt::join(products, ","));
}

std::string catalog_document(const std::vector<Build>& builds) {
  std::vector<std::string> releases;
  for (const Build& build : builds) {
    releases.push_back(fmt::format(R"({{"product":{},"channels":["beta"]}})", json_string(build.product)));
  }
  return fmt::format(R"({{"schema":1,"releases":[{}]}})", fmt::join(releases, ","));
}

// `products` goes in verbatim, so it must already be valid JSON; an empty list is "[]", not an
// empty string.
std::string repository_document(const RepositoryHeader& header, std::string_view products, Dates dates) {
  return fmt::format(
      R"({{"schema":1,"id":{},"name":{{"en":{},"ar":{}}},"publisher":{},"created":{},"expires":{},"products":{}}})",
      json_string(header.id), json_string(header.name_en), json_string(header.name_ar),
      json_string(header.publisher), dates.created, dates.expires, products);
}

Result<sign::SigningKey> read_key_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read the key file {}", path.string()));
  const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto key = sign::SigningKey::from_pem(pem);
  // The path is put before the parser's error, which is given only the PEM text.
  if (!key) return std::unexpected(fmt::format("{}: {}", path.string(), key.error()));
  return key;
}

// Sign the final bytes as they will be published; formatting the document again afterwards would
// break the match.
Result<std::string> signature_file(const sign::SigningKey& key, std::string_view document) {
  return sign::release_sig_file(key, document);
}

}  // namespace vakro::channel_documents
