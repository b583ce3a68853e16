/*
 * Checks the small capped requests against a local HTTPS server that plays back scripted replies
 * for each path. Body and text fetches have three outcomes: a value, "not found" as a success
 * without a value, and an error text that names the host or the reason. The JSON fetch instead
 * reports failures, 404 included, with retry details, and the redirect probe reads a Location
 * header without following it. Tests script the server first, then fetch, and some read the
 * recorded requests afterwards.
 */
#include "net/capped_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/net_fixture.h"

namespace vakro::net {
namespace {

using testing::direct_agents;
using testing::found;
using testing::not_found;
using vakro::testing::closed_local_port;
using vakro::testing::Reply;
using Bytes = std::vector<std::uint8_t>;

// Small enough to send whole bodies on both sides of the limit; the error text repeats it as "1000
// bytes".
constexpr std::uint64_t kCap = 1000;

// A port stays part of the host, and a text without a scheme comes back whole.
TEST(AddressHost, NamesTheHostAlone) {
  EXPECT_EQ(address_host("https://downloads.example/channel/index.json"), "downloads.example");
  EXPECT_EQ(address_host("https://127.0.0.1:8443"), "127.0.0.1:8443");
  EXPECT_EQ(address_host("no scheme/at all"), "no scheme/at all");
}

// Blanks and tabs around the number are dropped and a sign is read, but a date, a fraction, a lone
// sign or a control character gives no value.
TEST(RetryAfter, ReadsSignedSecondsOnly) {
  EXPECT_EQ(parse_retry_after("120"), 120);
  EXPECT_EQ(parse_retry_after(" +7\t"), 7);
  EXPECT_EQ(parse_retry_after("-5"), -5);
  for (std::string_view refused : {"Wed, 21 Oct 2026 07:28:00 GMT", "-", "+", "", "1.5", "12\x01"})
    EXPECT_EQ(parse_retry_after(refused), std::nullopt) << refused;
}

class CappedFetch : public ::testing::Test, protected testing::ServerTest {
 protected:
  // The server belongs to the base class, so it is there before the agents are made and outlives
  // them.
  const HttpAgents agents = direct_agents();
};

TEST_F(CappedFetch, AnnouncedLengthAboveTheCapIsRefusedBeforeTheBody) {
  // The body would never come: reading it would end in a time-out instead.
  server.script("/big", {Reply{.announced_length = kCap + 1, .stall_after_head = true}});
  EXPECT_EQ(fetch_body_capped(agents, server.url("/big"), kCap),
            std::unexpected(server.host() + " sent more than 1000 bytes"));
}

// The cap is inclusive: 1000 announced bytes pass, while 1001 were refused above.
TEST_F(CappedFetch, AnnouncedLengthOfExactlyTheCapIsRead) {
  server.script("/doc", {Reply{.body = std::string(kCap, 'a')}});
  EXPECT_EQ(fetch_body_capped(agents, server.url("/doc"), kCap), found(Bytes(kCap, 'a')));
}

TEST_F(CappedFetch, UnannouncedBodyIsCutOffPastTheCap) {
  // A chunked reply announces no length, so only counting the bytes as they arrive can find the
  // one too many.
  server.script("/exact", {Reply{.body = std::string(kCap, 'b'), .chunked = true}});
  server.script("/long", {Reply{.body = std::string(kCap + 1, 'b'), .chunked = true}});

  EXPECT_EQ(fetch_body_capped(agents, server.url("/exact"), kCap), found(Bytes(kCap, 'b')));
  EXPECT_EQ(fetch_body_capped(agents, server.url("/long"), kCap),
            std::unexpected(server.host() + " sent more than 1000 bytes"));
}

TEST_F(CappedFetch, NotFoundIsItsOwnOutcome) {
  EXPECT_EQ(fetch_body_capped(agents, server.url("/missing"), kCap), not_found<Bytes>());
  EXPECT_EQ(fetch_text_capped(agents, server.url("/missing")), not_found<std::string>());
  EXPECT_EQ(fetch_redirect_location(agents, server.url("/missing")), not_found<RedirectLocation>());
}

// Only 404 counts as "not found" here: 410 is an error, a redirect is not followed by these
// agents, and the redirect probe treats a plain 200 as an error.
TEST_F(CappedFetch, OtherStatusesNameTheHost) {
  server.script("/gone", {Reply{.status = 410}});
  server.script("/moved", {Reply{.status = 302, .headers = {{"Location", "https://elsewhere.example/"}}}});
  server.script("/ok", {Reply{.body = "ok"}});

  EXPECT_EQ(fetch_body_capped(agents, server.url("/gone"), kCap),
            std::unexpected(server.host() + " answered HTTP 410"));
  EXPECT_EQ(fetch_text_capped(agents, server.url("/moved")),
            std::unexpected(server.host() + " answered HTTP 302"));
  EXPECT_EQ(fetch_redirect_location(agents, server.url("/ok")),
            std::unexpected(server.host() + " answered HTTP 200"));
}

TEST_F(CappedFetch, NoAnswerIsCouldNotReach) {
  const std::string host = "127.0.0.1:" + std::to_string(closed_local_port());
  const auto fetched = fetch_body_capped(agents, "https://" + host + "/doc", kCap);
  ASSERT_FALSE(fetched);
  // Only the start is compared, because the reason in brackets comes from the transport.
  EXPECT_THAT(fetched.error(), ::testing::StartsWith("couldn't reach " + host + " ("));
}

TEST_F(CappedFetch, ABodyCutShortIsUnreadable) {
  // Four bytes arrive of the hundred announced, so the short body must not pass as complete.
  server.script("/cut", {Reply{.body = "half", .announced_length = 100}});
  const auto fetched = fetch_body_capped(agents, server.url("/cut"), kCap);
  ASSERT_FALSE(fetched);
  EXPECT_THAT(fetched.error(), ::testing::StartsWith("unreadable answer ("));
}

// The byte e9 is a letter in Latin-1 but an unfinished sequence in UTF-8. Text over the limit is
// reported as unreadable, not with the "sent more than" wording of the body fetch.
TEST_F(CappedFetch, TextMustBeUtf8AndWithinFourMebibytes) {
  server.script("/text", {Reply{.body = "sha  file\n"}});
  server.script("/latin1", {Reply{.body = "caf\xe9"}});
  server.script("/limit", {Reply{.body = std::string(kTextLimit, 'x'), .chunked = true}});
  server.script("/huge", {Reply{.body = std::string(kTextLimit + 1, 'x'), .chunked = true}});

  EXPECT_EQ(fetch_text_capped(agents, server.url("/text")), found<std::string>("sha  file\n"));
  EXPECT_EQ(fetch_text_capped(agents, server.url("/latin1")),
            std::unexpected("unreadable answer (invalid UTF-8)"));
  const auto limit = fetch_text_capped(agents, server.url("/limit"));
  // Two layers are tested: that the fetch succeeded, and that it found something.
  ASSERT_TRUE(limit && *limit);
  EXPECT_EQ((*limit)->size(), kTextLimit);
  const auto huge = fetch_text_capped(agents, server.url("/huge"));
  ASSERT_FALSE(huge);
  EXPECT_THAT(huge.error(), ::testing::StartsWith("unreadable answer ("));
}

TEST_F(CappedFetch, JsonIsAskedForAndItsBodyReturned) {
  server.script("/feed", {Reply{.body = R"({"releases":[]})"}});
  EXPECT_EQ(fetch_json_with_retry_after(agents, server.url("/feed")), std::string(R"({"releases":[]})"));
  EXPECT_EQ(server.requests().at(0).header("Accept"), "application/json");
}

// A date in Retry-After leaves the delay empty, and only the 429 is marked as rate limited; the
// 503 is not.
TEST_F(CappedFetch, JsonFailuresCarryRetryAfterAndRateLimiting) {
  server.script("/limited", {Reply{.status = 429, .headers = {{"Retry-After", "120"}}}});
  server.script("/dated",
                {Reply{.status = 503, .headers = {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}}});

  EXPECT_EQ(fetch_json_with_retry_after(agents, server.url("/limited")),
            std::unexpected(ApiFailure{
                .retry_after = 120, .message = server.host() + " answered HTTP 429", .rate_limited = true}));
  EXPECT_EQ(fetch_json_with_retry_after(agents, server.url("/dated")),
            std::unexpected(ApiFailure{.message = server.host() + " answered HTTP 503"}));
  EXPECT_EQ(fetch_json_with_retry_after(agents, server.url("/missing")),
            std::unexpected(ApiFailure{.message = server.host() + " answered HTTP 404"}));
}

TEST_F(CappedFetch, RedirectProbeReadsTheLocationWithAHeadRequest) {
  server.script(
      "/latest",
      {Reply{.status = 302, .headers = {{"Location", "https://code.example/o/r/releases/tag/v1.2.0"}}}});
  server.script("/bare", {Reply{.status = 302}});

  EXPECT_EQ(fetch_redirect_location(agents, server.url("/latest")),
            found(RedirectLocation{.location = "https://code.example/o/r/releases/tag/v1.2.0"}));
  // A redirect without a Location still counts as found, with an empty location.
  EXPECT_EQ(fetch_redirect_location(agents, server.url("/bare")), found(RedirectLocation{}));
  EXPECT_EQ(server.requests().at(0).method, "HEAD");
}

}  // namespace
}  // namespace vakro::net
