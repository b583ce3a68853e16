/*
 * Checks how parse_release_feed turns a document into a ReleaseFeed or refuses it, section by
 * section from apps and releases to renames and notices. A document is refused as a whole for its
 * form, such as a syntax error, a repeated top-level member or too deep a known section, while an
 * unfit value inside a section costs just the field or record it belongs to. App renames that are
 * kept also become announcements. normalize_notice and is_release_repository, which set the rules
 * for notices and renamed repositories, have their own cases at the end.
 */
#include "catalog/release_feed.h"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vakro::catalog {
namespace {

constexpr std::int64_t kNewYear2024 = 1'704'067'200;  // 2024-01-01T00:00:00Z

// The feed of a document that must read; an empty feed (and a failure) otherwise.
ReleaseFeed read_feed(std::string_view document) {
  auto feed = parse_release_feed(document);
  if (!feed) {
    // Some documents here run to tens of thousands of bytes, so the message shows the first 200.
    ADD_FAILURE() << "unreadable: " << document.substr(0, 200);
    return {};
  }
  return std::move(*feed);
}

// deep_arrays(2) gives "[[]]": the innermost array is empty, so depth equals the number of nested
// levels.
std::string deep_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// `count` copies of `item` joined by commas, "{0}" in it standing for the copy's index.
std::string repeated_items(std::string_view item, std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    // The item is itself a format string: literal braces in it must be doubled, and fmt::runtime
    // is needed because its text is not known at compile time. For copy 1, {{"title":"n{}"}}
    // becomes {"title":"n1"}.
    list += fmt::format("{}{}", i == 0 ? "" : ",", fmt::format(fmt::runtime(item), i));
  }
  return list;
}

struct Document {
  std::string_view name;
  std::string text;
};

TEST(ParseReleaseFeed, UnreadableDocuments) {
  // The document's own object or array is level 1, so 127 arrays inside it reach level 128 and are
  // refused; the next test accepts 126. The array form has four places, one per section, and a
  // fifth element refuses it even when null. Unknown members are not kept but still have to be
  // well formed and unique. The NUL case passes its length of 3, since the text would otherwise
  // end at the NUL.
  const Document kUnreadable[] = {
      {"empty", ""},
      {"white space only", " \n"},
      {"null", "null"},
      {"string", "\"release_info\""},
      {"number", "5"},
      {"text after the document", "{} x"},
      {"NUL after the document", std::string("{}\0", 3)},
      {"byte order mark", "\xEF\xBB\xBF{}"},
      {"two release_info members", R"({"release_info":{},"release_info":{}})"},
      {"an unknown member twice", R"({"extra":1,"release_info":{},"extra":2})"},
      {"five sections", "[{},[],[],{},null]"},
      {"syntax error inside an unknown member", R"({"extra":[1,],"release_info":{}})"},
      {"syntax error inside a section", R"({"release_info":{"apps":{"a":}}})"},
      {"innermost array at level 128", R"({"release_info":)" + deep_arrays(127) + "}"},
      {"innermost array at level 128, array form", fmt::format("[{}]", deep_arrays(127))},
      {"too deep in a later section", R"({"release_info":{},"important_notices":)" + deep_arrays(127) + "}"},
  };
  for (const Document& bad : kUnreadable) EXPECT_EQ(parse_release_feed(bad.text), std::nullopt) << bad.name;
}

