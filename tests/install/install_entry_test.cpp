// The install entry's rules that need no channel: kind conflicts, install
// folders, unsafe asset names and missing checksums; the refusals of
// removal; the operation lock; adoption.
#include "install/install_entry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backend/backend_shared.h"
#include "catalog/brand.h"
#include "install/job_workers.h"
#include "install/managed_registration.h"
#include "install/uninstall.h"
#include "net/net_fixture.h"
#include "platform/system_fakes.h"
#include "support/named_rows.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using backend::DetectedInstall;
using backend::InstallOrigin;
using model::PackageKind;
using rows::PrintTo;
using rows::row_name;

store::Record record_of(std::string_view version, PackageKind kind) {
  store::Record record;
  record.version = version;
  record.kind = kind;
  return record;
}

catalog::KnownProduct photo_product() {
  catalog::KnownProduct product;
  product.id = "daduded";
  product.display_name = "Vakro Photo";
  return product;
}

// The refusal text is matched in full, so a row fixes both the decision and the kind names the
// message shows: the installed kind first, the requested one second.
struct ConflictRow {
  std::string_view name;
  std::optional<DetectedInstall> detected;
  std::optional<store::Record> record;
  PackageKind requested;
  std::string_view refusal;  // empty: allowed
};

class KindConflict : public ::testing::TestWithParam<ConflictRow> {};

TEST_P(KindConflict, FollowsTheInstalledCopysKind) {
  const ConflictRow& row = GetParam();
  const auto verdict = check_package_kind_conflict(row.detected, row.record, row.requested);
  // An allowed verdict is turned into an empty string, so one comparison serves both outcomes, and
  // an unexpected refusal prints its own text in the failure.
  EXPECT_EQ(verdict ? std::string() : verdict.error(), row.refusal);
}

// A Windows Installer copy counts as .msi without any record, while a launcher copy gets its kind
// from the record. A launcher copy with no record leaves nothing to compare, so the request
// passes, and so does a request over an Arch package.
INSTANTIATE_TEST_SUITE_P(
    Rows, KindConflict,
    ::testing::Values(
        ConflictRow{"nothing_installed", std::nullopt, std::nullopt, PackageKind::PortableZip, ""},
        ConflictRow{
            "discovered_msi_asked_zip", DetectedInstall{.source = InstallOrigin::WindowsInstaller},
            std::nullopt, PackageKind::PortableZip,
            "This product is installed as Installer (.msi). Remove that installation before changing to "
            "Portable (.zip)."},
        ConflictRow{"discovered_msi_asked_msi", DetectedInstall{.source = InstallOrigin::WindowsInstaller},
                    std::nullopt, PackageKind::Msi, ""},
        ConflictRow{"arch_package_never", DetectedInstall{.source = InstallOrigin::ArchPackage}, std::nullopt,
                    PackageKind::Msi, ""},
        ConflictRow{
            "launcher_copy_by_its_record", DetectedInstall{.source = InstallOrigin::Launcher},
            record_of("1.0.0", PackageKind::PortableZip), PackageKind::Msi,
            "This product is installed as Portable (.zip). Remove that installation before changing to "
            "Installer (.msi)."},
        ConflictRow{"launcher_copy_without_record", DetectedInstall{.source = InstallOrigin::Launcher},
                    std::nullopt, PackageKind::Msi, ""}),
    row_name<ConflictRow>);

// The members are initialized in declaration order, and dirs is built from folder.path(), so
// folder has to stay above it. The callbacks capture this and are evaluated when called, so a test
// can change path_variable after construction and the next lookup sees it.
class InstallEntryTest : public ::testing::Test {
 protected:
  InstallEntryTest() {
    setup.folders = {.local_app_data = [this] { return std::optional(folder.path() / "local"); }};
    setup.managed = {.registry = &registry};
    // Only PATH is answered, and it counts as unset until a test assigns path_variable. Every
    // other name is reported as unset, so the real environment of the machine can't influence a
    // result through this callback.
    setup.msi.child.environment = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "PATH") return path_variable;
      return std::nullopt;
    };
  }
  InstallContext context() {
    return {.agents = agents, .dirs = dirs, .control = control, .progress = {}, .setup = setup};
  }

  test_support::TemporaryFolder folder;
  store::UserDirs dirs = store::user_dirs_for(folder.path() / "home");
  std::optional<net::HttpAgents> agents = net::testing::direct_agents();
  backend::JobControl control{net::kTransferGoOn};
  platform::testing::MemoryRegistry registry;
  std::optional<std::string> path_variable;
  InstallerSetup setup;
};

