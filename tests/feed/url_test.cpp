#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "feed/url.h"

namespace vakro::feed {
namespace {

struct Row {
  std::string_view name;
  std::string_view input;
  std::optional<std::string_view> href;  // none: refused
};

TEST(Url, NormalisesWhatTheWhatwgRulesNormalise) {
  const Row rows[] = {
      {"scheme and host lower-cased", "HTTPS://Example.COM/A", "https://example.com/A"},
      {"default https port dropped", "https://h:443/x", "https://h/x"},
      {"default http port dropped", "http://localhost:80", "http://localhost/"},
      {"leading zeros of a port", "https://h:08443/x", "https://h:8443/x"},
      {"empty port", "https://h:/x", "https://h/x"},
      {"other port kept", "https://h:8443", "https://h:8443/"},
      {"dot segments", "https://h/a/./b/../c", "https://h/a/c"},
      {"escaped dot segments", "https://h/a/%2E/b/.%2e/c", "https://h/a/c"},
      {"dot-dot above the root", "https://h/../../x", "https://h/x"},
      {"trailing dot-dot", "https://h/a/b/..", "https://h/a/"},
      {"empty segments kept", "https://h//x", "https://h//x"},
      {"non-ASCII path encoded", "https://h/\xC3\xA9", "https://h/%C3%A9"},
      {"IPv6 shortened", "https://[0:0:0:0:0:0:0:1]:9000/x", "https://[::1]:9000/x"},
      {"IPv6 with IPv4 tail", "https://[::FFFF:127.0.0.1]/", "https://[::ffff:7f00:1]/"},
      {"IPv6 first longest zero run", "https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
      {"plain IPv4", "http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"credentials, query and fragment", "https://u:p@h/x?q=1#f", "https://u:p@h/x?q=1#f"},
  };
  for (const Row& row : rows) {
    const auto url = parse_url(row.input);
    ASSERT_TRUE(url.has_value()) << row.name;
    EXPECT_EQ(url->href(), *row.href) << row.name;
  }
}

TEST(Url, RefusesTextsAClientWouldReadDifferently) {
  const Row rows[] = {
      {"backslash in the path", "https://h/a\\b", std::nullopt},
      {"backslash as a separator", "https:\\\\h/x", std::nullopt},
      {"tab", "https://h/a\tb", std::nullopt},
      {"line feed", "https://h/\nx", std::nullopt},
      {"space inside", "https://h/a b", std::nullopt},
      {"leading space", " https://h/", std::nullopt},
      {"trailing space", "https://h/ ", std::nullopt},
      {"DEL", "https://h/\x7F", std::nullopt},
      {"C1 control", "https://h/\xC2\x85", std::nullopt},
      {"invalid UTF-8", "https://h/\xFF", std::nullopt},
      {"no slashes after the scheme", "https:h/x", std::nullopt},
      {"one slash after the scheme", "https:/h/x", std::nullopt},
      {"empty host", "https:///h/x", std::nullopt},
      {"no host at all", "https://", std::nullopt},
      {"other scheme", "ftp://h/x", std::nullopt},
      {"relative", "/a/b", std::nullopt},
      {"percent-escape in the host", "https://%68/x", std::nullopt},
      {"non-ASCII host",
       "https://b\xC3\xBC"
       "cher.example/",
       std::nullopt},
      {"forbidden host character", "https://a<b/", std::nullopt},
      {"hexadecimal IPv4", "http://0x7f.0.0.1/", std::nullopt},
      {"short IPv4", "http://127.1/", std::nullopt},
      {"octal IPv4", "http://0177.0.0.1/", std::nullopt},
      {"IPv4 with a trailing dot", "http://127.0.0.1./", std::nullopt},
      {"IPv4 out of range", "http://256.0.0.1/", std::nullopt},
      {"port out of range", "https://h:65536/", std::nullopt},
      {"port not a number", "https://h:8a/", std::nullopt},
      {"unclosed IPv6", "https://[::1/", std::nullopt},
      {"nine IPv6 pieces", "https://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"two IPv6 compressions", "https://[1::2::3]/", std::nullopt},
      {"IPv4 tail with a leading zero", "https://[::ffff:127.0.0.01]/", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_FALSE(parse_url(row.input).has_value()) << row.name;
}

TEST(Url, PartsAndOrigin) {
  const auto url = parse_url("https://user:secret@H.example:8443/a/b.json?x=1#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->username, "user");
  EXPECT_EQ(url->password, "secret");
  EXPECT_EQ(url->host, "h.example");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b.json");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(url->origin(), "https://h.example:8443");
  const auto default_port = parse_url("https://h:443/x");
  ASSERT_TRUE(default_port.has_value());
  EXPECT_EQ(default_port->origin(), "https://h");
}

}  // namespace
}  // namespace vakro::feed