TEST(ParseReleaseFeed, DocumentsWithoutContentGiveAnEmptyFeed) {
  // A section of the wrong type counts as left out. The level limit that holds for release_info
  // does not apply to an unknown member, which may be 10,000 levels deep.
  const Document kEmpty[] = {
      {"empty object", "{}"},
      {"empty array", "[]"},
      {"white space around", " \t\r\n{} \n"},
      {"sections of other types",
       R"({"release_info":"x","app_renames":{},"repo_renames":3,"important_notices":[1,2,3]})"},
      {"null sections", "[null,null,null,null]"},
      {"innermost array at level 127", R"({"release_info":)" + deep_arrays(126) + "}"},
      {"unknown member 10,000 levels deep", R"({"extra":)" + deep_arrays(10'000) + "}"},
  };
  for (const Document& doc : kEmpty) {
    EXPECT_EQ(read_feed(doc.text), ReleaseFeed{}) << doc.name;
  }
}

TEST(ParseReleaseFeed, SectionsBesideADeepUnknownMemberStillCount) {
  std::string objects;
  // Nests objects, where the case above nests arrays. The deep member stands first, so it has to
  // be passed over before release_info is reached.
  for (int i = 0; i < 10'000; ++i) objects += R"({"a":)";
  objects += '1';
  objects.append(10'000, '}');
  const ReleaseFeed feed =
      read_feed(R"({"extra":)" + objects + R"(,"release_info":{"apps":{"daduded":{"repo":"o/r"}}}})");
  ASSERT_EQ(feed.apps.size(), 1u);
  EXPECT_EQ(feed.apps.at("daduded").repo, "o/r");
}

TEST(ParseReleaseFeed, ReadsAFullDocument) {
  const ReleaseFeed feed = read_feed(R"({
    "release_info": {
      "last_fetched": "2024-01-01T00:00:00Z",
      "apps": {
        "daduded": {
          "repo": "tandemora/lumivorn",
          "app_last_fetched": "2024-01-01T00:00:10Z",
          "latest_release": {
            "tag": "v1.2.0", "name": "Photo 1.2", "published_at": "2024-01-01T00:01:00+00:00",
            "html_url": "https://code.example/r", "prerelease": true, "notes_markdown": "* new",
            "assets": [
              {"name": "p.msi", "size_bytes": 12, "download_url": "https://d/p.msi", "sha256": "ab"},
              {"name": "no-address.zip"},
              ["p.zip", 3, "https://d/p.zip"]
            ]
          }
        }
      }
    },
    "app_renames": [{"old_name": "Photo Tool", "old_name_lower": "photo tool", "new_name": "Photo",
                     "new_name_lower": "daduded", "description": "Same app.", "renamed_at": "2024-01-01T00:00:00Z"}],
    "repo_renames": [{"old_name": "tandemora/a", "new_name": "TANDEMORA/b-2", "renamed_at": "soon"}],
    "important_notices": {
      "announcements": [{"title": " Hello ", "body": "World", "maybe_web_link": "https://x.example/n",
                         "created_at": "2024-01-01T00:00:00Z"}],
      "alerts": [["Careful", "", null, null]]
    },
    "extra": {"ignored": true}
  })");
  ASSERT_EQ(feed.apps.size(), 1u);
  const FeedApp& app = feed.apps.at("daduded");
  EXPECT_EQ(app.repo, "tandemora/lumivorn");
  EXPECT_EQ(app.app_last_fetched, kNewYear2024 + 10);
  // Two of the three listed assets remain: "no-address.zip" has no download_url, and the third is
  // read by position, with no digest given. The time 00:01:00 is 60 seconds after kNewYear2024.
  const FeedRelease expected_release{
      .tag = "v1.2.0",
      .name = "Photo 1.2",
      .published_at = kNewYear2024 + 60,
      .html_url = "https://code.example/r",
      .prerelease = true,
      .notes_markdown = "* new",
      .assets = {{"p.msi", "https://d/p.msi", 12, "ab"}, {"p.zip", "https://d/p.zip", 3, std::nullopt}},
  };
  EXPECT_EQ(app.latest_release, expected_release);
  EXPECT_EQ(feed.last_fetched, kNewYear2024);

  const FeedAppRename rename{"Photo Tool", "photo tool", "Photo", "daduded", "Same app.", kNewYear2024};
  EXPECT_EQ(feed.app_renames, std::vector{rename});
  // "soon" is no time, so the date is lost but the rename stays, in the spelling received.
  EXPECT_EQ(feed.repo_renames, (std::vector<FeedRepoRename>{{"tandemora/a", "TANDEMORA/b-2", std::nullopt}}));

  // An app rename becomes an announcement placed after the feed's own, with an id made from the
  // two lower-case names. A notice id is kind, time and title; the alert below has no time, hence
  // "alert::Careful".
  const std::vector<FeedNotice> announcements = {
      {"announcement:2024-01-01T00:00:00Z:Hello", "Hello", "World", "https://x.example/n", kNewYear2024},
      {"rename:photo tool:daduded", "Photo Tool is now Photo", "Same app.", std::nullopt, kNewYear2024},
  };
  EXPECT_EQ(feed.announcements, announcements);
  EXPECT_EQ(feed.alerts,
            (std::vector<FeedNotice>{{"alert::Careful", "Careful", "", std::nullopt, std::nullopt}}));
  // Reading a document leaves the mirror unset; the cases of app_update_status that need one set
  // it themselves.
  EXPECT_EQ(feed.mirror_base, std::nullopt);
}

TEST(ParseReleaseFeed, PositionalDocumentAndRecords) {
  // The sections stand in the order release_info, app_renames, repo_renames, important_notices,
  // and the last may be missing. Within release_info the apps come before last_fetched, and the
  // fifth place of a release is its prerelease flag.
  const ReleaseFeed feed = read_feed(R"([
    [{"daduded": ["o/r", ["v1", null, null, null, true]]}, "2024-01-01T00:00:00Z"],
    [],
    [["tandemora/a", "tandemora/b"]]
  ])");
  ASSERT_EQ(feed.apps.size(), 1u);
  const FeedApp& app = feed.apps.at("daduded");
  EXPECT_EQ(app.repo, "o/r");
  ASSERT_TRUE(app.latest_release.has_value());
  EXPECT_EQ(app.latest_release->tag, "v1");
  EXPECT_TRUE(app.latest_release->prerelease);
  EXPECT_EQ(feed.last_fetched, kNewYear2024);
  EXPECT_EQ(feed.repo_renames.size(), 1u);

  // Only release_info given: the other sections take their defaults.
  const ReleaseFeed only_info = read_feed(R"([{"apps":{"a":{}}}])");
  EXPECT_EQ(only_info.apps.size(), 1u);
  EXPECT_TRUE(only_info.app_renames.empty() && only_info.announcements.empty() && only_info.alerts.empty());
}

TEST(ParseReleaseFeed, ReleaseInfoThatIsNoRecordLeavesOtherSections) {
  for (std::string_view info : {"\"x\"", "7", "null", "[1,2,3]"}) {
    // The value is pasted in as JSON, so the text case carries its own quotes.
    const ReleaseFeed feed = read_feed(fmt::format(
        R"({{"release_info":{},"repo_renames":[{{"old_name":"tandemora/a","new_name":"tandemora/b"}}]}})",
        info));
    EXPECT_TRUE(feed.apps.empty()) << info;
    EXPECT_EQ(feed.last_fetched, std::nullopt) << info;
    EXPECT_EQ(feed.repo_renames.size(), 1u) << info;
  }
}

TEST(ParseReleaseFeed, AppsKeepMembersThatAreRecords) {
  EXPECT_TRUE(read_feed(R"({"release_info":{"apps":[{"repo":"o/r"}]}})").apps.empty());

  // "a" and "d" are no records and disappear, while the empty object "c" stays as an app with
  // nothing known. In "e" the unfit release is dropped and the rest of the app is kept. Unlike at
  // the top level, a repeated member does not refuse the document.
  const ReleaseFeed feed = read_feed(R"({"release_info":{"apps":{
      "b": {"repo": "o/b", "repo": "o/b2"},
      "a": 7,
      "c": {},
      "d": "text",
      "e": {"repo": "o/e", "latest_release": "v1", "app_last_fetched": "2024-01-01T00:00:00Z"}
  }}})");
  ASSERT_EQ(feed.apps.size(), 3u);
  EXPECT_EQ(feed.apps.at("b").repo, "o/b2");  // a repeated member keeps its last value
  EXPECT_EQ(feed.apps.at("c"), FeedApp{});
  EXPECT_EQ(feed.apps.at("e"), (FeedApp{"o/e", std::nullopt, kNewYear2024}));
}

