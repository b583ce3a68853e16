#include "net/proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/log.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"
#include "support/named_rows.h"

namespace vakro::net {
namespace {

using platform::RegistryValue;
using platform::testing::MemoryRegistry;
using rows::PrintTo;
using rows::row_name;
using testing::fed_environment;

constexpr std::string_view kSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct ServerCase {
  std::string_view name;
  std::string_view text;
  std::optional<ProxyAddress> expected;
};

ProxyAddress at(std::string host, std::optional<std::uint16_t> port) {
  return {.host = std::move(host), .port = port};
}

class ParseProxyServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ParseProxyServer, ReadsTheProxyOfTheText) {
  EXPECT_EQ(parse_proxy_server(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseProxyServer,
    ::testing::Values(
        ServerCase{"HostAndPort", "proxy:8080", at("proxy", 8080)},
        ServerCase{"BareHost", "proxy", at("proxy", std::nullopt)},
        ServerCase{"FirstOfSeveralPieces", " p1:80 ; p2:81", at("p1", 80)},
        ServerCase{"HttpsEntryBeforeHttp", "http=p1:80;https=p2:8443", at("p2", 8443)},
        ServerCase{"HttpEntryWithoutHttps", "ftp=p3:21;HTTP=p1:80", at("p1", 80)},
        ServerCase{"NoHttpEntry", "ftp=p3:21;socks=p4:1080", std::nullopt},
        ServerCase{"EmptyHttpsEntryWins", "https=;http=p1:80", std::nullopt},
        ServerCase{"HttpSchemeAnyCaseAndSlashes", "HTTP://p1:3128//", at("p1", 3128)},
        ServerCase{"HttpsScheme", "https://p1:3128", std::nullopt},
        ServerCase{"SocksScheme", "socks://p1:1080", std::nullopt},
        ServerCase{"UserInformation", "u@h:1", std::nullopt}, ServerCase{"Path", "h:1/path", std::nullopt},
        ServerCase{"Query", "h:1?q", std::nullopt}, ServerCase{"Fragment", "h#f", std::nullopt},
        ServerCase{"Ipv6WithPort", "[::1]:8888", at("[::1]", 8888)},
        ServerCase{"Ipv6Alone", "[::1]", at("[::1]", std::nullopt)},
        ServerCase{"Ipv6BareColon", "[::1]:", std::nullopt},
        ServerCase{"Ipv6OtherCharacter", "[::1]x", std::nullopt},
        ServerCase{"Ipv6LoneSign", "[::1]:+", std::nullopt}, ServerCase{"Ipv6Unclosed", "[::1", std::nullopt},
        ServerCase{"EmptyHost", ":80", std::nullopt}, ServerCase{"EmptyPort", "h:", std::nullopt},
        ServerCase{"TwoColons", "h:1:2", std::nullopt}, ServerCase{"PortTooLarge", "h:65536", std::nullopt},
        ServerCase{"NegativePort", "h:-1", std::nullopt}, ServerCase{"PlusPort", "h:+80", at("h", 80)},
        ServerCase{"OnlySeparators", " ; ", std::nullopt}),
    row_name<ServerCase>);

TEST(SplitProxyBypass, DropsLocalAndEmptyPiecesAndKeepsTheOrder) {
  EXPECT_THAT(split_proxy_bypass("<LOCAL>;*.corp  intranet;"), ::testing::ElementsAre("*.corp", "intranet"));
}

TEST(ClientNoProxyEntry, WritesEntriesTheClientCanMatch) {
  EXPECT_EQ(client_no_proxy_entry("intranet"), "intranet");
  EXPECT_EQ(client_no_proxy_entry("[::1]"), "::1");
  EXPECT_EQ(client_no_proxy_entry("*.corp"), ".corp");
  EXPECT_EQ(client_no_proxy_entry("*"), "*");
  EXPECT_EQ(client_no_proxy_entry("10.0.0.0/8"), "10.0.0.0/8");
  for (std::string_view refused : {"10.*", "a*b", "a b", "a,b", "[]", "[::1", ""})
    EXPECT_EQ(client_no_proxy_entry(refused), std::nullopt) << refused;
}

// Counts every read so a test can show the registry was left alone.
class CountingRegistry final : public platform::Registry {
 public:
  MemoryRegistry inner;
  mutable std::atomic<int> reads = 0;

  platform::RegistryResult<void> key_exists(platform::RegistryRoot root,
                                            std::string_view path) const override {
    ++reads;
    return inner.key_exists(root, path);
  }
  platform::RegistryResult<RegistryValue> read_value(platform::RegistryRoot root, std::string_view path,
                                                     std::string_view name) const override {
    ++reads;
    return inner.read_value(root, path, name);
  }
  platform::RegistryResult<std::string> subkey_name(platform::RegistryRoot root, std::string_view path,
                                                    std::uint32_t index) const override {
    ++reads;
    return inner.subkey_name(root, path, index);
  }
  platform::RegistryResult<void> create_key(platform::RegistryRoot root, std::string_view path) override {
    return inner.create_key(root, path);
  }
  platform::RegistryResult<void> set_value(platform::RegistryRoot root, std::string_view path,
                                           std::string_view name, const RegistryValue& value) override {
    return inner.set_value(root, path, name, value);
  }
  platform::RegistryResult<void> delete_value(platform::RegistryRoot root, std::string_view path,
                                              std::string_view name) override {
    return inner.delete_value(root, path, name);
  }
  platform::RegistryResult<void> delete_key(platform::RegistryRoot root, std::string_view path) override {
    return inner.delete_key(root, path);
  }
};

class InternetSettings : public ::testing::Test {
 protected:
  void set(std::string_view name, const RegistryValue& value) {
    ASSERT_TRUE(registry.inner.set_value(platform::kCurrentUser, kSettingsKey, name, value));
  }
  void enable(std::string_view server, std::string_view bypass = "") {
    set("ProxyEnable", RegistryValue::dword(1));
    set("ProxyServer", RegistryValue::sz(server));
    if (!bypass.empty()) set("ProxyOverride", RegistryValue::sz(bypass));
  }
  std::optional<Proxy> choose(EnvironmentLookup environment = fed_environment()) {
    return choose_proxy(environment, registry);
  }

  CountingRegistry registry;
  log::Capture capture;
};

TEST_F(InternetSettings, EnabledProxyBypassesLoopbackAndTheOverrideEntries) {
  enable("proxy:8080", "<local>;*.corp  intranet;");

  EXPECT_EQ(choose(), (Proxy{.protocol = ProxyProtocol::Http,
                             .host = "proxy",
                             .port = 8080,
                             .no_proxy = {"localhost", "127.0.0.1", "::1", ".corp", "intranet"}}));
  EXPECT_TRUE(capture.contains(log::Level::Info, kProxyLogTarget,
                               "HTTP proxy: HTTP proxy:8080 (from Windows proxy settings)"));
}

TEST_F(InternetSettings, BareHostUsesPort80) {
  enable("proxy");
  const std::optional<Proxy> proxy = choose();
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->port, 80);
}

TEST_F(InternetSettings, BigEndianSwitchCounts) {
  enable("proxy:3128");
  set("ProxyEnable", RegistryValue::dword_big_endian(1));
  EXPECT_TRUE(choose());
}

TEST_F(InternetSettings, NoProxyWhenSwitchedOffOrUnreadable) {
  const std::vector<std::pair<std::string_view, RegistryValue>> switches{
      {"Zero", RegistryValue::dword(0)},
      {"BigEndianZero", RegistryValue::dword_big_endian(0)},
      {"Text", RegistryValue::sz("1")},
      {"EightBytes", RegistryValue::qword(1)},
      {"ShortBinary", RegistryValue::binary(std::vector<std::uint8_t>{1, 0})},
  };
  enable("proxy:8080");
  for (const auto& [name, value] : switches) {
    set("ProxyEnable", value);
    EXPECT_EQ(choose(), std::nullopt) << name;
  }
}

TEST_F(InternetSettings, NoProxyWithoutAServerText) {
  set("ProxyEnable", RegistryValue::dword(1));
  EXPECT_EQ(choose(), std::nullopt);
  set("ProxyServer", RegistryValue::dword(8080));
  EXPECT_EQ(choose(), std::nullopt);
  set("ProxyServer", RegistryValue::sz("ftp=p3:21"));
  EXPECT_EQ(choose(), std::nullopt);
}

TEST_F(InternetSettings, NoProxyWithoutTheKey) {
  EXPECT_EQ(choose(), std::nullopt);
}

TEST_F(InternetSettings, ProxyTheClientRefusesIsLoggedAndIgnored) {
  enable("[zz]:80");
  EXPECT_EQ(choose(), std::nullopt);
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kProxyLogTarget, "ignoring the proxy in Windows proxy settings ("));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kProxyLogTarget, "); connecting directly"));
}

