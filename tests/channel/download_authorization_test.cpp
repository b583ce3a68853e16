/*
 * Checks the two gates in front of an installation: authorize_download compares an asset and its
 * file with the channel record listing it, and authorize_installer asks whether that asset still
 * suits the package preference and the target machine. Each test puts records into world.state,
 * resolves an asset from an entry and expects either an empty DownloadAuthorization or an exact
 * refusal text. The context is built once from world, so later changes to its clock, refusals or
 * target profile reach the gates.
 */
#include "channel/download_authorization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "channel/channel_texts.h"
#include "channel/installer_choice.h"
#include "channel_fakes.h"
#include "feed/digest.h"
#include "platform/system_fakes.h"

namespace vakro::channel {
namespace {

using feed::FeedError;
using feed::IndexTrust;
using fixture::entry;
using fixture::record;

// Fifteen bytes; msi below vouches for exactly this size and digest.
constexpr std::string_view kContent = "installer bytes";

class DownloadAuthorizationTest : public ::testing::Test {
 protected:
  std::filesystem::path write(std::string_view name, std::string_view content) const {
    const auto path = folder_ / name;
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Binary mode keeps the size equal to that of the content.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // One record offering photo.msi with kContent.
  catalog::Asset offer(IndexTrust trust = IndexTrust::Trusted) {
    // Replaces the records of an earlier call, so a table can call this per row with another trust
    // value.
    fixture::fill(world.state, {record({msi}, {"photo"}, trust)});
    return *resolve_entry_artifact(fixture::kBase, msi);
  }

  // Declared before context, which is built from it: members are initialised in declaration order.
  fixture::ChannelWorld world;
  ChannelContext context = world.context();
  const feed::ChannelEntry msi =
      entry({.url = "photo-2.4.0.msi", .size = kContent.size(), .sha256 = feed::sha256_hex(kContent)});
  // Must precede folder_, which is bound to this folder's path.
  platform::testing::TemporaryFolder temporary_;
  const std::filesystem::path& folder_ = temporary_.path();
};

// Size is judged before digest: the file cut to 14 bytes fails both but is reported as
// UnexpectedSize. IntegrityFailure needs the right length with other bytes.
TEST_F(DownloadAuthorizationTest, FileMustHaveTheVouchedSizeAndDigest) {
  const catalog::Asset asset = offer();
  const struct {
    const char* name;
    std::optional<std::string> content;
    DownloadAuthorization expected;
  } rows[] = {
      {"exact file", std::string(kContent), {}},
      {"one byte short", std::string(kContent.substr(1)),
       std::unexpected(bilingual_message(FeedError::UnexpectedSize))},
      {"same size, other bytes", std::string(kContent.size(), 'x'),
       std::unexpected(bilingual_message(FeedError::IntegrityFailure))},
      {"missing file", std::nullopt, std::unexpected(bilingual_message(FeedError::DownloadUnreadable))},
  };
  for (const auto& row : rows) {
    // A row without content names a file that is never written.
    const auto path = row.content ? write("photo.msi", *row.content) : folder_ / "absent.msi";
    EXPECT_EQ(authorize_download(context, asset, path), row.expected) << row.name;
  }
  // Pins the wording once, English and Arabic joined by " / "; the rows above compare against the
  // same helper and would not notice a changed text.
  EXPECT_EQ(bilingual_message(FeedError::UnexpectedSize),
            "The downloaded file has an unexpected size. Installation was refused. / " +
                std::string(feed::feed_error_message(FeedError::UnexpectedSize, "ar")));
}

// With the digest the download computed as it wrote the file, the file is
// not read again: the verdicts are those of the bytes that were written.
TEST_F(DownloadAuthorizationTest, TheDownloadsDigestIsJudgedWithoutReadingTheFile) {
  const catalog::Asset asset = offer();
  // Nothing exists at this path. Reading it would give DownloadUnreadable, as in the test above,
  // so the accepted first row shows that the file was left alone.
  const auto unread = folder_ / "absent.msi";
  const struct {
    const char* name;
    std::string written;
    DownloadAuthorization expected;
  } rows[] = {
      {"exact bytes", std::string(kContent), {}},
      {"one byte short", std::string(kContent.substr(1)),
       std::unexpected(bilingual_message(FeedError::UnexpectedSize))},
      {"same size, other bytes", std::string(kContent.size(), 'x'),
       std::unexpected(bilingual_message(FeedError::IntegrityFailure))},
  };
  for (const auto& row : rows) {
    const net::DownloadDigest written{.sha256 = feed::sha256_hex(row.written), .size = row.written.size()};
    EXPECT_EQ(authorize_download(context, asset, unread, written), row.expected) << row.name;
  }
}

TEST_F(DownloadAuthorizationTest, AssetMustEqualAnOfferedFile) {
  catalog::Asset asset = offer();
  // The url still matches and the file's bytes are right, but an asset without its digest no
  // longer equals the offered one, so it is refused before the file matters.
  asset.sha256.reset();
  EXPECT_EQ(authorize_download(context, asset, write("photo.msi", kContent)),
            std::unexpected(std::string("Download channel unavailable / قناة التنزيل غير متاحة")));
}

TEST_F(DownloadAuthorizationTest, RecordMustBeTrustedAndWithinItsWindow) {
  // The file is correct in every row, which leaves the verdict to the record's trust and the
  // clock.
  const auto file = write("photo.msi", kContent);
  const auto expired = std::unexpected(bilingual_message(FeedError::Expired));
  const auto future = std::unexpected(bilingual_message(FeedError::FutureDated));
  const struct {
    const char* name;
    // Stored with the record and not derived from the clock, so a row can pair Expired with a time
    // inside the window. Both the stored trust and the current time must pass.
    IndexTrust trust;
    // The end of the window is exclusive, so now equal to expires is already too late. At the
    // start, a creation time up to 300 seconds ahead of the clock is tolerated, and 301 is not.
    std::int64_t now;
    DownloadAuthorization expected;
  } rows[] = {
      {"now equal to expires", IndexTrust::Trusted, fixture::kExpires, expired},
      {"created exactly 300 s ahead", IndexTrust::Trusted, fixture::kCreated - 300, {}},
      {"created 301 s ahead", IndexTrust::Trusted, fixture::kCreated - 301, future},
      {"stored as expired inside the window", IndexTrust::Expired, fixture::kNow, expired},
      {"stored as not signed", IndexTrust::NotSigned, fixture::kNow,
       std::unexpected(bilingual_message(FeedError::NotSigned))},
      {"unsigned but allowed", IndexTrust::UnsignedAllowed, fixture::kNow, {}},
  };
  for (const auto& row : rows) {
    const catalog::Asset asset = offer(row.trust);
    world.clock.now = row.now;
    EXPECT_EQ(authorize_download(context, asset, file), row.expected) << row.name;
  }
}

// Both records list the same file. The first has an invalid signature and its verdict stands; the
// search does not go on to the good record behind it.
TEST_F(DownloadAuthorizationTest, FirstRecordListingTheFileDecides) {
  ChannelRecord refused = record({msi}, {"photo"}, IndexTrust::SignatureInvalid);
  refused.index = "https://a.example/channel/beta/index.json";
  fixture::fill(world.state, {refused, record({msi})});
  EXPECT_EQ(
      authorize_download(context, *resolve_entry_artifact(fixture::kBase, msi), write("p.msi", kContent)),
      std::unexpected(bilingual_message(FeedError::SignatureInvalid)));
}

TEST_F(DownloadAuthorizationTest, ChannelVouchesOnlyForItsRepositorysProducts) {
  // The record contains the photo entry but lists only "other" as a product, so it has no say over
  // photo. Both gates answer as if no channel offered the file.
  ChannelRecord foreign = record({msi}, {"other"});
  foreign.index = "https://user.example/channel/beta/index.json";
  fixture::fill(world.state, {foreign});
  const catalog::Asset asset = *resolve_entry_artifact(fixture::kBase, msi);
  EXPECT_EQ(authorize_download(context, asset, write("photo.msi", kContent)),
            std::unexpected(std::string(texts::kChannelUnavailable)));
  EXPECT_EQ(authorize_installer(context, asset, folder_),
            std::unexpected(std::string(texts::kChannelUnavailable)));
}

TEST_F(DownloadAuthorizationTest, RepositoryRefusalIsPassedOn) {
  const catalog::Asset asset = offer();
  // Record and file are both in order, so the refusal can only come from the repository view. Its
  // text is returned unchanged by both gates.
  world.repositories.refusals["photo"] = "Repository disabled";
  EXPECT_EQ(authorize_download(context, asset, write("photo.msi", kContent)),
            std::unexpected(std::string("Repository disabled")));
  EXPECT_EQ(authorize_installer(context, asset, folder_),
            std::unexpected(std::string("Repository disabled")));
}

// One record offers an msi and a zip, and the msi asset stays the same throughout; only the stored
// preference changes between the calls.
TEST_F(DownloadAuthorizationTest, InstallerFollowsThePreferenceAndTheMachine) {
  const auto zip = entry({.url = "photo-2.4.0.zip"});
  fixture::fill(world.state, {record({msi, zip})});
  const catalog::Asset asset = *resolve_entry_artifact(fixture::kBase, msi);

  EXPECT_EQ(authorize_installer(context, asset, folder_), DownloadAuthorization{});

  // The zip is now the entry chosen for photo, so the msi is refused as out of date even though
  // the channel still offers it.
  world.state.set_package_preferences("photo", {model::PackageKind::PortableZip});
  EXPECT_EQ(
      authorize_installer(context, asset, folder_),
      std::unexpected(std::string(
          "Package preference changed; refresh before installing / تغيّرت صيغة الحزمة؛ حدّث قبل التثبيت")));

  // Neither entry is a dmg, so there is no choice to compare the asset with, and that case has its
  // own text.
  world.state.set_package_preferences("photo", {model::PackageKind::Dmg});
  EXPECT_EQ(authorize_installer(context, asset, folder_),
            std::unexpected(std::string("No installer is authorized by the current package preference")));
}

// All blocking issues are gathered into one verdict, a line each, with RAM before disk space. The
// entry states only a RAM need, yet 1 MB of free disk is asked for as well.
TEST_F(DownloadAuthorizationTest, BlockingIssuesOfTheTargetVolumeAreListed) {
  feed::ChannelEntry heavy = msi;
  heavy.requirements = feed::Requirements{.ram_mb = 4096};
  fixture::fill(world.state, {record({heavy})});
  const catalog::Asset asset = *resolve_entry_artifact(fixture::kBase, heavy);
  // Both values are set too low at once; a check that stopped at the first issue would lose the
  // second line.
  world.target_profile.disk_free_mb = 0;
  world.target_profile.ram_mb = 1;

  const DownloadAuthorization verdict = authorize_installer(context, asset, folder_);

  // Reading error() from a successful verdict is undefined behaviour, so the test must stop here
  // if nothing was refused.
  ASSERT_FALSE(verdict);
  EXPECT_EQ(verdict.error(),
            "Needs 4096 MB RAM; this computer has 1 MB / "
            "يتطلب ذاكرة بسعة 4096 ميغابايت؛ المتوفر في هذا الجهاز 1 ميغابايت\n"
            "Needs 1 MB free disk space; the install volume has 0 MB / "
            "يتطلب مساحة خالية قدرها 1 ميغابايت؛ المتوفر على قرص التثبيت 0 ميغابايت");
}

}  // namespace
}  // namespace vakro::channel
