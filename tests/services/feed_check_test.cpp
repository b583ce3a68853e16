// The update check under a catalogue record without the signed-channel flag:
// the release-information document served from 127.0.0.1, its back-off,
// "feed.json", the release pages and what the window is told. The record is
// installed for the process: CTest runs each case alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "catalog/builtin_catalog.h"
#include "catalog/code_host_release.h"
#include "catalog/rfc3339.h"
#include "net/net_fixture.h"
#include "services/feed_check.h"
#include "services_fixture.h"
#include "store/state_file.h"
#include "store/stored_records.h"
#include "support/named_rows.h"
#include "support/read_file.h"

namespace vakro::backend::testing {
namespace {
using test_support::read_file;
using vakro::testing::Reply;

// The fake clock starts here in each FeedCheckTest case. The feed documents below are dated six
// hours earlier, at midnight of the same day.
const std::int64_t kNow = *catalog::parse_rfc3339("2026-12-17T06:00:00Z");
constexpr std::string_view kFeedPath = "/feed";

// Built on first call instead of at namespace scope, so it doesn't depend on the order in which
// other files initialise their globals. The reference stays valid for the rest of the process.
const catalog::Brand& feed_record() {
  static const catalog::Brand record = [] {
    catalog::Brand made = catalog::builtin_brand();
    made.runtime_catalog = false;
    return made;
  }();
  return record;
}

catalog::Release tagged(std::string_view tag) {
  catalog::Release made;
  made.tag = tag;
  return made;
}

// One app entry of the feed: a latest release with `tag`, or none.
std::string app_entry(const catalog::KnownProduct& product, std::optional<std::string_view> tag) {
  // Doubled braces are literal ones to fmt. Without a tag the entry has no latest_release at all,
  // which the check reports as unlisted by the feed, unlike an app that has no entry.
  const std::string release =
      tag ? fmt::format(R"(, "latest_release": {{"tag": "{0}", "name": "{0}", "assets": []}})", *tag) : "";
  return fmt::format(R"("{}": {{"repo": "{}", "app_last_fetched": "2026-12-17T00:00:00Z"{}}})", product.id,
                     product.repo, release);
}

// Joins the entries with commas, none before the first, so an empty list gives a valid empty apps
// object. One announcement is always included, which is why a readable document also leads to a
// FeedNotices event.
std::string feed_document(const std::vector<std::string>& entries) {
  std::string apps;
  for (const std::string& entry : entries) apps += (apps.empty() ? "" : ", ") + entry;
  return fmt::format(R"({{"release_info": {{"last_fetched": "2026-12-17T00:00:00Z", "apps": {{{}}}}},
  "important_notices": {{"announcements": [{{"id": "a1", "title": "Hello", "message": "News"}}], "alerts": []}}}})",
                     apps);
}

class FeedCheckTest : public ServicesTest, protected net::testing::ServerTest {
 protected:
  FeedCheckTest() {
    // The process-wide record and the fixture's copy are replaced together; otherwise the
    // expectations would be built from another catalogue than the one the services read.
    catalog::install_brand(feed_record());
    brand = feed_record();
    clock.set_unix_seconds(kNow);
    // An http address passes as a replacement for the service because it is a loopback address
    // with a port, the rule tested in ReleaseInfoAddress.
    variables[std::string(kFeedUrlVariable)] = server.url(kFeedPath);
    LauncherServicesOptions made = services_options();
    // Notes the pause and moves the fake clock by it, so a back-off is over at once in real time.
    // The cast drops fractions of a second: 5000 ms advance the clock by 5 s, 1500 ms by 1 s.
    made.sleep = [this](std::chrono::milliseconds pause) {
      sleeps.push_back(pause);
      clock.advance(std::chrono::duration_cast<std::chrono::seconds>(pause));
    };
    launcher = std::make_shared<TestServices>(std::move(made));
  }

