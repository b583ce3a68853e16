#include "net/http_agents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "net/capped_fetch.h"
#include "net/net_fixture.h"
#include "support/named_rows.h"

namespace vakro::net {
namespace {

using rows::PrintTo;
using rows::row_name;
using testing::direct_agents;
using testing::fed_environment;
using testing::found;
using vakro::testing::closed_local_port;
using vakro::testing::Reply;

class Agents : public ::testing::Test, protected testing::ServerTest {};

TEST_F(Agents, EveryRequestNamesTheLauncherAndSendsNoCredentials) {
  server.script("/doc", {Reply{.body = "ok"}});
  server.script("/latest", {Reply{.status = 302, .headers = {{"Location", "/doc"}}}});
  const HttpAgents agents =
      direct_agents(false, fed_environment({{"BRUSVORN_LAUNCHER_GITHUB_TOKEN", "secret-token"}}));
  ASSERT_EQ(agents.token, "secret-token");

  ASSERT_TRUE(fetch_body_capped(agents, server.url("/doc"), 100));
  ASSERT_TRUE(fetch_json_with_retry_after(agents, server.url("/doc")));
  ASSERT_TRUE(fetch_redirect_location(agents, server.url("/latest")));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("User-Agent"), "VakroLauncher/0.4.1");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    for (const auto& [name, value] : request.headers)
      EXPECT_THAT(value, ::testing::Not(::testing::HasSubstr("secret")));
  }
}

TEST(Token, IsNotReadWhileTheSignedChannelFlagIsSet) {
  std::set<std::string, std::less<>> asked;
  const EnvironmentLookup spy = [&](std::string_view name) -> std::optional<std::string> {
    asked.emplace(name);
    return "token";
  };
  const HttpAgents agents = direct_agents(true, spy);
  EXPECT_EQ(agents.token, std::nullopt);
  EXPECT_FALSE(asked.contains("BRUSVORN_LAUNCHER_GITHUB_TOKEN"));
}

TEST(Token, IsTrimmedAndABlankOneIsNone) {
  EXPECT_EQ(direct_agents(false, fed_environment({{"BRUSVORN_LAUNCHER_GITHUB_TOKEN", " \tabc \n"}})).token,
            "abc");
  EXPECT_EQ(direct_agents(false, fed_environment({{"BRUSVORN_LAUNCHER_GITHUB_TOKEN", "   "}})).token,
            std::nullopt);
  EXPECT_EQ(direct_agents(false, fed_environment({{"BRUSVORN_LAUNCHER_GITHUB_TOKEN", "a\xff"}})).token,
            std::nullopt);
  EXPECT_EQ(direct_agents(false).token, std::nullopt);
}

TEST_F(Agents, WithTheSignedChannelFlagSetARedirectIsAnAnswer) {
  server.script("/moved", {Reply{.status = 302, .headers = {{"Location", "/doc"}}}});
  server.script("/doc", {Reply{.body = "ok"}});
  const HttpAgents agents = direct_agents(true);

  EXPECT_EQ(fetch_body_capped(agents, server.url("/moved"), 100),
            std::unexpected(server.host() + " answered HTTP 302"));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Agents, WithTheFlagClearDocumentsFollowRedirectsAndTheProbeDoesNot) {
  server.script("/moved", {Reply{.status = 302, .headers = {{"Location", "/doc"}}}});
  server.script("/doc", {Reply{.body = "ok"}});
  const HttpAgents agents = direct_agents(false);

  EXPECT_EQ(fetch_text_capped(agents, server.url("/moved")), found<std::string>("ok"));
  EXPECT_EQ(fetch_redirect_location(agents, server.url("/moved")),
            found(RedirectLocation{.location = "/doc"}));
}

// Where a redirect leads with the flag clear. "{port}" stands for the test
// server's port; "/bounce" redirects once more, to plain http on 127.0.0.2.
struct RedirectRow {
  std::string_view name;
  std::string_view location;
  std::optional<std::string_view> refused_host;  // none: followed to the document
};

class RedirectTargets : public ::testing::TestWithParam<RedirectRow>, protected testing::ServerTest {
 protected:
  std::string with_port(std::string_view text) const {
    return fmt::format(fmt::runtime(text), fmt::arg("port", server.port()));
  }
};

