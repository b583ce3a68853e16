/*
 * Runs the screenshot fetch against a local HTTPS server and a temporary cache folder, and checks
 * what it posts, stores and requests. A test scripts server replies or places cache files, runs a
 * job built by the fixture, then reads the events it recorded; the results are there as soon as
 * the run returns. Jobs within one test share the cache folder, the server and the event list, so
 * a second run sees what the first one left behind.
 */
#include "channel/screenshots.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "catalog/launcher_identity.h"
#include "platform/system_fakes.h"
#include "platform/text_file.h"
#include "store/screenshot_cache.h"
#include "support/https_test_server.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;
using store::kMaxScreenshotBytes;
using vakro::testing::Reply;

constexpr std::string_view kLogTarget = "brusvorn_launcher_native::screenshots";

// Three bytes are replaced by three, so from size 3 up the result has exactly `size` bytes:
// `jpeg(8)` is the marker followed by five 'j'. Tests use different sizes to tell pictures apart.
std::string jpeg(std::size_t size = 16) {
  std::string bytes(size, 'j');
  bytes.replace(0, 3, "\xFF\xD8\xFF");
  return bytes;
}

// Each char is converted to an unsigned byte, so '\xFF' compares as 255 whether or not char is
// signed.
ScreenshotPicture picture(std::string_view bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
ScreenshotPicture failure(std::string text) {
  return std::unexpected(std::move(text));
}

struct Posted {
  std::string product_id;
  std::string name;
  ScreenshotPicture picture;

  // Whole event lists can be compared in one check, covering order, names, picture bytes and
  // failure texts.
  bool operator==(const Posted&) const = default;
};

struct RecordedEvents final : ScreenshotEvents {
  void post_screenshot_event(std::string_view product_id, std::string_view name,
                             ScreenshotPicture picture) override {
    // The views are copied into strings, since the records are read after the call that supplied
    // them has ended.
    posted.push_back({std::string(product_id), std::string(name), std::move(picture)});
  }
  void clear_busy_mark(std::string_view product_id) override { cleared.emplace_back(product_id); }

  std::vector<Posted> posted;
  std::vector<std::string> cleared;
};

catalog::ProductDetails details_of(std::vector<std::string> names) {
  catalog::ProductDetails details;
  // This id is also written into the paths used by `serve` and `cached`; the three must agree, or
  // replies and cache files would not be found.
  details.id = "vuzidoz";
  for (std::string& name : names) details.screenshots.push_back({std::move(name), ""});
  return details;
}

class ScreenshotCache : public ::testing::Test {
 protected:
  // Pictures are served at "/shots/<name>.jpg"; names listed in `elsewhere` have other addresses.
  ScreenshotJob job(bool with_agents = true) {
    // The job writes into the fixture's `events`, and its address lookup captures `this`, so it
    // must not outlive the fixture. Without agents it has no means of using HTTPS.
    ScreenshotJob job{.agents = std::nullopt, .dirs = dirs, .events = events};
    if (with_agents)
      job.agents = net::build_http_agents({.environment = [](std::string_view) { return std::nullopt; },
                                           .registry = registry,
                                           .user_agent = std::string(catalog::kLauncherUserAgent),
                                           .signed_channel = true});
    job.screenshot_url = [this](const catalog::ProductDetails& details,
                                std::string_view name) -> std::optional<std::string> {
      // The lookup goes from special to general: "unlisted" has no address, names in `elsewhere`
      // get theirs, and the rest get one on the test server, "main" becoming
      // "/shots/vuzidoz/main.jpg". That last step starts the server if nothing has done so yet.
      if (name == "unlisted") return std::nullopt;
      if (const auto found = elsewhere.find(std::string(name)); found != elsewhere.end())
        return found->second;
      return server().url("/shots/" + details.id + "/" + std::string(name) + ".jpg");
    };
    return job;
  }
  // Started on first use: a test that asks nothing of the network has none.
  vakro::testing::HttpsTestServer& server() {
    // The authority needs the server's certificate file, so it is made second. Both are set
    // together, which is why checking `server_` is enough.
    if (!server_) {
      server_.emplace();
      trust_.emplace(server_->ca_file());
    }
    return *server_;
  }
  // Reads the member directly instead of calling `server()`, so that counting does not start a
  // server; one that was never started counts as 0.
  std::size_t requests_made() const { return server_ ? server_->requests().size() : 0; }
  void serve(std::string_view name, std::vector<Reply> replies) {
    server().script("/shots/vuzidoz/" + std::string(name) + ".jpg", std::move(replies));
  }
  // Mirrors the layout the fetch itself writes, as tests both read its files here and place their
  // own for it to find.
  fs::path cached(std::string_view name) const {
    return dirs.cache / "screenshots/vuzidoz" / (std::string(name) + ".jpg");
  }
  void keep(std::string_view name, std::string_view bytes) const {
    // A test must not go on without the file it relies on, so a failed write ends the process.
    if (!platform::write_file_atomically(cached(name), bytes)) std::abort();
  }

  // The folder comes before `dirs`, whose paths are built from it.
  platform::testing::TemporaryFolder folder;
  store::UserDirs dirs{folder.path() / "data", folder.path() / "cache"};
  platform::testing::MemoryRegistry registry;
  std::map<std::string, std::string> elsewhere;
  RecordedEvents events;

 private:
  std::optional<vakro::testing::HttpsTestServer> server_;
  std::optional<vakro::testing::TrustedTestAuthority> trust_;
};

TEST_F(ScreenshotCache, FetchesKeepsAndThenServesFromTheCache) {
  serve("main", {Reply{.body = jpeg()}});
  run_screenshot_fetch(job(), details_of({"main"}));
  // The second run posts the same picture and clears the mark again, but the request count stays
  // at 1, so it was answered from the file the first run stored.
  run_screenshot_fetch(job(), details_of({"main"}));
  EXPECT_EQ(events.posted, (std::vector<Posted>{{"vuzidoz", "main", picture(jpeg())},
                                                {"vuzidoz", "main", picture(jpeg())}}));
  EXPECT_EQ(events.cleared, (std::vector<std::string>{"vuzidoz", "vuzidoz"}));
  EXPECT_EQ(platform::read_text_file(cached("main")), jpeg());
  EXPECT_EQ(requests_made(), 1u);
}

TEST_F(ScreenshotCache, AProductWithoutPicturesOnlyClearsItsMark) {
  run_screenshot_fetch(job(), details_of({}));
  EXPECT_TRUE(events.posted.empty());
  EXPECT_EQ(events.cleared, std::vector<std::string>{"vuzidoz"});
}

TEST_F(ScreenshotCache, WithoutHttpsOnlyCachedPicturesArePosted) {
  keep("b", jpeg(8));
  // The cached "b" is still posted between two failures, so missing agents do not end the run and
  // the events keep the order of the product's list.
  run_screenshot_fetch(job(false), details_of({"a", "b", "c"}));
  EXPECT_EQ(requests_made(), 0u);
  EXPECT_EQ(events.posted, (std::vector<Posted>{{"vuzidoz", "a", failure("HTTPS isn't available")},
                                                {"vuzidoz", "b", picture(jpeg(8))},
                                                {"vuzidoz", "c", failure("HTTPS isn't available")}}));
}

// "a" is fetched, "b" cannot connect, "c" still comes from the cache, and "d" gets the reason
// recorded for "b" without being asked for, although a good reply is waiting. The server therefore
// counts one request, the one for "a".
TEST_F(ScreenshotCache, AFailedFetchStopsNetworkUseForTheRestOfTheRun) {
  const std::string unreachable = "127.0.0.1:" + std::to_string(vakro::testing::closed_local_port());
  elsewhere["b"] = "https://" + unreachable + "/b.jpg";
  serve("a", {Reply{.body = jpeg()}});
  serve("d", {Reply{.body = jpeg()}});
  keep("c", jpeg(9));
  log::Capture capture;
  run_screenshot_fetch(job(), details_of({"a", "b", "c", "d"}));

  ASSERT_EQ(events.posted.size(), 4u);
  EXPECT_EQ(events.posted[0].picture, picture(jpeg()));
  ASSERT_FALSE(events.posted[1].picture.has_value());
  const std::string reason = events.posted[1].picture.error();
  EXPECT_TRUE(reason.starts_with("couldn't reach " + unreachable + " (")) << reason;
  EXPECT_EQ(events.posted[2].picture, picture(jpeg(9)));
  EXPECT_EQ(events.posted[3], (Posted{"vuzidoz", "d", failure(reason)}));
  EXPECT_EQ(requests_made(), 1u);
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kLogTarget, "picture vuzidoz/b unavailable: couldn't reach"));
}

