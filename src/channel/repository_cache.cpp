/*
 * Derives a repository's file path, writes bytes through a temporary name, and turns the document
 * and signature texts into JSON and back. The encoder and decoder must agree on the two member
 * names, or caches already on disk stop decoding. The writer takes plain bytes and knows nothing
 * of their meaning, so icons pass through it as well, and a failed step comes back as text for the
 * user.
 */
#include "channel/repository_cache.h"

#include <array>
#include <system_error>

#include "base/json_decode.h"
#include "base/json_writer.h"
#include "channel/repository_texts.h"
#include "feed/digest.h"
#include "platform/atomic_file.h"

namespace vakro::channel {

namespace fs = std::filesystem;

fs::path repositories_dir(const fs::path& data) {
  return data / "repositories";
}

fs::path repository_cache_path(const fs::path& data, const model::RepositoryConfig& repository) {
  // The newline keeps the parts apart: without it "ab" with "c" and "a" with "bc" would hash
  // alike. Any change to this string gives existing repositories a new folder, and their old
  // caches are no longer found.
  const std::string key = feed::sha256_hex(repository.url + "\n" + repository.public_key);
  return repositories_dir(data) / key / "repository.json";
}

std::expected<void, std::string> write_repository_file(const fs::path& path, std::string_view bytes) {
  if (!path.has_parent_path() || !path.has_filename()) {
    return std::unexpected(std::string(texts::kInvalidRepositoryCache));
  }
  fs::path temporary = path;
  // The extension is replaced, not appended: "repository.json" is first written as
  // "repository.new". It stays in the same folder because a rename in one step needs both names on
  // one filesystem.
  temporary.replace_extension("new");
  // A rename over the old file rather than delete-then-rename: a failure
  // between the two steps would otherwise lose the last good copy.
  const auto replaced = platform::replace_file(path, temporary, bytes);
  if (replaced) return {};
  switch (replaced.error().step) {
    case platform::ReplaceStep::CreateFolder:
      return std::unexpected(std::string(texts::kCannotCreateRepositoryCache));
    case platform::ReplaceStep::CreateTemporary:
    case platform::ReplaceStep::WriteTemporary:
      return std::unexpected(std::string(texts::kCannotSaveRepositoryCache));
    case platform::ReplaceStep::LinkedTarget:
      return std::unexpected(std::string(texts::kCannotReplaceRepositoryCache));
    case platform::ReplaceStep::RefusedFolder:
      return std::unexpected(std::move(replaced.error().refusal));
    // Leaves the switch for the commit text below.
    case platform::ReplaceStep::Replace:
      break;
  }
  return std::unexpected(std::string(texts::kCannotCommitRepositoryCache));
}

std::string encode_cached_repository(const Cached& cached) {
  json::Writer writer(json::Style::Compact);
  writer.begin_object().key("body").string(cached.body).key("signature").optional_string(cached.signature);
  writer.end_object();
  return writer.take();
}

json::Result<Cached> decode_cached_repository(std::string_view text) {
  return json::read_document(text, [](const json::Value& root) -> json::Result<Cached> {
    Cached cached;
    // The readers fill `cached` through references, so it must stay alive until read_record
    // returns; on an error the partly filled value is dropped.
    const std::array fields{
        json::Field{"body", json::Presence::Required, json::into(cached.body, json::read_string)},
        json::Field{"signature", json::Presence::Optional,
                    [&cached](const json::Value& value) {
                      return json::assign(cached.signature, json::read_optional(value, json::read_string));
                    }},
    };
    auto read = json::read_record(root, {.name = "struct Cached"}, fields);
    if (!read) return std::unexpected(std::move(read.error()));
    return cached;
  });
}

}  // namespace vakro::channel
