#pragma once
// The choice of the one proxy that every HTTP agent uses: the standard proxy
// variables of the environment first, then the Windows Internet Settings of
// the current user (from the registry stand-in), whose bypass list always
// holds the loopback names. Proxies are logged by protocol, host and port
// only: credentials never reach a log.
//
// The pure functions take what they read as arguments so tests can feed
// them; `choose_proxy()` reads this process's environment and registry.
// Callable from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"

namespace vakro::net {

using platform::EnvironmentLookup;

inline constexpr std::string_view kProxyLogTarget = "brusvorn_launcher_native::proxy";

// A proxy named in the Internet Settings' ProxyServer text.
struct ProxyAddress {
  std::string host{};  // an IPv6 literal keeps its square brackets
  std::optional<std::uint16_t> port{};

  bool operator==(const ProxyAddress&) const = default;
};

// None when the text names no usable HTTP proxy (only "http" schemes, no
// user information, path, query or fragment).
[[nodiscard]] std::optional<ProxyAddress> parse_proxy_server(std::string_view text);

// The ProxyOverride entries in order, without "<local>".
[[nodiscard]] std::vector<std::string> split_proxy_bypass(std::string_view text);

enum class ProxyProtocol : std::uint8_t { Http, Https, Socks4, Socks4a, Socks5, Socks5h };

// "HTTP", "HTTPS", "SOCKS4", "SOCKS4a", "SOCKS5", "SOCKS5h".
[[nodiscard]] std::string_view protocol_name(ProxyProtocol protocol);
// The protocol's scheme in a proxy address: "http", ..., "socks5h".
[[nodiscard]] std::string_view proxy_scheme(ProxyProtocol protocol);

struct Proxy {
  ProxyProtocol protocol = ProxyProtocol::Http;
  std::string host{};  // an IPv6 literal keeps its square brackets
  std::uint16_t port = 80;
  // From the proxy address of the environment; used to log in to the proxy
  // and nowhere else.
  std::string username{};
  std::string password{};
  // Hosts reached directly, in the client's no-proxy syntax.
  std::vector<std::string> no_proxy{};

  bool operator==(const Proxy&) const = default;
};

// The client's reading of the environment: the first of ALL_PROXY,
// all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy that is valid
// UTF-8 and names a proxy ("[scheme://][user[:password]@]host[:port]"), with
// NO_PROXY or no_proxy as its comma-separated bypass list.
[[nodiscard]] std::optional<Proxy> proxy_from_environment(const EnvironmentLookup& environment);

// An entry of a bypass list in the client's no-proxy syntax: "[::1]"
// becomes "::1" and "*.corp" ".corp"; none for an entry the client cannot
// match (another wildcard, a blank, a comma, a control character).
[[nodiscard]] std::optional<std::string> client_no_proxy_entry(std::string_view entry);

// The environment's proxy, logged, when there is one (the registry is then
// not read); else the enabled HTTP proxy of the Internet Settings; else none.
[[nodiscard]] std::optional<Proxy> choose_proxy(const EnvironmentLookup& environment,
                                                const platform::Registry& registry);
[[nodiscard]] std::optional<Proxy> choose_proxy();

}  // namespace vakro::net