// Unlike a failed connection, a 404, a wrong body or a missing address does not stop network use:
// "last" is still fetched after five failures. The fixture's lookup would give "../../escape" an
// address, so its refusal comes from the fetch itself.
TEST_F(ScreenshotCache, SoftFailuresAffectOnlyTheirPicture) {
  serve("missing", {Reply{.status = 404}});
  serve("png", {Reply{.body = "\x89PNG\r\n\x1a\n"}});
  serve("tiny", {Reply{.body = "\xFF\xD8"}});
  serve("last", {Reply{.body = jpeg()}});
  run_screenshot_fetch(job(), details_of({"missing", "png", "unlisted", "../../escape", "tiny", "last"}));
  EXPECT_EQ(events.posted,
            (std::vector<Posted>{{"vuzidoz", "missing", failure("this picture isn't published")},
                                 {"vuzidoz", "png", failure("the answer isn't a JPEG picture")},
                                 {"vuzidoz", "unlisted", failure("this page has no such picture")},
                                 {"vuzidoz", "../../escape", failure("this page has no such picture")},
                                 {"vuzidoz", "tiny", failure("the answer isn't a JPEG picture")},
                                 {"vuzidoz", "last", picture(jpeg())}}));
  // A rejected answer must not reach the cache. The second path is where
  // "screenshots/vuzidoz/../../escape.jpg" would end up, two folders above the product's own.
  EXPECT_FALSE(fs::exists(cached("png")));
  EXPECT_FALSE(fs::exists(dirs.cache / "escape.jpg"));
}

