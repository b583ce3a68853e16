#pragma once
// Adding a repository: proves, before anything is stored, that the address
// serves a document signed by the given key, that the repository is new and
// that its icons can be had; then caches the document. The configured list
// is not changed: the window adds the returned record to its settings.
// Runs on its own worker thread beside the update check.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "channel/repository_refresh.h"
#include "model/repository_config.h"
#include "net/http_agents.h"

namespace vakro::channel {

// The new record (status Ok, refreshed now), or the text for the user.
[[nodiscard]] std::expected<model::RepositoryConfig, std::string> add_repository(
    const net::HttpAgents& agents, const std::filesystem::path& data, std::string_view address,
    std::string_view key, const RepositoryContext& context);

}  // namespace vakro::channel
