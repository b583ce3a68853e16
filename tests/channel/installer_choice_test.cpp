/*
 * Checks how an installer is chosen from a channel record for a probed machine and a list of
 * preferred package kinds, how a chosen entry turns into a downloadable asset, and how a catalogue
 * product is built for an id known from a channel alone. A choice ends in one of three ways: a
 * position in the record, nothing, or a refusal with a text. The outcome helper folds these into
 * one string, so a single table can cover them all.
 */
#include "channel/installer_choice.h"

#include <gtest/gtest.h>

#include "channel/channel_texts.h"
#include "channel_fixture.h"
#include "identity/maker.h"

namespace vakro::channel {
namespace {

using feed::TargetPlatform;
using fixture::entry;
using fixture::record;
using model::PackageKind;

// The package family matches the .deb files in the table, so a passed-over .deb is not explained
// by a machine of another family.
probe::Profile linux_profile(probe::Arch arch = probe::Arch::X64) {
  probe::Profile profile = fixture::profile(probe::Os::Linux, arch);
  profile.package_family = probe::PackageFamily::Deb;
  profile.libc = probe::Libc{.kind = probe::LibcKind::Glibc, .version = "2.36"};
  return profile;
}

// The chosen entry's url, or what came instead.
std::string outcome(const InstallerChoice& choice, const ChannelRecord& held) {
  // The choice has two layers. An error in the outer one is a refusal to show to the user; an
  // empty inner one means that no entry suits and there is nothing to say.
  if (!choice) return "refused: " + choice.error();
  if (!*choice) return "nothing";
  // A choice holds a position and not the entry itself, so it must be read against the same record
  // it was made from.
  return held.entries[(*choice)->entry_position].url;
}

TEST(InstallerChoiceTest, PreferenceNarrowsTheEntries) {
  const auto linux_x64 = TargetPlatform::LinuxX64;
  // Where two files are offered, the expected one stands second, so simply taking the first entry
  // would fail. An empty preference means the user stated none.
  const struct {
    const char* name;
    probe::Profile profile;
    ChannelRecord held;
    std::vector<PackageKind> preference;
    // Silence and refusal are kept apart. An arm64 machine offered x64 builds gets nothing, as no
    // entry is for its platform, while an x64 Linux machine with a lone .deb is told that no
    // per-user format exists. An unmet preference gives nothing on Windows but a refusal on Linux.
    std::string expected;
  } rows[] = {
      {"windows without preference takes every entry",
       fixture::windows_x64(),
       record({entry({.url = "photo.zip"}), entry({.url = "photo.msi"})}),
       {},
       "photo.msi"},
      {"windows portable zip keeps the zip only",
       fixture::windows_x64(),
       record({entry({.url = "photo.msi"}), entry({.url = "photo.zip"})}),
       {PackageKind::PortableZip},
       "photo.zip"},
      {"a preference without its file chooses nothing",
       fixture::windows_x64(),
       record({entry({.url = "photo.msi"})}),
       {PackageKind::PortableZip},
       "nothing"},
      {"linux without preference keeps the per-user formats",
       linux_profile(),
       record({entry({.platform = linux_x64, .url = "photo.deb"}),
               entry({.platform = linux_x64, .url = "photo.AppImage"})}),
       {},
       "photo.AppImage"},
      {"linux without preference and only a system package",
       linux_profile(),
       record({entry({.platform = linux_x64, .url = "photo.deb"})}),
       {},
       "refused: " + std::string(texts::kNoPerUserLinuxInstaller)},
      {"linux tar.xz is never kept under a preference",
       linux_profile(),
       record({entry({.platform = linux_x64, .url = "photo.tar.xz"})}),
       {PackageKind::TarGz},
       "refused: " + std::string(texts::kLinuxFormatUnavailable)},
      {"linux arm64 with only x64 builds stays silent",
       linux_profile(probe::Arch::Arm64),
       record({entry({.platform = linux_x64, .url = "photo.deb"})}),
       {},
       "nothing"},
      {"an address that cannot be joined",
       fixture::windows_x64(),
       record({entry({.url = "../photo.msi"})}),
       {},
       "refused: " + bilingual_message(feed::FeedError::InvalidAddress)},
  };
  for (const auto& row : rows) {
    // The same record goes to both calls, as the position inside the choice requires.
    EXPECT_EQ(outcome(installer_choice(row.held, "photo", row.profile, row.preference), row.held),
              row.expected)
        << row.name;
  }
}

TEST(InstallerChoiceTest, EntryArtifactJoinsTheBase) {
  const auto asset =
      resolve_entry_artifact(fixture::kBase, entry({.url = "win/photo-2.4.0.msi", .size = 77}));
  ASSERT_TRUE(asset);
  // The name is the last segment of the entry's path: win/photo-2.4.0.msi gives photo-2.4.0.msi,
  // while the address keeps the folder after the base.
  EXPECT_EQ(*asset, (catalog::Asset{.name = "photo-2.4.0.msi",
                                    .size = 77,
                                    .url = std::string(fixture::kBase) + "/win/photo-2.4.0.msi",
                                    .sha256 = std::string(fixture::kDigest)}));
  // The doubled slash leaves an empty path segment, which gives no asset instead of a tidied
  // address.
  EXPECT_EQ(resolve_entry_artifact(fixture::kBase, entry({.url = "a//b.msi"})), std::nullopt);
}

TEST(InstallerChoiceTest, ChannelProductIsAPublishedBetaCopySortedLast) {
  // The model lends its repository id and its icon. Its own id, its cached icon path and its
  // unlisted flag are filled in to show that they are not carried over.
  feed::RepositoryProduct model;
  model.id = "daduded";
  model.repository_id = "vakro";
  model.icon = {.url = "https://x.example/i.png", .sha256 = std::string(fixture::kDigest), .size = 3};
  model.icon_path = "/cache/icon.png";
  model.unlisted = true;

  const feed::RepositoryProduct made = channel_catalog_product("vaphoto", model, fixture::kIndexUrl);

  EXPECT_EQ(made.id, "vaphoto");
  EXPECT_EQ(made.name, "vaphoto");
  EXPECT_EQ(made.display_name, "Vakro Photo");
  EXPECT_EQ(made.app_id, std::string(identity::kAppIdPrefix) + ".vaphoto");
  EXPECT_EQ(made.category, (model::Localized{"Applications", "تطبيقات"}));
  EXPECT_EQ(made.tagline, (model::Localized{"Published in the download channel", "منشور في قناة التنزيل"}));
  EXPECT_EQ(made.page.en, std::string(identity::kWebsite) + "/products/vaphoto");
  EXPECT_EQ(made.page.ar, std::string(identity::kWebsite) + "/ar/products/vaphoto");
  EXPECT_EQ(made.status, "published");
  EXPECT_EQ(made.stage, "beta");
  // The largest signed 32-bit value, which puts the product behind those with a smaller order.
  EXPECT_EQ(made.order, 2147483647);
  EXPECT_EQ(made.source, feed::ProductSource(feed::VakroChannel{std::string(fixture::kIndexUrl)}));
  EXPECT_EQ(made.repository_id, "vakro");
  EXPECT_EQ(made.icon, model.icon);
  // The path is a local copy belonging to the model, so it is left empty although the icon's
  // description is passed on.
  EXPECT_EQ(made.icon_path, std::nullopt);
  EXPECT_FALSE(made.unlisted);
}

}  // namespace
}  // namespace vakro::channel
