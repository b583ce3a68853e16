#pragma once
// What the network tests share: agents built from a fed environment and
// registry (never this process's own), and the test server they trust.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/launcher_identity.h"
#include "net/http_agents.h"
#include "platform/system_fakes.h"
#include "support/https_test_server.h"

namespace vakro::net::testing {

// The results of the capped fetches, to compare with.
template <typename T>
std::expected<std::optional<T>, std::string> found(T value) {
  return std::optional<T>(std::move(value));
}
template <typename T>
std::expected<std::optional<T>, std::string> not_found() {
  return std::optional<T>();
}

// An environment of the listed variables only.
inline EnvironmentLookup fed_environment(std::map<std::string, std::string, std::less<>> variables = {}) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Agents with no proxy and the launcher's user agent, built with the
// signed-channel flag `signed_channel`.
inline HttpAgents direct_agents(bool signed_channel = true,
                                EnvironmentLookup environment = fed_environment()) {
  const platform::testing::MemoryRegistry registry;
  return build_http_agents({.environment = std::move(environment),
                            .registry = registry,
                            .user_agent = std::string(catalog::kLauncherUserAgent),
                            .signed_channel = signed_channel});
}

// A started test server whose authority the client trusts.
class ServerTest {
 protected:
  vakro::testing::HttpsTestServer server;
  vakro::testing::TrustedTestAuthority trust{server.ca_file()};
};

}  // namespace vakro::net::testing
