/*
 * Builds the built-in repository entry and rebuilds a configured list around it. A stored core
 * entry supplies the details that may vary, the built-in entry overwrites those that may not, and
 * the remaining entries pass through two sets of ids and addresses already taken.
 */
#include "settings/repository_list.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "identity/maker.h"

namespace vakro::settings {
namespace {

bool is_valid_other_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxRepositoryIdBytes && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

RepositoryConfig builtin_repository() {
  RepositoryConfig repository;
  repository.id = kCoreRepositoryId;
  repository.name = {.en = "Vakro repository", .ar = "مستودع Vakro"};
  repository.url = "https://" + std::string(identity::kDownloadHost) + "/repo/vakro.json";
  repository.public_key = identity::kBuiltinKey;
  repository.enabled = true;
  repository.core = true;
  repository.status = RepositoryStatus::Offline;
  return repository;
}

void ensure_core_repository(std::vector<RepositoryConfig>& repositories) {
  const RepositoryConfig builtin = builtin_repository();
  // Id and address must both match. An entry with the core id but another address lends nothing to
  // the core entry and is dropped in the loop below.
  const auto stored_core = std::ranges::find_if(repositories, [&](const RepositoryConfig& repository) {
    return repository.id == builtin.id && repository.url == builtin.url;
  });
  RepositoryConfig core = stored_core != repositories.end() ? *stored_core : builtin;
  core.id = builtin.id;
  core.url = builtin.url;
  core.public_key = builtin.public_key;
  core.enabled = true;
  core.core = true;

  std::unordered_set<std::string> seen_ids{builtin.id};
  std::unordered_set<std::string> seen_urls{builtin.url};
  std::vector<RepositoryConfig> normal;
  normal.reserve(kMaxOtherRepositories + 1);
  normal.push_back(std::move(core));
  // The checks stop at the first failure, so an entry flagged core or with an invalid id claims
  // neither its id nor its address.
  for (RepositoryConfig& repository : repositories) {
    // The core entry is already counted: the loop stops at size 16, one core and fifteen others.
    if (normal.size() > kMaxOtherRepositories) break;
    // An entry dropped for its address has already taken its id.
    const bool keep = !repository.core && repository.id != kCoreRepositoryId &&
                      is_valid_other_id(repository.id) && seen_ids.insert(repository.id).second &&
                      seen_urls.insert(repository.url).second;
    if (keep) normal.push_back(std::move(repository));
  }
  repositories = std::move(normal);
}

}  // namespace vakro::settings
