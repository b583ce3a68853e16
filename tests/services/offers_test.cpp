// Each product's offer as the check publishes it, and the loopback address rule.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "backend/loopback_url.h"
#include "base/log.h"
#include "channel/channel_fixture.h"
#include "channel/channel_offers.h"
#include "net/partial_download.h"
#include "services_fixture.h"

namespace vakro::backend::testing {
namespace {

struct LauncherOfferRow {
  std::string name;
  std::string running;
  std::string offered;  // the channel build's version
  bool offers;
};

TEST_F(ServicesTest, TheLauncherIsOfferedOnlyABuildOfHigherPrecedence) {
  // Semantic versioning decides: beta.2 ranks above beta.1, what follows a plus sign doesn't
  // count, so 1.2.0+build.5 equals 1.2.0, and 1.2.0 is below 1.3.0. An equal version is not an
  // offer.
  const std::vector<LauncherOfferRow> rows{
      {"NewerPreRelease", "1.2.0-beta.1", "1.2.0-beta.2", true},
      {"SameButForBuildMetadata", "1.2.0+build.5", "1.2.0", false},
      {"Older", "1.3.0", "1.2.0", false},
  };
  clock.set_unix_seconds(channel::fixture::kNow);
  auto backend = launcher_backend();
  const std::string launcher_id = brand.launcher.id;
  for (const LauncherOfferRow& row : rows) {
    SCOPED_TRACE(row.name);
    feed::ChannelEntry entry = channel::fixture::entry(
        {.product = launcher_id, .url = "launcher.msi", .upstream_version = "1.2.0", .manifest = false});
    // The row's version goes in here, while upstream_version stays at 1.2.0 throughout.
    entry.machine_version = row.offered;
    channel::fixture::fill(channel, {channel::fixture::record({entry}, {launcher_id})});
    launcher->running_version = catalog::parse_version_tag(row.running);
    *backend->shared()->launcher_offer.lock() = std::nullopt;
    // Made anew for each row, so a message from an earlier row can't satisfy this one.
    const log::Capture logs;

    // nullopt says that the channel as a whole did not fail, so the entry is judged on its own.
    launcher->publish_product_update_state(*backend->shared(), brand.launcher, std::nullopt);
    const std::vector<std::string> events = describe(backend->take_events());
    const std::optional<catalog::Release> stored = backend->shared()->launcher_offer.copy();
    // Both branches publish two events, in this order. A launcher without an offer is told so with
    // LauncherUpdateCleared instead of silence, so the window can drop an earlier one.
    if (row.offers) {
      EXPECT_EQ(events, (std::vector<std::string>{"LauncherUpdateState", "BuildIssues " + launcher_id}));
      ASSERT_TRUE(stored.has_value());
      EXPECT_TRUE(logs.contains(log::Level::Info, kLogTarget, "self-update offered: " + stored->name));
    } else {
      EXPECT_EQ(events, (std::vector<std::string>{"LauncherUpdateCleared", "BuildIssues " + launcher_id}));
      EXPECT_FALSE(stored.has_value());
    }
  }
}

// A channel that could not be reached (or whose index did not verify) leaves
// a refusal for every product; it must read as a failed check the user can
// retry, while a refusal of a channel that answered still blocks the build.
TEST_F(ServicesTest, AFailedChannelIsAFailedCheckNotABlockedBuild) {
  const catalog::KnownProduct& product = brand.products.front();
  const std::string refusal = "couldn't reach 127.0.0.1:47480 (connection refused)";
  // No records, and one refusal filed under the product's id. It stays the same for both passes.
  channel::fixture::fill(channel, {}, {{product.id, refusal}});
  auto backend = launcher_backend();
  // The two passes differ in the last argument alone: the same refusal text is read as a failed
  // check when it is also the whole channel's error, and as a blocked build when it is not.
  for (const bool whole_channel_failed : {true, false}) {
    SCOPED_TRACE(whole_channel_failed ? "the check's channel failed" : "one product refused");
    launcher->publish_product_update_state(*backend->shared(), product,
                                           whole_channel_failed ? std::optional(refusal) : std::nullopt);
    const std::vector<BackendEvent> events = backend->take_events();
    const auto issues = std::ranges::find_if(
        events, [](const BackendEvent& event) { return std::holds_alternative<events::BuildIssues>(event); });
    ASSERT_NE(issues, events.end());
    const auto& verdict = std::get<events::BuildIssues>(*issues);
    // A failed channel must leave the verdict empty and unblocked; a refusal of this product
    // blocks it and is listed as its one issue.
    EXPECT_EQ(verdict.blocked, !whole_channel_failed);
    EXPECT_EQ(verdict.issues.size(), whole_channel_failed ? 0u : 1u);
    const auto status = std::ranges::find_if(events, [](const BackendEvent& event) {
      return std::holds_alternative<events::ProductStatus>(event);
    });
    ASSERT_NE(status, events.end());
    // The user sees the reason in both cases, as the error text of the product's status.
    const auto* error = std::get_if<ReleaseError>(&std::get<events::ProductStatus>(*status).status);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, refusal);
  }
}

TEST(LoopbackUrl, OnlyAPlainLocalAddressWithAPortPasses) {
  const std::vector<std::pair<std::string, bool>> rows{
      {"http://127.0.0.1:8080#top", true},  {"http://[::1]:0?x=1", true},
      {"http://localhost:8080/feed", true}, {"http://127.0.0.1:65535", true},
      {"http://127.0.0.1:+80", true},       {"http://localhost/feed", false},
      {"http://127.0.0.1:+", false},        {"http://127.0.0.1:80@evil.example/", false},
      {"http://127.0.0.1:-1", false},       {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:", false},         {"https://127.0.0.1:8080", false},
      {"http://LOCALHOST:8080", false},     {"HTTP://127.0.0.1:8080", false},
  };
  for (const auto& [url, loopback] : rows) EXPECT_EQ(is_loopback_http_url(url), loopback) << url;
}

}  // namespace
}  // namespace vakro::backend::testing

