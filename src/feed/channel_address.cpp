/*
 * Turns address text into checked endpoints and paths. Absolute addresses must have a secure
 * origin without credentials, and relative ones must consist of plain path segments. Joined
 * addresses are built only from parts that passed these checks, and a signature's address is its
 * index's address with a suffix.
 */
#include "feed/channel_address.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/unicode.h"
#include "identity/maker.h"

namespace vakro::feed {
namespace {

constexpr std::string_view kChannelMarker = "/channel/";

std::string_view trim_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

bool is_path_character(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '/' || c == '_';
}

bool has_white_space_or_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Decoded by code point, since the bytes 0x80 to 0x9F also occur inside ordinary UTF-8
    // characters and must not be mistaken for controls.
    const char32_t c = unicode::next_code_point(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || unicode::is_white_space(c)) return true;
  }
  return false;
}

// https, or http to a loopback host when allowed; a host and no credentials.
bool is_secure_origin(const Url& url, bool allow_loopback_http) {
  const bool scheme_allowed =
      url.scheme == "https" || (url.scheme == "http" && allow_loopback_http && is_loopback_host(url.host));
  return scheme_allowed && !url.host.empty() && url.username.empty() && url.password.empty();
}

// A secure origin, and no query or fragment.
bool is_secure_address(const Url& url, bool allow_loopback_http) {
  return is_secure_origin(url, allow_loopback_http) && !url.query && !url.fragment;
}

// The parser itself refuses backslashes and the ASCII controls.
std::optional<Url> parse_secure(std::string_view text, bool allow_loopback_http) {
  if (text.size() > kMaxAddressBytes || has_white_space_or_control(text)) return std::nullopt;
  auto url = parse_url(text);
  if (!url || !is_secure_address(*url, allow_loopback_http)) return std::nullopt;
  return url;
}

// Where the path begins in a text the parser accepted: the first "/" after "://".
std::size_t raw_path_start(std::string_view text) {
  const std::size_t authority = text.find("://");
  return authority == std::string_view::npos ? std::string_view::npos : text.find('/', authority + 3);
}

}  // namespace

std::string builtin_feed_base() {
  return fmt::format("https://{}", identity::kDownloadHost);
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool allow_unsigned_from_env(std::optional<std::string_view> value) {
  // An unset variable, an empty one and "true" all give false.
  return value == "1";
}

std::expected<FeedEndpoints, FeedError> feed_config_from_env(std::optional<std::string_view> value) {
  // A value that is not valid UTF-8 counts as unset, so the built-in base is used.
  if (value && !unicode::is_valid_utf8(*value)) value.reset();
  return build_feed_endpoints(value);
}

std::expected<FeedEndpoints, FeedError> build_feed_endpoints(std::optional<std::string_view> base) {
  // Kept in a named variable because `text` may be a view into it until the end of the function.
  const std::string builtin = builtin_feed_base();
  std::string_view text = trim_trailing_slashes(base.value_or(builtin));
  // Accepts the index's full address as well as its base. Trailing slashes are gone by now, so an
  // index address ending in "/" is recognised too; the extra 1 is the slash before the index path.
  if (text.ends_with(fmt::format("/{}", kIndexPath))) text.remove_suffix(kIndexPath.size() + 1);
  if (auto parsed = parse_channel_url(text); !parsed) return std::unexpected(parsed.error());
  auto index_url = join_url(text, kIndexPath);
  if (!index_url) return std::unexpected(index_url.error());
  std::string signature_url = *index_url + std::string(kSignatureSuffix);
  return FeedEndpoints{std::string(text), std::move(*index_url), std::move(signature_url)};
}

std::expected<FeedEndpoints, FeedError> channel_endpoints(std::string_view index_url,
                                                          bool allow_loopback_http) {
  const auto url = parse_secure(index_url, allow_loopback_http);
  if (!url) return std::unexpected(FeedError::InvalidAddress);
  // Only a marker inside the path counts: a host named "channel" is no marker.
  const std::size_t marker = index_url.rfind(kChannelMarker);
  std::string base;
  if (marker != std::string_view::npos && marker >= raw_path_start(index_url)) {
    base = std::string(index_url.substr(0, marker));
  } else {
    base = url->origin();
  }
  return FeedEndpoints{std::move(base), std::string(index_url),
                       std::string(index_url) + std::string(kSignatureSuffix)};
}

std::expected<std::string, FeedError> join_url(std::string_view base, std::string_view relative) {
  if (!is_relative_path(relative)) return std::unexpected(FeedError::InvalidAddress);
  const std::string_view trimmed = trim_trailing_slashes(base);
  if (auto parsed = parse_channel_url(trimmed); !parsed) return std::unexpected(parsed.error());
  return fmt::format("{}/{}", trimmed, relative);
}

std::expected<std::string, FeedError> validate_download_url(std::string_view text) {
  if (is_relative_path(text)) return std::string(text);
  // Tested on the raw text, because URL parsers may treat escaped dots such as "%2e%2e" as a ".."
  // segment and resolve them.
  if (text.find_first_of("#%?\\") != std::string_view::npos)
    return std::unexpected(FeedError::InvalidAddress);
  auto parsed = parse_channel_url(text);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string_view path = parsed->path;
  if (!path.starts_with('/') || !is_relative_path(path.substr(1)))
    return std::unexpected(FeedError::InvalidAddress);
  // The raw path too: the parser would have cleaned "." and ".." segments and
  // empty ones away.
  const std::size_t raw_path = raw_path_start(text);
  if (raw_path == std::string_view::npos || !is_relative_path(text.substr(raw_path + 1))) {
    return std::unexpected(FeedError::InvalidAddress);
  }
  return std::string(path.substr(1));
}

bool parse_secure_url(std::string_view text, bool allow_loopback_http) {
  return parse_secure(text, allow_loopback_http).has_value();
}

std::expected<Url, FeedError> parse_channel_url(std::string_view text) {
  auto url = parse_url(text);
  // Plain http to a loopback host is accepted here without a switch, unlike in parse_secure_url.
  if (!url || !is_secure_address(*url, true)) return std::unexpected(FeedError::InvalidAddress);
  return std::move(*url);
}

bool is_secure_redirect_target(const Url& url) {
  // A redirect may carry a query or fragment, which the other address checks refuse.
  return is_secure_origin(url, true);
}

bool is_relative_path(std::string_view text) {
  if (text.empty() || text.size() > kMaxAddressBytes) return false;
  for (char c : text) {
    if (!is_path_character(c)) return false;
  }
  // The bound includes text.size() so that "a/b/" yields a last, empty segment and is refused, as
  // are "/a" and "a//b".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    const std::string_view segment = text.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool url_path_has_extension(const Url& url, std::string_view extension) {
  // The added dot makes "zip" match "/a.ZIP" but not "/azip". Only the path is examined, so a
  // query cannot supply the ending.
  return ascii_lowercase(url.path).ends_with(fmt::format(".{}", ascii_lowercase(extension)));
}

}  // namespace vakro::feed