TEST_F(InternetSettings, EnvironmentProxyComesFirstAndTheRegistryIsNotRead) {
  enable("proxy:8080");
  const std::optional<Proxy> proxy =
      choose(fed_environment({{"HTTPS_PROXY", "http://user:s%3Acret@env-proxy.example:3128"}}));

  ASSERT_TRUE(proxy);
  EXPECT_EQ(*proxy, (Proxy{.protocol = ProxyProtocol::Http,
                           .host = "env-proxy.example",
                           .port = 3128,
                           .username = "user",
                           .password = "s:cret"}));
  EXPECT_EQ(registry.reads, 0);
  EXPECT_TRUE(capture.contains(log::Level::Info, kProxyLogTarget,
                               "HTTP proxy: HTTP env-proxy.example:3128 (from environment variables)"));
  for (const log::Record& record : capture.records()) {
    EXPECT_THAT(record.message, ::testing::Not(::testing::HasSubstr("cret")));
    EXPECT_THAT(record.message, ::testing::Not(::testing::HasSubstr("user")));
  }
}

struct EnvironmentCase {
  std::string_view name;
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<Proxy> expected;
};

class ProxyFromEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ProxyFromEnvironment, ReadsTheVariablesInTheClientsOrder) {
  EXPECT_EQ(proxy_from_environment(fed_environment(GetParam().variables)), GetParam().expected);
}

