/*
 * Exercises what a user is offered for a product: the release built from channel entries, the
 * notices that explain why a build is not offered, and the match between a held release and a
 * channel entry. Each test fills the world's state with records and then asks through the shared
 * context. The world's machine is Windows x64, so the platform of an entry decides whether it can
 * be chosen. Refusals come either from the state or from the repositories fake.
 */
#include "channel/channel_offers.h"

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "channel/channel_texts.h"
#include "channel/installer_choice.h"
#include "channel_fakes.h"

namespace vakro::channel {
namespace {

using feed::TargetPlatform;
using fixture::entry;
using fixture::record;

// Sets only the id, which is matched against channel records, and the display name, which starts
// the release name.
catalog::KnownProduct product_row(std::string id, std::string display_name) {
  catalog::KnownProduct row;
  row.id = std::move(id);
  row.display_name = std::move(display_name);
  return row;
}

const catalog::KnownProduct kPhoto = product_row("photo", "Photo");

catalog::Release release_with(std::vector<catalog::Asset> assets) {
  catalog::Release release;
  release.assets = std::move(assets);
  return release;
}

class ChannelOffersTest : public ::testing::Test {
 protected:
  // Must be declared before context: members are initialized in this order, and context is built
  // from the world.
  fixture::ChannelWorld world;
  ChannelContext context = world.context();
};

// The record lists only "photo" by default, so "film" is unknown to the channel. A refresh then
// fails with the request to refresh the index, while asking for the offer gives merely empty
// notices.
TEST_F(ChannelOffersTest, UnlistedProductAsksForARefresh) {
  fixture::fill(world.state, {record({entry({})})});
  EXPECT_EQ(refresh_channel_product(context, product_row("film", "Film")),
            std::unexpected(std::string(texts::kRefreshIndex)));
  EXPECT_EQ(channel_offer_for(context, "film"), ChannelNotices{});
}

// The entries go in as arm, zip, msi and must come out as msi, zip: the chosen installer moves to
// the front and the file for the other platform is dropped. The name shows upstream version and
// revision, "2.4.0 r3", while the tag is the machine version, 0 * 100 + 3, so "2.4.3". Notes are
// stored under the url of the chosen file.
TEST_F(ChannelOffersTest, ReleaseNamesTheBuildAndListsTheChosenFileFirst) {
  const auto zip = entry({.url = "photo-2.4.0.zip"});
  const auto msi = entry({.url = "photo-2.4.0.msi"});
  const auto arm = entry({.platform = TargetPlatform::WindowsArm64, .url = "photo-2.4.0-arm.msi"});
  fixture::fill(world.state, {record({arm, zip, msi})});
  world.state.store_release_notes("photo-2.4.0.msi", R"({"ar":"a","en":"e"})");

  const ChannelRelease release = refresh_channel_product(context, kPhoto);

  // Checks two layers: the call succeeded, and it yielded a release. Both are needed before the
  // double dereference below.
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->name, "Photo 2.4.0 r3");
  EXPECT_EQ((*release)->tag, "2.4.3");
  EXPECT_EQ((*release)->version, catalog::parse_version_tag("2.4.3"));
  EXPECT_EQ((*release)->published_at, msi.published);
  EXPECT_EQ((*release)->html_url, catalog::product_releases_url(kPhoto));
  EXPECT_EQ((*release)->notes, R"({"ar":"a","en":"e"})");
  EXPECT_FALSE((*release)->prerelease);
  EXPECT_EQ((*release)->assets, (std::vector<catalog::Asset>{*resolve_entry_artifact(fixture::kBase, msi),
                                                             *resolve_entry_artifact(fixture::kBase, zip)}));
}

TEST_F(ChannelOffersTest, NothingChosenShowsTheNewestVersionWithoutFiles) {
  const auto mac = TargetPlatform::MacosArm64;
  fixture::fill(world.state,
                {record({entry({.platform = mac, .url = "a.dmg", .upstream_version = "2.0.0"}),
                         entry({.platform = mac, .url = "b.dmg", .upstream_version = "10.0.0"}),
                         entry({.platform = mac, .url = "c.dmg", .upstream_version = "9.0.0"})})});
  world.state.store_release_notes("b.dmg", "notes");

  const ChannelRelease release = refresh_channel_product(context, kPhoto);

  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->name, "Photo 10.0.0 r3");
  EXPECT_TRUE((*release)->assets.empty());
  EXPECT_EQ((*release)->notes, "");
}