TEST_P(RedirectTargets, AreJudgedLikeTheFirstAddress) {
  const RedirectRow& row = GetParam();
  server.script("/moved", {Reply{.status = 302, .headers = {{"Location", with_port(row.location)}}}});
  server.script("/bounce",
                {Reply{.status = 302, .headers = {{"Location", with_port("http://127.0.0.2:{port}/x")}}}});
  server.script("/doc", {Reply{.body = "ok"}});
  const HttpAgents agents = direct_agents(false);

  const auto fetched = fetch_text_capped(agents, server.url("/moved"));
  if (!row.refused_host) {
    EXPECT_EQ(fetched, found<std::string>("ok"));
    return;
  }
  EXPECT_EQ(fetched, std::unexpected(fmt::format("couldn't reach {} (insecure redirect location on {})",
                                                 server.host(), with_port(*row.refused_host))));
  for (const auto& request : server.requests()) EXPECT_NE(request.target, "/doc");
}

const RedirectRow kRedirectRows[] = {
    {"ToAnotherHttpsAddress", "https://localhost:{port}/doc", std::nullopt},
    {"ToAnHttpsAddressWithAQuery", "https://localhost:{port}/doc?signature=abc", std::nullopt},
    {"ToPlainHttpOnAnotherHost", "http://127.0.0.2:{port}/x", "127.0.0.2:{port}"},
    {"ToAnAddressWithCredentials", "https://user@localhost:{port}/doc", "localhost:{port}"},
    {"ToPlainHttpOnALaterHop", "/bounce", "127.0.0.2:{port}"},
};

INSTANTIATE_TEST_SUITE_P(Rows, RedirectTargets, ::testing::ValuesIn(kRedirectRows), row_name<RedirectRow>);

TEST_F(Agents, TheLastRedirectIsTheAnswerOnceTheLimitIsReached) {
  server.script("/loop", {Reply{.status = 307, .headers = {{"Location", "/loop"}}}});
  const HttpAgents agents = direct_agents(false);

  EXPECT_EQ(fetch_body_capped(agents, server.url("/loop"), 100),
            std::unexpected(server.host() + " answered HTTP 307"));
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(Tls, AServerOutsideTheTrustedStoreIsRefused) {
  vakro::testing::HttpsTestServer server;
  server.script("/doc", {Reply{.body = "ok"}});
  // Trust a different authority than the server's.
  vakro::testing::HttpsTestServer other;
  const vakro::testing::TrustedTestAuthority trust(other.ca_file());

  const auto fetched = fetch_body_capped(direct_agents(), server.url("/doc"), 100);
  ASSERT_FALSE(fetched);
  EXPECT_THAT(fetched.error(), ::testing::StartsWith("couldn't reach " + server.host() + " ("));
}

TEST_F(Agents, AnEnvironmentProxyCarriesTheRequests) {
  server.script("/doc", {Reply{.body = "ok"}});
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(closed_local_port());
  const HttpAgents agents = direct_agents(true, fed_environment({{"HTTPS_PROXY", dead_proxy}}));

  const auto fetched = fetch_body_capped(agents, server.url("/doc"), 100);
  ASSERT_FALSE(fetched);
  EXPECT_THAT(fetched.error(), ::testing::StartsWith("couldn't reach " + server.host()));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Agents, TheRegistryProxyNeverCarriesLoopbackRequests) {
  server.script("/doc", {Reply{.body = "ok"}});
  platform::testing::MemoryRegistry registry;
  const std::string_view key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  ASSERT_TRUE(
      registry.set_value(platform::kCurrentUser, key, "ProxyEnable", platform::RegistryValue::dword(1)));
  ASSERT_TRUE(
      registry.set_value(platform::kCurrentUser, key, "ProxyServer",
                         platform::RegistryValue::sz("127.0.0.1:" + std::to_string(closed_local_port()))));
  const HttpAgents agents = build_http_agents({.environment = fed_environment(),
                                               .registry = registry,
                                               .user_agent = std::string(catalog::kLauncherUserAgent),
                                               .signed_channel = true});
  ASSERT_TRUE(agents.documents.config().proxy);

  EXPECT_TRUE(fetch_body_capped(agents, server.url("/doc"), 100));
}

TEST_F(Agents, TheClientsOwnProxyDiscoveryStaysOff) {
  server.script("/doc", {Reply{.body = "ok"}});
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(closed_local_port());
  platform::testing::Environment environment;
  environment.set("https_proxy", dead_proxy.c_str());
  environment.set("HTTPS_PROXY", dead_proxy.c_str());
  environment.set("NO_PROXY", nullptr);
  environment.set("no_proxy", nullptr);

  const auto fetched = fetch_body_capped(direct_agents(), server.url("/doc"), 100);
  EXPECT_TRUE(fetched) << fetched.error();
}

}  // namespace
}  // namespace vakro::net