  // A settled backend; its construction's events are kept in `built`.
  std::unique_ptr<Backend> feed_backend() {
    // Puts the fixture's settings into a backend and lets its start-up work finish. Several
    // backends built in one test share the same folders, so files written for one are found by the
    // next.
    BackendOptions made = options();
    made.services = launcher;
    // on_wake is looked up at each call, so a test can set it after the backend has been built.
    made.wake_hook = [this] {
      ++wakes;
      if (on_wake) on_wake();
    };
    // page_limit is read at this point: a test that wants another value must set it before calling
    // feed_backend.
    made.release_source = {.web_address = server.url("/"), .limit_until = page_limit};
    auto backend = std::make_unique<Backend>(std::move(made));
    // Draining before taking the events moves everything from start-up into built, so that a later
    // check returns just its own events.
    workers.drain();
    built = backend->take_events();
    return backend;
  }

  // Goes the same way as a request from the window, then waits for the workers, so the returned
  // list covers the check from start to end.
  std::vector<BackendEvent> check(Backend& backend, bool manual) {
    backend.dispatch_request(requests::CheckUpdates{manual});
    return events_after_workers(backend);
  }

  // Counts since the server started, across all backends of the test. Tests that loop over rows
  // therefore compare with an earlier count.
  std::size_t requests_of(std::string_view method, std::string_view prefix = "/") const {
    std::size_t count = 0;
    for (const auto& request : server.requests())
      if (request.method == method && request.target.starts_with(prefix)) ++count;
    return count;
  }
  // The two kinds of request are told apart by method as well: the feed is fetched with GET, the
  // release pages are looked up with HEAD.
  std::size_t feed_requests() const { return requests_of("GET", kFeedPath); }
  std::size_t page_lookups() const { return requests_of("HEAD"); }
  // One per repository: the apps that have one and the launcher.
  std::size_t repositories() const {
    // Apps without a repository have no release page and are left out; the 1 is the launcher's own
    // repository.
    return 1 + static_cast<std::size_t>(std::ranges::count_if(
                   brand.products, [](const catalog::KnownProduct& row) { return !row.repo.empty(); }));
  }

  // The statuses and notices in order: "id feed_state kind" or "FeedNotices".
  static std::vector<std::string> statuses(const std::vector<BackendEvent>& events) {
    // Events of other types are dropped, but the order of the rest is kept, so tests can check
    // what is published first. In the middle field, 0 marks an answer taken from the feed and 1
    // one from the release pages or their cache.
    std::vector<std::string> lines;
    for (const BackendEvent& event : events) {
      if (const auto* status = std::get_if<events::ProductStatus>(&event)) {
        // Whatever is neither a release nor unlisted is named an error.
        const char* kind = std::holds_alternative<catalog::Release>(status->status) ? "release"
                           : std::holds_alternative<Unlisted>(status->status)       ? "unlisted"
                                                                                    : "error";
        lines.push_back(fmt::format("{} {} {}", status->product_id, status->feed_state, kind));
      } else if (std::holds_alternative<events::FeedNotices>(event)) {
        lines.push_back("FeedNotices");
      } else if (std::holds_alternative<events::LauncherUpdateState>(event)) {
        lines.push_back("LauncherUpdateState");
      }
    }
    return lines;
  }
  // Looks at the last event alone. A value therefore proves both that the check ended and that
  // nothing was posted after its end.
  static std::optional<events::CheckFinished> finished(const std::vector<BackendEvent>& events) {
    if (events.empty()) return std::nullopt;
    const auto* last = std::get_if<events::CheckFinished>(&events.back());
    return last ? std::optional(*last) : std::nullopt;
  }

  // A limit that lies ahead sends lookups to the release pages; nullopt closes them.
  std::optional<std::int64_t> page_limit = kNow + 100'000;  // the page road is open
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<BackendEvent> built;
  std::function<void()> on_wake;  // on the posting thread, after each event
};