TEST_F(ChannelOffersTest, NoEntryOfTheProductPublishesNothing) {
  // The record lists "photo" but has only a "pdf" entry. That is a success without a release,
  // unlike the error for an unlisted product.
  fixture::fill(world.state, {record({entry({.product = "pdf"})}, {"photo", "pdf"})});
  EXPECT_EQ(refresh_channel_product(context, kPhoto), ChannelRelease(std::nullopt));
}

TEST_F(ChannelOffersTest, StoredRefusalComesBeforeAUsableBuild) {
  fixture::fill(world.state, {record({entry({})})}, {{"photo", "Refused / مرفوض"}});

  // A refusal is a single string, so the same text fills both languages of the notice.
  EXPECT_EQ(channel_offer_for(context, "photo"),
            (ChannelNotices{true, {{"Refused / مرفوض", "Refused / مرفوض"}}}));
  EXPECT_EQ(refresh_channel_product(context, kPhoto), std::unexpected(std::string("Refused / مرفوض")));
}

TEST_F(ChannelOffersTest, BlockedBuildIsNotOfferedWithItsIssues) {
  auto heavy = entry({});
  // Asks for 1,000,000 MB of memory where the test machine has 16,384, so the build is blocked by
  // its requirements alone.
  heavy.requirements = feed::Requirements{.ram_mb = 1'000'000};
  fixture::fill(world.state, {record({heavy})});

  const ChannelNotices notices = channel_offer_for(context, "photo");

  EXPECT_TRUE(notices.not_offered);
  ASSERT_FALSE(notices.notices.empty());
  EXPECT_FALSE(notices.notices[0].en.empty());
  // Unlike a stored refusal, an issue has its own text in each language.
  EXPECT_NE(notices.notices[0].en, notices.notices[0].ar);
}

// The only file is an archive and the user's preference allows only Msi. The result equals empty
// notices, as for an unlisted product, so no reason is given, in contrast to a blocked build.
TEST_F(ChannelOffersTest, PreferenceRefusalIsNotOffered) {
  fixture::fill(world.state, {record({entry({.url = "photo.tar.xz"})})});
  world.state.set_package_preferences("photo", {model::PackageKind::Msi});
  EXPECT_EQ(channel_offer_for(context, "photo"), ChannelNotices{});
}

// The older file comes first in the held release, so the match must go by the file itself and not
// by position. A release without the channel's file gives nothing.
TEST_F(ChannelOffersTest, ResolvedEntryMustBeAFileOfTheHeldRelease) {
  const auto msi = entry({.url = "photo-2.4.0.msi"});
  fixture::fill(world.state, {record({msi})});
  const catalog::Asset offered = *resolve_entry_artifact(fixture::kBase, msi);
  catalog::Asset older = offered;
  older.url += ".old";
  const catalog::Release held = release_with({older, offered});

  EXPECT_EQ(resolve_channel_entry(context, "photo", held, {}),
            (ResolvedEntry{offered, model::PackageKind::Msi}));
  EXPECT_EQ(resolve_channel_entry(context, "photo", release_with({older}), {}), std::nullopt);
  // Set after the context was made, and still seen through it. The call that matched before must
  // now give nothing, so a repository refusal outranks a matching file.
  world.repositories.refusals["photo"] = "Repository disabled";
  EXPECT_EQ(resolve_channel_entry(context, "photo", held, {}), std::nullopt);
}

}  // namespace
}  // namespace vakro::channel
