// The demo site as the demo copy of the launcher reads it: every document
// through the launcher's own readers, checked against the demo key this
// program is built with (it links the demo identity), for both stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/builtin_catalog.h"
#include "catalog/code_host_release.h"
#include "channel/download_catalog.h"
#include "demo/demo_site_dir.h"
#include "feed/digest.h"
#include "feed/platform_manifest.h"
#include "feed/repository_document.h"
#include "feed/verified_index.h"
#include "identity/maker.h"
#include "support/read_file.h"

namespace vakro {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

// Whole seconds since the Unix epoch. The readers judge the documents against this time, and the
// expiry checks below count on from it, so both use one unit.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string index_url() {
  return "https://" + std::string(identity::kDownloadHost) + "/channel/beta/index.json";
}

// One expected index entry. Entries are compared by position, so a stage lists its products in the
// order the index holds them.
struct Offered {
  std::string product;
  std::string upstream_version;
};

// The stage name serves as the directory under the demo site and as the test's name suffix, so it
// must keep to characters GoogleTest accepts in a name.
struct StageCase {
  std::string stage;
  std::vector<Offered> offered;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StageCase.
void PrintTo(const StageCase& stage, std::ostream* out) {
  *out << stage.stage;
}

class DemoSiteStages : public testing::TestWithParam<StageCase> {
 protected:
  fs::path root() const { return kDemoSite / GetParam().stage; }
};

TEST_P(DemoSiteStages, TheCoreRepositoryVerifiesWithTheDemoKeyAndServesEveryIcon) {
  model::RepositoryConfig core;
  core.id = model::kCoreRepositoryId;
  core.url = "https://" + std::string(identity::kDownloadHost) + "/repo/vakro.json";
  core.public_key = identity::kBuiltinKey;
  core.core = true;
  const auto verified = feed::parse_repository_document(
      read_file(root() / "repo/vakro.json"), read_file(root() / "repo/vakro.json.sig"), core, false, now());
  // A value here means only that the document could be read. How its signature fared is told by
  // trust, which is why that is checked separately.
  ASSERT_TRUE(verified.has_value()) << static_cast<int>(verified.error());
  EXPECT_EQ(verified->trust, feed::IndexTrust::Trusted);

  // The products the demo copy has built in, each with its icon on the site.
  std::vector<feed::RepositoryProduct> builtin = catalog::builtin_catalog_products();
  ASSERT_EQ(verified->document.products.size(), builtin.size());
  for (const feed::RepositoryProduct& product : verified->document.products) {
    const std::string& url = product.icon.url;
    const std::string path = url.substr(url.find('/', url.find("://") + 3) + 1);
    EXPECT_EQ(feed::sha256_hex(read_file(root() / path)), product.icon.sha256) << product.id;
  }
  // Weeks after the build the document still holds.
  EXPECT_GT(verified->document.expires, now() + 365 * 24 * 3600);
}

TEST_P(DemoSiteStages, TheIndexVerifiesAndNamesEachBuildsFilesOnTheSite) {
  const std::string index = read_file(root() / "channel/beta/index.json");
  const auto verified =
      feed::parse_channel_index(index, read_file(root() / "channel/beta/index.json.sig"), false, now(),
                                identity::kBuiltinKeyId, identity::kBuiltinKey);
  ASSERT_TRUE(verified.has_value()) << static_cast<int>(verified.error());
  EXPECT_EQ(verified->trust, feed::IndexTrust::Trusted);
  EXPECT_GT(verified->expires, now() + 365 * 24 * 3600);

  // Fatal on a mismatch, because the loop uses the same index for the expected list.
  ASSERT_EQ(verified->entries.size(), GetParam().offered.size());
  std::vector<std::string> products;
  for (std::size_t i = 0; i < verified->entries.size(); ++i) {
    const feed::ChannelEntry& entry = verified->entries[i];
    SCOPED_TRACE(entry.product);
    EXPECT_EQ(entry.product, GetParam().offered[i].product);
    EXPECT_EQ(entry.upstream_version, GetParam().offered[i].upstream_version);
    // Its file name says the build's product, version and platform, as the
    // launcher's own "Download" needs to pick it.
    const std::string name = entry.url.substr(entry.url.rfind('/') + 1);
    // The entry's own product is the one prefix given, so a file named for another product does
    // not match.
    const std::vector<std::string> prefixes{entry.product};
    EXPECT_EQ(catalog::parse_asset_name(name, prefixes),
              (catalog::ParsedAssetName{entry.product, entry.upstream_version, "windows-x64",
                                        model::PackageKind::Msi}));
    // Unlike the icon addresses, the entry's paths are relative to the stage's root and are joined
    // as they stand.
    const std::string installer = read_file(root() / entry.url);
    EXPECT_EQ(installer.size(), entry.size);
    EXPECT_EQ(feed::sha256_hex(installer), entry.artifact_sha256);

    ASSERT_TRUE(entry.manifest_url.has_value());
    const std::string manifest = read_file(root() / *entry.manifest_url);
    // An entry carries two digests: sha256 covers the manifest, artifact_sha256 the installer.
    EXPECT_EQ(feed::sha256_hex(manifest), entry.sha256);
    const auto files = feed::parse_platform_manifest(entry, manifest);
    ASSERT_TRUE(files.has_value()) << static_cast<int>(files.error());

    ASSERT_EQ(entry.release_notes.size(), 2u);
    for (const auto& [language, path] : entry.release_notes) {
      EXPECT_TRUE(read_file(root() / path).starts_with("# ")) << language;
    }
    products.push_back(entry.product);
  }
  // The products were gathered in index order; the comparison expects the catalog to list them
  // alphabetically.
  std::ranges::sort(products);
  EXPECT_EQ(channel::parse_download_catalog(read_file(root() / "catalog.json"), index_url()), products);
}

TEST_P(DemoSiteStages, TheBadSignatureIsWellFormedButDoesNotVerify) {
  // Pairs the stage's real index with a signature kept outside the stage's directory. Reading
  // still succeeds, and the failure shows only in trust.
  const auto verified =
      feed::parse_channel_index(read_file(root() / "channel/beta/index.json"),
                                read_file(kDemoSite / "bad-signature" / GetParam().stage / "index.json.sig"),
                                false, now(), identity::kBuiltinKeyId, identity::kBuiltinKey);
  ASSERT_TRUE(verified.has_value());
  EXPECT_EQ(verified->trust, feed::IndexTrust::SignatureInvalid);
}

// Each test runs once per stage. From stage1 to stage2 daduded moves from 1.0.0 to 1.1.0, raded
// stays at 1.0.0 and vezuzorari is added, so the stages cover an update, an unchanged product and
// a new one.
INSTANTIATE_TEST_SUITE_P(
    Stages, DemoSiteStages,
    testing::Values(StageCase{"stage1", {{"daduded", "1.0.0"}, {"raded", "1.0.0"}}},
                    StageCase{"stage2", {{"daduded", "1.1.0"}, {"raded", "1.0.0"}, {"vezuzorari", "0.5.1"}}}),
    [](const testing::TestParamInfo<StageCase>& info) { return info.param.stage; });

}  // namespace
}  // namespace vakro
