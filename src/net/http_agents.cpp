/*
 * Builds the four agents from one proxy choice and one user agent, so they differ only in
 * time-outs and redirect limit. A signed channel gets no token and follows no redirects.
 */
#include "net/http_agents.h"

#include <chrono>

#include "base/unicode.h"

namespace vakro::net {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRedirectLimit = 10;

std::optional<std::string> read_token(const AgentSources& sources) {
  if (sources.signed_channel) return std::nullopt;
  const std::optional<std::string> value = sources.environment("BRUSVORN_LAUNCHER_GITHUB_TOKEN");
  if (!value || !unicode::is_valid_utf8(*value)) return std::nullopt;
  const std::string_view token = unicode::trim_white_space(*value);
  // A variable holding only white space counts as unset.
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

}  // namespace

HttpAgents build_http_agents(const AgentSources& sources) {
  const std::optional<Proxy> proxy = choose_proxy(sources.environment, sources.registry);
  // At 0 the agent hands a redirect answer to the sink instead of following it.
  const auto redirect_limit = [&] { return sources.signed_channel ? 0 : kRedirectLimit; };
  const auto make = [&](AgentConfig config) {
    config.proxy = proxy;
    config.user_agent = sources.user_agent;
    return Agent(std::move(config));
  };
  Agent documents = make({.overall_timeout = 20s, .max_redirects = redirect_limit()});
  // The 10 s include connecting: a connection made after 4 s leaves 6 s.
  Agent api = make({.overall_timeout = 10s, .connect_timeout = 5s, .max_redirects = redirect_limit()});
  Agent probe = make({.overall_timeout = 20s, .max_redirects = 0});
  // No overall limit: each hop's head wait and body are timed separately, the body's 300 s
  // starting at its head.
  Agent download = make(
      {.connect_timeout = 20s, .head_timeout = 60s, .body_timeout = 300s, .max_redirects = redirect_limit()});
  return HttpAgents{.token = read_token(sources),
                    .documents = std::move(documents),
                    .api = std::move(api),
                    .probe = std::move(probe),
                    .download = std::move(download)};
}

}  // namespace vakro::net