TEST(ReleaseInfoAddress, TheVariableReplacesTheServiceOnlyWhenSecureOrALocalServer) {
  struct Row {
    std::string name;
    std::optional<std::string> value;
    bool used;
  };
  // Being local is not enough for plain http: the port is required too, so the address without one
  // falls back to the built-in service. The ftp row has a local host and a port but the wrong
  // scheme. The byte ff can't occur in UTF-8, so that value is refused although it starts with
  // https.
  const std::vector<Row> rows{
      {"Secure", "https://feed.test/x", true},
      {"LoopbackWithPort", "http://127.0.0.1:8080/f", true},
      {"LoopbackWithoutPort", "http://127.0.0.1/f", false},
      {"OtherScheme", "ftp://127.0.0.1:21/f", false},
      {"NotUtf8", "https://feed.test/\xff", false},
      {"Unset", std::nullopt, false},
  };
  const std::string builtin = builtin_release_info_address();
  EXPECT_TRUE(builtin.starts_with("https://"));
  EXPECT_TRUE(builtin.ends_with("/v1/vorn_apps/release_info"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A refused value is not an error: the built-in address is returned, the same as when the
    // variable is unset.
    EXPECT_EQ(release_info_address(row.value), row.used ? *row.value : builtin);
  }
}

TEST_F(FeedCheckTest, WithPrereleasesTheServiceAndItsCopyAreLeftAlone) {
  auto backend = feed_backend();
  // If the kept copy were used, product 0 would get v9.0.0 with state 0, which the loop at the end
  // would catch.
  const std::string kept = feed_document({app_entry(brand.products[0], "v9.0.0")});
  ASSERT_TRUE(store::write_file_atomic(backend->dirs().cache / "feed.json", kept));
  backend->shared()->install_preferences.lock()->prereleases = true;

  const std::vector<std::string> lines = statuses(check(*backend, true));
  EXPECT_EQ(feed_requests(), 0U);
  EXPECT_EQ(read_file(backend->dirs().cache / "feed.json"), kept);
  // The number of lines equals the number of products, so no FeedNotices and no line for the
  // launcher slipped in.
  ASSERT_EQ(lines.size(), brand.products.size());
  for (const std::string& line : lines) EXPECT_TRUE(line.contains(" 1 ")) << line;
}

TEST_F(FeedCheckTest, AFirstStartWithTheServiceDownAsksOnceAndFallsBackOnThePages) {
  // There is no kept feed.json yet and the apps are unresolved, so the check makes a single
  // attempt and goes on to the pages.
  server.script(std::string(kFeedPath), {Reply{.status = 500}});
  auto backend = feed_backend();
  const log::Capture logs;
  std::vector<BackendEvent> events = check(*backend, false);
  EXPECT_EQ(feed_requests(), 1U);
  EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget, "release feed unavailable (try 1): "));
  // A failed answer must not leave a file behind that a later start would take for a kept copy.
  EXPECT_FALSE(fs::exists(backend->dirs().cache / "feed.json"));
  EXPECT_EQ(page_lookups(), repositories());
  for (const std::string& line : statuses(events)) EXPECT_TRUE(line.ends_with(" 1 unlisted")) << line;

  // Past the spacing of automatic checks, inside the pages' window.
  clock.advance(std::chrono::seconds(260));
  // This automatic check ends normally but reuses the earlier page results, so the number of
  // lookups stands still.
  events = check(*backend, false);
  ASSERT_TRUE(finished(events));
  EXPECT_EQ(page_lookups(), repositories());
  // A manual check at the same clock time does not reuse them: each repository is asked a second
  // time, hence twice the count.
  events = check(*backend, true);
  ASSERT_TRUE(finished(events));
  EXPECT_EQ(page_lookups(), 2 * repositories());
}

