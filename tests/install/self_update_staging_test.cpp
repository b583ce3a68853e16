// Staging the launcher's own verified installer and "pending-self.json".
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "install/rollback_history.h"
#include "install/self_update_staging.h"
#include "platform/descriptor_digest.h"
#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using model::PackageKind;
using rows::PrintTo;
using rows::row_name;
using test_support::read_file;

// A clock that stands still, so the install time written to the pending file can be compared with
// an exact number.
class SetClock final : public platform::Clock {
 public:
  std::int64_t unix_seconds() const override { return 1'700'000'000; }
  std::chrono::steady_clock::time_point monotonic() const override { return {}; }
};

class StagingTest : public ::testing::Test {
 protected:
  // Writes a small file as the download and describes it truthfully, with its real size and
  // digest, so stage() passes verification until a test alters the file or the description.
  StagingTest() {
    const fs::path file = temporary_.write("download.msi", "launcher installer");
    asset_.name = "VakroLauncher.msi";
    asset_.size = fs::file_size(file);
    asset_.url = "https://example.test/VakroLauncher.msi";
    asset_.sha256 = platform::file_sha256(file).value();
    release_.tag = "v2.1.0";
    release_.version = catalog::parse_version_tag("2.1.0");
    release_.name = "Launcher 2.1";
    release_.assets = {asset_};
  }
  fs::path pending() const { return dirs_.data / "rollback" / "vezuzorari" / "pending-self.json"; }
  // Reads release_ and asset_ at the time of the call, so a test can change them and stage again
  // into the same folders.
  std::expected<fs::path, std::string> stage() const {
    return stage_pending_self_update("vezuzorari", release_, asset_, temporary_.path() / "download.msi",
                                     "/opt/vakro/VakroLauncher.exe", dirs_, SetClock());
  }

  test_support::TemporaryFolder temporary_;
  store::UserDirs dirs_{.data = temporary_.path() / "data", .cache = temporary_.path() / "cache"};
  catalog::Asset asset_;
  catalog::Release release_;
};

TEST_F(StagingTest, KeepsTheInstallerAndDescribesIt) {
  const auto kept = stage();
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept, saved_artifact_path(dirs_, "vezuzorari", asset_));
  EXPECT_TRUE(verify_saved_artifact(asset_, *kept));

