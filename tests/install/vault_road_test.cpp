// The vault app's road: its signed catalogue fetched over HTTPS into the
// process-wide cache, the installer asset, authorisation, and the stand-in
// installer run, found through its Uninstall entry and removed again.
#include "install/vault_road.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "base/ascii.h"
#include "channel/channel_fakes.h"
#include "channel/channel_texts.h"
#include "feed/digest.h"
#include "feed/signature.h"
#include "installer_fixture.h"
#include "net/download.h"
#include "net/net_fixture.h"
#include "platform/file_registry.h"
#include "platform/system_registry.h"
#include "sign/signing.h"
#include "support/must.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using channel::fixture::kCreated;
using channel::fixture::kExpires;
using channel::fixture::kNow;
using test_support::must;

// The key under the current user that the vault app's discovery reads; write_entry() fills it in
// by hand where no installer runs.
constexpr std::string_view kEntry =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvessa VuZidoz";

// Binary mode keeps the bytes exactly as stored, which the size and digest in the catalogue depend
// on. A file that can't be opened gives an empty string, not an error.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VaultRoadTest : public InstallerFixture, protected net::testing::ServerTest {
 protected:
  VaultRoadTest() {
    environment_.set("VAKRO_VAULT_FOLDER", path("data/Programs/Korvessa VuZidoz").c_str());
    // Each test works on its own copy, so changing its permissions leaves the built program alone.
    fs::copy_file(VAKRO_VAULT_INSTALLER, installer());
    // As downloaded: the process layer makes it executable for its owner.
    fs::permissions(installer(), fs::perms::owner_read | fs::perms::owner_write);
  }
  // The cache belongs to the process and not to the fixture, so without this a catalogue from one
  // test would still be there in the next.
  ~VaultRoadTest() override { clear_vault_catalog(); }

  fs::path installer() const { return path("VuZidozSetup.exe"); }
  // Built fresh for each call, but it points at the fixture's clock and registry, so what is made
  // from it must not outlive the test.
  VaultSetup setup() {
    return {.key_id = key_id,
            .public_key = key_text,
            .clock = &clock,
            .discovery = {.registry = &registry, .environment = context().environment},
            .child = context(),
            .profile = channel::fixture::windows_x64,
            .probe_at = [](const fs::path&) { return channel::fixture::windows_x64(); }};
  }
  // Serves the index and the catalogue of one installer, both signed.
  void serve(std::string_view installer_url, std::int64_t created = kCreated) {
    // The size and digest below are computed from these bytes, so the catalogue describes exactly
    // the file that is served.
    const std::string bytes = file_bytes(installer());
    // Only the index carries the created and expires times, so the created argument is what moves
    // the offer in time.
    const std::string index = fmt::format(
        R"({{"schema":2,"created":{},"expires":{},"products":[{{"id":"vuzidoz","platforms":{{"windows-x86_64":{{"version":"1.5.0"}}}}}}]}})",
        created, kExpires);
    const std::string catalog = fmt::format(
        R"({{"schema":1,"entries":[{{"product":"vuzidoz","platform":"windows-x86_64","version":"1.5.0","kind":"exe",)"
        R"("url":"{}","size":{},"sha256":"{}","published":null}}]}})",
        installer_url, bytes.size(), feed::sha256_hex(bytes));
    server.script("/vault/index.json", {{.body = index}});
    // Each signature covers the very string that is served, so the body must not be formatted
    // again or altered between signing and serving.
    server.script("/vault/index.json.sig", {{.body = must(sign::release_sig_file(key, index))}});
    server.script("/vault/catalog.json", {{.body = catalog}});
    server.script("/vault/catalog.json.sig", {{.body = must(sign::release_sig_file(key, catalog))}});
    server.script("/vault/VuZidozSetup.exe", {{.file = installer()}});
  }
  std::expected<void, std::string> refresh() {
    return refresh_vault_catalog(agents, server.url("/vault/index.json"), server.url("/vault/catalog.json"),
                                 setup());
  }
  // Describes an installed app without running an installer, which lets a test choose an
  // InstallLocation that a real run wouldn't write. It can be called again to replace the
  // location.
  void write_entry(std::string_view location) {
    ASSERT_TRUE(registry.create_key(platform::kCurrentUser, kEntry));
    for (const auto& [name, value] :
         {std::pair<std::string_view, std::string_view>{"DisplayName", "Korvessa VuZidoz"},
          {"Publisher", "Vakro"},
          {"DisplayVersion", "1.5.0"},
          {"InstallLocation", location}}) {
      ASSERT_TRUE(
          registry.set_value(platform::kCurrentUser, kEntry, name, platform::RegistryValue::sz(value)));
    }
  }

  // The key, its text and its id are initialised in this order and each needs the one before, so
  // the three declarations must not be reordered.
  sign::SigningKey key = must(sign::SigningKey::generate(sign::KeyKind::P256));
  std::string key_text = must(key.public_key_text());
  std::string key_id = feed::key_id_of(key_text);
  channel::fixture::StillClock clock{};
  platform::FileRegistry registry{platform::registry_folder().value()};
  channel::fixture::FakeRepositories repositories{};
  net::HttpAgents agents = net::testing::direct_agents();
};

