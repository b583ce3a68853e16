// Repository icons: names by content, the on-disk check and the fetches.
#include "channel/repository_icons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "channel/channel_texts.h"
#include "channel/repository_texts.h"
#include "feed/digest.h"
#include "feed/icon_check.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"

namespace vakro::channel {
namespace {

namespace fs = std::filesystem;
using testing::Reply;

// Checks how icons get their file names and how load_repository_icons fills the icon folder and
// each product's icon_path. The fixture serves bytes and declares a digest and size for them. A
// call then takes the icon from disk when the stored file matches, or else fetches it, checks it
// and saves it under its digest. The last argument selects offline work, where nothing may be
// fetched. The tests read the outcome from the returned text, the files on disk and the number of
// requests.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Digest and size describe the given bytes, not what the server will send. A test gets a mismatch
// by passing other bytes here than it serves.
feed::RepositoryIcon icon_of(std::string url, std::string_view bytes) {
  return {.url = std::move(url), .sha256 = feed::sha256_hex(bytes), .size = bytes.size()};
}

TEST(IconFileName, NamedByCheckedDigestAndAddressEnding) {
  const std::string sha(64, 'a');
  const std::string upper(64, 'A');
  struct Case {
    const char* label;
    std::string url;
    std::string sha256;
    std::optional<std::string> name;
  };
  // The ending comes from the last characters of the address, whatever their case: "icon.png?x"
  // does not end in ".png" and so becomes ".svg". The row with "../" has 3 + 61 = 64 characters,
  // so it passes the length check and is refused for its characters. This keeps a declared digest
  // from naming a path outside the folder.
  const Case cases[] = {
      {"png in capitals", "https://h/ICON.PNG", sha, sha + ".png"},
      {"svg", "https://h/icon.svg", sha, sha + ".svg"},
      {"other ending", "https://h/icon.png?x", sha, sha + ".svg"},
      {"digest lower-cased", "https://h/i.png", upper, sha + ".png"},
      {"short digest", "https://h/i.png", std::string(63, 'a'), std::nullopt},
      {"path in digest", "https://h/i.png", "../" + std::string(61, 'a'), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(icon_file_name({.url = c.url, .sha256 = c.sha256, .size = 1}), c.name) << c.label;
  }
}

class IconsTest : public ::testing::Test, protected net::testing::ServerTest {
 protected:
  // A product whose icon is served at /<name>.svg with these bytes.
  feed::RepositoryProduct served(const std::string& name, const std::string& bytes) {
    server.script("/" + name + ".svg", {Reply{.body = bytes}});
    feed::RepositoryProduct product{};
    product.id = name;
    product.icon = icon_of(server.url("/" + name + ".svg"), bytes);
    return product;
  }
  fs::path stored(const feed::RepositoryProduct& product) const {
    // Dereferences the name unchecked, so the product needs a valid digest, as icon_of gives it.
    return repository_icons_dir(data) / *icon_file_name(product.icon);
  }

  platform::testing::TemporaryFolder folder;
  const fs::path& data = folder.path();
  net::HttpAgents agents = net::testing::direct_agents();
};

TEST_F(IconsTest, OneMissingIconFailsTheCallAndTheOthersAreSaved) {
  std::vector<feed::RepositoryProduct> products;
  for (int n = 0; n < 5; ++n)
    products.push_back(served(fmt::format("i{}", n), fmt::format("<svg>{}</svg>", n)));
  server.script("/i3.svg", {Reply{.status = 404}});

  EXPECT_EQ(load_repository_icons(agents, data, products, false), texts::kIconUnavailable);
  // The failure of number 3 does not stop the others: 0, 1, 2 and 4 are on disk although the call
  // as a whole reports an error.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(fs::exists(stored(products[n])), n != 3) << n;
}

TEST_F(IconsTest, SharedIconsAreFetchedOnceAndThenReadFromDisk) {
  auto first = served("shared", "<svg/>");
  auto second = first;
  // Two products with different ids declare the same icon, so they share one digest and one file.
  second.id = "other";
  std::vector products{first, second};

  EXPECT_EQ(load_repository_icons(agents, data, products, false), std::nullopt);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(products[0].icon_path, stored(first).string());
  EXPECT_EQ(products[1].icon_path, products[0].icon_path);

  // Cleared so that the offline call has to set the path itself. The request count staying at one
  // shows that it came from disk.
  products[0].icon_path.reset();
  EXPECT_EQ(load_repository_icons(agents, data, products, true), std::nullopt);
  EXPECT_EQ(products[0].icon_path, stored(first).string());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(IconsTest, OfflineNeverFetches) {
  std::vector products{served("missing", "<svg/>")};
  // Offline, a missing file has a text of its own, apart from the one for a failed download.
  EXPECT_EQ(load_repository_icons(agents, data, products, true), texts::kIconCacheUnavailable);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(IconsTest, DamagedFileIsFetchedAgain) {
  std::vector products{served("icon", "<svg>good</svg>")};
  fs::create_directories(repository_icons_dir(data));
  // Has the same length as the good icon, 15 bytes, so a check of the size alone would accept it.
  // The digest exposes the damage.
  std::ofstream(stored(products[0])) << "<svg>bad!</svg>";
  EXPECT_EQ(load_repository_icons(agents, data, products, false), std::nullopt);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(IconsTest, RefusedBytesGiveTheBilingualCheckText) {
  const std::string at_limit(feed::kMaxIconBytes, 'x');
  const std::string over_limit(feed::kMaxIconBytes + 1, 'x');
  const std::string unsigned_png = "not a png";
  struct Case {
    const char* label;
    std::string path;
    std::string bytes;
    feed::RepositoryIcon declared;
    std::optional<std::string> outcome;
  };
  // Each refused row breaks one rule and keeps the others. The icon one byte over the limit
  // matches its declared size and digest, "abc" has 3 bytes where 4 are declared, and "abcd"
  // against "abce" differs in digest alone. The false PNG matches both values and fails on its
  // first bytes, which are checked because the address ends in ".PNG".
  const Case cases[] = {
      {"at the limit", "/a.svg", at_limit, icon_of("", at_limit), std::nullopt},
      {"one byte over", "/b.svg", over_limit, icon_of("", over_limit),
       bilingual_message(feed::FeedError::TooLarge)},
      {"other size", "/c.svg", "abc", icon_of("", "abcd"),
       bilingual_message(feed::FeedError::UnexpectedSize)},
      {"other digest", "/d.svg", "abcd", icon_of("", "abce"),
       bilingual_message(feed::FeedError::IntegrityFailure)},
      {"png without signature", "/e.PNG", unsigned_png, icon_of("", unsigned_png),
       bilingual_message(feed::FeedError::InvalidReleaseData)},
      {"png", "/f.png", std::string(kPngSignature) + "x", icon_of("", std::string(kPngSignature) + "x"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    server.script(c.path, {Reply{.body = c.bytes}});
    feed::RepositoryProduct product{};
    product.icon = c.declared;
    // The declared icon starts without an address, since that depends on the server. Its ending
    // decides whether the bytes are checked as PNG.
    product.icon.url = server.url(c.path);
    std::vector products{product};
    EXPECT_EQ(load_repository_icons(agents, data, products, false), c.outcome) << c.label;
    // Refused bytes must not reach the disk. The file is looked up under the declared digest,
    // which differs from row to row, so no case sees the file of another.
    EXPECT_EQ(fs::exists(stored(product)), !c.outcome.has_value()) << c.label;
  }
}

}  // namespace
}  // namespace vakro::channel