TEST(ParseReleaseFeed, AppIdsAreLowerCasedAndTheLaterNameWins) {
  struct Case {
    std::string_view name;
    std::string_view apps;
    std::optional<std::string> repo;  // of the one entry "photoapp"
  };
  // Names that differ in letter case fall on one id, and the name that sorts later wins. Capitals
  // come before small letters in ASCII, so "photoapp" beats "PhotoApp" in either document order.
  // In the last case "photoapp" first settles on its last value, o/2, and then beats "PHOTOAPP".
  const Case cases[] = {
      {"lower case sorts later", R"({"PhotoApp":{"repo":"o/upper"},"photoapp":{"repo":"o/lower"}})",
       "o/lower"},
      {"document order does not matter", R"({"photoapp":{"repo":"o/lower"},"PhotoApp":{"repo":"o/upper"}})",
       "o/lower"},
      {"a member that is no app does not compete", R"({"PhotoApp":{"repo":"o/upper"},"photoapp":7})",
       "o/upper"},
      {"a repeated name keeps its last value",
       R"({"photoapp":{"repo":"o/1"},"PHOTOAPP":{},"photoapp":{"repo":"o/2"}})", "o/2"},
  };
  for (const Case& c : cases) {
    const ReleaseFeed feed = read_feed(fmt::format(R"({{"release_info":{{"apps":{}}}}})", c.apps));
    ASSERT_EQ(feed.apps.size(), 1u) << c.name;
    EXPECT_EQ(feed.apps.begin()->first, "photoapp") << c.name;
    EXPECT_EQ(feed.apps.begin()->second.repo, c.repo) << c.name;
  }
  // The last occurrence of a repeated name counts even when it is no app.
  EXPECT_TRUE(read_feed(R"({"release_info":{"apps":{"a":{},"a":7}}})").apps.empty());
  // Full Unicode mapping: a capital sigma at the end of a word becomes final.
  EXPECT_EQ(read_feed(R"({"release_info":{"apps":{"ΣΑΣ":{}}}})").apps.begin()->first, "σας");
}

