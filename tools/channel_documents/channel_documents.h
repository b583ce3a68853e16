#pragma once
// The documents of a signed release channel, as the maker's side writes
// them: each build's index entry and platform manifest, the index, the
// download catalogue and the core repository document, and their signature
// files. Shared by the test channel and the demo site; never linked into
// the launcher, which only reads these documents.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sign/signing.h"

namespace vakro::channel_documents {

template <typename T>
using Result = std::expected<T, std::string>;

struct Build {
  std::string product{};
  std::string platform = "windows-x64";
  std::string upstream_version{};
  std::uint32_t revision = 0;
  // The installer's address relative to the channel's root, and its bytes' digest and size.
  std::string installer_path{};
  std::string installer_sha256{};
  std::uint64_t installer_size = 0;
  // Language code to the notes' address relative to the channel's root.
  std::map<std::string, std::string> release_notes{};
};

struct Dates {
  std::int64_t created = 0;  // Unix seconds
  std::int64_t expires = 0;
};

// "X.Y.(Z * 100 + revision)" of an upstream "X.Y.Z".
[[nodiscard]] std::string machine_version(std::string_view upstream_version, std::uint32_t revision);

// "<platform>/<product>-<upstream version>.json", relative to the channel's root.
[[nodiscard]] std::string manifest_path(const Build& build);
[[nodiscard]] std::string manifest_document(const Build& build);

// The build's entry of the index, naming its manifest by digest.
[[nodiscard]] std::string index_entry(const Build& build);

// One product per build, in the order given.
[[nodiscard]] std::string index_document(const std::vector<Build>& builds, Dates dates);

// The download catalogue listing the products of `builds` on the beta channel.
[[nodiscard]] std::string catalog_document(const std::vector<Build>& builds);

struct RepositoryHeader {
  std::string id{};
  std::string name_en{};
  std::string name_ar{};
  std::string publisher{};
};

// A repository document around `products`, a JSON array of product records.
[[nodiscard]] std::string repository_document(const RepositoryHeader& header, std::string_view products,
                                              Dates dates);

// A private key read from a PEM file.
[[nodiscard]] Result<sign::SigningKey> read_key_file(const std::filesystem::path& path);

// The detached signature file of `document`.
[[nodiscard]] Result<std::string> signature_file(const sign::SigningKey& key, std::string_view document);

}  // namespace vakro::channel_documents