TEST_F(VaultRoadTest, SignedCatalogueOffersAndAuthorisesItsInstaller) {
  serve(server.url("/vault/VuZidozSetup.exe"));
  ASSERT_TRUE(refresh());
  const ProcessVaultRoad road(repositories, setup());
  const auto release = road.vault_release_entry({});
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->name, "Vakro Vault 1.5.0");
  ASSERT_EQ((*release)->assets.size(), 1u);
  const catalog::Asset asset = (*release)->assets[0];
  EXPECT_EQ(asset.name, "VuZidozSetup.exe");
  // The catalogue says "exe", yet the entry is resolved as Msi; the executable road later tells
  // the two apart.
  EXPECT_EQ(road.vault_update_state(**release), (channel::ResolvedEntry{asset, model::PackageKind::Msi}));
  EXPECT_TRUE(road.authorize_vault_download(asset, path("data")));
  // Without a download digest, the installer file is all there is to compare with the asset.
  EXPECT_TRUE(road.verify_vault_installer(asset, installer(), std::nullopt));
  // The digest the download computed stands for the bytes it wrote.
  const net::DownloadDigest written{.sha256 = ascii_lowercase(*asset.sha256), .size = asset.size};
  EXPECT_TRUE(road.verify_vault_installer(asset, installer(), written));
  net::DownloadDigest other_bytes = written;
  // Swaps the first digit for a different one: '0' becomes '1' and anything else becomes '0', so
  // the digest differs whatever the key or file.
  other_bytes.sha256[0] = other_bytes.sha256[0] == '0' ? '1' : '0';
  // The file on disk is still the right one, so the refusal shows that a digest passed in is
  // believed over the file.
  EXPECT_EQ(road.verify_vault_installer(asset, installer(), other_bytes).error(),
            channel::bilingual_message(feed::FeedError::IntegrityFailure));
  catalog::Asset other = asset;
  // Name, address and digest still match the catalogue; one byte in the size is enough to refuse
  // the download.
  other.size += 1;
  EXPECT_EQ(road.authorize_vault_download(other, path("data")).error(),
            "Vakro Vault download not authorized");
  EXPECT_TRUE(road.vault_catalog_notices().notices.empty());
}

TEST_F(VaultRoadTest, AnUnsignedCatalogueIsShownButAuthorisesNothing) {
  serve(server.url("/vault/VuZidozSetup.exe"));
  // Replaces the answer serve() set up for this path, so the catalogue itself is served but its
  // signature can't be found. The index keeps its signature.
  server.script("/vault/catalog.json.sig", {{.status = 404}});
  // A missing catalogue signature isn't a failed refresh: the release can still be shown, and the
  // refusal comes at authorisation.
  ASSERT_TRUE(refresh());
  const ProcessVaultRoad road(repositories, setup());
  const auto release = road.vault_release_entry({});
  ASSERT_TRUE(release && *release && (*release)->assets.size() == 1);
  EXPECT_EQ(
      road.authorize_vault_download((*release)->assets[0], path("data")).error(),
      "Vakro Vault installer catalog signature is missing; installation and rollback authorization require "
      "authenticated installer bytes.");
  // No update is offered either, since it would lead to an installer that can't be authorised.
  EXPECT_EQ(road.vault_update_state(**release), std::nullopt);
  ASSERT_EQ(road.vault_catalog_notices().notices.size(), 1u);
  EXPECT_EQ(
      road.vault_catalog_notices().notices[0].en,
      "Vakro Vault installer catalog signature is missing. Its signed update version does not authenticate "
      "the installer.");
}

TEST_F(VaultRoadTest, ACatalogueDatedTooFarAheadIsRefusedAndLeavesTheCacheEmpty) {
  // 300 seconds ahead of the clock is still accepted and 301 is not, so the two calls mark both
  // sides of the limit.
  serve(server.url("/vault/VuZidozSetup.exe"), kNow + 300);
  EXPECT_TRUE(refresh());
  serve(server.url("/vault/VuZidozSetup.exe"), kNow + 301);
  EXPECT_EQ(refresh().error(), channel::bilingual_message(feed::FeedError::FutureDated));
  // The first refresh had filled the cache, so finding it empty shows that a refused refresh also
  // drops the earlier catalogue.
  EXPECT_EQ(vault_catalog_snapshot(), std::nullopt);
  const ProcessVaultRoad road(repositories, setup());
  // An empty asset is enough here, because the answer is about the missing channel and not about
  // the asset.
  EXPECT_EQ(road.authorize_vault_download({}, path("data")).error(), "Vakro Vault channel unavailable");
}

