// Any bytes as a repository document, unsigned and allowed so that every
// input reaches the reader and the rules. A refusal code or a document whose
// products carry its id, never a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "feed/repository_document.h"

namespace {

constexpr std::int64_t kNow = 1'700'003'600;

vakro::model::RepositoryConfig added_repository() {
  vakro::model::RepositoryConfig repository;
  repository.url = "https://repo.example/extra.json";
  // A valid Ed25519 public key (the first test vector of RFC 8032).
  repository.public_key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  return repository;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vakro;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  static const model::RepositoryConfig kRepository = added_repository();
  const auto verified = feed::parse_repository_document(body, std::nullopt, kRepository, true, kNow);
  if (!verified) return 0;
  const feed::RepositoryDocument& document = verified->document;
  if (verified->trust != feed::IndexTrust::UnsignedAllowed ||
      document.products.size() > feed::kMaxRepositoryProducts ||
      !feed::check_repository_document(document, true, kNow)) {
    __builtin_trap();
  }
  for (const feed::RepositoryProduct& product : document.products) {
    if (product.repository_id != document.id || product.unlisted || product.icon_path) __builtin_trap();
  }
  return 0;
}
