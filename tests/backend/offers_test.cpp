// Each product's offer as the check publishes it, and the loopback address rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/loopback_url.h"
#include "base/log.h"
#include "channel/channel_fixture.h"
#include "services_fixture.h"

namespace vakro::backend::testing {
namespace {

// One launcher update case: running is the version the launcher says it has, and offers tells
// whether an offer must then be stored and announced.
struct LauncherOfferRow {
  std::string name;
  std::string running;
  std::string offered;  // the channel build's version
  bool offers;
};

// The rows share one backend, so each row rewrites the channel record and the running version and
// empties the stored offer before it publishes. Build metadata adds no precedence: 1.2.0 is not
// offered to a launcher running 1.2.0+build.5, while beta.2 is offered over beta.1.
TEST_F(ServicesTest, TheLauncherIsOfferedOnlyABuildOfHigherPrecedence) {
  const std::vector<LauncherOfferRow> rows{
      {"NewerPreRelease", "1.2.0-beta.1", "1.2.0-beta.2", true},
      {"SameButForBuildMetadata", "1.2.0+build.5", "1.2.0", false},
      {"Older", "1.3.0", "1.2.0", false},
  };
  clock.set_unix_seconds(channel::fixture::kNow);
  auto backend = launcher_backend();
  const std::string launcher_id = brand.launcher.id;
  for (const LauncherOfferRow& row : rows) {
    SCOPED_TRACE(row.name);
    feed::ChannelEntry entry = channel::fixture::entry(
        {.product = launcher_id, .url = "launcher.msi", .upstream_version = "1.2.0", .manifest = false});
    // The entry is built with 1.2.0 as its upstream version in each row; what varies is
    // machine_version.
    entry.machine_version = row.offered;
    channel::fixture::fill(channel, {channel::fixture::record({entry}, {launcher_id})});
    launcher->running_version = catalog::parse_version_tag(row.running);
    *backend->shared()->launcher_offer.lock() = std::nullopt;
    // Made anew for each row, so a log line from an earlier row can't satisfy this one.
    const log::Capture logs;

    launcher->publish_product_update_state(*backend->shared(), brand.launcher, std::nullopt);
    const std::vector<std::string> events = describe(backend->take_events());
    const std::optional<catalog::Release> stored = backend->shared()->launcher_offer.copy();
    if (row.offers) {
      EXPECT_EQ(events, (std::vector<std::string>{"LauncherUpdateState", "BuildIssues " + launcher_id}));
      // An assertion, because the next line reads through the optional.
      ASSERT_TRUE(stored.has_value());
      EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget, "self-update offered: " + stored->name));
    } else {
      EXPECT_EQ(events, (std::vector<std::string>{"LauncherUpdateCleared", "BuildIssues " + launcher_id}));
      EXPECT_FALSE(stored.has_value());
    }
  }
}

// Ports run from 0 to 65535, and a plus sign needs digits after it. Scheme and host are matched in
// lower case only. In the row with the @, the text before it is user information by URL syntax, so
// the real host is evil.example.
TEST(LoopbackUrl, OnlyAPlainLocalAddressWithAPortPasses) {
  const std::vector<std::pair<std::string, bool>> rows{
      {"http://127.0.0.1:8080#top", true},  {"http://[::1]:0?x=1", true},
      {"http://localhost:8080/feed", true}, {"http://127.0.0.1:65535", true},
      {"http://127.0.0.1:+80", true},       {"http://localhost/feed", false},
      {"http://127.0.0.1:+", false},        {"http://127.0.0.1:80@evil.example/", false},
      {"http://127.0.0.1:-1", false},       {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:", false},         {"https://127.0.0.1:8080", false},
      {"http://LOCALHOST:8080", false},     {"HTTP://127.0.0.1:8080", false},
  };
  for (const auto& [url, loopback] : rows) EXPECT_EQ(is_loopback_http_url(url), loopback) << url;
}

}  // namespace
}  // namespace vakro::backend::testing
