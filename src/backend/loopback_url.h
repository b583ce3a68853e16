#pragma once
// The one plain-HTTP address the launcher accepts in place of a secure one:
// a local test server on this computer, with its port written out.
#include <string_view>

namespace vakro::backend {

// "http://" (exact bytes), then a host of exactly "[::1]", "127.0.0.1" or
// "localhost", a ":" and a decimal port of 0 to 65535 (one leading "+"
// allowed), then the end or "/", "?" or "#".
[[nodiscard]] bool is_loopback_http_url(std::string_view url);

}  // namespace vakro::backend