// The cap is inclusive: a body of 2 × 1024 × 1024 = 2097152 bytes passes, and one more byte fails
// with a text naming the host and the cap.
TEST_F(ScreenshotCache, PicturesAreCappedAtTwoMebibytes) {
  serve("full", {Reply{.body = jpeg(kMaxScreenshotBytes)}});
  serve("over", {Reply{.body = jpeg(kMaxScreenshotBytes + 1)}});
  run_screenshot_fetch(job(), details_of({"full", "over"}));
  ASSERT_EQ(events.posted.size(), 2u);
  EXPECT_EQ(events.posted[0].picture, picture(jpeg(kMaxScreenshotBytes)));
  EXPECT_EQ(events.posted[1].picture, failure(server().host() + " sent more than 2097152 bytes"));
}

// Cached files have to meet the same limits as downloads. One here is too short for the marker and
// one is a byte over the cap; both are fetched again and overwritten. The replies differ in
// length, 4 and 5 bytes, so a mix-up would show.
TEST_F(ScreenshotCache, ACacheFileThatIsNoPictureIsFetchedAgain) {
  keep("short", "\xFF\xD8");
  keep("large", jpeg(kMaxScreenshotBytes + 1));
  serve("short", {Reply{.body = jpeg(4)}});
  serve("large", {Reply{.body = jpeg(5)}});
  run_screenshot_fetch(job(), details_of({"short", "large"}));
  EXPECT_EQ(events.posted, (std::vector<Posted>{{"vuzidoz", "short", picture(jpeg(4))},
                                                {"vuzidoz", "large", picture(jpeg(5))}}));
  EXPECT_EQ(platform::read_text_file(cached("short")), jpeg(4));
  EXPECT_EQ(platform::read_text_file(cached("large")), jpeg(5));
}

}  // namespace
}  // namespace vakro::channel