TEST_F(FeedCheckTest, TheBackOffIsSleptWhenShortAndHeldOffWhenLong) {
  struct Row {
    std::string name;
    std::int64_t pause;
    std::vector<std::chrono::milliseconds> sleeps;
    std::size_t calls;
  };
  // A wait of 5 s is slept and followed by one request. A wait of 11 s leads to neither a sleep
  // nor a request. The two rows lie on either side of the longest pause the check is willing to
  // sleep.
  const std::vector<Row> rows{
      {"FiveSecondsAreSlept", 5, {std::chrono::seconds(5)}, 1},
      {"ElevenSecondsHoldOff", 11, {}, 0},
  };
  server.script(std::string(kFeedPath), {Reply{.body = feed_document({})}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto backend = feed_backend();
    // Drops what building the backend may have recorded, so the comparison covers the check alone.
    sleeps.clear();
    const std::size_t before = feed_requests();
    // not_before is an absolute time in Unix seconds, so the row's pause is added to the fake
    // clock.
    backend->shared()->feed_throttle.lock()->saved.not_before = clock.unix_seconds() + row.pause;
    const log::Capture logs;
    const std::vector<BackendEvent> events = check(*backend, true);
    EXPECT_EQ(sleeps, row.sleeps);
    EXPECT_EQ(feed_requests() - before, row.calls);
    // Checks both directions: the message must appear when no request was made and must be absent
    // when the pause was slept.
    EXPECT_EQ(logs.contains(log::Level::Info, kLogTarget, "holding off the Vakro API for 11 s"),
              row.calls == 0);
    EXPECT_TRUE(finished(events));
    // Takes the clock past this row's not_before, at most 11 s ahead, before the next backend is
    // built on the same folders.
    clock.advance(std::chrono::seconds(100));
  }
}

TEST_F(FeedCheckTest, ARateLimitEndsTheAttemptsAndIsStored) {
  server.script(std::string(kFeedPath), {Reply{.status = 429, .headers = {{"Retry-After", "120"}}}});
  auto backend = feed_backend();
  // A kept copy allows three attempts.
  ASSERT_TRUE(store::write_file_atomic(backend->dirs().cache / "feed.json", feed_document({})));
  const log::Capture logs;
  const std::vector<BackendEvent> events = check(*backend, true);
  // Two more attempts were allowed, so a single request shows that the 429 ended the series.
  EXPECT_EQ(feed_requests(), 1U);
  EXPECT_TRUE(logs.contains(log::Level::Warn, kLogTarget,
                            "the Vakro API asked us to slow down (HTTP 429); holding off"));
  // The count of rate limits is written to disk, not just kept in memory. Even so, the check ends
  // with its normal last event.
  EXPECT_TRUE(read_file(backend->dirs().cache / "feed-throttle.json").contains(R"("throttles":1)"));
  EXPECT_TRUE(finished(events));
}

TEST_F(FeedCheckTest, AReadableAnswerIsKeptByteForByteAndAnswersItsApps) {
  const std::string document =
      feed_document({app_entry(brand.products[0], "v2.0.0"), app_entry(brand.products[1], std::nullopt)});
  // The replies are served in order: the first attempt gets broken JSON, the second the real
  // document.
  server.script(std::string(kFeedPath), {Reply{.body = "{not json"}, Reply{.body = document}});
  // Unreadable first: counted as a failure, nothing kept, asked again since
  // every app is resolved already.
  auto backend = feed_backend();
  backend->shared()->all_products_resolved = true;
  const log::Capture logs;
  const std::vector<std::string> lines = statuses(check(*backend, true));
  EXPECT_TRUE(logs.contains(log::Level::Warn, kLogTarget,
                            "the release feed answered with something unreadable (try 1)"));
  EXPECT_EQ(feed_requests(), 2U);
  // The file holds the service's own text, not a version written out again after parsing.
  EXPECT_EQ(read_file(backend->dirs().cache / "feed.json"), document);

  // front() on an empty vector is undefined, so this has to stop the test. The notices are
  // expected ahead of all statuses.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "FeedNotices");
  // Three apps, three routes: product 0 has a release in the feed, product 1 is in the feed
  // without one, and product 2 is not in the feed and so is settled by its release page, hence
  // state 1.
  EXPECT_NE(std::ranges::find(lines, fmt::format("{} 0 release", product(0))), lines.end());
  EXPECT_NE(std::ranges::find(lines, fmt::format("{} 0 unlisted", product(1))), lines.end());
  EXPECT_NE(std::ranges::find(lines, fmt::format("{} 1 unlisted", product(2))), lines.end());
  const auto offers = backend->shared()->offers.copy();
  ASSERT_TRUE(offers.contains(product(0)));
  EXPECT_EQ(offers.at(product(0)).tag, "v2.0.0");
}

TEST_F(FeedCheckTest, TheLaunchersNewerReleaseIsOfferedUnlessItsUpdateJustStarted) {
  const catalog::KnownProduct& self = brand.launcher;
  server.script(std::string(kFeedPath), {Reply{.body = feed_document({app_entry(self, "v0.5.0")})}});
  // Older than the v0.5.0 in the feed, so the first check has something to offer.
  launcher->running_version = catalog::parse_version_tag("0.4.0");
  auto backend = feed_backend();

  std::vector<std::string> lines = statuses(check(*backend, true));
  EXPECT_NE(std::ranges::find(lines, "LauncherUpdateState"), lines.end());
  // The launcher is announced through LauncherUpdateState, not through a product status. The space
  // after the id keeps a longer id that begins the same way from matching.
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with(self.id + " ")) << line;
  ASSERT_TRUE(backend->shared()->launcher_offer.copy());
  EXPECT_EQ(backend->shared()->launcher_offer.copy()->tag, "v0.5.0");

  // The update of that tag started an hour ago.
  backend->shared()->launcher_offer.lock()->reset();
  // The first line is the tag, the second the start time in Unix seconds, here 3600 s before kNow.
  // The stream is a temporary, so the file is closed and complete before the check reads it.
  std::ofstream(backend->dirs().data / "self-update.txt") << "v0.5.0\n" << kNow - 3600 << "\n";
  clock.advance(std::chrono::seconds(70));
  // The feed still names v0.5.0 and 0.4.0 still runs; the marker alone now holds the offer back.
  lines = statuses(check(*backend, true));
  EXPECT_EQ(std::ranges::find(lines, "LauncherUpdateState"), lines.end());
  EXPECT_FALSE(backend->shared()->launcher_offer.copy());

  // A release that is not newer leaves the offer as it was.
  fs::remove(backend->dirs().data / "self-update.txt");
  *backend->shared()->launcher_offer.lock() = tagged("v0.7.0");
  // With the marker gone and 0.6.0 running, v0.5.0 is simply older. The v0.7.0 put in beforehand
  // must survive, which shows that the check neither replaces nor clears an offer in this case.
  launcher->running_version = catalog::parse_version_tag("0.6.0");
  clock.advance(std::chrono::seconds(70));
  lines = statuses(check(*backend, true));
  EXPECT_EQ(std::ranges::find(lines, "LauncherUpdateState"), lines.end());
  EXPECT_EQ(backend->shared()->launcher_offer.copy()->tag, "v0.7.0");
}