TEST(ParseReleaseFeed, RepoNeedsExactlyOneSlash) {
  struct Case {
    std::string_view repo;
    bool kept;
  };
  // Just the number of slashes counts here, so even "/" is kept. An unfit repository is removed
  // and the app stays; the owner and character rules of is_release_repository are not applied to
  // it.
  const Case cases[] = {{"owner/app", true},        {"/app", true},      {"owner/", true}, {"/", true},
                        {"owner/app/extra", false}, {"ownerapp", false}, {"", false}};
  for (const Case& c : cases) {
    const ReleaseFeed feed =
        read_feed(fmt::format(R"({{"release_info":{{"apps":{{"a":{{"repo":"{}"}}}}}}}})", c.repo));
    ASSERT_EQ(feed.apps.size(), 1u) << c.repo;
    EXPECT_EQ(feed.apps.at("a").repo.has_value(), c.kept) << c.repo;
  }
}

TEST(ParseReleaseFeed, ReleaseNeedsAUsableTag) {
  struct Case {
    std::string_view name;
    std::string release;
    bool kept;
  };
  // Tags may have 64 bytes at most. Longer ones are not cut as titles are; the release is dropped.
  // The array has eight elements for the seven fields of a release.
  const Case cases[] = {
      {"64-byte tag", fmt::format(R"({{"tag":"{}"}})", std::string(64, 't')), true},
      {"65-byte tag", fmt::format(R"({{"tag":"{}"}})", std::string(65, 't')), false},
      {"empty tag", R"({"tag":""})", false},
      {"no tag", R"({"name":"x"})", false},
      {"tag not a string", R"({"tag":1})", false},
      {"array longer than the record", R"(["v1",null,null,null,false,null,[],"extra"])", false},
  };
  for (const Case& c : cases) {
    const ReleaseFeed feed = read_feed(fmt::format(
        R"({{"release_info":{{"apps":{{"a":{{"repo":"o/r","latest_release":{}}}}}}}}})", c.release));
    ASSERT_EQ(feed.apps.size(), 1u) << c.name;
    EXPECT_EQ(feed.apps.at("a").latest_release.has_value(), c.kept) << c.name;
    EXPECT_EQ(feed.apps.at("a").repo, "o/r") << c.name;
  }
}

