/*
 * Checks the address rules of the feed with tables of accepted and refused texts. Relative paths,
 * secure addresses and redirect targets are plain yes-or-no questions; the later tests cover
 * building endpoints, joining a base with a path and reducing a download address to its path,
 * where a refusal is the InvalidAddress error. Plain http is accepted for loopback hosts alone.
 * Environment values are passed in as arguments, so no test changes the process environment.
 */
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "feed/channel_address.h"
#include "identity/maker.h"

namespace vakro::feed {
namespace {

TEST(ChannelAddress, RelativePaths) {
  struct Row {
    std::string name;
    std::string path;
    bool accepted;
  };
  // The longest accepted path has 2,048 characters. Empty segments are refused wherever they
  // stand, which covers "/a", "a/" and "a//b", and so are segments that are exactly "." or "..".
  // Dots within a longer name, as in "..b" and "c..", pass.
  const Row rows[] = {
      {"installer path", "win/app-1.2.3_x64.msi", true},
      {"2,048 letters", std::string(2048, 'a'), true},
      {"2,049 letters", std::string(2049, 'a'), false},
      {"empty", "", false},
      {"leading slash", "/a", false},
      {"trailing slash", "a/", false},
      {"empty segment", "a//b", false},
      {"dot segment", "a/./b", false},
      {"dot-dot segment", "../x", false},
      {"dots inside a name", "a/..b/c..", true},
      {"space", "a b", false},
      {"query", "a?b", false},
      {"fragment", "a#b", false},
      {"percent-escape", "a%2Fb", false},
      {"backslash", "a\\b", false},
      {"non-ASCII", "\xC3\xA9", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_relative_path(row.path), row.accepted) << row.name;
}

TEST(ChannelAddress, SecureUrls) {
  struct Row {
    std::string name;
    std::string url;
    bool allowed_without_loopback;
    bool allowed_with_loopback;
  };
  const Row rows[] = {
      {"https", "https://h.example/repo.json", true, true},
      {"http to another host", "http://h.example/repo.json", false, false},
      {"http to localhost", "http://localhost:9000/x", false, true},
      {"http to upper-case LOCALHOST", "http://LOCALHOST:9000/x", false, true},
      {"http to 127.0.0.1", "http://127.0.0.1/x", false, true},
      {"http to [::1]", "http://[::1]:8080/x", false, true},
      {"http to another loopback spelling of ::1", "http://[0::1]/x", false, true},
      {"http to 127.0.0.2", "http://127.0.0.2/x", false, false},
      {"2,048 bytes", "https://h/" + std::string(2048 - 10, 'a'), true, true},
      {"2,049 bytes", "https://h/" + std::string(2049 - 10, 'a'), false, false},
      {"space", "https://h/a b", false, false},
      {"tab", "https://h/a\tb", false, false},
      {"no-break space",
       "https://h/a\xC2\xA0"
       "b",
       false, false},
      {"ideographic space", "https://h/a\xE3\x80\x80", false, false},
      {"backslash", "https://h\\x", false, false},
      {"user name", "https://u@h/x", false, false},
      {"password only", "https://:p@h/x", false, false},
      {"query", "https://h/x?a=1", false, false},
      {"empty query", "https://h/x?", false, false},
      {"fragment", "https://h/x#a", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_secure_url(row.url, false), row.allowed_without_loopback) << row.name;
    EXPECT_EQ(parse_secure_url(row.url, true), row.allowed_with_loopback) << row.name;
  }
}

TEST(ChannelAddress, RedirectTargets) {
  struct Row {
    std::string name;
    std::string url;
    bool followed;
  };
  // Redirects are judged more loosely than channel addresses: a query or fragment is allowed,
  // since a download host may carry a signature in the query, and loopback http needs no switch. A
  // user name or password still refuses the target.
  const Row rows[] = {
      {"https", "https://h.example/x", true},
      {"https with a signed query", "https://cdn.example/x?sig=abc&exp=1", true},
      {"https with a fragment", "https://h.example/x#part", true},
      {"http to localhost", "http://localhost:9000/x", true},
      {"http to 127.0.0.1", "http://127.0.0.1/x", true},
      {"http to [::1]", "http://[::1]:8080/x", true},
      {"http to 127.0.0.2", "http://127.0.0.2:9000/x", false},
      {"http to another host", "http://h.example/x", false},
      {"user name", "https://u@h.example/x", false},
      {"password only", "https://:p@h.example/x", false},
  };
  for (const Row& row : rows) {
    const std::optional<Url> url = parse_url(row.url);
    ASSERT_TRUE(url) << row.name;
    EXPECT_EQ(is_secure_redirect_target(*url), row.followed) << row.name;
  }
}

TEST(ChannelAddress, FeedEndpointsFromTheVariable) {
  const std::string builtin = fmt::format("https://{}", identity::kDownloadHost);
  const FeedEndpoints builtin_endpoints{builtin, builtin + "/channel/beta/index.json",
                                        builtin + "/channel/beta/index.json.sig"};
  const FeedEndpoints moved{"https://h.example/feed", "https://h.example/feed/channel/beta/index.json",
                            "https://h.example/feed/channel/beta/index.json.sig"};
  const FeedEndpoints loopback{"http://127.0.0.1:8080", "http://127.0.0.1:8080/channel/beta/index.json",
                               "http://127.0.0.1:8080/channel/beta/index.json.sig"};
  struct Row {
    std::string name;
    std::optional<std::string> value;
    std::optional<FeedEndpoints> expected;  // none: InvalidAddress
  };
  const Row rows[] = {
      {"unset", std::nullopt, builtin_endpoints},
      {"not valid UTF-8", std::string("https://h.example/\xFF"), builtin_endpoints},
      {"base with a slash", "https://h.example/feed/", moved},
      {"full index address", "https://h.example/feed/channel/beta/index.json", moved},
      {"full index address with a slash", "https://h.example/feed/channel/beta/index.json/", moved},
      {"loopback http", "http://127.0.0.1:8080", loopback},
      {"http to another host", "http://h.example", std::nullopt},
      {"ftp", "ftp://h.example/feed", std::nullopt},
      {"empty", "", std::nullopt},
      {"query", "https://h.example/feed?x", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto endpoints = feed_config_from_env(row.value);
    if (row.expected) {
      EXPECT_EQ(endpoints, *row.expected) << row.name;
    } else {
      EXPECT_EQ(endpoints, std::unexpected(FeedError::InvalidAddress)) << row.name;
    }
  }
  EXPECT_EQ(builtin_feed_base(), builtin);
}

// The match is exact: blanks are not trimmed and "01" is not read as a number.
TEST(ChannelAddress, AllowUnsignedOnlyForExactlyOne) {
  EXPECT_TRUE(allow_unsigned_from_env("1"));
  for (std::string_view value : {"true", "01", " 1", "1 ", "", "yes"}) {
    EXPECT_FALSE(allow_unsigned_from_env(value)) << value;
  }
  EXPECT_FALSE(allow_unsigned_from_env(std::nullopt));
}

TEST(ChannelAddress, ChannelEndpoints) {
  struct Row {
    std::string name;
    std::string index_url;
    std::optional<std::string> base;  // none: InvalidAddress
  };
  const Row rows[] = {
      {"last channel marker", "https://h.example/a/channel/x/channel/beta/index.json",
       "https://h.example/a/channel/x"},
      {"no marker, other port", "https://h.example:8443/idx.json", "https://h.example:8443"},
      {"no marker, default port", "https://h.example:443/idx.json", "https://h.example"},
      {"no marker, host lower-cased", "https://H.Example/idx.json", "https://h.example"},
      {"a host named channel is no marker", "https://channel/x/idx.json", "https://channel"},
      {"loopback http", "http://localhost:9000/channel/beta/index.json", "http://localhost:9000"},
      {"plain http", "http://h.example/channel/beta/index.json", std::nullopt},
      {"query", "https://h.example/channel/beta/index.json?x", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto endpoints = channel_endpoints(row.index_url, true);
    if (!row.base) {
      EXPECT_EQ(endpoints, std::unexpected(FeedError::InvalidAddress)) << row.name;
      continue;
    }
    ASSERT_TRUE(endpoints.has_value()) << row.name;
    EXPECT_EQ(endpoints->base, *row.base) << row.name;
    // The index address is kept as given even where the base is normalised, and the signature
    // address is that same text with ".sig" added.
    EXPECT_EQ(endpoints->index_url, row.index_url) << row.name;
    EXPECT_EQ(endpoints->signature_url, row.index_url + ".sig") << row.name;
  }
  EXPECT_FALSE(channel_endpoints("http://localhost:9000/channel/beta/index.json", false).has_value());
}

TEST(ChannelAddress, JoinUrl) {
  // Several slashes at the end of the base become one and a missing one is added. The path must
  // meet the relative path rules, and the base must be a secure address, or the join fails.
  EXPECT_EQ(join_url("https://h.example///", "a/b.msi"), "https://h.example/a/b.msi");
  EXPECT_EQ(join_url("https://h.example/feed", "win/x.json"), "https://h.example/feed/win/x.json");
  EXPECT_EQ(join_url("https://h.example/", "../a.msi"), std::unexpected(FeedError::InvalidAddress));
  EXPECT_EQ(join_url("http://h.example/", "a.msi"), std::unexpected(FeedError::InvalidAddress));
  EXPECT_EQ(join_url("https://h.example/\\", "a.msi"), std::unexpected(FeedError::InvalidAddress));
}

TEST(ChannelAddress, ValidateDownloadUrl) {
  struct Row {
    std::string name;
    std::string text;
    std::optional<std::string> path;  // none: InvalidAddress
  };
  // An absolute address gives its path without host, port or leading slash. Dot segments have to
  // be refused in the raw text: resolving "/win/./x.json" as a URL gives "/win/x.json", which
  // would look like a sound path.
  const Row rows[] = {
      {"relative", "win/x.json", "win/x.json"},
      {"absolute, host dropped", "https://other.example/win/x.json", "win/x.json"},
      {"absolute with a port", "https://other.example:8443/win/x.json", "win/x.json"},
      {"raw dot segment", "https://h.example/win/./x.json", std::nullopt},
      {"raw dot-dot segment", "https://h.example/a/../x.json", std::nullopt},
      {"raw empty segment", "https://h.example//x.json", std::nullopt},
      {"query", "https://h.example/x.json?a", std::nullopt},
      {"percent-escape", "https://h.example/x%2Ejson", std::nullopt},
      {"fragment", "win/x.json#a", std::nullopt},
      {"backslash", "https://h.example\\x.json", std::nullopt},
      {"no path", "https://h.example", std::nullopt},
      {"root path", "https://h.example/", std::nullopt},
      {"plain http", "http://h.example/x.json", std::nullopt},
      {"relative with a leading slash", "/win/x.json", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto path = validate_download_url(row.text);
    if (row.path) {
      EXPECT_EQ(path, *row.path) << row.name;
    } else {
      EXPECT_EQ(path, std::unexpected(FeedError::InvalidAddress)) << row.name;
    }
  }
}

TEST(ChannelAddress, PathExtension) {
  // The match ignores letter case on both sides and needs the dot: "vaultmsi" ends with the right
  // letters but has no extension. The extension is passed without its dot.
  const auto url = parse_channel_url("https://h.example/dl/Vault-1.2.MSI");
  const auto no_dot = parse_channel_url("https://h.example/dl/vaultmsi");
  ASSERT_TRUE(url.has_value() && no_dot.has_value());
  EXPECT_TRUE(url_path_has_extension(*url, "msi"));
  EXPECT_TRUE(url_path_has_extension(*url, "MSI"));
  EXPECT_FALSE(url_path_has_extension(*url, "appimage"));
  EXPECT_FALSE(url_path_has_extension(*no_dot, "msi"));
}

}  // namespace
}  // namespace vakro::feed
