// Any bytes as an address. A parsed address is in its normal form, keeps its
// user information, query and fragment as they stand in the input, and its
// written form parses to the same parts and writes the same text again; its
// origin parses to the same scheme, host and port.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "feed/url.h"

namespace {

using vakro::feed::Url;

bool is_normal(const Url& url) {
  if (url.scheme != "http" && url.scheme != "https") return false;
  if (url.host.empty() || std::ranges::any_of(url.host, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return false;
  }
  if (!url.path.starts_with('/')) return false;
  const std::uint16_t default_port = url.scheme == "http" ? 80 : 443;
  return url.port != default_port;
}

bool kept_as_written(const Url& url, std::string_view text) {
  const auto inside = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
  return inside(url.username) && inside(url.password) && inside(url.query.value_or("")) &&
         inside(url.fragment.value_or(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = vakro::feed::parse_url(text);
  if (!url) return 0;
  if (!is_normal(*url) || !kept_as_written(*url, text)) __builtin_trap();
  const std::string href = url->href();
  const auto again = vakro::feed::parse_url(href);
  if (!again || *again != *url || again->href() != href) __builtin_trap();
  const auto origin = vakro::feed::parse_url(url->origin());
  if (!origin || origin->scheme != url->scheme || origin->host != url->host || origin->port != url->port ||
      origin->path != "/") {
    __builtin_trap();
  }
  return 0;
}
