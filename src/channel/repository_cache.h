#pragma once
// The on-disk repository cache: one "repository.json" per repository, in a
// folder named by the SHA-256 of its address and key, holding the last
// verified document and signature texts; and the writer that the cache and
// the icon files share. Callable from any thread: writes of one path are
// serialised within the process.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "model/repository_config.h"

namespace vakro::channel {

inline constexpr std::size_t kMaxRepositoryCacheBytes = 2'129'920;

// The content of "repository.json": the document and its detached signature
// exactly as fetched.
struct Cached {
  std::string body{};
  std::optional<std::string> signature{};

  bool operator==(const Cached&) const = default;
};

// data/"repositories".
[[nodiscard]] std::filesystem::path repositories_dir(const std::filesystem::path& data);

// data/"repositories"/sha256_hex(url + "\n" + key)/"repository.json"; the id
// plays no part, so a changed address or key gets a folder of its own.
[[nodiscard]] std::filesystem::path repository_cache_path(const std::filesystem::path& data,
                                                          const model::RepositoryConfig& repository);

// Writes the bytes beside `path` under the extension "new", then renames that
// file over `path` in one step, so a reader sees the old file or the new one.
// A folder on the way that is a link or another user's (the data folder,
// "repositories", "icons") is refused with the text naming it, and nothing
// is written; the refusal is logged once for that folder.
[[nodiscard]] std::expected<void, std::string> write_repository_file(const std::filesystem::path& path,
                                                                     std::string_view bytes);

// {"body":…,"signature":…} compact, in that order. Both texts must be UTF-8.
[[nodiscard]] std::string encode_cached_repository(const Cached& cached);

// Members in any order, unknown ones skipped; "body" required and once; a
// missing "signature" reads as null.
[[nodiscard]] json::Result<Cached> decode_cached_repository(std::string_view text);

}  // namespace vakro::channel