TEST(ParseReleaseFeed, ReleaseFieldsOfWrongTypesTakeDefaults) {
  const ReleaseFeed feed = read_feed(R"({"release_info":{"apps":{"a":{"latest_release":{
      "tag":"v1","name":3,"published_at":"yesterday","html_url":null,"prerelease":"true","notes_markdown":[],
      "assets":[{"name":"x","download_url":"u","size_bytes":-1},{"name":"y","download_url":"u","size_bytes":1.5},
                {"name":"z","download_url":"u","size_bytes":1e3},{"name":"w","download_url":"u","size_bytes":"9"}]}}}}})");
  const FeedRelease& release = *feed.apps.at("a").latest_release;
  EXPECT_EQ(release.name, "");
  EXPECT_EQ(release.published_at, std::nullopt);
  EXPECT_EQ(release.html_url, "");
  EXPECT_FALSE(release.prerelease);
  EXPECT_EQ(release.notes_markdown, "");
  ASSERT_EQ(release.assets.size(), 4u);
  // -1, 1.5, 1e3 and "9" are no plain counts: the size becomes 0 and the asset is kept.
  for (const FeedAsset& asset : release.assets) EXPECT_EQ(asset.size_bytes, 0u) << asset.name;
}

TEST(ParseReleaseFeed, AtMost300CompleteAssets) {
  // Placed before the complete assets to show that they do not use up the limit. If they did, the
  // last one kept would be a297 instead of a299.
  const std::string incomplete = R"({"name":"no address"},{"download_url":"no name"},)";
  const std::string complete = repeated_items(R"({{"name":"a{0}","download_url":"https://d/{0}"}})", 301);
  const ReleaseFeed feed = read_feed(fmt::format(
      R"({{"release_info":{{"apps":{{"a":{{"latest_release":{{"tag":"v1","assets":[{}{}]}}}}}}}}}})",
      incomplete, complete));
  const auto& assets = feed.apps.at("a").latest_release->assets;
  ASSERT_EQ(assets.size(), 300u);
  EXPECT_EQ(assets.front().name, "a0");
  EXPECT_EQ(assets.back().name, "a299");
}

FeedAppRename only_app_rename(std::string_view rename) {
  // The rename is a format argument and not part of the format string, so its braces are not
  // doubled.
  const ReleaseFeed feed = read_feed(fmt::format(R"({{"app_renames":[{}]}})", rename));
  if (feed.app_renames.size() != 1) {
    ADD_FAILURE() << rename;
    return {};
  }
  return feed.app_renames[0];
}

TEST(ParseReleaseFeed, AppRenames) {
  // Both lower-case names have to be present and not empty. A rename that is left out makes no
  // announcement either.
  const ReleaseFeed left_out = read_feed(R"({"app_renames":[
      {"old_name_lower":"","new_name_lower":"b"}, {"old_name_lower":"a"}, {"new_name_lower":"b"}, 5]})");
  EXPECT_TRUE(left_out.app_renames.empty());
  EXPECT_TRUE(left_out.announcements.empty());

  // A single space counts as a name: the check for empty does not trim.
  EXPECT_EQ(only_app_rename(R"({"old_name_lower":" ","new_name_lower":"b"})").old_name_lower, " ");

  const FeedAppRename from_lower = only_app_rename(R"({"old_name":"","old_name_lower":"Photo Tool",
      "new_name_lower":"NEW\u00c9","renamed_at":"later"})");
  EXPECT_EQ(from_lower.old_name, "Photo Tool");  // neither lower-cased nor cut
  EXPECT_EQ(from_lower.old_name_lower, "photo tool");
  EXPECT_EQ(from_lower.new_name, "NEW\u00c9");
  EXPECT_EQ(from_lower.new_name_lower, "new\u00e9");
  EXPECT_EQ(from_lower.renamed_at, std::nullopt);

  // One byte over the limit of 80 for names; descriptions may have 4000.
  const std::string long_name(81, 'n');
  const FeedAppRename cut = only_app_rename(fmt::format(
      R"({{"old_name":"{}","old_name_lower":"a","new_name":"{}é-more","new_name_lower":"b","description":"{}"}})",
      long_name, std::string(79, 'm'), std::string(4001, 'd')));
  EXPECT_EQ(cut.old_name, std::string(80, 'n') + "\u2026");
  EXPECT_EQ(cut.new_name, std::string(79, 'm') + "\u2026");  // the two-byte é is not split
  EXPECT_EQ(cut.description, std::string(4000, 'd') + "\u2026");
}

