// The launcher's records after a removal that finished while no launcher
// was there: Windows Installer has no copy of the app, and installed.json,
// the rollback history and the managed-update registration still name the
// build that was removed.
#include "install/record_reconcile.h"

#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "catalog/code_host_release.h"
#include "install/install_log.h"
#include "install/managed_registration.h"
#include "install/rollback_history.h"
#include "installer_fixture.h"
#include "platform/descriptor_digest.h"
#include "platform/file_registry.h"
#include "platform/system_registry.h"
#include "store/installed_manifest.h"
#include "support/named_rows.h"

namespace vakro::install {
namespace {

namespace fs = std::filesystem;
using rows::PrintTo;
using rows::row_name;

// Lays out the records a row describes in a test home, reconciles them, and compares what is left
// on disk, in memory, in the registry and in the log with the row's expectations. The fixture
// keeps and records builds through the same functions that the rollback code offers, so the
// history has its real form. follows_once does the set-up and all checks, and takes the
// reconciling call as a parameter. Both tests use it with the same rows, one for each overload of
// reconcile_installed_app.
struct Left {
  std::string_view name;
  std::string_view record{};             // installed.json's version; empty: none
  std::vector<std::string_view> kept{};  // the history's builds, oldest first; empty: no history.json
  bool program_there = false;            // the recorded program is still on the disk
  // Applies to the install record alone; keep records its builds as Msi whatever the row says.
  model::PackageKind kind = model::PackageKind::Msi;
  // Afterwards: installed.json's version (empty: none), the history's
  // current and previous ("-" for none), and the line logged.
  std::string_view record_after{};
  std::string_view history_after{};
  // Empty means that nothing may be logged under the install target.
  std::string_view logged{};
};

class RecordReconcileTest : public InstallerFixture, public ::testing::WithParamInterface<Left> {
 protected:
  RecordReconcileTest() {
    photo_.id = "daduded";
    photo_.display_name = "Vakro Photo";
    brand_.runtime_catalog = true;
    setup_.brand = [this]() -> const catalog::Brand& { return brand_; };
    // One file registry serves both the search for installed copies and the managed registration
    // below, so both read and write the same place.
    setup_.msi = {.child = context(),
                  .discovery = {.registry = &registry_, .environment = context().environment}};
    setup_.managed = {.registry = &registry_};
  }

  // The build kept and recorded as the current revision; its program never
  // installed, as after its removal.
  store::SavedArtifact keep(std::string_view version) {
    // The name takes the first three characters, so 2.0.0 gives photo-2.0; versions within one row
    // must differ there to ask for different packages.
    const fs::path installer = package(fmt::format("photo-{}", version.substr(0, 3)));
    store::SavedArtifact artifact;
    artifact.asset.name = installer.filename().string();
    // Size and digest come from the real file, because keeping the installer verifies both.
    artifact.asset.size = fs::file_size(installer);
    artifact.asset.sha256 = platform::file_sha256(installer).value();
    artifact.release.tag = std::string(version);
    artifact.release.version = catalog::parse_version_tag(version);
    artifact.release.assets = {artifact.asset};
    artifact.record = program_record(version);
    // EXPECT and not ASSERT, since a function that returns a value cannot use the ASSERT macros.
    EXPECT_TRUE(keep_verified_installer(dirs_, photo_.id, artifact.asset, installer));
    EXPECT_TRUE(record_rollback_artifact(dirs_, photo_.id, artifact.release, artifact.asset,
                                         model::PackageKind::Msi, artifact.record));
    return artifact;
  }
  store::Record program_record(std::string_view version) const {
    store::Record record;
    record.version = std::string(version);
    // The path is the same for every version, which is why program_record("") is enough to find
    // the program.
    record.path = per_user_app("Vakro Photo", "VakroPhoto.exe");
    return record;
  }
  std::string history_text() const {
    const auto history = read_rollback_history(dirs_, photo_.id);
    // A read error is returned as the text, so a failed comparison shows the reason.
    if (!history) return history.error();
    const auto version = [](const std::optional<store::SavedArtifact>& kept) {
      return kept ? catalog::version_text(kept->release) : std::string("-");
    };
    return version(history->current) + " " + version(history->previous);
  }
  std::string stored_version() const {
    const store::Manifest stored = store::load_installed_manifest(store::installed_manifest_path(dirs_));
    // A missing record gives an empty string, the same sign for "none" that the rows use.
    const auto found = stored.find(photo_.id);
    return found == stored.end() ? std::string() : found->second.version;
  }
  static std::vector<std::string> install_lines(const log::Capture& logs) {
    std::vector<std::string> lines;
    for (const log::Record& record : logs.records())
      if (record.target == kLogTarget) lines.push_back(record.message);
    return lines;
  }

