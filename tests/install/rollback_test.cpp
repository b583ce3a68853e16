// Rolling back a Windows Installer app: the current package removed, the
// previous one installed, and the current one put back when that fails.
#include "install/rollback.h"

#include <gtest/gtest.h>

#include "install/discovery.h"
#include "install/msi_identity.h"
#include "install/rollback_history.h"
#include "installer_fixture.h"
#include "net/download.h"
#include "platform/descriptor_digest.h"
#include "platform/file_registry.h"
#include "platform/system_registry.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;

// Puts a kept Windows Installer package back in place of the current one and checks both the
// returned result and what the registry then lists. keep() builds the history, the rollback
// functions act on it, and installed_versions() reads the outcome. The msi and managed halves of
// setup_ point at the same registry_, so both see the same installed products.
class RollbackProductTest : public InstallerFixture {
 protected:
  RollbackProductTest() {
    photo_.id = "daduded";
    photo_.display_name = "Vakro Photo";
    setup_.msi = {.child = context(),
                  .discovery = {.registry = &registry_, .environment = context().environment}};
    // The data folder lies inside the test's own path, so the real user profile is left alone.
    setup_.folders = {.local_app_data = [this] { return std::optional(path("data")); }};
    setup_.managed = {.registry = &registry_};
  }

  // Kept and recorded as the current revision, installed when asked.
  store::SavedArtifact keep(std::string_view package_name, std::string_view version, bool install) {
    // Size and digest come from the package itself, because keep_verified_installer() is handed
    // the same file along with this description.
    store::SavedArtifact artifact;
    artifact.asset.name = std::string(package_name) + ".msi";
    artifact.asset.size = fs::file_size(package(package_name));
    artifact.asset.sha256 = platform::file_sha256(package(package_name)).value();
    artifact.release.tag = std::string(version);
    artifact.release.version = catalog::parse_version_tag(version);
    artifact.release.assets = {artifact.asset};
    EXPECT_TRUE(keep_verified_installer(dirs_, photo_.id, artifact.asset, package(package_name)));
    // Without the install the record keeps its default values: the revision is in the history but
    // its product was never put on the machine.
    if (install) {
      const auto record =
          run_verified_installer(photo_, artifact.release, artifact.asset, model::PackageKind::Msi,
                                 package(package_name), control_, {}, setup_.msi);
      EXPECT_TRUE(record) << record.error();
      if (record) artifact.record = *record;
    }
    // Recording comes last because it stores the record the installer run returned. A second
    // keep() moves the first revision to previous, so the call order decides which version a
    // rollback goes to.
    EXPECT_TRUE(record_rollback_artifact(dirs_, photo_.id, artifact.release, artifact.asset,
                                         model::PackageKind::Msi, artifact.record));
    return artifact;
  }
  std::vector<std::string> installed_versions() {
    std::vector<std::string> versions;
    // An entry without a version still adds "-", so an empty result means no matching entry at
    // all, not merely an unreadable version.
    for (const auto& entry : discover_uninstall_entries(photo_, setup_.msi.discovery))
      versions.push_back(entry.version ? entry.version->to_string() : "-");
    return versions;
  }

  catalog::KnownProduct photo_;
  // Built from the base class's path(), which works here because the base is constructed before
  // the members.
  store::UserDirs dirs_ = store::user_dirs_for(path("home"));
  platform::FileRegistry registry_{platform::registry_folder().value()};
  backend::JobControl control_{net::kTransferGoOn};
  InstallerSetup setup_;
};

// The previous package goes to all users; the scenario fails those runs
// only, so the current one, per user, comes back.
TEST_F(RollbackProductTest, AFailedPreviousInstallPutsTheCurrentVersionBack) {
  const store::SavedArtifact previous = keep("machine", "1.0.0", false);
  const store::SavedArtifact current = keep("photo-2.0", "2.0.0", true);
  ASSERT_EQ(installed_versions(), std::vector<std::string>{"2.0.0"});
  // Set only after both keep() calls, so the scripted failure is first met inside the rollback.
  // 1.0.0 was kept but not installed, so its elevated run there is the one that fails.
  scenario("approval: owner window\nmsiexec install elevated: failure\n");
  const auto restored = restore_previous_msi(photo_, previous, current, dirs_, control_, {}, setup_);
  EXPECT_EQ(restored.error(),
            "Rollback failed; the current version was restored (Windows Installer stopped with error 1603)");
  // The error text alone could be wrong about the restore; the registry has to list 2.0.0 again.
  EXPECT_EQ(installed_versions(), std::vector<std::string>{"2.0.0"});
}

// A rollback killed right after it removed the current package leaves the
// history as it was and nothing installed; run again it goes on from there.
TEST_F(RollbackProductTest, ARollbackStoppedAfterTheRemovalCompletesWhenRunAgain) {
  const store::SavedArtifact previous = keep("photo-1.0", "1.0.0", true);
  const store::SavedArtifact current = keep("photo-2.0", "2.0.0", true);
  ASSERT_EQ(installed_versions(), std::vector<std::string>{"2.0.0"});
  const auto kept = saved_artifact_path(dirs_, photo_.id, current.asset);
  ASSERT_TRUE(kept);
  // The product code is read from the kept copy of 2.0.0, and removing by that code takes away the
  // product without touching the history.
  const std::string codes[] = {read_msi_product(*kept, setup_.msi.child).value().first};
  ASSERT_TRUE(remove_msi_products(codes, control_, {}, setup_.msi.child));
  ASSERT_TRUE(installed_versions().empty());

  // At this point the history says 2.0.0 is current while nothing is installed, so the rollback
  // must cope with a current package that is already gone.
  const auto restored = rollback_product(
      photo_, dirs_, control_, [](const backend::InstallProgress&) {}, setup_);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->version, "1.0.0");
  EXPECT_EQ(installed_versions(), std::vector<std::string>{"1.0.0"});
  const auto history = read_rollback_history(dirs_, photo_.id);
  ASSERT_TRUE(history && history->current && history->previous);
  // The two revisions have changed places: 1.0.0 is current with the record just returned, and
  // 2.0.0 is previous, so it stays available for a later rollback.
  EXPECT_EQ(history->current->asset, previous.asset);
  EXPECT_EQ(history->current->record, *restored);
  EXPECT_EQ(history->previous->asset, current.asset);
}

// A single keep() fills only the current place in the history. The call has to end with this
// message instead of removing the one revision there is.
TEST_F(RollbackProductTest, OnlyACurrentRevisionHasNothingToRestore) {
  (void)keep("photo-1.0", "1.0.0", false);
  EXPECT_EQ(rollback_product(photo_, dirs_, control_, {}, setup_).error(),
            "No previous verified revision is available");
}

}  // namespace
}  // namespace vakro::install
