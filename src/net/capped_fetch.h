#pragma once
// Small document fetches that never hold more than their cap in memory.
// Each uses one fixed agent of the bundle; every failure is one English text
// that names the server by its host, and 404 has an outcome of its own (an
// empty optional) where an operation accepts it. Stateless: any number of
// calls may run at once on any threads with the same bundle.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_agents.h"

namespace vakro::net {

inline constexpr std::uint64_t kTextLimit = 4 * 1024 * 1024;

// The text after the first "://" up to the next "/"; the whole address when
// it has no "://".
[[nodiscard]] std::string_view address_host(std::string_view url);

// The body of a 200 answer (at most `cap` bytes), on the `documents` agent.
// An announced content-length above the cap is refused before the body is
// read; a body that grows past the cap is cut off.
[[nodiscard]] std::expected<std::optional<std::vector<std::uint8_t>>, std::string> fetch_body_capped(
    const HttpAgents& agents, std::string_view url, std::uint64_t cap);

// The UTF-8 body of a 200 answer, at most `kTextLimit` bytes.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> fetch_text_capped(
    const HttpAgents& agents, std::string_view url);

struct ApiFailure {
  std::optional<std::int64_t> retry_after{};  // seconds, from the answer's "retry-after"
  std::string message{};
  bool rate_limited = false;  // HTTP 429

  bool operator==(const ApiFailure&) const = default;
};

// The body text of a 200 answer on the `api` agent, asked for as JSON; the
// JSON is not parsed here.
[[nodiscard]] std::expected<std::string, ApiFailure> fetch_json_with_retry_after(const HttpAgents& agents,
                                                                                 std::string_view url);

// A redirect answer's "location" header; none when it has no usable one.
struct RedirectLocation {
  std::optional<std::string> location{};

  bool operator==(const RedirectLocation&) const = default;
};

// A HEAD request on the `probe` agent, which follows no redirect.
[[nodiscard]] std::expected<std::optional<RedirectLocation>, std::string> fetch_redirect_location(
    const HttpAgents& agents, std::string_view url);

// A "retry-after" value in seconds; an HTTP date gives none.
[[nodiscard]] std::optional<std::int64_t> parse_retry_after(std::string_view value);

}  // namespace vakro::net
