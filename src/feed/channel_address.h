#pragma once
// The addresses of the signed road: the channel's base, index and signature
// addresses, the secure-address rule of repositories and catalogues, and the
// relative paths that a channel index gives. Every refusal is InvalidAddress.
// Pure: the values of VEZUZORARI_FEED and VEZUZORARI_ALLOW_UNSIGNED are
// handed in by the caller.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "feed/feed_error.h"
#include "feed/url.h"

namespace vakro::feed {

struct FeedEndpoints {
  std::string base{};
  std::string index_url{};
  std::string signature_url{};  // index_url + ".sig"

  bool operator==(const FeedEndpoints&) const = default;
};

inline constexpr std::string_view kIndexPath = "channel/beta/index.json";
inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::size_t kMaxAddressBytes = 2048;

// "https://" and the maker's download host.
[[nodiscard]] std::string builtin_feed_base();

// localhost, 127.0.0.1 or [::1], as the parser writes hosts.
[[nodiscard]] bool is_loopback_host(std::string_view host);

// True only for exactly "1".
[[nodiscard]] bool allow_unsigned_from_env(std::optional<std::string_view> value);

// An unset variable, or one that is not valid UTF-8, means the built-in
// channel; an empty one is refused.
[[nodiscard]] std::expected<FeedEndpoints, FeedError> feed_config_from_env(
    std::optional<std::string_view> value);

// A base address, or a full index address, of a channel; none for the built-in one.
[[nodiscard]] std::expected<FeedEndpoints, FeedError> build_feed_endpoints(
    std::optional<std::string_view> base);

// The endpoints of a channel named by its index address.
[[nodiscard]] std::expected<FeedEndpoints, FeedError> channel_endpoints(std::string_view index_url,
                                                                        bool allow_loopback_http);

// The base without its trailing "/", then "/" and the path, as text.
[[nodiscard]] std::expected<std::string, FeedError> join_url(std::string_view base,
                                                             std::string_view relative);

// An entry's address as a path relative to the channel: the host of an
// absolute address is dropped, so the channel's own server serves it.
[[nodiscard]] std::expected<std::string, FeedError> validate_download_url(std::string_view text);

// https, or http to a loopback host when allowed; no credentials, query or
// fragment.
[[nodiscard]] bool parse_secure_url(std::string_view text, bool allow_loopback_http);

// https, or http to a loopback host; no credentials, query or fragment.
[[nodiscard]] std::expected<Url, FeedError> parse_channel_url(std::string_view text);

// Where a followed redirect may lead: https, or http to a loopback host; a
// host and no credentials. A query and a fragment may stay: servers redirect
// downloads to signed addresses that carry one.
[[nodiscard]] bool is_secure_redirect_target(const Url& url);

// 1 to 2,048 bytes of ASCII letters, digits, "-", ".", "/" and "_", in
// non-empty segments that are neither "." nor "..".
[[nodiscard]] bool is_relative_path(std::string_view text);

// The path ends with "." and the extension, both compared in ASCII lower case.
[[nodiscard]] bool url_path_has_extension(const Url& url, std::string_view extension);

}  // namespace vakro::feed