TEST_F(FeedCheckTest, TheOutcomeRanksThePageLookupsAndNamesTheLimitsEnd) {
  struct Row {
    std::string name;
    std::optional<std::int64_t> limit;
    int page_status;
    std::uint8_t outcome;
    bool retry_at;
  };
  // A 404 from a page is an answer, no release, and gives outcome 0 even though the feed failed. A
  // 500 is a failed lookup and gives 3. The end of the limit is passed on when lookups failed and
  // a limit is set; the last row has none to name.
  const std::vector<Row> rows{
      {"PagesAnswer", kNow + 5000, 404, 0, false},
      {"PagesFailWhileLimited", kNow + 5000, 500, 3, true},
      {"PagesClosedWithoutALimit", std::nullopt, 500, 3, false},
  };
  server.script(std::string(kFeedPath), {Reply{.status = 500}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before feed_backend, which copies it into the backend's release source.
    page_limit = row.limit;
    for (const catalog::KnownProduct& row_product : brand.products)
      server.script(fmt::format("/{}/releases/latest", row_product.repo), {Reply{.status = row.page_status}});
    auto backend = feed_backend();
    const std::optional<events::CheckFinished> end = finished(check(*backend, true));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->feed_outcome, row.outcome);
    // When a retry time is expected it must be the row's own limit, kNow + 5000, not a time worked
    // out from the clock.
    EXPECT_EQ(end->retry_at, row.retry_at ? row.limit : std::nullopt);
  }
}

