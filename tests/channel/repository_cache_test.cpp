// The repository cache file and the shared file writer.
#include "channel/repository_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "channel/repository_texts.h"
#include "platform/system_fakes.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;

// Checks the text form of a cached repository, the path it is stored under and the writer that
// puts files there. Encoding and decoding are tested on plain strings and the path on made-up
// records, so neither touches the disk. The writer tests use this fixture: they write below a
// temporary folder and read the result back in binary, so that the bytes are compared unchanged.
class CacheFiles : public ::testing::Test {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  platform::testing::TemporaryFolder folder;
  const fs::path& root = folder.path();
};

TEST(CachedRepository, EncodesCompactInFixedOrder) {
  // A missing signature is written out as null, not left out, and the line break in the body is
  // escaped, so the text stays on one line.
  EXPECT_EQ(encode_cached_repository({.body = "{\"a\":1}\n", .signature = std::nullopt}),
            R"({"body":"{\"a\":1}\n","signature":null})");
  EXPECT_EQ(encode_cached_repository({.body = "b", .signature = "s"}), R"({"body":"b","signature":"s"})");
}

TEST(CachedRepository, DecodesByItsRules) {
  // Outer spaces, another member order and unknown members are accepted. The fallback differs from
  // the expected value, so a failed decode cannot pass.
  EXPECT_EQ(decode_cached_repository(R"( {"x":1,"signature":"s","body":"b"} )").value_or(Cached{}),
            (Cached{.body = "b", .signature = "s"}));
  // An absent signature reads the same as null. The "?" in the fallback again keeps a failed
  // decode from looking right.
  EXPECT_EQ(decode_cached_repository(R"({"body":"b"})").value_or(Cached{.signature = "?"}),
            Cached{.body = "b"});
  // The body is required and may appear once, and nothing may follow the object.
  constexpr std::string_view kMalformed[] = {R"({"signature":null})", R"({"body":"a","body":"b"})",
                                             R"({"body":"b"} x)", R"({"products":[]})", "[]"};
  for (const std::string_view text : kMalformed) EXPECT_FALSE(decode_cached_repository(text)) << text;
}

TEST(CachePath, NamedByAddressAndKey) {
  model::RepositoryConfig one{};
  one.id = "a";
  one.url = "https://r.example/x.json";
  one.public_key = "k1";
  auto other_key = one;
  other_key.public_key = "k2";
  auto other_id = one;
  other_id.id = "b";
  const fs::path data = "/data";
  const fs::path path = repository_cache_path(data, one);
  EXPECT_EQ(path.filename(), "repository.json");
  EXPECT_EQ(path.parent_path().parent_path(), data / "repositories");
  // sha256("https://r.example/x.json\nk1")
  EXPECT_EQ(path.parent_path().filename().string().size(), 64u);
  // Another key gives another file, so a document kept under the old key is not picked up for the
  // new one. The id has no part in the name.
  EXPECT_NE(path, repository_cache_path(data, other_key));
  EXPECT_EQ(path, repository_cache_path(data, other_id));
}

TEST_F(CacheFiles, ReplacesThroughTheNewFile) {
  const fs::path file = root / "sub" / "repository.json";
  // The first text is longer on purpose: if the second were written over it in place, the tail of
  // the first would remain.
  ASSERT_TRUE(write_repository_file(file, "first, longer"));
  ASSERT_TRUE(write_repository_file(file, "second"));
  EXPECT_EQ(read(file), "second");
  EXPECT_FALSE(fs::exists(root / "sub" / "repository.new"));
}

TEST_F(CacheFiles, FailuresNameTheirStep) {
  // A bare file name has no parent folder, which is refused before anything is created.
  EXPECT_EQ(write_repository_file("repository.json", "x").error(), texts::kInvalidRepositoryCache);

  // A plain file stands where a folder is needed, so the folders below it cannot be made.
  std::ofstream(root / "blocker") << "file";
  EXPECT_EQ(write_repository_file(root / "blocker" / "d" / "repository.json", "x").error(),
            texts::kCannotCreateRepositoryCache);
  EXPECT_FALSE(fs::exists(root / "blocker" / "d"));

  // A folder that is not empty takes the place of the target file. The earlier steps succeed and
  // the final replacement fails.
  fs::create_directories(root / "target" / "icon.png");
  std::ofstream(root / "target" / "icon.png" / "inside") << "x";
  EXPECT_EQ(write_repository_file(root / "target" / "icon.png", "x").error(),
            texts::kCannotCommitRepositoryCache);
}

}  // namespace
}  // namespace vakro::channel
