/*
 * Checks how the release cache is read from JSON, looked up, changed and formatted again. The
 * fixture writes a text to releases.json in a temporary folder, load_release_cache turns it into a
 * cache object, and lookups and replace_entry work on that object. The last test parses the
 * formatted text again, which holds the two directions against each other.
 */
#include "store/release_cache.h"

#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/system_fakes.h"
#include "platform/text_file.h"

namespace vakro::store {
namespace {

class ReleaseCacheFile : public testing::Test {
 protected:
  // Aborts when the file can't be written, as gtest's fatal assertions work only in functions that
  // return void.
  std::filesystem::path write(std::string_view text) const {
    const std::filesystem::path path = folder_.path() / "releases.json";
    if (!platform::write_file_atomically(path, text)) std::abort();
    return path;
  }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(ReleaseCacheFile, LookupsMatchTheKeyExactlyAndThePreReleaseSetting) {
  const auto cache = load_release_cache(write(
      R"({"entries":{"Owner/App":{"etag":null,"release":{"tag":"v2","version":"2.0.0","name":"Two","published_at":)"
      R"(9,"html_url":"https://example.test/v2","notes":"","prerelease":false,"assets":[]},"prereleases":false,)"
      R"("fetched_at":50}}})"));
  const auto found = lookup_cached_release(*cache, "Owner/App", false);
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->release.has_value());
  EXPECT_EQ(found->release->tag, "v2");
  EXPECT_EQ(found->fetched_at, 50);
  // The stored entry has prereleases false, so asking with true finds nothing although the key is
  // right.
  EXPECT_EQ(lookup_cached_release(*cache, "Owner/App", true), std::nullopt);
  EXPECT_EQ(lookup_cached_release(*cache, "owner/app", false), std::nullopt);
}

TEST_F(ReleaseCacheFile, AMalformedOrMissingFileGivesAnEmptyCache) {
  // The entry for o/a is complete, but the comma after it makes the whole text invalid JSON, and
  // nothing of it is kept.
  const auto malformed =
      load_release_cache(write(R"({"entries":{"o/a":{"prereleases":false,"fetched_at":1},}})"));
  EXPECT_EQ(lookup_cached_release(*malformed, "o/a", false), std::nullopt);
  const auto missing = load_release_cache("/nonexistent/releases.json");
  EXPECT_EQ(missing->path(), "/nonexistent/releases.json");
  EXPECT_EQ(lookup_cached_release(*missing, "o/a", false), std::nullopt);
}

TEST_F(ReleaseCacheFile, ReplacedEntriesReachTheFormattedDocumentInKeyOrder) {
  const auto empty = load_release_cache("/nonexistent/releases.json");
  EXPECT_EQ(empty->format(), R"({"entries":{}})");

  const auto cache = load_release_cache(write(R"({"entries":{"b/app":{"prereleases":true,"fetched_at":1},)"
                                              R"("a/app":{"prereleases":false,"fetched_at":2}}})"));
  Entry replaced;
  replaced.release.emplace().tag = "v3";
  replaced.fetched_at = 30;
  Entry added;
  added.etag = "\"x\"";
  added.prereleases = true;
  added.fetched_at = 40;
  Entry kept;
  kept.fetched_at = 2;
  cache->replace_entry("b/app", replaced);
  cache->replace_entry("B/app", added);

  // The file had b/app with prereleases true; the new entry is found with false, so it replaced
  // the old one whole.
  EXPECT_EQ(lookup_cached_release(*cache, "b/app", false), replaced);
  const auto text = cache->format();
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"({"entries":{"B/app":)")) << *text;
  // Keys sort by byte value: B (66) comes before a (97) and b (98). B/app and b/app are separate
  // entries, and a/app comes through unchanged from the file.
  EXPECT_EQ(parse_cache_file(*text), (CacheFile{{"B/app", added}, {"a/app", kept}, {"b/app", replaced}}));
}

}  // namespace
}  // namespace vakro::store
