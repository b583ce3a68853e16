#pragma once
// The built-in repository and the normal form of the configured repository
// list: the core entry first and once, then at most fifteen other valid,
// distinct entries. Pure functions, callable from any thread.
#include <cstddef>
#include <string_view>
#include <vector>

#include "model/repository_config.h"

namespace vakro::settings {

using model::kCoreRepositoryId;
using model::Localized;
using model::RepositoryConfig;
using model::RepositoryStatus;

inline constexpr std::size_t kMaxOtherRepositories = 15;
// Longest id of a repository the user added.
inline constexpr std::size_t kMaxRepositoryIdBytes = 64;

// The maker's repository: its document on the download host, pinned to the
// built-in key, enabled, core, not yet refreshed (status Offline).
RepositoryConfig builtin_repository();

// Puts the core entry first (an entry with the core id and the built-in
// address keeps its name, counts, refresh time, status and conflicts; its
// id, address and key are the built-in ones and it is enabled), then keeps,
// in order, the first fifteen other entries whose id is valid and whose id
// and address are not taken by the core entry or an entry before them.
void ensure_core_repository(std::vector<RepositoryConfig>& repositories);

}  // namespace vakro::settings
