#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "feed/digest.h"
#include "feed/signature.h"
#include "feed/vault_catalog.h"
#include "net/file_digest.h"
#include "sign/signing.h"
#include "support/named_rows.h"
#include "support/temporary_folder.h"
#include "test_signing_key.h"

namespace vakro::feed {
namespace {

using rows::PrintTo;
using rows::row_name;

using fixture::json_array;
using fixture::json_string;
using fixture::JsonObject;
using fixture::kCreated;
using fixture::kExpires;
using fixture::kNow;

constexpr std::string_view kWindows = "windows-x64";
const std::string kInstallerDigest(64, 'd');

JsonObject installer(std::string_view version, std::string_view kind,
                     std::string_view platform = "windows-x86_64") {
  return JsonObject{
      {"product", json_string("vuzidoz")},
      {"platform", json_string(platform)},
      {"version", json_string(version)},
      {"kind", json_string(kind)},
      {"url",
       json_string(fmt::format("https://downloads.korvessa.example/vault/{}/setup.{}", version, kind))},
      {"size", "4096"},
      {"sha256", json_string(kInstallerDigest)},
      {"published", "null"},
  };
}

std::string catalog_json(const std::vector<JsonObject>& entries, std::string_view schema = "1") {
  return fmt::format(R"({{"schema":{},"entries":{}}})", schema, json_array(entries));
}

std::string vault_product(std::string_view platforms = R"({"windows-x86_64":{"version":"1.5.0"}})") {
  return fmt::format(R"({{"id":"vuzidoz","platforms":{}}})", platforms);
}

// The channel index's shape; by default it lists the vault alone.
std::string vault_index_json(const std::vector<std::string>& products = {vault_product()},
                             std::int64_t created = kCreated, std::int64_t expires = kExpires,
                             std::uint32_t schema = 2) {
  return fixture::index_json(products, created, expires, schema);
}

// What parse_catalog chose, as "version kind", or the refusal's code.
std::string choice(const std::expected<std::optional<VaultInstaller>, FeedError>& chosen) {
  if (!chosen) return fmt::format("error {}", static_cast<int>(chosen.error()));
  if (!*chosen) return "none";
  return fmt::format("{} {}", (*chosen)->version, (*chosen)->kind);
}

struct CatalogRow {
  std::string_view name;
  std::vector<JsonObject> entries;
  std::string expected;
  std::string_view platform = kWindows;
  std::string_view listed = "1.5.0";
};

class ParseCatalogChoice : public testing::TestWithParam<CatalogRow> {};

TEST_P(ParseCatalogChoice, ChoosesOrRefuses) {
  const CatalogRow& row = GetParam();
  EXPECT_EQ(choice(parse_catalog(catalog_json(row.entries), row.platform, row.listed)), row.expected);
}

const CatalogRow kCatalogRows[] = {
    {"HighestNotAboveTheListed",
     {installer("1.4.0", "msi"), installer("1.5.0", "exe"), installer("1.6.0", "msi")},
     "1.5.0 exe"},
    {"MsiBeatsExeOfOneVersion", {installer("1.5.0", "exe"), installer("1.5.0", "msi")}, "1.5.0 msi"},
    {"FirstOfTwoTiesStays",
     {installer("1.5.0", "msi").set("size", "1"), installer("1.5.0", "msi")},
     "1.5.0 msi"},
    {"DmgBeatsPkg",
     {installer("2.0.0", "pkg", "macos-aarch64"), installer("2.0.0", "dmg", "macos-aarch64")},
     "2.0.0 dmg",
     "macos-arm64",
     "2.0.0"},
    {"AppImageBeatsTarGzAndDebIsSkipped",
     {installer("2.0.0", "tar.gz", "linux-x86_64"), installer("2.1.0", "deb", "linux-x86_64"),
      installer("2.0.0", "AppImage", "linux-x86_64")},
     "2.0.0 AppImage",
     "linux-x64",
     "3.0.0"},
    {"OthersAreNotLookedAt",
     {installer("bad", "msi").set("product", json_string("other")).set("url", json_string("http://x/a.msi")),
      installer("bad", "msi", "windows-aarch64"), installer("1.0.0", "msi")},
     "1.0.0 msi"},
    {"BadVersionOfTheVault", {installer("1.5", "msi")}, "error 7"},
    {"PlainHttp",
     {installer("1.5.0", "msi").set("url", json_string("http://downloads.korvessa.example/a.msi"))},
     "error 7"},
    {"PlainHttpAboveTheListedIsSkipped",
     {installer("1.6.0", "msi").set("url", json_string("http://downloads.korvessa.example/a.msi"))},
     "none"},
    {"PlainHttpOfAKindNotAllowedIsSkipped",
     {installer("1.5.0", "dmg").set("url", json_string("http://downloads.korvessa.example/a.dmg"))},
     "none"},
    {"SizeZero", {installer("1.5.0", "msi").set("size", "0")}, "error 7"},
    {"SizeOverSixteenGiB", {installer("1.5.0", "msi").set("size", "17179869185")}, "error 7"},
    {"SizeOfSixteenGiB", {installer("1.5.0", "msi").set("size", "17179869184")}, "1.5.0 msi"},
    {"DigestOf63", {installer("1.5.0", "msi").set("sha256", json_string(std::string(63, 'd')))}, "error 7"},
    {"DigestWithG",
     {installer("1.5.0", "msi").set("sha256", json_string("g" + std::string(63, 'd')))},
     "error 7"},
    {"ExtensionOfAnotherKind",
     {installer("1.5.0", "exe").set("url", json_string("https://downloads.korvessa.example/setup.msi"))},
     "error 7"},
    {"ExtensionInCapitals",
     {installer("1.5.0", "msi").set("url", json_string("https://downloads.korvessa.example/SETUP.MSI"))},
     "1.5.0 msi"},
    {"NothingQualifies", {installer("1.6.0", "msi")}, "none"},
    {"UnknownPlatformArgument", {installer("1.5.0", "msi")}, "error 7", "Windows-x64"},
    {"ListedVersionNotATriple", {installer("1.5.0", "msi")}, "error 7", kWindows, "v1.5.0"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ParseCatalogChoice, testing::ValuesIn(kCatalogRows), row_name<CatalogRow>);

TEST(ParseCatalog, DocumentLevelRefusals) {
  EXPECT_EQ(choice(parse_catalog(catalog_json({installer("1.5.0", "msi")}, "2"), kWindows, "1.5.0")),
            "error 6");
  EXPECT_EQ(choice(parse_catalog(R"({"schema":1})", kWindows, "1.5.0")), "error 5");
  // Every entry is read, also those that are not looked at.
  EXPECT_EQ(choice(parse_catalog(
                catalog_json({installer("1.5.0", "msi").set("size", "-1").set("product", "\"x\"")}), kWindows,
                "1.5.0")),
            "error 5");
}

// The vault's documents signed with a key made for the test, which stands
// in for the built-in one.
class VerifyCatalog : public P256TestKey {
 protected:
  VaultCatalogResult verify(std::string_view index, std::string_view catalog, bool sign_catalog = true,
                            std::string_view platform = kWindows, std::int64_t now = kNow) const {
    const std::optional<std::string> catalog_signature =
        sign_catalog ? std::optional(signature_of(catalog)) : std::nullopt;
    return verify_catalog(index, signature_of(index), catalog, catalog_signature, platform, now, key_id_,
                          key_text_);
  }
};

std::string outcome(const VaultCatalogResult& result) {
  if (!result) return fmt::format("error {}", static_cast<int>(result.error()));
  if (!*result) return "none";
  return choice((*result)->listed_installer());
}

TEST_F(VerifyCatalog, SignedCatalogueAuthorisesItsInstaller) {
  const auto result = verify(vault_index_json(), catalog_json({installer("1.5.0", "msi")}));
  ASSERT_TRUE(result.has_value() && result->has_value());
  const VerifiedVaultCatalog& verified = **result;
  EXPECT_TRUE(verified.catalog_signed());
  EXPECT_EQ(verified.version(), "1.5.0");
  EXPECT_EQ(verified.created(), kCreated);
  EXPECT_EQ(verified.expires(), kExpires);
  EXPECT_EQ(verified.trust(), IndexTrust::Trusted);
  const auto chosen = verified.installer();
  ASSERT_TRUE(chosen.has_value() && chosen->has_value());
  EXPECT_EQ((*chosen)->url, "https://downloads.korvessa.example/vault/1.5.0/setup.msi");
}

TEST_F(VerifyCatalog, UnsignedCatalogueListsButNeverAuthorises) {
  const auto result = verify(vault_index_json(), catalog_json({installer("1.5.0", "msi")}), false);
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_FALSE((*result)->catalog_signed());
  EXPECT_EQ(choice((*result)->listed_installer()), "1.5.0 msi");
  EXPECT_EQ((*result)->installer(), std::unexpected(FeedError::NotSigned));
}

TEST_F(VerifyCatalog, CatalogueBoundAndSignatureComeFirst) {
  const std::string index = vault_index_json();
  std::string catalog = catalog_json({installer("1.5.0", "msi")});
  catalog.resize(kMaxVaultCatalogBytes, ' ');
  EXPECT_EQ(outcome(verify(index, catalog)), "1.5.0 msi");
  catalog += ' ';
  // Before any signature is looked at: the index comes unsigned here.
  EXPECT_EQ(
      outcome(verify_catalog(index, std::nullopt, catalog, std::nullopt, kWindows, kNow, key_id_, key_text_)),
      "error 4");
  const std::string sound = catalog_json({installer("1.5.0", "msi")});
  EXPECT_EQ(outcome(verify_catalog(index, std::nullopt, sound, signature_of("other"), kWindows, kNow, key_id_,
                                   key_text_)),
            "error 1");
  EXPECT_EQ(
      outcome(verify_catalog(index, signature_of(index), sound, std::string(kMaxSignatureBytes + 1, ' '),
                             kWindows, kNow, key_id_, key_text_)),
      "error 4");
}

TEST_F(VerifyCatalog, IndexMustBeSigned) {
  const std::string index = vault_index_json();
  const std::string catalog = catalog_json({installer("1.5.0", "msi")});
  EXPECT_EQ(
      outcome(verify_catalog(index, std::nullopt, catalog, std::nullopt, kWindows, kNow, key_id_, key_text_)),
      "error 0");
  EXPECT_EQ(outcome(verify_catalog(index, signature_of(index + " "), catalog, std::nullopt, kWindows, kNow,
                                   key_id_, key_text_)),
            "error 1");
  std::string large = index;
  large.resize(kMaxVaultIndexBytes + 1, ' ');
  EXPECT_EQ(outcome(verify(large, catalog)), "error 4");
  // The built-in key did not sign these documents.
  EXPECT_EQ(outcome(verify_catalog(index, signature_of(index), catalog, std::nullopt, kWindows, kNow)),
            "error 1");
}

TEST_F(VerifyCatalog, IndexRules) {
  const std::string catalog = catalog_json({installer("1.5.0", "msi")});
  struct Row {
    std::string_view name;
    std::string index;
    std::string expected;
    std::string_view platform = kWindows;
  };
  const Row rows[] = {
      {"SchemaOne", vault_index_json({vault_product()}, kCreated, kExpires, 1), "error 6"},
      {"NotAnIndex", R"({"schema":2})", "error 5"},
      {"CreatedAtExpiry", vault_index_json({vault_product()}, kNow + 10, kNow + 10), "error 7"},
      {"NegativeCreated", vault_index_json({vault_product()}, -1, kExpires), "error 7"},
      {"ExpiresNow", vault_index_json({vault_product()}, kCreated, kNow), "error 2"},
      {"CreatedWithinTheSkew", vault_index_json({vault_product()}, kNow + 300, kExpires), "1.5.0 msi"},
      {"CreatedPastTheSkew", vault_index_json({vault_product()}, kNow + 301, kExpires), "error 3"},
      {"TwoVaults", vault_index_json({vault_product("{}"), vault_product("{}")}), "error 7"},
      {"UpperCasePlatform", vault_index_json(), "error 7", "Windows-x64"},
      {"UnknownSpelling", vault_index_json(), "error 7", "windows-x86"},
      {"NotListedForThePlatform", vault_index_json(), "none", "linux-x64"},
      {"NoVault", vault_index_json({R"({"id":"other","platforms":{}})"}), "none"},
      {"ListedVersionNotATriple",
       vault_index_json({vault_product(R"({"windows-x86_64":{"version":"1.5"}})")}), "error 7"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(outcome(verify(row.index, catalog, true, row.platform)), row.expected) << row.name;
  }
}

// A digest written in upper case by the catalogue still verifies the file,
// since the chosen entry carries it in lower case.
TEST_F(VerifyCatalog, UpperCaseDigestVerifiesTheDownloadedFile) {
  const std::string bytes = "vault installer";
  std::string upper = sha256_hex(bytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string catalog = catalog_json({installer("1.5.0", "exe")
                                                .set("sha256", json_string(upper))
                                                .set("size", std::to_string(bytes.size()))});
  const auto result = verify(vault_index_json(), catalog);
  ASSERT_TRUE(result.has_value() && result->has_value());
  const auto chosen = (*result)->installer();
  ASSERT_TRUE(chosen.has_value() && chosen->has_value());

  const test_support::TemporaryFolder folder;
  const ChannelEntry entry{
      .product = "vuzidoz", .artifact_sha256 = (*chosen)->sha256, .size = (*chosen)->size};
  EXPECT_TRUE(net::verify_file_digest(entry, folder.write("setup.exe", bytes)).has_value());
}

TEST(VaultHelpers, ParseVersionTriple) {
  EXPECT_EQ(parse_version_triple("01.2.3"), (VersionTriple{1, 2, 3}));
  EXPECT_EQ(parse_version_triple("18446744073709551615.0.0"), (VersionTriple{18446744073709551615ULL, 0, 0}));
  for (std::string_view bad : {"18446744073709551616.0.0", "1.2", "1.2.3.4", "1..3", "+1.2.3", "1.2.3-beta",
                               "v1.2.3", " 1.2.3", "1.2.3 ", ""}) {
    EXPECT_EQ(parse_version_triple(bad), std::nullopt) << bad;
  }
}

TEST(VaultHelpers, PlatformKeysAndKindRanks) {
  EXPECT_EQ(catalog_platform_key("windows-x64"), "windows-x86_64");
  EXPECT_EQ(catalog_platform_key("macos-aarch64"), "macos-aarch64");
  EXPECT_EQ(catalog_platform_key("linux-arm64"), "linux-aarch64");
  EXPECT_EQ(catalog_platform_key("linux-x64 "), std::nullopt);
  EXPECT_EQ(installer_kind_rank("appimage"), 0);
  EXPECT_EQ(installer_kind_rank("tar.gz"), 1);
  EXPECT_EQ(installer_kind_rank("pkg"), 2);
  EXPECT_EQ(installer_kind_rank("MSI"), 2);
}

}  // namespace
}  // namespace vakro::feed