TEST_F(FeedCheckTest, ChecksStartedInALoopNeverOverlapTheirStartsAndEnds) {
  auto backend = feed_backend();
  backend->shared()->install_preferences.lock()->prereleases = true;  // no network
  // When the end is posted the check still counts as running, so no check
  // can start in between.
  BackendShared& shared = *backend->shared();
  // Atomic because on_wake runs on whichever thread posts the event.
  std::atomic<int> ended_while_running{0};
  std::atomic<int> ended_after_release{0};
  on_wake = [&] {
    // Looks at the newest queued event under the queue's lock. Since the hook runs after each
    // event, an end is seen here just after it was posted.
    const bool ended = shared.events.read([](const auto& queued) {
      return !queued.empty() && std::holds_alternative<events::CheckFinished>(queued.back());
    });
    // Sorts each end by whether the check still counted as running. One in the second counter
    // would mean that another check could have started before the end was in the queue.
    if (ended) ++(shared.check_running ? ended_while_running : ended_after_release);
  };
  // Requests that arrive while a check runs need not start one of their own, so the test expects
  // more than zero checks, not 200.
  for (int n = 0; n < 200; ++n) backend->dispatch_request(requests::CheckUpdates{true});
  const std::vector<BackendEvent> events = events_after_workers(*backend);
  int running = 0;
  int checks = 0;
  // running goes 0, 1, 0 and so on: two starts without an end between them fail the first
  // expectation, an end without a start the second.
  for (const BackendEvent& event : events) {
    if (std::holds_alternative<events::CheckStarted>(event)) {
      EXPECT_EQ(running, 0);
      running = 1;
      ++checks;
    } else if (std::holds_alternative<events::CheckFinished>(event)) {
      EXPECT_EQ(running, 1);
      running = 0;
    }
  }
  EXPECT_EQ(running, 0);
  EXPECT_GT(checks, 0);
  // Equality shows that each check's end was seen exactly once, and with the check still marked as
  // running.
  EXPECT_EQ(ended_while_running, checks);
  EXPECT_EQ(ended_after_release, 0);
}

TEST_F(FeedCheckTest, TheKeptCopyAndCacheArePublishedWhenTheBackendIsBuilt) {
  // This backend exists just to learn the folders and is gone after the statement; the files below
  // are written for the one built next.
  const store::UserDirs dirs = feed_backend()->dirs();
  ASSERT_TRUE(store::write_file_atomic(
      dirs.cache / "feed.json",
      feed_document({app_entry(brand.products[0], "v2.0.0"), app_entry(brand.products[1], std::nullopt)})));
  store::Entry kept;
  kept.release = tagged("v1.0.0");
  // The cache is keyed by repository, not by product id. Product 2 is chosen because the feed copy
  // has no entry for it.
  const auto cache = store::format_cache_file({{brand.products[2].repo, kept}});
  ASSERT_TRUE(cache && store::write_file_atomic(dirs.cache / "releases.json", *cache));

  auto backend = feed_backend();
  // The first two lines come from the feed copy, the third from the cache, and the notices are
  // last here, while a live check sends them first. Products found in neither file get no line.
  EXPECT_EQ(statuses(built),
            (std::vector<std::string>{fmt::format("{} 0 release", product(0)),
                                      fmt::format("{} 0 unlisted", product(1)),
                                      fmt::format("{} 1 release", product(2)), "FeedNotices"}));
  // The releases are also stored as offers at start-up, before a check has run.
  EXPECT_EQ(backend->shared()->offers.copy().at(product(0)).tag, "v2.0.0");
}

TEST_F(FeedCheckTest, OnceEveryAppIsResolvedThePagesKeepForAnHour) {
  server.script(std::string(kFeedPath), {Reply{.status = 500}});
  auto backend = feed_backend();
  // The feed fails, so the pages settle each app. An unlisted result counts as resolved too.
  ASSERT_TRUE(finished(check(*backend, false)));
  EXPECT_TRUE(backend->shared()->all_products_resolved);
  const std::size_t looked_up = page_lookups();
  EXPECT_EQ(looked_up, repositories());

  // 400 s are well inside the hour, and the next check is automatic, so it must add no lookups to
  // the first round.
  clock.advance(std::chrono::seconds(400));
  ASSERT_TRUE(finished(check(*backend, false)));
  EXPECT_EQ(page_lookups(), looked_up);
}