TEST_F(InstallEntryTest, UnsafeAssetNamesAndMissingChecksumsDownloadNothing) {
  // Size, URL and a 64-character checksum are all filled in, which leaves the name that climbs out
  // of its folder as the reason for refusal.
  const catalog::Asset escaping{
      .name = "../x.msi", .size = 3, .url = "https://127.0.0.1:1/x.msi", .sha256 = std::string(64, 'a')};
  EXPECT_EQ(download_verified_asset({}, escaping, context()).error(),
            "the release has an unexpected file name");
  // The list of release assets holds nothing but this asset, so there is no second file from which
  // a checksum could be taken.
  const catalog::Asset unchecked{
      .name = "x.msi", .size = 3, .url = "https://127.0.0.1:1/x.msi", .sha256 = std::nullopt};
  EXPECT_EQ(
      download_verified_asset(std::span(&unchecked, 1), unchecked, context()).error(),
      "the release publishes no checksum for x.msi, so it can't be verified and wasn't installed. Try again "
      "later, or report it on GitHub.");
  // Both refusals come before the downloads folder is created, not merely before a file is written
  // into it.
  EXPECT_FALSE(fs::exists(dirs.cache / "downloads"));
}

TEST_F(InstallEntryTest, InstallFoldersFollowTheKind) {
  const fs::path local = folder.path() / "local";
  // The two kinds differ in root and in folder name: an .msi goes under local application data by
  // display name, a portable copy under the launcher's data folder by product id.
  EXPECT_EQ(app_install_dir(photo_product(), PackageKind::Msi, std::nullopt, dirs.data, setup.folders),
            local / "Programs" / "Vakro Photo");
  EXPECT_EQ(
      app_install_dir(photo_product(), PackageKind::PortableZip, std::nullopt, dirs.data, setup.folders),
      dirs.data / "apps" / "daduded");
  // A detected location wins over the computed folder and is returned unchanged: the path of the
  // executable isn't cut back to its parent.
  EXPECT_EQ(app_install_dir(photo_product(), PackageKind::Msi,
                            DetectedInstall{.location = "/opt/photo/photo.exe"}, dirs.data, setup.folders),
            fs::path("/opt/photo/photo.exe"));
}

TEST_F(InstallEntryTest, AurCopiesNameTheFirstHelperOnPath) {
  const fs::path paru = folder.path() / "paru-bin";
  const fs::path yay = folder.path() / "yay-bin";
  // This folder stays empty and off PATH for the first check. With only yay-bin searched, the
  // lookup meets a directory called yay, finds no helper and falls back to the general wording
  // with its example command.
  fs::create_directories(paru);
  fs::create_directories(yay / "yay");  // a folder is no helper
  const DetectedInstall aur{.source = InstallOrigin::ArchPackage};
  path_variable = yay.string();
  EXPECT_EQ(
      outside_install_message(photo_product(), aur, setup),
      "Vakro Photo was installed from the AUR (daduded). Update it with your AUR helper (for example: yay -S "
      "daduded)");
  // Both helpers now lie in the same folder, so the order of names decides, and paru comes before
  // yay. The files are empty and created without an execute bit, so the lookup doesn't depend on
  // that permission.
  std::ofstream(paru / "paru") << "";
  std::ofstream(paru / "yay") << "";
  // The folder with the directory called yay is still searched first, so the result also shows
  // that the search goes on to the next PATH entry instead of stopping there.
  path_variable = yay.string() + ":" + paru.string();
  // A detected identity replaces the product id as the package name, both in the parentheses and
  // in the suggested command. The first check had none and so showed daduded.
  DetectedInstall named = aur;
  named.identity = "vakro-photo";
  EXPECT_EQ(outside_install_message(photo_product(), named, setup),
            "Vakro Photo was installed from the AUR (vakro-photo). Update it with paru -S vakro-photo");
  // No message is the answer for a copy from Windows Installer, which this function doesn't treat
  // as managed outside.
  EXPECT_EQ(outside_install_message(photo_product(),
                                    DetectedInstall{.source = InstallOrigin::WindowsInstaller}, setup),
            std::nullopt);
}