namespace vakro::backend::testing {
namespace {

// At most one of the two files is made per row. An absent length means that the file doesn't
// exist, which differs from a length of 0.
struct KeptRow {
  std::string name;
  std::optional<std::uint64_t> partial_bytes;   // a kept partial file of this length
  std::optional<std::uint64_t> complete_bytes;  // the installer file itself, this long
  std::optional<std::uint64_t> reported_partial;
  bool ready;
};

TEST_F(ServicesTest, TheOfferedInstallerIsReportedAsKeptPartlyOrWhole) {
  // The installer's expected size is 1024 bytes: 1023 is not ready, 1024 is. An empty partial file
  // is reported like none, since there is nothing to resume.
  const std::vector<KeptRow> rows{
      {"Nothing", std::nullopt, std::nullopt, std::nullopt, false},
      {"EmptyPartial", 0, std::nullopt, std::nullopt, false},
      {"Partial", 10, std::nullopt, 10, false},
      {"OneByteShort", std::nullopt, 1023, std::nullopt, false},
      {"Whole", std::nullopt, 1024, std::nullopt, true},
  };
  clock.set_unix_seconds(channel::fixture::kNow);
  auto backend = launcher_backend();
  const catalog::KnownProduct& row0 = brand.products.at(0);
  channel::fixture::fill(
      channel, {channel::fixture::record({channel::fixture::entry({.product = row0.id, .manifest = false})},
                                         {row0.id})});
  // Takes the release through the channel so that the stored offer carries the size and name used
  // below. The result is checked on two levels: the refresh succeeded, and it produced a release.
  auto release = channel::refresh_channel_product(launcher->channel_context(), row0);
  ASSERT_TRUE(release && *release);
  backend->shared()->offers.lock()->insert_or_assign(row0.id, **release);
  launcher->refresh_package_preferences(*backend->shared());
  // Works from the offer stored in the shared state, so the insertion above has to come first.
  const std::optional<KeptDownload> target =
      launcher->download_target_of(row0, *backend->shared(), backend->dirs(), backend->platform_flags(), {});
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->path, backend->dirs().cache / "downloads" / "photo-2.4.0.msi");
  EXPECT_EQ(target->size, 1024u);

  for (const KeptRow& kept : rows) {
    SCOPED_TRACE(kept.name);
    // Removes the whole folder, so a file from the previous row can't count for this one.
    fs::remove_all(target->path.parent_path());
    fs::create_directories(target->path.parent_path());
    // The partial file's name depends on the target's path and size, so it comes from the helper
    // the download uses. The temporary stream is closed at the end of the statement, before the
    // state is published.
    if (kept.partial_bytes)
      std::ofstream(net::partial_download_path(target->path, target->size))
          << std::string(*kept.partial_bytes, 'x');
    if (kept.complete_bytes) std::ofstream(target->path) << std::string(*kept.complete_bytes, 'x');
    launcher->publish_download_state(row0, *backend->shared(), backend->dirs(), backend->platform_flags(),
                                     {});
    // Empties the queue directly instead of through take_events, so the two events are seen
    // exactly as they were posted.
    const std::vector<BackendEvent> events = std::exchange(*backend->shared()->events.lock(), {});
    ASSERT_EQ(events.size(), 2u);
    // std::get throws on another type, so this also fixes the order: the partial state first, then
    // whether the installer is complete.
    const auto& partial = std::get<events::PartialDownload>(events[0]);
    EXPECT_EQ(partial.partial ? std::optional(partial.partial->received) : std::nullopt,
              kept.reported_partial);
    EXPECT_EQ(std::get<events::DownloadReady>(events[1]).complete, kept.ready);
  }
}

TEST_F(ServicesTest, AnInstallRecordWhosePathWentIsProbedByDiscovery) {
  auto backend = launcher_backend();
  const fs::path folder = path("apps/photo");
  fs::create_directories(folder);
  store::Manifest records;
  records[product(0)].version = "2.4.300";
  records[product(0)].path = folder;
  // The record and an existing folder are enough: the install is credited to the launcher, with
  // the version taken from the record.
  const std::optional<DetectedInstall> found = launcher->installed_version_of(brand.products.at(0), records);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->source, InstallOrigin::Launcher);
  EXPECT_EQ(found->version, catalog::parse_version_tag("2.4.300"));

  // A version that can't be parsed doesn't hide the installation; it is still found, with an empty
  // version.
  records[product(0)].version = "not a version";
  EXPECT_EQ(launcher->installed_version_of(brand.products.at(0), records)->version, std::nullopt);

  // Without the folder the record no longer counts, and discovery finds nothing else, so the
  // result is empty although the record is still there.
  fs::remove_all(folder);
  EXPECT_EQ(launcher->installed_version_of(brand.products.at(0), records), std::nullopt);
}

}  // namespace
}  // namespace vakro::backend::testing
