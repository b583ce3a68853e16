// Release notes: one compact document per offered build, loaded once.
#include "channel/release_notes.h"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <vector>

#include "channel_fakes.h"
#include "net/net_fixture.h"

namespace vakro::channel {
namespace {

using testing::Reply;

constexpr std::string_view kArabicFallback = "لا تتوفر ملاحظات لهذا الإصدار.";
constexpr std::string_view kEnglishFallback = "No release notes are available for this build.";

// Fills a state with one photo build and loads its notes from the local server. The state lasts
// for the whole test, so a second load can show what the first one left.
class NotesTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  // The photo build, its notes at these paths, in a record whose base ends in "/".
  void offer(std::map<std::string, std::string> paths, ProductIdSet pending = {}) {
    // Without a manifest the build is complete as it stands, and the product waits for nothing
    // unless a test says so.
    auto entry = fixture::entry({.manifest = false});
    entry.release_notes = std::move(paths);
    auto record = fixture::record({entry});
    // With this slash, notes/en.txt is requested as /notes/en.txt. The table test below uses a
    // base without it and gets the same kind of path.
    record.base = server.url("/");
    fixture::fill(state, {record}, {}, std::move(pending));
  }
  std::expected<std::vector<std::string>, std::string> load() { return load_release_notes(agents, state); }
  // Notes are stored under the address of the build, here the one the entry fixture gives by
  // default.
  std::optional<std::string> stored() const { return state.release_notes_for("photo-2.4.0.msi"); }

  ChannelState state{fixture::windows_x64};
  net::HttpAgents agents = net::testing::direct_agents();
};

TEST_F(NotesTest, BothLanguagesArabicFirst) {
  server.script("/notes/en.txt", {Reply{.body = "Fixed \"it\" \\ now\n\x01"}});
  server.script("/notes/ar.txt", {Reply{.body = "إصلاحات"}});
  offer({{"en", "notes/en.txt"}, {"ar", "notes/ar.txt"}, {"fr", "notes/fr.txt"}});

  EXPECT_EQ(load(), std::vector<std::string>{"photo"});
  EXPECT_EQ(stored(), R"({"ar":"إصلاحات","en":"Fixed \"it\" \\ now\n\u0001"})");
  // French is offered as well but not asked for, since the document has room for Arabic and
  // English only.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(NotesTest, MissingLanguagesGetTheirFallbacks) {
  server.script("/notes/en.txt", {Reply{.body = "English"}});
  offer({{"en", "notes/en.txt"}});
  EXPECT_EQ(load(), std::vector<std::string>{"photo"});
  // Doubled braces are fmt's way of writing a single literal brace.
  EXPECT_EQ(stored(), fmt::format(R"({{"ar":"{}","en":"English"}})", kArabicFallback));
}

TEST_F(NotesTest, UnusableFilesGetTheFallback) {
  struct Case {
    const char* label;
    std::string path;
    Reply reply;
    std::string english;
  };
  // Exactly this many bytes are accepted whole. One more and the file is replaced by the fallback,
  // not cut to size.
  const std::string at_limit(kMaxReleaseNotesBytes, 'n');
  const Case cases[] = {
      {"at the limit", "notes/a.txt", Reply{.body = at_limit}, at_limit},
      {"one byte over", "notes/b.txt", Reply{.body = at_limit + "n"}, std::string(kEnglishFallback)},
      {"not found", "notes/c.txt", Reply{.status = 404}, std::string(kEnglishFallback)},
      {"not UTF-8", "notes/d.txt", Reply{.body = "\xff"}, std::string(kEnglishFallback)},
      {"dot-dot segment", "notes/../e.txt", Reply{.body = "x"}, std::string(kEnglishFallback)},
      {"leading slash", "/notes/f.txt", Reply{.body = "x"}, std::string(kEnglishFallback)},
  };
  for (const Case& c : cases) {
    // Every case uses the same build address, so a shared state would treat the later cases as
    // already loaded.
    ChannelState fresh{fixture::windows_x64};
    server.script("/" + c.path, {c.reply});
    auto entry = fixture::entry({.manifest = false});
    entry.release_notes = {{"en", c.path}};
    auto record = fixture::record({entry});
    record.base = server.url("");
    fixture::fill(fresh, {record});
    // An unusable file is no error: the load succeeds and stores the fallback in its place.
    ASSERT_TRUE(load_release_notes(agents, fresh)) << c.label;
    EXPECT_EQ(fresh.release_notes_for(entry.url),
              fmt::format(R"({{"ar":"{}","en":"{}"}})", kArabicFallback, c.english))
        << c.label;
  }
}

TEST_F(NotesTest, EachBuildIsLoadedOncePerProcess) {
  // No path is offered at all, yet the build counts as loaded once both fallbacks are stored.
  offer({});
  EXPECT_EQ(load(), std::vector<std::string>{"photo"});
  EXPECT_EQ(stored(), fmt::format(R"({{"ar":"{}","en":"{}"}})", kArabicFallback, kEnglishFallback));
  server.script("/notes/en.txt", {Reply{.body = "late"}});
  // The state is filled again, now with a path that would answer. The notes stored before still
  // count, so nothing is loaded and no request goes out.
  offer({{"en", "notes/en.txt"}});
  EXPECT_EQ(load(), std::vector<std::string>{});
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotesTest, ProductAwaitingManifestsGetsNoRequest) {
  // The second argument marks photo as waiting for manifests. It is passed over completely,
  // without even the fallbacks being stored.
  offer({{"en", "notes/en.txt"}}, {"photo"});
  EXPECT_EQ(load(), std::vector<std::string>{});
  EXPECT_EQ(stored(), std::nullopt);
}

}  // namespace
}  // namespace vakro::channel