TEST(ParseReleaseFeed, RepoRenamesNeedReleaseRepositories) {
  // Both names have to pass is_release_repository, or the rename is dropped: here the second fails
  // by its old name and the third by its empty repository name. The last one shows that the
  // positional form meets the same rule.
  const ReleaseFeed feed = read_feed(R"({"repo_renames":[
      {"old_name":"tandemora/a","new_name":"TANDEMORA/b-2"},
      {"old_name":"other/a","new_name":"tandemora/b"},
      {"old_name":"tandemora/a","new_name":"tandemora/"},
      {"old_name":"tandemora/a/b","new_name":"tandemora/b"},
      {"old_name":"tandemora/a","new_name":"tandemora/a b"},
      ["Tandemora/x.y_z", "tandemora/1"]]})");
  EXPECT_EQ(feed.repo_renames,
            (std::vector<FeedRepoRename>{{"tandemora/a", "TANDEMORA/b-2", std::nullopt},
                                         {"Tandemora/x.y_z", "tandemora/1", std::nullopt}}));
}

TEST(ParseReleaseFeed, NoticeLimits) {
  const std::string notice = R"({{"title":"n{}"}})";
  // Inserted as an argument, so its braces are single, and its comma joins it to the list that
  // follows.
  const std::string blank = R"({"title":"  "},)";
  const std::string renames = repeated_items(R"({{"old_name_lower":"o{0}","new_name_lower":"n{0}"}})", 3);
  const ReleaseFeed feed = read_feed(
      fmt::format(R"({{"app_renames":[{}],"important_notices":{{"announcements":[{}{}],"alerts":[{}]}}}})",
                  renames, blank, repeated_items(notice, 25), repeated_items(notice, 25)));
  // 20 of the 25 announcements are kept, and the three from app renames are added beyond that
  // limit, which gives 23. The alerts have a limit of 20 of their own.
  ASSERT_EQ(feed.announcements.size(), 23u);
  EXPECT_EQ(feed.announcements[0].title, "n0");  // the blank one does not count
  EXPECT_EQ(feed.announcements[19].title, "n19");
  EXPECT_EQ(feed.announcements[20].id, "rename:o0:n0");
  EXPECT_EQ(feed.announcements[22].title, "o2 is now n2");
  EXPECT_EQ(feed.alerts.size(), 20u);
  EXPECT_EQ(feed.alerts[0].id, "alert::n0");
}

RawNotice raw_notice(std::string title, std::string body, std::optional<std::string> link = std::nullopt,
                     std::optional<std::string> created_at = std::nullopt) {
  return RawNotice{std::move(title), std::move(body), std::move(link), std::move(created_at)};
}

