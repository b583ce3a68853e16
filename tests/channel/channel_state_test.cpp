/*
 * Drives ChannelState through its public calls and checks what each one leaves behind. Most tests
 * load records with fixture::fill, whose third argument names the products still awaiting release
 * manifests, then hand merge_release_manifests a generation number and the record the manifests
 * were fetched for. The generation decides whether a merge is accepted; the record decides which
 * entries it may touch. Lookups, package preferences and the cached machine profile are checked on
 * the same class, and platform_list is checked alone at the end.
 */
#include "channel/channel_state.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "channel_fixture.h"

namespace vakro::channel {
namespace {

using feed::TargetPlatform;
using fixture::entry;
using fixture::record;

class ChannelStateTest : public ::testing::Test {
 protected:
  // The state gets the probing function itself, not a finished profile, so it decides when to call
  // it.
  ChannelState state{fixture::windows_x64};
  // A merge replaces manifest entries for these platforms only, which is why the Arm64 entry in
  // the first test survives.
  const std::vector<TargetPlatform> platforms{TargetPlatform::WindowsX64};
};

// Three entries must survive, and each differs from the replaced ones in one way: arm by platform,
// other by product, plain by not coming from a manifest.
TEST_F(ChannelStateTest, MergeReplacesOnlyTheProductsManifestEntriesOnThisMachine) {
  const auto a = entry({.url = "a.msi"});
  const auto arm = entry({.platform = TargetPlatform::WindowsArm64, .url = "arm.msi"});
  const auto b = entry({.url = "b.msi"});
  const auto other = entry({.product = "pdf", .url = "pdf.msi"});
  const auto plain = entry({.url = "plain.msi", .manifest = false});
  const auto b2 = entry({.url = "b2.msi"});
  const auto b3 = entry({.url = "b3.zip"});
  const ChannelRecord held = record({a, arm, b, other, plain});
  fixture::fill(state, {held}, {}, {"photo"});
  // Results are matched to held entries by url. The empty list for a.msi removes that entry,
  // elsewhere.msi matches nothing so x.msi is not added, and of the two b.msi results the later
  // wins, so lost.msi never appears.
  const std::vector<ManifestResult> results{
      {.url = "a.msi", .entries = std::vector<feed::ChannelEntry>{}},
      {.url = "elsewhere.msi", .entries = std::vector<feed::ChannelEntry>{entry({.url = "x.msi"})}},
      {.url = "b.msi", .entries = std::vector<feed::ChannelEntry>{entry({.url = "lost.msi"})}},
      {.url = "b.msi", .entries = std::vector<feed::ChannelEntry>{b2, b3}},
  };

  ASSERT_TRUE(state.merge_release_manifests(state.channel_generation(), held, "photo", platforms, results));

  // b2 and b3 stand where b stood, between arm and other: one entry may grow into several without
  // disturbing the order around it.
  const std::vector<feed::ChannelEntry> expected{arm, b2, b3, other, plain};
  EXPECT_EQ(state.channel_records().at(0)->entries, expected);
  EXPECT_FALSE(state.awaits_release_manifests("photo"));
  EXPECT_EQ(state.refusal_for("photo"), std::nullopt);
}

// One failed result spoils the product's whole merge. a.msi came back with new.msi, but the
// failure of other.msi, which matches no held entry, still removes a and keeps new.msi out. Only
// plain stays, because it never depended on a manifest.
TEST_F(ChannelStateTest, RefusedManifestDropsTheProductsEntriesAndRecordsTheText) {
  const auto a = entry({.url = "a.msi"});
  const auto plain = entry({.url = "plain.msi", .manifest = false});
  const ChannelRecord held = record({a, plain});
  fixture::fill(state, {held}, {}, {"photo"});
  // Created ahead of the merge because the warning is logged while the merge runs.
  log::Capture capture;

  ASSERT_TRUE(state.merge_release_manifests(
      state.channel_generation(), held, "photo", platforms,
      {{.url = "a.msi", .entries = std::vector<feed::ChannelEntry>{entry({.url = "new.msi"})}},
       {.url = "other.msi", .entries = std::unexpected("Release manifest unavailable / x")}}));

  EXPECT_EQ(state.channel_records().at(0)->entries, std::vector<feed::ChannelEntry>{plain});
  EXPECT_EQ(state.refusal_for("photo"), "Release manifest unavailable / x");
  EXPECT_FALSE(state.awaits_release_manifests("photo"));
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kChannelLogTarget,
                       "photo: release manifest refused or unavailable: Release manifest unavailable / x"));
}

TEST_F(ChannelStateTest, StaleMergeChangesNothing) {
  const ChannelRecord held = record({entry({.url = "a.msi"})});
  fixture::fill(state, {held}, {{"pdf", "earlier"}}, {"photo"});
  const std::uint64_t captured = state.channel_generation();
  // The same data again, so only the generation moves: captured is 1 and the state is now at 2.
  // The rejected merge below can therefore be due to nothing but the old number.
  fixture::fill(state, {held}, {{"pdf", "earlier"}}, {"photo"});

  EXPECT_FALSE(state.merge_release_manifests(captured, held, "photo", platforms,
                                             {{.url = "a.msi", .entries = std::unexpected("refused")}}));

  EXPECT_EQ(fixture::records_of(state), std::vector<ChannelRecord>{held});
  // The product goes on waiting, since the newer refresh still needs its own manifests merged.
  EXPECT_TRUE(state.awaits_release_manifests("photo"));
  EXPECT_EQ(state.refusal_for("photo"), std::nullopt);
}

