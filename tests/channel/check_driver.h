#pragma once
// A headless update check for tests: repositories, then the channel index,
// the release manifests and the release notes, with what a window would
// receive written as lines. The backend's real update check replaces it.
#include <filesystem>
#include <string>
#include <vector>

#include "channel/channel_context.h"
#include "channel/repository_registry.h"
#include "net/http_agents.h"

namespace vakro::channel::check {

struct CheckWorld {
  const net::HttpAgents& agents;
  std::filesystem::path data;
  RepositoryRegistry& registry;
  const ChannelContext& channel;  // its repository view answers from `registry`
};

// "repositories …", one "offer …" line per published product in publishing
// order, "notes …" per stored notes document, or "failed …".
[[nodiscard]] std::vector<std::string> run_headless_check(const CheckWorld& world);

}  // namespace vakro::channel::check
