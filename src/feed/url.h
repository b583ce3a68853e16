#pragma once
// A small parser for absolute http and https addresses, following the WHATWG
// URL rules for these schemes: the scheme and host are lower-cased, the
// scheme's default port is dropped, "." and ".." path segments are resolved
// and the path is percent-encoded where those rules encode it.
//
// It refuses, instead of repairing, every text whose repair would change what
// a checker sees from what an HTTP client fetches: control characters and
// spaces anywhere (the WHATWG rules strip or encode them), "\" anywhere
// (those rules read it as "/"), a missing "//" after the scheme, a
// percent-escape or a non-ASCII character in the host (no IDNA here), and a
// numeric host that is not written as four plain decimal numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vakro::feed {

struct Url {
  std::string scheme{};  // "http" or "https"
  std::string username{};
  std::string password{};
  std::string host{};                     // lower case; an IPv6 address in brackets, in its shortest form
  std::optional<std::uint16_t> port{};    // none for the scheme's default port
  std::string path{};                     // begins with "/"
  std::optional<std::string> query{};     // without its "?"
  std::optional<std::string> fragment{};  // without its "#"

  // Scheme, "://", host, and ":" with the port when it is not the default.
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::string href() const;

  bool operator==(const Url&) const = default;
};

// None when the text is not an absolute http or https address this parser accepts.
[[nodiscard]] std::optional<Url> parse_url(std::string_view text);

}  // namespace vakro::feed
