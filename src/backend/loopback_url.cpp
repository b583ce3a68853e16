/*
 * Takes the address apart step by step, from scheme to host to port, and refuses it at the first
 * part that doesn't fit.
 */
#include "backend/loopback_url.h"

namespace vakro::backend {

bool is_loopback_http_url(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("#/?"));
  // Searched from the end, as "[::1]:80" has colons within its host.
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = authority.substr(0, colon);
  if (host != "[::1]" && host != "127.0.0.1" && host != "localhost") return false;
  std::string_view port = authority.substr(colon + 1);
  if (port.starts_with('+')) port.remove_prefix(1);
  if (port.empty()) return false;
  unsigned value = 0;
  for (const char digit : port) {
    if (digit < '0' || digit > '9') return false;
    value = value * 10 + static_cast<unsigned>(digit - '0');
    // Tested after each digit, so value never passes 655359 and a long port can't overflow it.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace vakro::backend
