#pragma once
// The four HTTP agents that every network access goes through, built once at
// start on the main thread and then shared by every job: copies of the
// bundle share the agents' settings and connections. The proxy, the redirect
// limit, the user agent and the token are fixed when the bundle is built.
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "net/proxy.h"
#include "platform/registry.h"

namespace vakro::net {

inline constexpr std::string_view kHttpLogTarget = "brusvorn_launcher_native::http";

struct HttpAgents {
  // The code-hosting token; no request sends it and nothing logs it.
  std::optional<std::string> token;
  Agent documents;  // capped document fetches
  Agent api;        // the release-information call
  Agent probe;      // the redirect probe; never follows a redirect
  Agent download;   // resumable downloads
};

// What building the bundle reads, so tests can feed it. Whoever builds the
// agents gives the launcher's user agent and the active catalogue record's
// signed-channel flag.
struct AgentSources {
  EnvironmentLookup environment;
  const platform::Registry& registry;
  // Sent with every request: "VakroLauncher/" and the launcher's version.
  std::string user_agent{};
  bool signed_channel = true;
};

// Never fails: a TLS or proxy problem shows up as a transport failure of the
// request that meets it.
[[nodiscard]] HttpAgents build_http_agents(const AgentSources& sources);

}  // namespace vakro::net