TEST_F(ChannelStateTest, MergeWithoutItsRecordStillSettlesTheProduct) {
  const ChannelRecord held = record({entry({.url = "a.msi"})});
  fixture::fill(state, {held}, {}, {"photo"});
  ChannelRecord other_products = held;
  // One more product id is enough to make this copy unequal to the held record.
  other_products.product_ids.insert("pdf");

  ASSERT_TRUE(state.merge_release_manifests(state.channel_generation(), other_products, "photo", platforms,
                                            {{.url = "a.msi", .entries = std::unexpected("refused")}}));

  EXPECT_EQ(fixture::records_of(state), std::vector<ChannelRecord>{held});
  EXPECT_EQ(state.refusal_for("photo"), "refused");
  EXPECT_FALSE(state.awaits_release_manifests("photo"));
}

// A new state starts at 0 and each fill adds one, even when the record list is empty both times.
TEST_F(ChannelStateTest, RefreshAdvancesTheGenerationOncePerReplacement) {
  EXPECT_EQ(state.channel_generation(), 0u);
  fixture::fill(state, {});
  fixture::fill(state, {});
  EXPECT_EQ(state.channel_generation(), 2u);
}

// photo is in both records and resolves to the first; pdf is only in the second, so the search has
// to go past a record that does not list it.
TEST_F(ChannelStateTest, RecordLookupTakesTheFirstRecordListingTheProduct) {
  ChannelRecord first = record({entry({})}, {"photo"});
  ChannelRecord second = record({entry({.url = "other.msi"})}, {"photo", "pdf"});
  second.index = "https://other.example/channel/beta/index.json";
  fixture::fill(state, {first, second});

  ASSERT_TRUE(state.channel_record_for("photo") && state.channel_record_for("pdf"));
  EXPECT_EQ(*state.channel_record_for("photo"), first);
  EXPECT_EQ(*state.channel_record_for("pdf"), second);
  // An unknown product gives a null pointer, so callers must test the result before dereferencing
  // it.
  EXPECT_EQ(state.channel_record_for("film"), nullptr);
}

// Readers share records: a merge publishes a new one instead of changing
// what a reader already holds.
TEST_F(ChannelStateTest, AHeldRecordStaysAsItWasWhenAMergeReplacesIt) {
  const ChannelRecord held =
      record({entry({.url = "a.msi"}), entry({.product = "pdf", .url = "pdf.msi"})}, {"photo", "pdf"});
  fixture::fill(state, {held}, {}, {"photo"});
  const SharedChannelRecord before = state.channel_record_for("photo");
  // Compares pointers, not contents: both products are served by one shared record.
  ASSERT_EQ(before, state.channel_record_for("pdf"));

  ASSERT_TRUE(state.merge_release_manifests(state.channel_generation(), *before, "photo", platforms,
                                            {{.url = "a.msi", .entries = std::unexpected("refused")}}));

  EXPECT_EQ(*before, held);
  const SharedChannelRecord after = state.channel_record_for("pdf");
  ASSERT_TRUE(after);
  // The refusal removed photo's a.msi, leaving the pdf entry as the record's last and only one.
  EXPECT_EQ(after->entries, std::vector<feed::ChannelEntry>{held.entries.back()});
  EXPECT_EQ(state.find_record([](const ChannelRecord& record) { return record.product_ids.contains("pdf"); }),
            after);
}

// An unset preference and one stored as an empty list read back alike, so a caller cannot tell
// them apart.
TEST_F(ChannelStateTest, PackagePreferencesAreStoredPerProduct) {
  using model::PackageKind;
  EXPECT_TRUE(state.package_preference_for("photo").empty());
  state.set_package_preferences("photo", {});
  EXPECT_TRUE(state.package_preference_for("photo").empty());
  state.set_package_preferences("photo", {PackageKind::Msi});
  EXPECT_EQ(state.package_preference_for("photo"), std::vector<PackageKind>{PackageKind::Msi});
}

TEST_F(ChannelStateTest, ProfileIsProbedOnce) {
  int probes = 0;
  // The lambda counts by reference, so probes is declared first and outlives the state. The first
  // snapshot runs the probe; the second must come from the stored profile.
  ChannelState counted([&] {
    ++probes;
    return fixture::windows_x64();
  });
  (void)counted.machine_profile_snapshot();
  EXPECT_EQ(counted.machine_profile_snapshot(), fixture::windows_x64());
  EXPECT_EQ(probes, 1);
}

// The machine's own architecture comes first. Arm64 on Windows and macOS also accepts X64 builds,
// Linux Arm64 does not, and an unsupported pair such as Windows X86 gives an empty list, not an
// error.
TEST(PlatformListTest, FollowsTheMachine) {
  using probe::Arch;
  using probe::Os;
  using P = TargetPlatform;
  const struct {
    Os os;
    Arch arch;
    std::vector<P> platforms;
  } rows[] = {
      {Os::Windows, Arch::X64, {P::WindowsX64}},
      {Os::Windows, Arch::Arm64, {P::WindowsArm64, P::WindowsX64}},
      {Os::Windows, Arch::X86, {}},
      {Os::Macos, Arch::Arm64, {P::MacosArm64, P::MacosX64}},
      {Os::Macos, Arch::X64, {P::MacosX64}},
      {Os::Linux, Arch::X64, {P::LinuxX64}},
      {Os::Linux, Arch::Arm64, {P::LinuxArm64}},
      {Os::Other, Arch::X64, {}},
  };
  for (const auto& row : rows) {
    // The enums are printed as numbers to identify a failing row, since the comparison itself
    // shows only the two lists.
    EXPECT_EQ(platform_list(fixture::profile(row.os, row.arch)), row.platforms)
        << static_cast<int>(row.os) << "/" << static_cast<int>(row.arch);
  }
}

}  // namespace
}  // namespace vakro::channel