  // The row's records left, reconciled twice by `reconcile`.
  void follows_once(const std::function<Reconciled(backend::BackendShared&)>& reconcile) {
    const Left& row = GetParam();
    std::vector<store::SavedArtifact> kept;
    // Recorded oldest first, so the last build becomes the current one and the one before it the
    // previous: 1.0.0 then 2.0.0 reads as "2.0.0 1.0.0".
    for (const std::string_view version : row.kept) kept.push_back(keep(version));
    store::Manifest records;
    if (!row.record.empty()) {
      store::Record record = program_record(row.record);
      record.kind = row.kind;
      records.emplace(photo_.id, record);
      ASSERT_TRUE(store::save_installed_manifest(records, store::installed_manifest_path(dirs_)));
      // Registered only together with an install record, as the check on the registration further
      // down expects.
      ASSERT_TRUE(record_managed_registration(dirs_, photo_.id, row.record, setup_.managed));
    }
    if (row.program_there) {
      fs::create_directories(program_record("").path.parent_path());
      std::ofstream(program_record("").path) << "the program";
    }
    // The shared state starts with the same records as the disk; both copies are checked
    // afterwards, as updating one alone would leave them at odds.
    backend::BackendShared shared([] {}, records, store::FeedThrottle{});
    const std::string history_before = history_text();

    log::Capture logs;
    const Reconciled first = reconcile(shared);
    EXPECT_EQ(first.record, row.record_after != row.record);
    // Without kept builds the history reads as "- -" while the row's text is empty, so comparing
    // the two alone would wrongly expect a change.
    EXPECT_EQ(first.history, !row.kept.empty() && row.history_after != history_before);
    EXPECT_EQ(stored_version(), row.record_after);
    EXPECT_EQ(shared.install_records.copy().contains(photo_.id), !row.record_after.empty());
    if (row.kept.empty()) {
      EXPECT_FALSE(rollback_history_kept(dirs_, photo_.id));
      // Reconciling an app without a history must not create its rollback folder.
      EXPECT_FALSE(fs::exists(dirs_.data / "rollback" / photo_.id));
    } else {
      EXPECT_EQ(history_text(), row.history_after);
    }
    // Either build can be installed again from its kept installer.
    for (const store::SavedArtifact& artifact : kept)
      EXPECT_TRUE(verify_saved_artifact(artifact.asset,
                                        saved_artifact_path(dirs_, photo_.id, artifact.asset).value()));
    const auto managed = read_managed_registration(dirs_, photo_.id, setup_.managed);
    // The outer result tells whether the registry could be read, the inner optional whether the
    // app is registered.
    ASSERT_TRUE(managed) << managed.error();
    EXPECT_EQ(managed->has_value(), !row.record_after.empty());
    const std::vector<std::string> logged = install_lines(logs);
    if (row.logged.empty()) {
      // The first line is streamed only when the check fails, and then there is one.
      EXPECT_TRUE(logged.empty()) << logged.front();
    } else {
      EXPECT_EQ(logged, std::vector<std::string>{std::string(row.logged)});
    }

    // The capture still holds the first run's lines, so an equal list means that the second run
    // added none.
    const Reconciled second = reconcile(shared);
    EXPECT_FALSE(second.any());
    EXPECT_EQ(install_lines(logs), logged);
  }

  catalog::KnownProduct photo_;
  catalog::Brand brand_;
  store::UserDirs dirs_ = store::user_dirs_for(path("home"));
  platform::FileRegistry registry_{platform::registry_folder().value()};
  // Declared after registry_, since it points to it and must be destroyed first.
  InstallerSetup setup_;
};

TEST_P(RecordReconcileTest, TheRecordsFollowWhatIsLeftOnce) {
  follows_once(
      [&](backend::BackendShared& shared) { return reconcile_installed_app(shared, photo_, dirs_, setup_); });
}

// Through the check's pass over every app, which lists the rollback folders
// once before the apps' turns.
TEST_P(RecordReconcileTest, ThePassOverEveryAppFollowsAsOneAppAlone) {
  follows_once([&](backend::BackendShared& shared) {
    // Built inside the call, so the second run lists the folders anew and sees what the first one
    // changed.
    const RollbackFolders folders(dirs_);
    return reconcile_installed_app(shared, photo_, dirs_, setup_, folders);
  });
}

// When the recorded program is gone, the removed build leaves the current place and the older one
// stays as previous: "2.0.0 1.0.0" becomes "- 1.0.0", and a single build leaves "- -". A program
// still on the disk is enough to keep all records, even with nothing found in Windows Installer. A
// PortableZip record stays although its program is absent, because a missing Windows Installer
// copy says nothing about it.
INSTANTIATE_TEST_SUITE_P(
    WindowsInstallerHasNoCopy, RecordReconcileTest,
    ::testing::Values(
        // A removal, or a rollback killed between removing 2.0.0 and
        // installing 1.0.0: both leave the same.
        Left{.name = "RemovedAfterAnUpdate",
             .record = "2.0.0",
             .kept = {"1.0.0", "2.0.0"},
             .history_after = "- 1.0.0",
             .logged = "daduded: Windows Installer has nothing installed, the install record said 2.0.0; the "
                       "record and the rollback history follow it"},
        Left{.name = "RemovedAfterTheFirstInstall",
             .record = "1.0.0",
             .kept = {"1.0.0"},
             .history_after = "- -",
             .logged = "daduded: Windows Installer has nothing installed, the install record said 1.0.0; the "
                       "record and the rollback history follow it"},
        // The removal's clean-up ran; only installed.json was left to save.
        Left{.name = "RemovalKilledBeforeItSavedTheRecord",
             .record = "2.0.0",
             .logged = "daduded: Windows Installer has nothing installed, the install record said 2.0.0; the "
                       "record follows it"},
        Left{.name = "OnlyTheHistoryNamesABuild",
             .kept = {"1.0.0", "2.0.0"},
             .history_after = "- 1.0.0",
             .logged =
                 "daduded: Windows Installer has nothing installed, the rollback history said 2.0.0; the "
                 "history follows it"},
        Left{.name = "TheRecordedProgramIsStillThere",
             .record = "2.0.0",
             .kept = {"1.0.0", "2.0.0"},
             .program_there = true,
             .record_after = "2.0.0",
             .history_after = "2.0.0 1.0.0"},
        Left{.name = "ARecordOfAnotherKind",
             .record = "2.0.0",
             .kind = model::PackageKind::PortableZip,
             .record_after = "2.0.0"}),
    row_name<Left>);

}  // namespace
}  // namespace vakro::install