TEST(NormalizeNotice, LeavesOutNoticesWithoutText) {
  EXPECT_EQ(normalize_notice(raw_notice("  ", ""), "announcement"), std::nullopt);
  // The ideographic space U+3000 and the no-break space U+00A0 are trimmed as white space too, so
  // nothing is left of this notice.
  EXPECT_EQ(normalize_notice(raw_notice("\u3000", "\n\u00a0"), "alert"), std::nullopt);
  const auto body_only = normalize_notice(raw_notice("", " text "), "alert");
  ASSERT_TRUE(body_only.has_value());
  EXPECT_EQ(body_only->title, "");
  EXPECT_EQ(body_only->body, "text");
  EXPECT_EQ(body_only->id, "alert::");
}

TEST(NormalizeNotice, KeepsOnlyUsableLinks) {
  struct Case {
    std::string_view name;
    std::string link;
    bool kept;
  };
  const Case cases[] = {
      {"https", "https://vakro.example/news", true},
      {"http alone", "http://", true},
      {"2000 bytes", "https://" + std::string(1992, 'a'), true},
      {"2001 bytes", "https://" + std::string(1993, 'a'), false},
      {"upper-case scheme", "HTTPS://vakro.example", false},
      {"leading space", " https://vakro.example", false},
      {"space inside", "https://vakro.example/a b", false},
      {"no-break space inside", "https://vakro.example/a\u00a0b", false},
      {"other scheme", "ftp://vakro.example", false},
  };
  for (const Case& c : cases) {
    const auto notice = normalize_notice(raw_notice("t", "", c.link), "announcement");
    ASSERT_TRUE(notice.has_value()) << c.name;
    EXPECT_EQ(notice->maybe_web_link.has_value(), c.kept) << c.name;
  }
}

// The id takes the title trimmed but not cut, so two long titles that differ after byte 200 still
// get different ids. The time goes in as received, even "yesterday", which gives no created_at.
TEST(NormalizeNotice, IdHoldsTheReceivedTimeAndTheWholeTitle) {
  const std::string title(300, 't');
  const auto notice = normalize_notice(
      raw_notice(" " + title + " ", std::string(4001, 'b'), std::nullopt, "yesterday"), "announcement");
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->id, "announcement:yesterday:" + title);
  EXPECT_EQ(notice->title, std::string(200, 't') + "\u2026");
  EXPECT_EQ(notice->body, std::string(4000, 'b') + "\u2026");
  EXPECT_EQ(notice->created_at, std::nullopt);

  // The leading space does not stop the time from being read, but the id keeps it.
  const auto dated = normalize_notice(raw_notice("t", "", std::nullopt, " 2024-01-01T00:00:00Z"), "alert");
  EXPECT_EQ(dated->id, "alert: 2024-01-01T00:00:00Z:t");  // as received, untrimmed
  EXPECT_EQ(dated->created_at, kNewYear2024);
}

TEST(IsReleaseRepository, Table) {
  struct Case {
    std::string_view name;
    bool release;
  };
  // The owner has to match in full, apart from letter case, so neither "tandemorax" nor
  // "xtandemora" passes. Exactly one slash and a name that is not empty must follow. Among the
  // cases, dot, hyphen and underscore are accepted in the name, while a space, a plus sign and a
  // non-ASCII letter are not; a lone "." is enough.
  const Case cases[] = {
      {"tandemora/a", true},
      {"TANDEMORA/b-2", true},
      {"TanDemOra/x.y_z", true},
      {"tandemora/.", true},
      {"other/a", false},
      {"tandemora/", false},
      {"tandemora/a/b", false},
      {"tandemora/a b", false},
      {"tandemora", false},
      {"/a", false},
      {"tandemorax/a", false},
      {"xtandemora/a", false},
      {"tandemora/\u00e9", false},
      {"tandemora/a+b", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_release_repository(c.name), c.release) << c.name;
}

}  // namespace
}  // namespace vakro::catalog
