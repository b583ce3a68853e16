// The vault app end to end: its signed catalogue refreshed with the
// channel, its executable installer downloaded, verified, run and recorded,
// and removed again through its own uninstaller.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "feed/digest.h"
#include "install/vault_road.h"
#include "jobs_world.h"
#include "store/installed_manifest.h"

namespace vakro::e2e {
namespace {

namespace requests = backend::requests;

// The JSON documents below spell this id out again, and the offer, both requests and the installed
// record are looked up by it, so the spellings must change together.
constexpr std::string_view kVault = "vuzidoz";

// Binary mode keeps line-ending bytes as they are on Windows, so the size and digest taken from
// the result match the file. A file that can't be opened gives an empty string, not an error.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VaultJobsTest : public JobsWorld {
 protected:
  VaultJobsTest() {
    environment_.set("VAKRO_VAULT_FOLDER", path("data/Programs/Korvessa VuZidoz").c_str());
    const std::string installer = file_bytes(VAKRO_VAULT_INSTALLER);
    const std::string index = fmt::format(
        R"({{"schema":2,"created":{},"expires":{},"products":[{{"id":"vuzidoz","platforms":{{"windows-x86_64":{{"version":"1.5.0"}}}}}}]}})",
        channel::fixture::kCreated, channel::fixture::kExpires);
    // Size and digest are computed from the same file that is served as the setup, so a rebuilt
    // installer needs no edit here. The version is written by hand and has to agree with the
    // index.
    const std::string catalog = fmt::format(
        R"({{"schema":1,"entries":[{{"product":"vuzidoz","platform":"windows-x86_64","version":"1.5.0","kind":"exe",)"
        R"("url":"{}","size":{},"sha256":"{}","published":null}}]}})",
        server.url("/vault/VuZidozSetup.exe"), installer.size(), feed::sha256_hex(installer));
    // Signs the finished text: the string passed in must be the very one served, since one changed
    // byte would void the signature.
    const auto signature = [this](const std::string& document) {
      return test_support::must(sign::release_sig_file(vault_key, document));
    };
    server.script("/vault/index.json", {{.body = index}});
    server.script("/vault/index.json.sig", {{.body = signature(index)}});
    server.script("/vault/catalog.json", {{.body = catalog}});
    server.script("/vault/catalog.json.sig", {{.body = signature(catalog)}});
    server.script("/vault/VuZidozSetup.exe", {{.file = VAKRO_VAULT_INSTALLER}});
  }
};

TEST_F(VaultJobsTest, InstallsFromItsCatalogueAndRemovesItself) {
  // No build goes to the test channel, so the offer asserted below has to come from the vault's
  // own documents.
  publish({});
  auto backend = start_backend();
  check(*backend);
  ASSERT_TRUE(backend->shared()->offers.copy().contains(std::string(kVault)));

  EXPECT_EQ(last_outcome(run(*backend, requests::Install{std::string(kVault)})),
            "Vakro Safekeep installed: 1.5.0");
  // Kept past the uninstall, when detection finds nothing and this is the remaining source of the
  // folder's location.
  const auto found = install::detect_vault_install(vault.setup());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version, catalog::parse_version_tag("1.5.0"));
  const auto records = store::load_installed_manifest(store::installed_manifest_path(backend->dirs()));
  ASSERT_TRUE(records.contains(std::string(kVault)));
  EXPECT_EQ(records.at(std::string(kVault)).path, fs::path(found->location));

  EXPECT_EQ(last_outcome(run(*backend, requests::Uninstall{std::string(kVault)})),
            "Vakro Safekeep was removed");
  EXPECT_EQ(install::detect_vault_install(vault.setup()), std::nullopt);
  EXPECT_FALSE(fs::exists(found->location));
}

}  // namespace
}  // namespace vakro::e2e
