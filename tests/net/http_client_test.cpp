#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "net/capped_fetch.h"
#include "net/net_fixture.h"
#include "support/named_rows.h"
#include "support/patience.h"
#include "support/temporary_folder.h"

namespace vakro::net {
namespace {

using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;
using vakro::testing::Reply;

// Keeps what arrives.
class Recorder final : public ResponseSink {
 public:
  Flow on_head(const ResponseHead& received) override {
    head = received;
    return Flow::Continue;
  }
  Flow on_body(std::span<const std::uint8_t> bytes) override {
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Flow::Continue;
  }

  std::optional<ResponseHead> head;
  std::string body;
};

class Client : public ::testing::Test, protected testing::ServerTest {};

TEST_F(Client, HeadersArriveWithLowerCaseNamesAndTrimmedValues) {
  server.script("/doc", {Reply{.status = 203, .headers = {{"X-Note", "  spaced out  "}}, .body = "body"}});
  Recorder recorder;
  ASSERT_TRUE(Agent(AgentConfig{}).send({.url = server.url("/doc")}, recorder));
  ASSERT_TRUE(recorder.head);
  EXPECT_EQ(recorder.head->status, 203);
  EXPECT_EQ(recorder.head->text_header("x-note"), "spaced out");
  EXPECT_EQ(recorder.head->text_header("content-length"), "4");
  EXPECT_EQ(recorder.body, "body");
}

TEST_F(Client, AHeadThatDoesNotComeInTimeEndsTheExchange) {
  server.script("/slow", {Reply{.body = "late", .delay = 5s}});
  Recorder recorder;
  const auto sent = Agent({.head_timeout = 200ms}).send({.url = server.url("/slow")}, recorder);
  ASSERT_FALSE(sent);
  EXPECT_FALSE(sent.error().after_head);
  EXPECT_EQ(sent.error().message, "no answer within 0.2 s");
}

TEST_F(Client, ABodyThatDoesNotComeInTimeIsAReadFailure) {
  server.script("/stall", {Reply{.announced_length = 10, .stall_after_head = true}});
  Recorder recorder;
  const auto sent = Agent({.body_timeout = 200ms}).send({.url = server.url("/stall")}, recorder);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().after_head);
  EXPECT_EQ(sent.error().message, "the body took longer than 0.2 s");
}

TEST_F(Client, AddressesWithCredentialsAndUnsafeHeaderValuesAreRefused) {
  server.script("/doc", {Reply{.body = "ok"}});
  Recorder recorder;
  const Agent agent{AgentConfig{}};
  const std::string with_user = "https://user:secret@" + server.host() + "/doc";

  EXPECT_FALSE(agent.send({.url = with_user}, recorder));
  EXPECT_FALSE(
      agent.send({.url = server.url("/doc"), .headers = {{"X-Split", "a\r\nAuthorization: b"}}}, recorder));
  EXPECT_TRUE(server.requests().empty());
}

// A query holding U+FFFD (a replaced invalid byte) went out as raw bytes.
TEST_F(Client, NonAsciiTextIsPercentEncodedBeforeItIsSent) {
  server.script("/r\xC3\xA9sum\xC3\xA9", {Reply{.body = "ok"}});
  Recorder recorder;
  const std::string sent_path = "/r\xC3\xA9sum\xC3\xA9?q=\xEF\xBF\xBD&n=\xD9\x86";
  ASSERT_TRUE(Agent(AgentConfig{}).send({.url = server.url(sent_path) + "#fin\xC3\xA9"}, recorder));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/r%C3%A9sum%C3%A9?q=%EF%BF%BD&n=%D9%86");
  ASSERT_TRUE(recorder.head);
  EXPECT_EQ(recorder.head->status, 200);
}

// A client whose request failed before any answer still serves the next
// request. A name under the reserved ".invalid" domain never resolves, and
// the resolver says so without asking any outside server.
TEST_F(Client, ARequestThatFailsBeforeAnAnswerLeavesTheAgentUsable) {
  server.script("/doc", {Reply{.body = "ok"}});
  const HttpAgents agents = testing::direct_agents();
  const std::string refused = "https://127.0.0.1:" + std::to_string(vakro::testing::closed_local_port());
  for (const std::string& failing : {std::string("https://no-such-host.invalid"), refused}) {
    SCOPED_TRACE(failing);
    for (int round = 0; round < 2; ++round) {
      Recorder unanswered;
      const auto failed = agents.documents.send({.url = failing + "/doc"}, unanswered);
      ASSERT_FALSE(failed);
      EXPECT_FALSE(failed.error().after_head);
      EXPECT_NE(failed.error().message, "the HTTP client refused a setting");

      Recorder answered;
      const auto sent = agents.documents.send({.url = server.url("/doc")}, answered);
      ASSERT_TRUE(sent) << sent.error().message;
      ASSERT_TRUE(answered.head);
      EXPECT_EQ(answered.head->status, 200);
      EXPECT_EQ(answered.body, "ok");
    }
  }
}

TEST_F(Client, OneBundleServesManyThreadsAtOnce) {
  server.script("/doc", {Reply{.body = std::string(100'000, 'd')}});
  const HttpAgents agents = testing::direct_agents();
  std::atomic<int> fetched = 0;
  {
    std::vector<std::jthread> workers;
    for (int worker = 0; worker < 6; ++worker)
      workers.emplace_back([&, copy = agents] {
        for (int request = 0; request < 5; ++request)
          if (const auto body = fetch_body_capped(copy, server.url("/doc"), 100'000); body && *body)
            ++fetched;
      });
  }
  EXPECT_EQ(fetched, 30);
}

// An answer its sink is done with at the head (a 404 and its page, say) is
// read past when the rest is short and announced, so the host's next
// request goes out on the same connection; any other rest ends the
// connection with the answer. The sink is told the head only, either way.
struct RestRow {
  const char* name;
  Reply reply;
  Method method = Method::Get;
  bool same_connection = true;
};

class StopsAtHead final : public ResponseSink {
 public:
  Flow on_head(const ResponseHead& received) override {
    status = received.status;
    return Flow::Stop;
  }
  Flow on_body(std::span<const std::uint8_t> bytes) override {
    body_pieces += bytes.size();
    return Flow::Stop;
  }

  int status = 0;
  std::size_t body_pieces = 0;
};

class RestOfAnAnswer : public ::testing::TestWithParam<RestRow>, protected testing::ServerTest {};

TEST_P(RestOfAnAnswer, IsReadPastOnlyWhenShortSoItsConnectionStays) {
  const RestRow& row = GetParam();
  server.script("/done", {row.reply});
  server.script("/next", {Reply{.body = "next"}});
  const HttpAgents agents = testing::direct_agents();
  StopsAtHead sink;
  const auto sent = agents.documents.send({.method = row.method, .url = server.url("/done")}, sink);
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(sink.status, row.reply.status);
  EXPECT_EQ(sink.body_pieces, 0u);
  EXPECT_EQ(fetch_body_capped(agents, server.url("/next"), 16),
            testing::found(std::vector<std::uint8_t>{'n', 'e', 'x', 't'}));
  const std::vector<vakro::testing::ReceivedRequest> received = server.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].client_port == received[1].client_port, row.same_connection);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestOfAnAnswer,
    ::testing::Values(
        RestRow{.name = "NotFoundWithAPage", .reply = {.status = 404, .body = "no such document"}},
        RestRow{.name = "NotFoundWithNothing", .reply = {.status = 404}},
        RestRow{.name = "SixteenKibibytes", .reply = {.status = 500, .body = std::string(16 * 1024, 'x')}},
        RestRow{.name = "OneByteMore",
                .reply = {.status = 500, .body = std::string(16 * 1024 + 1, 'x')},
                .same_connection = false},
        RestRow{.name = "Unannounced",
                .reply = {.status = 404, .body = "page", .chunked = true},
                .same_connection = false},
        RestRow{.name = "NeverComes",
                .reply = {.status = 404, .announced_length = 10, .stall_after_head = true},
                .same_connection = false},
        RestRow{.name = "AnAnswerToHead",
                .reply = {.status = 200, .body = std::string(100'000, 'x')},
                .method = Method::Head}),
    row_name<RestRow>);

// Requests to several hosts in turn go out on clients that already hold a
// connection there, so each host keeps its one connection, and a request
// that fails (its client is closed) costs the other hosts none.
TEST(Clients, RequestsToSeveralHostsInTurnKeepAConnectionEach) {
  const vakro::testing::ServerOptions keep_alive{.requests_per_connection = 100};
  vakro::testing::HttpsTestServer first(keep_alive);
  vakro::testing::HttpsTestServer second(keep_alive);
  const test_support::TemporaryFolder folder;
  std::string authorities;
  for (const vakro::testing::HttpsTestServer* server : {&first, &second}) {
    std::ifstream in(server->ca_file(), std::ios::binary);
    authorities.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const vakro::testing::TrustedTestAuthority trust(folder.write("authorities.pem", authorities));
  first.script("/doc", {Reply{.body = "first"}});
  second.script("/doc", {Reply{.body = "second"}});
  const HttpAgents agents = testing::direct_agents();
  const std::string refused = "https://127.0.0.1:" + std::to_string(vakro::testing::closed_local_port());

  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(fetch_body_capped(agents, first.url("/doc"), 100),
              testing::found(std::vector<std::uint8_t>{'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(fetch_body_capped(agents, second.url("/doc"), 100),
              testing::found(std::vector<std::uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_FALSE(fetch_body_capped(agents, refused + "/doc", 100));
  }
  for (const vakro::testing::HttpsTestServer* server : {&first, &second}) {
    std::set<int> connections;
    for (const vakro::testing::ReceivedRequest& request : server->requests())
      connections.insert(request.client_port);
    EXPECT_EQ(server->requests().size(), 3u);
    EXPECT_EQ(connections.size(), 1u);
  }
}

// However many requests go to one host at once, an agent has at most six
// connections there, and it keeps those of every host, six hosts' worth
// here, for the next requests. Each host holds its answers until six of its
// requests have arrived, so six clients are out for it at once.
TEST(Clients, AHostHasAtMostSixConnectionsAndKeepsThemForTheNextRequests) {
  constexpr std::size_t kHosts = 6;
  constexpr std::size_t kAtOnce = 8;
  constexpr std::size_t kMostPerHost = 6;
  const vakro::testing::ServerOptions keep_alive{.requests_per_connection = 1000};
  std::vector<std::unique_ptr<vakro::testing::HttpsTestServer>> servers;
  std::string authorities;
  for (std::size_t n = 0; n < kHosts; ++n) {
    servers.push_back(std::make_unique<vakro::testing::HttpsTestServer>(keep_alive));
    std::ifstream in(servers.back()->ca_file(), std::ios::binary);
    authorities.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const test_support::TemporaryFolder folder;
  const vakro::testing::TrustedTestAuthority trust(folder.write("authorities.pem", authorities));
  const HttpAgents agents = testing::direct_agents();
  const HttpAgents releasing = testing::direct_agents();
  const auto documents_since = [](const vakro::testing::HttpsTestServer& server, std::size_t before) {
    std::vector<vakro::testing::ReceivedRequest> received = server.requests();
    std::erase_if(received, [](const auto& request) { return request.target != "/doc"; });
    return std::vector(received.begin() + static_cast<std::ptrdiff_t>(std::min(before, received.size())),
                       received.end());
  };

  std::vector<std::set<int>> first_connections(kHosts);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::size_t> before;
    for (const auto& server : servers) {
      before.push_back(documents_since(*server, 0).size());
      server->script("/doc", {Reply{.body = "doc", .held_until_requested = "/go"}});
      server->script("/go", {Reply{.body = "go"}});
    }
    {
      std::vector<std::jthread> fetching;
      for (const auto& server : servers)
        for (std::size_t n = 0; n < kAtOnce; ++n)
          fetching.emplace_back([&agents, url = server->url("/doc")] {
            EXPECT_EQ(fetch_body_capped(agents, url, 16),
                      testing::found(std::vector<std::uint8_t>{'d', 'o', 'c'}));
          });
      const test_support::Patience patience;
      for (std::size_t n = 0; n < kHosts; ++n) {
        while (documents_since(*servers[n], before[n]).size() < kMostPerHost && patience.lasts())
          std::this_thread::sleep_for(1ms);
        (void)fetch_body_capped(releasing, servers[n]->url("/go"), 16);
      }
    }
    for (std::size_t n = 0; n < kHosts; ++n) {
      std::set<int> connections;
      for (const auto& request : documents_since(*servers[n], before[n]))
        connections.insert(request.client_port);
      EXPECT_EQ(connections.size(), kMostPerHost) << n;
      if (round == 0) {
        first_connections[n] = std::move(connections);
      } else {
        EXPECT_EQ(connections, first_connections[n]) << n;
      }
    }
  }
}

}  // namespace
}  // namespace vakro::net
