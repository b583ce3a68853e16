/*
 * Turns the text of an absolute http or https address into its parts in a normalized spelling, or
 * into no value when a rule is broken. parse_url first refuses unwanted characters, then cuts off
 * the scheme, fragment, query, path, user information and port until the host is left.
 * normalize_path rewrites the path; parse_host sends bracketed text through the IPv6 parser and
 * serializer and tests other hosts as a domain or an IPv4 address. Url::href and Url::origin join
 * the parts again, and no state is kept between calls.
 */
#include "feed/url.h"

#include <array>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/unicode.h"

namespace vakro::feed {
namespace {

using Ipv6 = std::array<std::uint16_t, 8>;

// Valid UTF-8 without controls (C0, DEL, C1), spaces or "\".
bool has_only_fetchable_characters(std::string_view text) {
  // The encoding is checked first because the loop steps by whole code points; next_code_point
  // moves pos on, as the loop has no increment of its own.
  if (!unicode::is_valid_utf8(text)) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = unicode::next_code_point(text, pos);
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'\\') return false;
  }
  return true;
}

// The WHATWG IPv6 parser.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  // piece is the index of the next piece to fill, and compress is the index just after a "::". The
  // "::" itself advances piece by one, so it stands for at least one zero piece.
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return std::nullopt;
    if (in[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4) {
      const auto digit = hex_digit_value(at(p));
      if (!digit) break;
      value = value * 16 + *digit;
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || piece > 6) return std::nullopt;
      p -= length;
      int numbers_seen = 0;
      while (p < in.size()) {
        if (numbers_seen > 0) {
          if (in[p] != '.' || numbers_seen >= 4) return std::nullopt;
          ++p;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        std::optional<std::uint32_t> number;
        while (is_ascii_digit(at(p))) {
          const auto digit = static_cast<std::uint32_t>(in[p] - '0');
          if (number == 0u) return std::nullopt;  // a leading zero
          number = number.value_or(0) * 10 + digit;
          if (*number > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something: "1:" is refused here, while "1::" goes on to
      // the compression branch.
      if (p == in.size()) return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces after the gap are swapped to the end, last one first, and the zeros they replace
    // fill the gap. "1::2:3" arrives as 1, 0, 2, 3 with piece 4 and compress 2; swaps is 2, so
    // index 3 goes to 7 and index 2 to 6, giving 1:0:0:0:0:0:2:3.
    std::size_t swaps = piece - *compress;
    for (std::size_t i = 7; i != 0 && swaps > 0; --i, --swaps)
      std::swap(address[i], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hexadecimal pieces, the first longest run of two or more zero
// pieces written as "::".
std::string serialize_ipv6(const Ipv6& address) {
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end == i ? i + 1 : end;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i >= *compress && i < *compress + best) {
      // The piece before the run has already written its colon, so one more completes the "::"; a
      // run at index 0 needs both. 1:0:0:0:0:0:2:3 comes out as "[1::2:3]".
      if (i == *compress) out += i == 0 ? "::" : ":";
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

// The WHATWG rules read a host whose last label is a number as an IPv4
// address, also in hexadecimal, octal or with fewer than four parts.
bool ends_in_a_number(std::string_view host) {
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    labels.push_back(
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // One empty last label is dropped, so "1.2.3.4." counts as ending in a number; is_plain_ipv4
  // then refuses it for its empty fifth part.
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  std::string_view last = labels.back();
  if (last.starts_with("0x") || last.starts_with("0X")) {
    last.remove_prefix(2);
    for (char c : last) {
      if (!is_ascii_hex_digit(c)) return false;
    }
    return true;
  }
  if (last.empty()) return false;
  for (char c : last) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// Four decimal numbers 0 to 255 without leading zeros.
bool is_plain_ipv4(std::string_view host) {
  int parts = 0;
  // start may equal the size, so that an empty part after a final dot is still seen and refused.
  // After the last part start is size + 1, which ends the loop.
  for (std::size_t start = 0; start <= host.size(); ++parts) {
    std::size_t dot = host.find('.', start);
    if (dot == std::string_view::npos) dot = host.size();
    const std::string_view part = host.substr(start, dot - start);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() ||
        value > 255 || (part.size() > 1 && part[0] == '0')) {
      return false;
    }
    start = dot + 1;
  }
  return parts == 4;
}

bool is_forbidden_domain_character(char c) {
  constexpr std::string_view kForbidden = "#/:<>?@[]^|%";
  return kForbidden.find(c) != std::string_view::npos;
}

std::optional<std::string> parse_host(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Must come before the character loop, which refuses brackets and colons.
  if (text.front() == '[') {
    if (text.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(text.substr(1, text.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || is_forbidden_domain_character(c)) return std::nullopt;
  }
  std::string host = ascii_lowercase(text);
  if (ends_in_a_number(host) && !is_plain_ipv4(host)) return std::nullopt;
  return host;
}

// Digits only, at most 65535; an empty port is no port.
bool parse_port(std::string_view text, std::optional<std::uint16_t>& port) {
  if (text.empty()) return true;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps value at 655359 or less, so a long text cannot wrap around.
    // Leading zeros are accepted: "0080" is port 80.
    if (value > 65535) return false;
  }
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || ascii_lowercase(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const std::string lowered = ascii_lowercase(segment);
  return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// The WHATWG path percent-encode set, less what has_only_fetchable_characters
// already refused.
void append_path_encoded(std::string& out, std::string_view segment) {
  // "%" is not in the set, so escapes already in the path pass through once and are not encoded
  // again. Other bytes are encoded one by one: the UTF-8 bytes C3 A9 become "%C3%A9".
  constexpr std::string_view kEncoded = "\"<>`{}";
  for (char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || kEncoded.find(c) != std::string_view::npos) {
      out += fmt::format("%{:02X}", byte);
    } else {
      out += c;
    }
  }
}

// Resolves "." and ".." segments the way the WHATWG path state does.
std::string normalize_path(std::string_view raw) {
  if (raw.starts_with('/')) raw.remove_prefix(1);
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    const std::size_t slash = raw.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = raw.substr(start, last ? std::string_view::npos : slash - start);
    // ".." removes the segment before it, or nothing at the root: "/a/../../b" becomes "/b". A dot
    // segment at the end leaves an empty one, which keeps the final slash: "/a/b/.." becomes
    // "/a/". Empty segments elsewhere stay, so "/a//b" is unchanged.
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string path;
  for (std::string_view segment : segments) {
    path += '/';
    append_path_encoded(path, segment);
  }
  return path.empty() ? "/" : path;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::string Url::origin() const {
  return port ? fmt::format("{}://{}:{}", scheme, host, *port) : fmt::format("{}://{}", scheme, host);
}

std::string Url::href() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += '@';
  }
  out += host;
  if (port) out += fmt::format(":{}", *port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<Url> parse_url(std::string_view text) {
  if (!has_only_fetchable_characters(text)) return std::nullopt;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(text[0])) return std::nullopt;
  Url url;
  url.scheme = ascii_lowercase(text.substr(0, colon));
  const auto default_port_of_scheme = default_port(url.scheme);
  if (!default_port_of_scheme) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);

  // The fragment is cut off before the query and the query before the path, because a fragment may
  // contain "?" and "/", and a query "/". An "@" or ":" in them then cannot be taken for part of
  // the authority. Query and fragment are kept as written; percent-encoding is applied to the path
  // alone.
  const std::size_t fragment_at = rest.find('#');
  if (fragment_at != std::string_view::npos) {
    url.fragment = std::string(rest.substr(fragment_at + 1));
    rest = rest.substr(0, fragment_at);
  }
  const std::size_t query_at = rest.find('?');
  if (query_at != std::string_view::npos) {
    url.query = std::string(rest.substr(query_at + 1));
    rest = rest.substr(0, query_at);
  }
  const std::size_t path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  url.path = normalize_path(path_at == std::string_view::npos ? std::string_view{} : rest.substr(path_at));

  // The last "@" ends the user information, so "a@b@host" names host. Within it the first ":"
  // starts the password, which may contain further colons.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const std::size_t split = userinfo.find(':');
    url.username = std::string(userinfo.substr(0, split));
    if (split != std::string_view::npos) url.password = std::string(userinfo.substr(split + 1));
    authority.remove_prefix(at + 1);
  }
  // The port's colon is the first one outside an IPv6 address's brackets.
  const std::size_t host_end = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  if (host_end == 0) return std::nullopt;  // "[" without "]"
  const std::string_view host_text = authority.substr(0, host_end);
  std::string_view port_text = host_end < authority.size() ? authority.substr(host_end) : std::string_view{};
  if (!port_text.empty()) {
    if (port_text.front() != ':') return std::nullopt;
    port_text.remove_prefix(1);
  }
  auto host = parse_host(host_text);
  if (!host || !parse_port(port_text, url.port)) return std::nullopt;
  url.host = std::move(*host);
  if (url.port == default_port_of_scheme) url.port.reset();
  return url;
}

}  // namespace vakro::feed
