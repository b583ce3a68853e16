// The code-hosting release source: answers from the release cache, the page
// road while a request-limit deadline is open (served from 127.0.0.1), and
// the cache file it writes back.
#include "channel/release_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "catalog/code_host_release.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"
#include "store/state_file.h"
#include "store/stored_records.h"
#include "support/fake_time.h"

namespace vakro::channel {
namespace {

using testing::Reply;
using namespace std::chrono_literals;

constexpr std::string_view kRepository = "owner/app";
constexpr std::string_view kLatestPath = "/owner/app/releases/latest";
// Seconds on the fake clock, which starts at 0, so a source given this deadline begins with the
// limit active.
constexpr std::int64_t kDeadline = 1000;
constexpr std::string_view kDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

catalog::Release release(std::string_view tag) {
  catalog::Release made;
  made.tag = tag;
  made.name = fmt::format("Release {}", tag);
  return made;
}

// A missing release is a valid entry: it records that a lookup found none. The default time of 5
// differs from the times the tests move the clock to, so a rewritten entry can be told from an old
// one.
store::Entry entry(std::optional<catalog::Release> kept, bool prereleases, std::int64_t fetched_at = 5) {
  store::Entry made;
  made.release = std::move(kept);
  made.prereleases = prereleases;
  made.fetched_at = fetched_at;
  return made;
}

store::Entry stable(std::optional<catalog::Release> kept) {
  return entry(std::move(kept), false);
}
store::Entry prerelease(std::optional<catalog::Release> kept) {
  return entry(std::move(kept), true);
}

// The origin is part of the comparison, so a test sees not just which release was answered but
// also whether it came from the cache or from the pages.
LookupOutcome cached(std::optional<catalog::Release> kept) {
  return LookupAnswer{.release = std::move(kept), .origin = LookupOrigin::Cached};
}

LookupOutcome fetched(std::optional<catalog::Release> found) {
  return LookupAnswer{.release = std::move(found), .origin = LookupOrigin::Fetched};
}

LookupOutcome failed(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The code host's redirect answer pointing at the release page of `tag`.
Reply redirect_to(std::string_view tag) {
  // The tag is not sent as such; the source has to read it out of the address in the location
  // header.
  return Reply{.status = 302, .headers = {{"location", catalog::release_page_url(kRepository, tag)}}};
}

std::string list_path(std::string_view tag) {
  return fmt::format("/owner/app/releases/download/{}/SHA256SUMS.txt", tag);
}

class ReleaseSourceTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  // A source over a "releases.json" holding `entries`; the page road is
  // open while `limit_until` lies ahead of the clock.
  std::unique_ptr<CodeHostReleaseSource> source(const store::CacheFile& entries,
                                                std::optional<std::int64_t> limit_until = std::nullopt) {
    // The entries go through a real file, so each source starts from what the loader reads. The
    // helper returns a value, where GoogleTest's ASSERT macros cannot be used, hence the abort.
    const auto text = store::format_cache_file(entries);
    if (!text || !store::write_file_atomic(cache_path(), *text)) std::abort();
    // The source gets a pointer to the clock. The clock is a fixture member and so outlives the
    // sources made inside a test, and moving it changes what they see.
    return std::make_unique<CodeHostReleaseSource>(
        store::load_release_cache(cache_path()), net::testing::direct_agents(),
        CodeHostSourceOptions{.clock = &clock, .web_address = server.url("/"), .limit_until = limit_until});
  }

  std::filesystem::path cache_path() const { return folder_.path() / "releases.json"; }
  std::string cache_text() const {
    // Binary mode keeps the bytes as written, so the text can be compared exactly.
    std::ifstream file(cache_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // One line per request, such as "HEAD /owner/app/releases/latest". Comparing the whole list also
  // proves that nothing else was asked for.
  std::vector<std::string> requested() const {
    std::vector<std::string> lines;
    for (const auto& request : server.requests()) lines.push_back(request.method + " " + request.target);
    return lines;
  }

  vakro::testing::FakeTime clock;

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(ReleaseSourceTest, WithTheDeadlineUnsetOrReachedLookupsAnswerOnlyFromTheCache) {
  struct Case {
    const char* label;
    store::CacheFile entries;
    bool include_prereleases;
    std::optional<std::int64_t> limit_until;
    LookupOutcome expected;
  };
  // An entry answers only lookups of its own kind: a stable entry does not serve a prerelease
  // lookup, nor the other way round. A deadline of 0 equals the clock's starting time and so
  // counts as reached.
  const Case cases[] = {
      {"stable entry, stable lookup",
       {{"owner/app", stable(release("v1"))}},
       false,
       {},
       cached(release("v1"))},
      {"prerelease entry, prerelease lookup",
       {{"owner/app", prerelease(release("v2-rc"))}},
       true,
       {},
       cached(release("v2-rc"))},
      {"entry without a release", {{"owner/app", stable(std::nullopt)}}, false, {}, cached(std::nullopt)},
      {"stable entry, prerelease lookup",
       {{"owner/app", stable(release("v1"))}},
       true,
       {},
       failed(kLookupsDisabledText)},
      {"prerelease entry, stable lookup",
       {{"owner/app", prerelease(release("v2-rc"))}},
       false,
       {},
       failed(kLookupsDisabledText)},
      {"another repository's entry",
       {{"owner/other", stable(release("v1"))}},
       false,
       {},
       failed(kLookupsDisabledText)},
      {"deadline reached, entry", {{"owner/app", stable(release("v1"))}}, false, 0, cached(release("v1"))},
      {"deadline reached, no entry", {}, false, 0, failed(kLookupsDisabledText)},
  };
  for (const Case& c : cases) {
    const auto under_test = source(c.entries, c.limit_until);
    EXPECT_FALSE(under_test->release_limit_active()) << c.label;
    EXPECT_EQ(under_test->fetch_latest_release(kRepository, c.include_prereleases), c.expected) << c.label;
    // The outer optional says whether an entry answers the lookup, the inner one whether that
    // entry has a release. An entry without a release is therefore a filled outer around an empty
    // inner, and a miss is an empty outer.
    const auto expected_cached =
        c.expected ? std::optional(c.expected->release) : std::optional<std::optional<catalog::Release>>();
    EXPECT_EQ(under_test->cached_release(kRepository, c.include_prereleases), expected_cached) << c.label;
  }
  // Checked once after the loop, since the server keeps its list of requests over all the cases.
  EXPECT_EQ(requested(), std::vector<std::string>{});
}

TEST_F(ReleaseSourceTest, TheLimitIsActiveOnlyBeforeItsDeadline) {
  EXPECT_FALSE(source({})->release_limit_active());
  EXPECT_EQ(source({})->release_limit_until(), std::nullopt);
  const auto limited = source({}, kDeadline);
  EXPECT_TRUE(limited->release_limit_active());
  // Moves the fake clock to 999, the last second at which the limit holds. One more second reaches
  // 1000, and the deadline itself is no longer inside.
  clock.sleep(std::chrono::seconds(kDeadline - 1));
  EXPECT_TRUE(limited->release_limit_active());
  EXPECT_EQ(limited->release_limit_until(), kDeadline);
  clock.sleep(1s);
  EXPECT_FALSE(limited->release_limit_active());
  // A deadline that has passed is reported as none, so callers need not compare it with the clock.
  EXPECT_EQ(limited->release_limit_until(), std::nullopt);
  // With the limit over, the text is the one for disabled lookups and no longer the one for the
  // request limit.
  EXPECT_EQ(limited->fetch_latest_release(kRepository, false), failed(kLookupsDisabledText));
}

TEST_F(ReleaseSourceTest, SavingWritesTheWholeCacheSoItLoadsAgain) {
  source({})->save_release_cache();
  EXPECT_EQ(cache_text(), R"({"entries":{}})");

  // The second entry has no release and is of the prerelease kind; both facts have to survive the
  // trip through the file.
  const store::CacheFile entries{{"owner/app", stable(release("v1"))},
                                 {"owner/beta", prerelease(std::nullopt)}};
  source(entries)->save_release_cache();
  const auto reloaded = store::load_release_cache(cache_path());
  EXPECT_EQ(store::lookup_cached_release(*reloaded, "owner/app", false), entries.at("owner/app"));
  EXPECT_EQ(store::lookup_cached_release(*reloaded, "owner/beta", true), entries.at("owner/beta"));
}

TEST_F(ReleaseSourceTest, AFailedSaveIsLogged) {
  const auto under_test = source({{"owner/app", stable(release("v1"))}});
  // The source has already read its cache, so the file can be swapped for a folder. The write
  // cannot replace a folder, which makes the save fail.
  std::filesystem::remove(cache_path());
  std::filesystem::create_directory(cache_path());  // a folder where the file belongs
  // Starts just before the save, so that the warning can come from nothing earlier.
  log::Capture capture;
  under_test->save_release_cache();
  // The save returns nothing, so this warning is the one sign of a failure.
  EXPECT_TRUE(capture.contains(log::Level::Warn, kSourceLogTarget, "release cache: "))
      << capture.records().size();
}

TEST_F(ReleaseSourceTest, ThePageRoadBuildsTheLatestReleaseFromItsChecksumList) {
  // The page road takes two steps: a HEAD request whose redirect names the latest tag, then a GET
  // for the checksum list of that tag.
  server.script(std::string(kLatestPath), {redirect_to("v1.2.0")});
  // Each line of the list is a digest, two spaces and a file name.
  server.script(list_path("v1.2.0"),
                {Reply{.body = fmt::format("{}  app-1.2.0-windows-x64.msi\n", kDigest)}});
  // The cached tag is older than the one in the redirect, so the entry cannot be reused and the
  // list must be fetched.
  const auto under_test = source({{"owner/app", stable(release("v1.1.0"))}}, kDeadline);
  // Still well before the deadline of 1000, and a time that can be recognised in the saved entry.
  clock.sleep(77s);

  const catalog::Release expected = catalog::release_from_github_assets(
      kRepository, "v1.2.0",
      std::vector<catalog::ChecksumEntry>{
          {.digest = std::string(kDigest), .name = "app-1.2.0-windows-x64.msi"}});
  EXPECT_EQ(under_test->fetch_latest_release(kRepository, false), fetched(expected));
  EXPECT_EQ(requested(), (std::vector<std::string>{fmt::format("HEAD {}", kLatestPath),
                                                   fmt::format("GET {}", list_path("v1.2.0"))}));

  // The entry is replaced in memory only, until the cache is saved.
  EXPECT_EQ(under_test->cached_release(kRepository, false), std::optional(std::optional(expected)));
  under_test->save_release_cache();
  const auto reloaded = store::load_release_cache(cache_path());
  // The time has gone from 5 to 77, the moment of the lookup, so the new entry replaced the old
  // one together with its age.
  EXPECT_EQ(store::lookup_cached_release(*reloaded, kRepository, false), entry(expected, false, 77));
}

TEST_F(ReleaseSourceTest, ACachedReleaseOfTheSameTagIsReusedWithoutFetchingTheList) {
  server.script(std::string(kLatestPath), {redirect_to("v1.1.0")});
  const auto under_test = source({{"owner/app", stable(release("v1.1.0"))}}, kDeadline);
  // The release itself is the cached one, but its origin is Fetched, because the redirect has just
  // confirmed that its tag is the latest.
  EXPECT_EQ(under_test->fetch_latest_release(kRepository, false), fetched(release("v1.1.0")));
  // One HEAD request and no GET: an unchanged tag costs no second download.
  EXPECT_EQ(requested(), std::vector<std::string>{fmt::format("HEAD {}", kLatestPath)});
}

TEST_F(ReleaseSourceTest, AMissingChecksumListGivesAReleaseWithoutListedFiles) {
  // Only the redirect is scripted. A missing list still gives a release for the tag, just without
  // files, whereas a list answered with 500 counts as a failure further down.
  server.script(std::string(kLatestPath), {redirect_to("v2.0.0")});
  const auto under_test = source({}, kDeadline);
  EXPECT_EQ(under_test->fetch_latest_release(kRepository, false),
            fetched(catalog::release_from_github_assets(kRepository, "v2.0.0", {})));
}

TEST_F(ReleaseSourceTest, PagesThatNameNoReleaseAnswerNoneFetched) {
  struct Case {
    const char* label;
    Reply latest;
  };
  // These replies are answers and not failures: the code host was reached and named no release of
  // this repository. The source then reports none found instead of falling back on the cache.
  const Case cases[] = {
      {"no latest release", Reply{.status = 404}},
      {"redirect without a location", Reply{.status = 302}},
      {"location of another repository",
       Reply{.status = 302, .headers = {{"location", catalog::release_page_url("owner/other", "v1")}}}},
      {"location that is no release page",
       Reply{.status = 302, .headers = {{"location", "https://elsewhere/"}}}},
  };
  for (const Case& c : cases) {
    server.script(std::string(kLatestPath), {c.latest});
    const auto under_test = source({{"owner/app", stable(release("v1"))}}, kDeadline);
    EXPECT_EQ(under_test->fetch_latest_release(kRepository, false), fetched(std::nullopt)) << c.label;
    // Finding none does not overwrite the entry, so the release known before remains available.
    EXPECT_EQ(under_test->cached_release(kRepository, false), std::optional(std::optional(release("v1"))))
        << c.label << ": the entry stays";
  }
}

TEST_F(ReleaseSourceTest, PageFailuresAreLoggedAndFallBackOnTheCache) {
  struct Case {
    const char* label;
    Reply latest;
    Reply list;
  };
  // The first case fails at the HEAD request, so its list reply plays no part. The second gets the
  // tag v9 and fails one step later, at the list.
  const Case cases[] = {
      {"latest-release probe refused", Reply{.status = 403}, Reply{}},
      {"checksum list refused", redirect_to("v9"), Reply{.status = 500}},
  };
  for (const Case& c : cases) {
    server.script(std::string(kLatestPath), {c.latest});
    server.script(list_path("v9"), {c.list});
    // A new capture for each case, so that a warning from the case before cannot satisfy the
    // check.
    log::Capture capture;
    // With an empty cache there is nothing to fall back on, and the text names the request limit,
    // which is still active.
    EXPECT_EQ(source({}, kDeadline)->fetch_latest_release(kRepository, false), failed(kRequestLimitText))
        << c.label;
    EXPECT_TRUE(capture.contains(log::Level::Warn, kSourceLogTarget, "owner/app: release pages: "))
        << c.label;
    // The same failure with an entry at hand gives the cached release, marked as Cached.
    EXPECT_EQ(
        source({{"owner/app", stable(release("v1"))}}, kDeadline)->fetch_latest_release(kRepository, false),
        cached(release("v1")))
        << c.label;
  }
}

TEST_F(ReleaseSourceTest, PrereleaseLookupsNeverTakeThePageRoad) {
  // Scripted so that the page road would find a release if it were taken; the empty request list
  // at the end shows that it was not.
  server.script(std::string(kLatestPath), {redirect_to("v3")});
  EXPECT_EQ(source({}, kDeadline)->fetch_latest_release(kRepository, true), failed(kRequestLimitText));
  EXPECT_EQ(source({{"owner/app", prerelease(release("v3-rc"))}}, kDeadline)
                ->fetch_latest_release(kRepository, true),
            cached(release("v3-rc")));
  EXPECT_EQ(requested(), std::vector<std::string>{});
}

TEST_F(ReleaseSourceTest, LookupsOnSeveralThreadsWhileTheCacheIsSaved) {
  constexpr int kThreads = 4;
  // Every thread has its own repository, so each result can be checked by itself. No checksum
  // lists are scripted, so these releases carry a tag and no files.
  for (int i = 0; i < kThreads; ++i) {
    server.script(
        fmt::format("/owner/app{}/releases/latest", i),
        {Reply{.status = 302,
               .headers = {{"location", catalog::release_page_url(fmt::format("owner/app{}", i), "v1")}}}});
  }
  const auto under_test = source({}, kDeadline);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is copied because the loop variable moves on while the thread runs. Everything
    // else is captured by reference and outlives the threads, which are joined before the test
    // ends.
    threads.emplace_back([&, i] {
      const std::string repository = fmt::format("owner/app{}", i);
      // The first round puts the release into the cache and the later ones can reuse it by its
      // tag, so the threads both write and read the shared entries.
      for (int round = 0; round < 3; ++round) {
        const auto outcome = under_test->fetch_latest_release(repository, false);
        EXPECT_TRUE(outcome && outcome->release && outcome->release->tag == "v1") << repository;
      }
    });
  }
  // Saves go on while the lookups change the cache, so the source has to guard its entries against
  // being written out in the middle of a change.
  threads.emplace_back([&] {
    for (int round = 0; round < 20; ++round) under_test->save_release_cache();
  });
  // Destroying a jthread joins it. This has to come before the last save, or a lookup still
  // running could be missing from the file.
  threads.clear();

  under_test->save_release_cache();
  const auto reloaded = store::load_release_cache(cache_path());
  for (int i = 0; i < kThreads; ++i) {
    // Each repository must be in the reloaded file, so no thread's entry was lost to another's or
    // to a save going on at the same time.
    EXPECT_TRUE(store::lookup_cached_release(*reloaded, fmt::format("owner/app{}", i), false)) << i;
  }
}

}  // namespace
}  // namespace vakro::channel
