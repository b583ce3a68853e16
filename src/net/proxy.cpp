/*
 * Settles on at most one proxy by trying two sources in turn and turning either into the same
 * structure. Environment values are full proxy addresses and go through libcurl's URL parser; the
 * registry's server text has its own looser format and is taken apart by hand, then shown to
 * libcurl before it is accepted. Bypass entries from both sources pass through one filter that
 * rewrites them for the client. Unusable input never raises an error: it yields none, and the
 * search moves on or ends in a direct connection.
 */
#include "net/proxy.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/ascii.h"
#include "base/log.h"
#include "base/unicode.h"
#include "net/curl_library.h"
#include "net/header_values.h"
#include "platform/system_registry.h"

namespace vakro::net {
namespace {

constexpr std::string_view kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr std::string_view kWindowsSettings = "Windows proxy settings";
// Put ahead of the user's bypass entries when the proxy comes from the registry; the brackets of
// the last one are removed by client_no_proxy_entry.
constexpr std::array<std::string_view, 3> kLoopbackNames{"localhost", "127.0.0.1", "[::1]"};

struct UrlHandleFree {
  void operator()(CURLU* handle) const { curl_library().url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

struct ProtocolSpelling {
  std::string_view scheme;
  ProxyProtocol protocol;
  std::uint16_t default_port;
};
// Read in both directions: parse_proxy_url maps a scheme to its protocol and default port, and
// proxy_scheme maps a protocol back to its scheme. A new protocol needs a row here and a case in
// protocol_name.
constexpr std::array<ProtocolSpelling, 6> kProtocols{{
    {"http", ProxyProtocol::Http, 80},
    {"https", ProxyProtocol::Https, 443},
    {"socks4", ProxyProtocol::Socks4, 1080},
    {"socks4a", ProxyProtocol::Socks4a, 1080},
    {"socks5", ProxyProtocol::Socks5, 1080},
    {"socks5h", ProxyProtocol::Socks5h, 1080},
}};

// Pieces between ";" and " ", trimmed, empty ones dropped.
std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // The last piece ends at text.size(), which sets start one past it and stops the loop. "a; b"
  // gives "a", an empty piece between ";" and the blank, which is dropped, and "b".
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("; ", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = unicode::trim_white_space(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = end + 1;
  }
  return pieces;
}

// A decimal port; one leading "+" is accepted.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_unsigned_decimal(text);
  // Checked before the cast, which would otherwise wrap 65536 to port 0.
  if (!value || *value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// The value of the "https" entry of a per-protocol list, else of the "http" one.
std::optional<std::string_view> per_protocol_value(const std::vector<std::string_view>& pieces) {
  // The wanted names form the outer loop so that "https" wins wherever it stands:
  // "http=a:1;https=b:2" gives "b:2".
  for (std::string_view wanted : {"https", "http"}) {
    for (std::string_view piece : pieces) {
      const std::size_t equals = piece.find('=');
      if (equals == std::string_view::npos) continue;
      if (equals_ignoring_ascii_case(unicode::trim_white_space(piece.substr(0, equals)), wanted))
        return unicode::trim_white_space(piece.substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::optional<ProxyAddress> parse_host_and_port(std::string_view value) {
  // An IPv6 literal has colons of its own, so the port is looked for only after the bracket:
  // "[::1]:8080" gives host "[::1]" and port 8080. Text after the bracket that does not start with
  // ":" makes the whole value unusable.
  if (value.starts_with('[')) {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    ProxyAddress address{.host = std::string(value.substr(0, close + 1)), .port = std::nullopt};
    const std::string_view rest = value.substr(close + 1);
    if (rest.empty()) return address;
    if (!rest.starts_with(':')) return std::nullopt;
    address.port = parse_port(rest.substr(1));
    if (!address.port) return std::nullopt;
    return address;
  }
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return ProxyAddress{.host = std::string(value), .port = std::nullopt};
  // A value such as ":8080" has a port but no host.
  if (colon == 0) return std::nullopt;
  const std::optional<std::uint16_t> port = parse_port(value.substr(colon + 1));
  if (!port) return std::nullopt;
  return ProxyAddress{.host = std::string(value.substr(0, colon)), .port = port};
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  // libcurl allocates the text, so it is copied and then released with the library's own free. A
  // part the address lacks comes back as an error code and so as none.
  if (curl_library().url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string result(text);
  curl_library().free(text);
  return result;
}

// A proxy address as the client reads it from the environment; "http" when
// it names no scheme.
std::optional<Proxy> parse_proxy_url(std::string_view text) {
  text = unicode::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  std::string address(text);
  if (address.find("://") == std::string::npos) address.insert(0, "http://");
  const CurlLibrary& curl = curl_library();
  if (!curl.ok()) return std::nullopt;
  UrlHandle url(curl.url());
  // The flag lets the parser accept schemes it has no transfer support for, which the SOCKS ones
  // need; the table below then decides which schemes count.
  if (!url || curl.url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  for (const ProtocolSpelling& spelling : kProtocols) {
    if (!equals_ignoring_ascii_case(*scheme, spelling.scheme)) continue;
    Proxy proxy{.protocol = spelling.protocol, .host = *host, .port = spelling.default_port};
    if (const std::optional<std::string> port = url_part(url.get(), CURLUPART_PORT)) {
      const std::optional<std::uint16_t> number = parse_port(*port);
      if (!number) return std::nullopt;
      proxy.port = *number;
    }
    // Credentials are percent-encoded in an address, so "p%40ss" is stored as "p@ss". A part that
    // is absent or cannot be decoded becomes an empty string.
    proxy.username = url_part(url.get(), CURLUPART_USER, CURLU_URLDECODE).value_or("");
    proxy.password = url_part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE).value_or("");
    return proxy;
  }
  return std::nullopt;
}

std::optional<std::string> valid_variable(const EnvironmentLookup& environment, std::string_view name) {
  std::optional<std::string> value = environment(name);
  // Text that is not valid UTF-8 counts as unset, so callers go on to their next variable.
  if (!value || !unicode::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::vector<std::string> environment_no_proxy(const EnvironmentLookup& environment) {
  std::optional<std::string> list = valid_variable(environment, "NO_PROXY");
  // The lower-case name is a fallback, not an addition: the two lists are never merged, and a
  // valid but empty NO_PROXY still hides no_proxy.
  if (!list) list = valid_variable(environment, "no_proxy");
  std::vector<std::string> entries;
  if (!list) return entries;
  std::size_t start = 0;
  while (start <= list->size()) {
    std::size_t comma = list->find(',', start);
    if (comma == std::string::npos) comma = list->size();
    const std::string_view entry =
        unicode::trim_white_space(std::string_view(*list).substr(start, comma - start));
    if (!entry.empty())
      if (std::optional<std::string> accepted = client_no_proxy_entry(entry)) entries.push_back(*accepted);
    start = comma + 1;
  }
  return entries;
}

// A text value (REG_SZ or REG_EXPAND_SZ, not expanded) without its closing NULs.
std::optional<std::string> read_text(const platform::RegistryKey& key, std::string_view name) {
  const auto value = key.read_value(name);
  // A value of any other registry type is treated as if it were missing.
  if (!value || (value->type != platform::ValueType::Sz && value->type != platform::ValueType::ExpandSz))
    return std::nullopt;
  std::string text = platform::decode_utf16le(value->data);
  while (text.ends_with('\0')) text.pop_back();
  return text;
}

// ProxyEnable counts only as a 4-byte DWORD, in either byte order; any
// byte other than 0 makes it non-zero in both.
bool proxy_enabled(const platform::RegistryKey& key) {
  const auto value = key.read_value("ProxyEnable");
  if (!value || value->data.size() != 4) return false;
  if (value->type != platform::ValueType::Dword && value->type != platform::ValueType::DwordBigEndian)
    return false;
  return std::ranges::any_of(value->data, [](std::uint8_t byte) { return byte != 0; });
}

// The client's reason for refusing a proxy, if it does.
std::optional<std::string> client_refusal(const Proxy& proxy) {
  const CurlLibrary& curl = curl_library();
  if (!curl.ok()) return curl.failure;
  UrlHandle url(curl.url());
  if (!url) return "out of memory";
  const std::string address = "http://" + proxy.host + ":" + std::to_string(proxy.port);
  const CURLUcode code = curl.url_set(url.get(), CURLUPART_URL, address.c_str(), 0);
  if (code != CURLUE_OK) return std::string(curl.url_strerror(code));
  return std::nullopt;
}

std::optional<Proxy> proxy_from_internet_settings(const platform::Registry& registry) {
  const auto key = registry.open_key(platform::kCurrentUser, kInternetSettingsKey);
  if (!key || !proxy_enabled(*key)) return std::nullopt;
  const std::optional<std::string> server = read_text(*key, "ProxyServer");
  if (!server) return std::nullopt;
  // A missing bypass list is not a failure; the proxy then has only the loopback names.
  const std::string bypass = read_text(*key, "ProxyOverride").value_or("");
  const std::optional<ProxyAddress> address = parse_proxy_server(*server);
  if (!address) return std::nullopt;

  Proxy proxy{.protocol = ProxyProtocol::Http, .host = address->host, .port = address->port.value_or(80)};
  std::vector<std::string> entries(kLoopbackNames.begin(), kLoopbackNames.end());
  for (std::string& entry : split_proxy_bypass(bypass)) entries.push_back(std::move(entry));
  for (const std::string& entry : entries)
    if (std::optional<std::string> accepted = client_no_proxy_entry(entry))
      proxy.no_proxy.push_back(*accepted);

  // The text was split by hand, so a host with characters that are illegal in an address is first
  // noticed here. Refusing it now means a direct connection instead of a proxy that fails on each
  // request.
  if (const std::optional<std::string> refusal = client_refusal(proxy)) {
    log::warn(kProxyLogTarget, "ignoring the proxy in {} ({}); connecting directly", kWindowsSettings,
              *refusal);
    return std::nullopt;
  }
  log::info(kProxyLogTarget, "HTTP proxy: {} {}:{} (from {})", protocol_name(proxy.protocol), proxy.host,
            proxy.port, kWindowsSettings);
  return proxy;
}

}  // namespace

std::optional<ProxyAddress> parse_proxy_server(std::string_view text) {
  const std::vector<std::string_view> pieces = split_pieces(text);
  if (pieces.empty()) return std::nullopt;
  // A single "=" turns the whole text into a per-protocol list, in which pieces without "=" are
  // ignored. Otherwise only the first piece is used.
  const bool per_protocol =
      std::ranges::any_of(pieces, [](std::string_view piece) { return piece.contains('='); });
  std::string_view value = pieces.front();
  if (per_protocol) {
    const std::optional<std::string_view> chosen = per_protocol_value(pieces);
    if (!chosen) return std::nullopt;
    value = *chosen;
  }
  if (const std::size_t separator = value.find("://"); separator != std::string_view::npos) {
    if (!equals_ignoring_ascii_case(value.substr(0, separator), "http")) return std::nullopt;
    value.remove_prefix(separator + 3);
  }
  while (value.ends_with('/')) value.remove_suffix(1);
  if (value.empty() || value.find_first_of("#/?@") != std::string_view::npos) return std::nullopt;
  return parse_host_and_port(value);
}

std::vector<std::string> split_proxy_bypass(std::string_view text) {
  std::vector<std::string> entries;
  for (std::string_view piece : split_pieces(text))
    if (!equals_ignoring_ascii_case(piece, "<local>")) entries.emplace_back(piece);
  return entries;
}

std::string_view protocol_name(ProxyProtocol protocol) {
  switch (protocol) {
    case ProxyProtocol::Http:
      return "HTTP";
    case ProxyProtocol::Https:
      return "HTTPS";
    case ProxyProtocol::Socks4:
      return "SOCKS4";
    case ProxyProtocol::Socks4a:
      return "SOCKS4a";
    case ProxyProtocol::Socks5:
      return "SOCKS5";
    case ProxyProtocol::Socks5h:
      return "SOCKS5h";
  }
  // Reached only for a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new protocol lacks a case.
  return "HTTP";
}

std::string_view proxy_scheme(ProxyProtocol protocol) {
  const auto found = std::ranges::find(kProtocols, protocol, &ProtocolSpelling::protocol);
  return found == kProtocols.end() ? "http" : found->scheme;
}

std::optional<Proxy> proxy_from_environment(const EnvironmentLookup& environment) {
  for (std::string_view name :
       {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const std::optional<std::string> value = valid_variable(environment, name);
    if (!value) continue;
    std::optional<Proxy> proxy = parse_proxy_url(*value);
    if (!proxy) continue;
    proxy->no_proxy = environment_no_proxy(environment);
    return proxy;
  }
  return std::nullopt;
}

std::optional<std::string> client_no_proxy_entry(std::string_view entry) {
  const bool unusable = std::ranges::any_of(entry, [](char c) {
    // Compared as unsigned, since a UTF-8 byte of 0x80 or more could be negative as a char and be
    // taken for a control character.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == ',';
  });
  if (entry.empty() || unusable) return std::nullopt;
  // A lone "*" is kept because the client reads it as "every host"; it must be let through before
  // the wildcard test below.
  if (entry == "*") return std::string(entry);
  // Only the star is removed, so "*.corp" keeps its dot, and a star anywhere else is refused by
  // the next line.
  if (entry.starts_with("*.")) entry.remove_prefix(1);
  if (entry.contains('*')) return std::nullopt;
  if (entry.starts_with('[')) {
    // The size test refuses "[]", which would leave an empty entry; "[::1]" has 5 characters and
    // keeps the middle 3.
    if (!entry.ends_with(']') || entry.size() < 3) return std::nullopt;
    entry = entry.substr(1, entry.size() - 2);
  }
  // A lone "." is what "*." has become by this point.
  if (entry.find_first_of("[]") != std::string_view::npos || entry == ".") return std::nullopt;
  return std::string(entry);
}

std::optional<Proxy> choose_proxy(const EnvironmentLookup& environment, const platform::Registry& registry) {
  if (std::optional<Proxy> proxy = proxy_from_environment(environment)) {
    log::info(kProxyLogTarget, "HTTP proxy: {} {}:{} (from environment variables)",
              protocol_name(proxy->protocol), proxy->host, proxy->port);
    return proxy;
  }
  return proxy_from_internet_settings(registry);
}

std::optional<Proxy> choose_proxy() {
  return choose_proxy(platform::process_environment(), platform::machine_registry());
}

}  // namespace vakro::net