Proxy proxy(ProxyProtocol protocol, std::string host, std::uint16_t port,
            std::vector<std::string> no_proxy = {}) {
  return {.protocol = protocol, .host = std::move(host), .port = port, .no_proxy = std::move(no_proxy)};
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyFromEnvironment,
    ::testing::Values(
        EnvironmentCase{"None", {}, std::nullopt},
        EnvironmentCase{"AllProxyFirst",
                        {{"ALL_PROXY", "socks5h://s:1080"}, {"HTTPS_PROXY", "http://h:1"}},
                        proxy(ProxyProtocol::Socks5h, "s", 1080)},
        EnvironmentCase{"LowerCaseHttp", {{"http_proxy", "p:8080"}}, proxy(ProxyProtocol::Http, "p", 8080)},
        EnvironmentCase{
            "DefaultPorts", {{"https_proxy", "https://p"}}, proxy(ProxyProtocol::Https, "p", 443)},
        EnvironmentCase{
            "SocksDefaultPort", {{"all_proxy", "SOCKS4A://p"}}, proxy(ProxyProtocol::Socks4a, "p", 1080)},
        EnvironmentCase{
            "Ipv6Host", {{"HTTP_PROXY", "http://[::1]:3128"}}, proxy(ProxyProtocol::Http, "[::1]", 3128)},
        EnvironmentCase{"UnknownSchemeSkipped",
                        {{"ALL_PROXY", "ftp://f:21"}, {"HTTP_PROXY", "h:81"}},
                        proxy(ProxyProtocol::Http, "h", 81)},
        EnvironmentCase{"InvalidUtf8Skipped",
                        {{"ALL_PROXY", "h\xff:80"}, {"http_proxy", "h:82"}},
                        proxy(ProxyProtocol::Http, "h", 82)},
        EnvironmentCase{"EmptySkipped", {{"HTTPS_PROXY", " "}}, std::nullopt},
        EnvironmentCase{"NoProxyList",
                        {{"HTTPS_PROXY", "p:1"}, {"NO_PROXY", "localhost, .corp,,[::1], *.lan,1.*"}},
                        proxy(ProxyProtocol::Http, "p", 1, {"localhost", ".corp", "::1", ".lan"})},
        EnvironmentCase{"LowerCaseNoProxy",
                        {{"HTTPS_PROXY", "p:1"}, {"no_proxy", "intranet"}},
                        proxy(ProxyProtocol::Http, "p", 1, {"intranet"})}),
    row_name<EnvironmentCase>);

}  // namespace
}  // namespace vakro::net
