// The release-feed road end to end, under a catalogue record whose
// signed-channel flag is clear: the document is read, each product of the
// record in force is looked up, and the asset for this machine is chosen.
// The record is installed for the process: CTest runs each case alone.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/brand.h"
#include "catalog/builtin_catalog.h"
#include "catalog/code_host_release.h"
#include "catalog/feed_status.h"
#include "catalog/release_feed.h"
#include "catalog/rfc3339.h"

namespace vakro::catalog {
namespace {

using model::PackageKind;

std::string feed_document() {
  const std::string download = release_download_prefix("tandemora/lumivorn") + "v2.1.0/";
  return fmt::format(R"({{
  "release_info": {{
    "last_fetched": "2026-12-17T00:00:00Z",
    "apps": {{
      "DaDuded": {{
        "repo": "tandemora/Lumivorn",
        "app_last_fetched": "2026-12-17T00:00:00Z",
        "latest_release": {{
          "tag": "v2.1.0", "name": "Photo 2.1", "published_at": "2026-12-16T12:00:00+01:00",
          "assets": [
            {{"name": "daduded-2.1.0-windows-x64-portable.zip", "size_bytes": 7,
              "download_url": "{0}daduded-2.1.0-windows-x64-portable.zip"}},
            {{"name": "daduded-2.1.0-windows-x86.msi", "size_bytes": 9,
              "download_url": "{0}daduded-2.1.0-windows-x86.msi", "sha256": "{1}"}},
            {{"name": "daduded-2.1.0-windows-x64.msi", "download_url": "https://elsewhere.example/x.msi"}}
          ]
        }}
      }},
      "raded": {{ "app_last_fetched": "2026-12-01T00:00:00Z" }}
    }}
  }},
  "repo_renames": [ {{ "old_name": "tandemora/lumivorn-old", "new_name": "tandemora/lumivorn" }} ],
  "telemetry": [[[[[[[[]]]]]]]]
}})",
                     download, std::string(64, 'C'));
}

TEST(FeedRoad, RecordWithFlagClearTakesReleasesFromTheFeed) {
  static const Brand feed_record = [] {
    Brand brand = builtin_brand();
    brand.runtime_catalog = false;
    // The record still names the former repository; only the feed's rename
    // list leads to the one the feed's entry names.
    for (KnownProduct& product : brand.products) {
      if (product.id == "daduded") product.repo = "tandemora/lumivorn-old";
    }
    return brand;
  }();
  install_brand(feed_record);
  ASSERT_FALSE(current_brand().runtime_catalog);

  const std::optional<ReleaseFeed> feed = parse_release_feed(feed_document());
  ASSERT_TRUE(feed.has_value());
  const std::int64_t now = *parse_rfc3339("2026-12-17T06:00:00Z");

  std::vector<std::string> found;
  for (const KnownProduct& product : current_brand().products) {
    const FeedUpdateStatus status = app_update_status(*feed, product, now);
    if (product.id == "raded") {
      EXPECT_TRUE(std::holds_alternative<NotInFeed>(status)) << "stale entry";
      continue;
    }
    const auto* release = std::get_if<ReleaseFound>(&status);
    if (release == nullptr) continue;
    found.push_back(product.id);

    EXPECT_EQ(version_text(release->release), "2.1.0");
    EXPECT_EQ(release->release.published_at, *parse_rfc3339("2026-12-16T11:00:00Z"));
    EXPECT_EQ(release->release.html_url, release_page_url("tandemora/lumivorn", "v2.1.0"));
    ASSERT_EQ(release->release.assets.size(), 2U) << "the asset on another host is dropped";

    const std::vector<std::string> prefixes{"daduded"};
    const std::vector<PackageKind> kinds{PackageKind::Msi, PackageKind::PortableZip};
    const auto chosen =
        pick_platform_asset(release->release, prefixes, PlatformOs::Windows, PlatformArch::X64, kinds);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->first.name, "daduded-2.1.0-windows-x86.msi");
    EXPECT_EQ(chosen->first.sha256, std::string(64, 'c'));
    EXPECT_EQ(chosen->second, PackageKind::Msi);
  }
  EXPECT_EQ(found, std::vector<std::string>{"daduded"});
}

}  // namespace
}  // namespace vakro::catalog