TEST_F(FeedCheckTest, AfterRepeatedFailuresAnOldCopyIsNoLongerTrusted) {
  struct Row {
    std::string name;
    std::uint32_t failures;
    std::string expected;
  };
  // Both rows use a last success 7200 s, two hours, ago. With no failures the copy still answers
  // despite its age; with three it is passed over and the release page decides. So age alone does
  // not rule the copy out.
  const std::vector<Row> rows{
      {"AFewFailuresKeepTheCopy", 0, "0 release"},
      {"ManyFailuresAndAnOldSuccessGoToThePages", 3, "1 unlisted"},
  };
  server.script(std::string(kFeedPath), {Reply{.status = 500}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto backend = feed_backend();
    ASSERT_TRUE(store::write_file_atomic(backend->dirs().cache / "feed.json",
                                         feed_document({app_entry(brand.products[0], "v2.0.0")})));
    BackendShared& shared = *backend->shared();
    shared.all_products_resolved = true;
    *shared.feed_failures.lock() = row.failures;
    *shared.last_feed_success.lock() = clock.unix_seconds() - 7200;
    const std::vector<std::string> lines = statuses(check(*backend, true));
    EXPECT_NE(std::ranges::find(lines, fmt::format("{} {}", product(0), row.expected)), lines.end());
  }
}

TEST_F(FeedCheckTest, ALocalMirrorBelowAFolderAnswersForEveryAppWithoutTheService) {
  const std::string document = feed_document({app_entry(brand.products[0], "v3.0.0")});
  server.script("/mirror/release_info.json", {Reply{.body = document}, Reply{.body = "[1,"}});
  auto backend = feed_backend();
  // Calls the check directly, since the mirror's address is part of the job and no request carries
  // it. The work is done on this thread, so the events can be taken without draining the workers.
  const auto run_on_mirror = [&] {
    launcher->run_feed_check(FeedCheckJob{.dirs = backend->dirs(),
                                          .agents = *backend->agents(),
                                          .guard = CheckStopGuard(backend->shared(), backend->brand(), clock),
                                          .shared = backend->shared(),
                                          .source = backend->release_source(),
                                          .platform = backend->platform_flags(),
                                          .mirror_base = server.url("/mirror/")});
    return backend->take_events();
  };

  std::vector<std::string> lines = statuses(run_on_mirror());
  EXPECT_EQ(lines.front(), "FeedNotices");
  EXPECT_NE(std::ranges::find(lines, fmt::format("{} 0 release", product(0))), lines.end());
  // A mirror speaks for all apps: product 2 is missing from its document and is unlisted with
  // state 0. From the service the same gap would have led to a page lookup and state 1.
  EXPECT_NE(std::ranges::find(lines, fmt::format("{} 0 unlisted", product(2))), lines.end());
  EXPECT_EQ(page_lookups(), 0U);
  EXPECT_EQ(feed_requests(), 0U);
  // The mirror's document is not stored as the service's kept copy.
  EXPECT_FALSE(fs::exists(backend->dirs().cache / "feed.json"));

  // An unreadable copy leaves the apps to their release pages.
  const log::Capture logs;
  // The second reply is cut-off JSON. Now each repository is looked up once, and product 0 changes
  // from the mirror's release to the page's unlisted.
  lines = statuses(run_on_mirror());
  EXPECT_TRUE(logs.contains(
      log::Level::Warn, kLogTarget,
      fmt::format("the local mirror's feed at {} is unreadable", server.url("/mirror/release_info.json"))));
  EXPECT_EQ(page_lookups(), repositories());
  EXPECT_NE(std::ranges::find(lines, fmt::format("{} 1 unlisted", product(0))), lines.end());
}

}  // namespace
}  // namespace vakro::backend::testing