TEST_F(VaultRoadTest, OnlyAPlainLastSegmentNamesTheAsset) {
  // Builds the catalogue state directly, without server or cache, and joins name and digest into
  // one string so that a row shows both. The digest goes in as "AB" and must come out in lower
  // case.
  const auto asset_of = [](std::string url) {
    const VaultCatalogState state(feed::VaultInstaller{.url = std::move(url), .size = 1, .sha256 = "AB"},
                                  "1.5.0", kCreated, kExpires, true);
    const auto asset = vault_artifact_from_catalog(state);
    return asset ? asset->name + " " + *asset->sha256 : std::string("none");
  };
  EXPECT_EQ(asset_of("https://k.example/vault/Setup-1.5_x.exe"), "Setup-1.5_x.exe ab");
  // A slash at the end is dropped first, so the last segment is "setup" and not empty.
  EXPECT_EQ(asset_of("https://k.example/vault/setup/"), "setup ab");
  // A query is not cut off to save the name: the whole address yields no asset.
  EXPECT_EQ(asset_of("https://k.example/vault/setup.exe?x=1"), "none");
  // The escape is not decoded either, so "set%20up.exe" is refused and never becomes a name with a
  // space in it.
  EXPECT_EQ(asset_of("https://k.example/vault/set%20up.exe"), "none");
}

TEST_F(VaultRoadTest, TheStandInInstallsIsFoundAndRemovesItself) {
  // The run writes the Uninstall entry that the discovery then reads, so both have to use the same
  // registry.
  ASSERT_TRUE(run_vault_installer(installer(), context()));
  const auto found = detect_vault_install(setup());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->identity, identity::kVaultAppId);
  EXPECT_EQ(found->version, catalog::parse_version_tag("1.5.0"));
  // The location is the app's executable, not its folder, and uninstall_vault() takes it in that
  // form.
  EXPECT_EQ(fs::path(found->location), path("data/Programs/Korvessa VuZidoz/vuzidoz-app.exe"));
  ASSERT_TRUE(uninstall_vault(found->location, context()));
  EXPECT_EQ(detect_vault_install(setup()), std::nullopt);
  // The first removal took the uninstaller away too, so a repeated call reports it missing and
  // doesn't claim success.
  EXPECT_EQ(uninstall_vault(found->location, context()).error(), "Vakro Vault uninstaller unavailable");
}

TEST_F(VaultRoadTest, ANonZeroExitIsAnIncompleteInstall) {
  environment_.set("VAKRO_VAULT_EXIT", "3010");
  EXPECT_EQ(run_vault_installer(installer(), context()).error(), "Vakro Vault installer did not complete");
  // The failed run must not leave an entry that would later pass for an installed app.
  EXPECT_EQ(detect_vault_install(setup()), std::nullopt);
}

TEST_F(VaultRoadTest, AnEmptyOrRelativeLocationFindsNothingInTheWorkingFolder) {
  // The working folder is shared by the whole process, so it is saved here and put back at the
  // end.
  const fs::path working = fs::current_path();
  fs::current_path(path("tmp"));
  // Placed so that a careless lookup would succeed: an empty location joined with the file name is
  // just "vuzidoz-app.exe", which exists in the current folder.
  std::ofstream("vuzidoz-app.exe") << "";
  fs::create_directories("relative");
  std::ofstream("relative/vuzidoz-app.exe") << "";
  write_entry("");
  EXPECT_EQ(detect_vault_install(setup()), std::nullopt);
  // This path would also resolve to an existing file, relative/vuzidoz-app.exe, so only the rule
  // that a location must be absolute keeps it from being found.
  write_entry("relative");
  EXPECT_EQ(detect_vault_install(setup()), std::nullopt);
  // Reached even when a check above fails, because EXPECT lets the test go on where ASSERT would
  // return early.
  fs::current_path(working);
}

TEST_F(VaultRoadTest, AVerifiedExecutableInstallerTakesTheVaultRoad) {
  const std::string bytes = file_bytes(installer());
  // Described by hand from the file's own bytes: no catalogue is fetched in this test, so the
  // cache plays no part.
  const catalog::Asset asset{.name = "VuZidozSetup.exe",
                             .size = bytes.size(),
                             .url = "https://k.example/VuZidozSetup.exe",
                             .sha256 = feed::sha256_hex(bytes)};
  catalog::Release release;
  release.tag = "1.5.0";
  release.version = catalog::parse_version_tag("1.5.0");
  release.assets = {asset};
  catalog::KnownProduct vault;
  vault.id = "vuzidoz";
  vault.display_name = "Vakro Vault";
  const backend::JobControl control{net::kTransferGoOn};
  // The executable road is what lets the general installer run handle a .exe; the same registry is
  // used for discovery, so the new entry is found after the run.
  const MsiRunContext run{.child = context(),
                          .discovery = setup().discovery,
                          .executable_road = vault_executable_road(repositories, setup())};
  // The kind is Msi, as the catalogue gives it for the vault, while the file is an executable. The
  // run has to choose the road by the installer and not by the kind.
  const auto record =
      run_verified_installer(vault, release, asset, model::PackageKind::Msi, installer(), control, {}, run);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->version, "1.5.0");
  // The recorded path is the installed app found through its entry, not the downloaded setup
  // program.
  EXPECT_EQ(record->path, path("data/Programs/Korvessa VuZidoz/vuzidoz-app.exe"));
}

}  // namespace
}  // namespace vakro::install