  const std::string text = read_file(pending());
  // The two ends of the text pin the field order and spacing as written; the parse below would
  // accept other layouts and so can't show a change in them.
  EXPECT_TRUE(text.starts_with(R"({"release":{"tag":"v2.1.0","version":"2.1.0",)")) << text;
  EXPECT_TRUE(text.ends_with(R"("files":[],"needs_root":false}})")) << text;
  const auto artifact = parse_pending_self_update(text);
  ASSERT_TRUE(artifact) << artifact.error().to_string();
  EXPECT_EQ(artifact->release, release_);
  EXPECT_EQ(artifact->asset, asset_);
  EXPECT_EQ(artifact->kind, PackageKind::Msi);
  // The record takes the parsed version, "2.1.0", and not the tag "v2.1.0".
  EXPECT_EQ(artifact->record.version, "2.1.0");
  EXPECT_EQ(artifact->record.path, "/opt/vakro/VakroLauncher.exe");
  EXPECT_EQ(artifact->record.installed_at, 1'700'000'000);

  // An older file is replaced; a release without a parsed version stays so.
  release_.version.reset();
  // With no parsed version the file holds null, and the record falls back to the tag, so its
  // version reads "nightly".
  release_.tag = "nightly";
  ASSERT_TRUE(stage());
  const std::string again = read_file(pending());
  EXPECT_TRUE(again.starts_with(R"({"release":{"tag":"nightly","version":null,)")) << again;
  EXPECT_EQ(parse_pending_self_update(again)->record.version, "nightly");
  // The asset is the same in both calls, so its kept copy has the same path and the count stays at
  // two. A third entry would be something left over from writing.
  EXPECT_EQ(std::distance(fs::directory_iterator(pending().parent_path()), fs::directory_iterator()), 2)
      << "the kept installer and pending-self.json, no temporary file";
}

TEST_F(StagingTest, APendingFileThatIsALinkOrFolderIsNeverWritten) {
  // The folder has to be made by hand, since no stage() has run yet that could have created it.
  fs::create_directories(pending().parent_path());
  const fs::path elsewhere = temporary_.write("elsewhere.json", "theirs");
  // The link leads to an existing file, so a write that followed it would replace "theirs". Both
  // the link and its target are checked afterwards.
  fs::create_symlink(elsewhere, pending());
  EXPECT_EQ(stage(), std::unexpected("Unsafe pending update metadata"));
  EXPECT_TRUE(fs::is_symlink(pending()));
  EXPECT_EQ(read_file(elsewhere), "theirs");
  // Removes the link itself, not the file it leads to, which frees the name for the folder case.
  fs::remove(pending());
  fs::create_directory(pending());
  EXPECT_EQ(stage(), std::unexpected("Unsafe pending update metadata"));
  // The folder must also stay empty, so no file may have been moved into it under another name.
  EXPECT_TRUE(fs::is_empty(pending()));
}

TEST_F(StagingTest, AnUnverifiedDownloadStagesNothing) {
  // Only the last letter changes case, so the size still matches and the digest alone gives the
  // change away.
  temporary_.write("download.msi", "launcher installeR");
  EXPECT_EQ(stage(), std::unexpected("Artifact SHA-256 mismatch; installation refused"));
  // Verification comes before the description is written, so a refused installer leaves no pending
  // file pointing at it.
  EXPECT_FALSE(fs::exists(pending()));
}

TEST(PendingSelfUpdate, OnlyWhiteSpaceMayFollowTheDocument) {
  store::SavedArtifact artifact;
  artifact.release.tag = "v1";
  artifact.asset.name = "a.msi";
  artifact.record.version = "1";
  // Written by the same formatter the history uses, then extended by hand, so the parser sees a
  // valid document followed by the extra characters.
  const std::string text = store::format_saved_artifact(artifact).value();
  EXPECT_EQ(parse_pending_self_update(text + " \t\r\n"), artifact);
  const auto trailing = parse_pending_self_update(text + "\nx");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().to_string(), "trailing characters at line 2 column 1");
}

struct KindRow {
  // Serves both as the row's test name and as the exact text expected in the JSON.
  const char* name;
  PackageKind kind;
};

// Checks the field in two places in an object, since the writer has to add a comma only when
// another member comes before it.
class InstallKindField : public ::testing::TestWithParam<KindRow> {};

TEST_P(InstallKindField, WritesTheKindsName) {
  json::Writer first;
  first.begin_object();
  write_install_kind_field(first, GetParam().kind);
  first.end_object();
  // Doubled braces are literal ones in a format string, so for Msi this expects {"kind":"Msi"}.
  EXPECT_EQ(first.text(), fmt::format(R"({{"kind":"{}"}})", GetParam().name));
  json::Writer later;
  // The object already has a member here, so the field must follow a comma and leave "a" as it
  // was.
  later.begin_object().key("a").integer(1);
  write_install_kind_field(later, GetParam().kind);
  later.end_object();
  EXPECT_EQ(later.text(), fmt::format(R"({{"a":1,"kind":"{}"}})", GetParam().name));
}

// These names end up in saved files, so renaming one breaks the reading of files written earlier.
// A new package kind needs its own row here.
INSTANTIATE_TEST_SUITE_P(
    Rows, InstallKindField,
    ::testing::Values(KindRow{"Msi", PackageKind::Msi}, KindRow{"PortableZip", PackageKind::PortableZip},
                      KindRow{"Dmg", PackageKind::Dmg}, KindRow{"AppImage", PackageKind::AppImage},
                      KindRow{"Deb", PackageKind::Deb}, KindRow{"Rpm", PackageKind::Rpm},
                      KindRow{"Flatpak", PackageKind::Flatpak}, KindRow{"TarGz", PackageKind::TarGz}),
    row_name<KindRow>);

}  // namespace
}  // namespace vakro::install