TEST_F(InstallEntryTest, ARecordedPortableInstallIsNotRemoved) {
  std::vector<backend::InstallProgress> posted;
  // The Removing stage is posted even though the removal is then refused, so a listener sees that
  // stage before it gets the error. The comparison with a one-element list also rules out any
  // further stage.
  const auto removed = remove_recorded_install(
      photo_product(), record_of("1.0.0", PackageKind::PortableZip), dirs, control,
      [&](const backend::InstallProgress& stage) { posted.push_back(stage); }, setup);
  EXPECT_EQ(removed.error(), "This package cannot be removed on this platform");
  EXPECT_EQ(posted, std::vector<backend::InstallProgress>{backend::progress::Removing{}});
}

TEST_F(InstallEntryTest, TheOperationLockFailsAtOnceWhileHeldAndRefusesAFolder) {
  // Both attempts come from this one process, so the lock must conflict between two handles and
  // not just between processes. The holder has to stay alive through the second attempt.
  auto held = lock_lifecycle(dirs.data);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(lock_lifecycle(dirs.data).error(),
            "Another Vakro app operation is active; try again when it finishes (lock acquisition failed "
            "because the "
            "operation would block)");
  *held = platform::FileLock::try_acquire(folder.path() / "other.lock").value();  // lets the first one go
  // The lock acquired here is a temporary that ends with the statement, so nothing holds the file
  // when it is replaced below.
  EXPECT_TRUE(lock_lifecycle(dirs.data));
  // The file has to go first, because a directory can't be created over it. The path check then
  // answers with its own message instead of the one for a busy lock.
  fs::remove(dirs.data / "lifecycle.lock");
  fs::create_directory(dirs.data / "lifecycle.lock");
  EXPECT_EQ(lock_lifecycle(dirs.data).error(), "Managed state must be an ordinary file");
}

TEST_F(InstallEntryTest, AdoptionNeedsAKnownVersionAndWritesNothingWithout) {
  InstallerJobWorkers workers(setup);
  backend::BackendShared shared([] {}, store::Manifest{}, store::FeedThrottle{});
  catalog::Brand brand = catalog::builtin_brand();
  // The entry has a location but no version, which is what the first refusal is about. What lock()
  // returns is a temporary that ends with this statement, so it is gone before the adoption runs.
  shared.detected_installs.lock()->emplace("daduded", DetectedInstall{.location = "/x/VakroPhoto.exe"});
  EXPECT_EQ(workers.adopt_installed_app(shared, dirs, brand, "daduded"),
            "The installed version is unavailable; adoption was refused");
  // The three refusals are told apart: a product detected without a version, a catalog product
  // that isn't detected, and an id the catalog doesn't have. The function returns its error as an
  // optional, so nullopt further down means success.
  EXPECT_EQ(workers.adopt_installed_app(shared, dirs, brand, "raded"), "This app is not installed");
  EXPECT_EQ(workers.adopt_installed_app(shared, dirs, brand, "nope"), "Unknown product identifier");
  EXPECT_EQ(read_managed_registration(dirs, "daduded", setup.managed).value(), std::nullopt);

  // The key is already present, so emplace would keep the entry without a version;
  // insert_or_assign replaces it.
  shared.detected_installs.lock()->insert_or_assign(
      "daduded",
      DetectedInstall{.location = "/x/VakroPhoto.exe", .version = catalog::parse_version_tag("2.1.0")});
  EXPECT_EQ(workers.adopt_installed_app(shared, dirs, brand, "daduded"), std::nullopt);
  EXPECT_EQ(read_managed_registration(dirs, "daduded", setup.managed).value()->version, "2.1.0");
}

}  // namespace
}  // namespace vakro::install
