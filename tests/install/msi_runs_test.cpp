// Windows Installer plans and their runs: the plan rule and its log line,
// DisplayIcon values, and the verified road's install of the wixl-built
// packages through the msiexec.exe and powershell.exe stand-ins.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "install/install_entry.h"
#include "install/install_log.h"
#include "install/msi_runs.h"
#include "install/rollback_history.h"
#include "installer_fixture.h"
#include "net/download.h"
#include "platform/descriptor_digest.h"
#include "platform/file_registry.h"
#include "platform/system_registry.h"
#include "support/named_rows.h"

namespace vakro::install {
namespace {
namespace fs = std::filesystem;
using rows::PrintTo;
using rows::row_name;

// Varies just what the plan depends on: the two properties, the launch condition and the installed
// copies. nullopt stands for a property the package lacks, a string of spaces for one that is
// there but blank.
MsiIdentity identity(std::optional<std::string> all_users, std::optional<std::string> per_user,
                     bool admin_launch_condition = false, std::vector<RelatedInstall> related = {}) {
  return {.product_code = "{3F2504E0-4F89-41D3-9A0C-0305E82C3309}",
          .product_name = "Vakro Photo",
          .upgrade_code = "",
          .all_users = std::move(all_users),
          .install_per_user = std::move(per_user),
          .admin_launch_condition = admin_launch_condition,
          .related = std::move(related)};
}

// One package identity and the steps expected for it, in the order they are to run.
struct PlanRow {
  const char* name;
  MsiIdentity identity;
  std::vector<MsiPlan> plan;
};

class Plan : public ::testing::TestWithParam<PlanRow> {};

TEST_P(Plan, FollowsThePackagesProperties) {
  // The steps are also printed in the form of the log line, so a failed row can be read without
  // decoding the variants.
  EXPECT_EQ(plan_msi_install(GetParam().identity), GetParam().plan) << debug_text(GetParam().plan);
}

// Differs from the product code identity() gives the package, as the copy belongs to another
// version with a code of its own.
const std::string kMachineCopy = "{11111111-2222-3333-4444-555555555555}";

// An administrator launch condition leads to all users. Values are trimmed, so " 1 " counts as 1
// and a blank MSIINSTALLPERUSER as absent, which again gives all users. With both set to 1 the
// install is per user with no fallback. ALLUSERS 2, or neither property, gives per user with a
// fallback. A per-machine copy is removed first and turns the fallback off; the per-user copy
// beside it gets no step.
INSTANTIATE_TEST_SUITE_P(
    Rows, Plan,
    ::testing::Values(
        PlanRow{"launch_condition", identity(std::nullopt, std::nullopt, true), {plan::InstallAllUsers{}}},
        PlanRow{"all_users_with_blank_per_user", identity(" 1 ", " "), {plan::InstallAllUsers{}}},
        PlanRow{"all_users_and_per_user", identity("1", "1"), {plan::InstallPerUser{.fallback = false}}},
        PlanRow{"all_users_2", identity("2", std::nullopt), {plan::InstallPerUser{.fallback = true}}},
        PlanRow{"neither", identity(std::nullopt, std::nullopt), {plan::InstallPerUser{.fallback = true}}},
        PlanRow{"machine_copy_removed_first",
                identity(std::nullopt, std::nullopt, false,
                         {{.product_code = kMachineCopy, .per_machine = true},
                          {.product_code = "{AAAAAAAA-2222-3333-4444-555555555555}", .per_machine = false}}),
                {plan::RemoveAllUsersCopy{kMachineCopy}, plan::InstallPerUser{.fallback = false}}}),
    row_name<PlanRow>);

TEST(PlanLog, WritesTheDebugTexts) {
  const MsiIdentity package =
      identity("1", std::nullopt, false, {{.product_code = kMachineCopy, .per_machine = true}});
  // Written by hand instead of planned from the package, so that one line shows all three kinds of
  // step.
  const std::vector<MsiPlan> steps{plan::RemoveAllUsersCopy{kMachineCopy},
                                   plan::InstallPerUser{.fallback = true}, plan::InstallAllUsers{}};
  // The expected text fixes the format to the letter: a step with named fields gets braces, one
  // with a single unnamed value gets parentheses, and one without values is just its name. An
  // absent property prints as None, a present one as Some with quotes.
  EXPECT_EQ(
      plan_log_text(package, steps),
      "Vakro Photo: Windows Installer plan [RemoveAllUsersCopy(\"" + kMachineCopy +
          "\"), InstallPerUser { fallback: true }, InstallAllUsers] (ALLUSERS=Some(\"1\"), "
          "MSIINSTALLPERUSER=None, administrator launch condition false, installed copies [RelatedInstall { "
          "product_code: \"" +
          kMachineCopy + "\", per_machine: true }])");
}

// One DisplayIcon value and the path read from it, or nullopt where no usable path is left.
struct IconRow {
  const char* name;
  std::string value;
  std::optional<std::string> path;
};

class DisplayIcon : public ::testing::TestWithParam<IconRow> {};

TEST_P(DisplayIcon, GivesThePath) {
  EXPECT_EQ(parse_display_icon(GetParam().value), GetParam().path);
}

// Only a number after the last comma is cut off as the icon index, so "a.exe,1,2" keeps ",1". It
// has to fit a signed 32-bit integer: -2147483648 is cut, while 2147483648 is one too many and
// stays part of the path. Spaces and a pair of quotes around the path go, but a lone quote stays.
// An empty path, a line break or a null gives no path. The "nul" row passes the length 7 because
// the string would otherwise end at its null.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayIcon,
    ::testing::Values(IconRow{"quoted_with_index", R"("C:\Apps\p.exe",0)", R"(C:\Apps\p.exe)"},
                      IconRow{"spaces_and_negative_index", " p.exe , -3 ", "p.exe"},
                      IconRow{"plus_sign", "p.exe,+7", "p.exe"},
                      IconRow{"only_the_last_comma", "a.exe,1,2", "a.exe,1"},
                      IconRow{"no_number", "x.exe,abc", "x.exe,abc"},
                      IconRow{"beyond_32_bits", "x.exe,2147483648", "x.exe,2147483648"},
                      IconRow{"lowest_32_bit", "x.exe,-2147483648", "x.exe"},
                      IconRow{"lone_quote_stays", "\"", "\""}, IconRow{"empty_quotes", "\"\"", std::nullopt},
                      IconRow{"blank", "  ", std::nullopt}, IconRow{"only_an_index", ",0", std::nullopt},
                      IconRow{"line_feed", "a\nb.exe", std::nullopt},
                      IconRow{"carriage_return", "a\rb.exe", std::nullopt},
                      IconRow{"nul", std::string("a\0b.exe", 7), std::nullopt}),
    row_name<IconRow>);

// A clock ten seconds before the Unix epoch, for the lower bound of the install time.
class PastClock final : public platform::Clock {
 public:
  std::int64_t unix_seconds() const override { return -10; }
  std::chrono::steady_clock::time_point monotonic() const override { return {}; }
};

TEST(InstallRecord, IsMadeNowAndNeverBefore1970) {
  // The clock's -10 is raised to 0, so a record never carries a negative time.
  const store::Record record =
      make_install_record("1.2.0", model::PackageKind::Msi, "/apps/p.exe", {}, PastClock());
  EXPECT_EQ(record.installed_at, 0);
  EXPECT_EQ(record.path, "/apps/p.exe");
  EXPECT_FALSE(record.needs_root);
  // Without a clock argument the real time is used. The bound lies in November 2023, so a current
  // clock passes and a record left at 0 doesn't.
  EXPECT_GT(make_install_record("1.2.0", model::PackageKind::Msi, "/apps/p.exe", {}).installed_at,
            1'700'000'000);
}

// The "plain" package: Vakro Fonts, with neither ALLUSERS nor
// MSIINSTALLPERUSER, so installed per user with a fallback; its DisplayIcon
// names the program.
class MsiRunTest : public InstallerFixture {
 protected:
  // Each test works on its own copy of the package, because several of them alter it. Size and
  // SHA-256 are taken from that copy, so the verification passes until a test changes the file or
  // the asset.
  MsiRunTest() {
    fonts_.id = "fonts";  // no name the program's file has
    fonts_.display_name = "Vakro Fonts";
    fs::create_directories(path("downloads"));
    fs::copy_file(package("plain"), downloaded());
    asset_.name = "Vakro Fonts.msi";
    asset_.size = fs::file_size(downloaded());
    asset_.sha256 = platform::file_sha256(downloaded()).value();
    release_.tag = "v1.0.0";
    release_.version = catalog::parse_version_tag("1.0.0");
  }
  fs::path downloaded() const { return path("downloads") / "plain.msi"; }
  // Gives the installer's children and the search for the installed program the same environment.
  // It points to the fixture's registry_, so it must not outlive the test.
  MsiRunContext run_context() {
    return {.child = context(), .discovery = {.registry = &registry_, .environment = context().environment}};
  }
  // Takes the whole verified road: the file check, the identity, the plan and its run. The stages
  // are added to posted_, which isn't cleared between calls, so a test with several installs sees
  // them all together.
  std::expected<store::Record, std::string> install(model::PackageKind kind = model::PackageKind::Msi) {
    return run_verified_installer(
        fonts_, release_, asset_, kind, downloaded(), control_,
        [&](const backend::InstallProgress& stage) { posted_.push_back(stage); }, run_context());
  }
  // Looks through the stages recorded by install(). Runs started with another callback leave no
  // trace here.
  bool approval_asked() const {
    return std::ranges::any_of(posted_, [](const backend::InstallProgress& stage) {
      return std::holds_alternative<backend::progress::AwaitingApproval>(stage);
    });
  }

  catalog::KnownProduct fonts_;
  catalog::Asset asset_;
  catalog::Release release_;
  // Members are built after the InstallerFixture base, so the folder is looked up once the base is
  // set up. value() throws if there is none, which fails the test at once.
  platform::FileRegistry registry_{platform::registry_folder().value()};
  backend::JobControl control_{net::kTransferGoOn};
  std::vector<backend::InstallProgress> posted_;
};

TEST_F(MsiRunTest, PerUserInstallIsFoundThroughItsDisplayIcon) {
  log::Capture logs;
  const auto record = install();
  ASSERT_TRUE(record) << record.error();
  // The id "fonts" matches no file name, so this path can't come from a guess by name; it has to
  // come from the installed entry.
  EXPECT_EQ(record->path, per_user_app("Vakro Fonts", "VakroFonts.exe"));
  EXPECT_EQ(record->version, "1.0.0");
  EXPECT_EQ(record->kind, model::PackageKind::Msi);
  EXPECT_FALSE(approval_asked());
  // The text is only the beginning of the plan line, up to the first property. PlanLog checks the
  // rest of the format.
  EXPECT_TRUE(logs.contains(
      log::Level::Info, kLogTarget,
      "Vakro Fonts: Windows Installer plan [InstallPerUser { fallback: true }] (ALLUSERS=None"));

  // Takes the product to remove from its registration, not from the package, so it works without
  // the download.
  ASSERT_TRUE(run_msi_uninstall(fonts_, control_, {}, run_context()));
  EXPECT_FALSE(fs::exists(per_user_app("Vakro Fonts", "VakroFonts.exe")));
  // The first uninstall took the registration away, and with it the code to remove. That is an
  // error here, unlike a known code that Windows Installer answers with 1605.
  EXPECT_EQ(run_msi_uninstall(fonts_, control_, {}, run_context()),
            std::unexpected("Vakro Fonts isn't registered with the Windows Installer"));
}

TEST_F(MsiRunTest, RefusedPerUserInstallGoesToAllUsersWithApproval) {
  // Only the unelevated install fails, so the second run, after the approval, can succeed with the
  // same package.
  scenario("approval: owner window\nmsiexec install unelevated: failure\n");
  log::Capture logs;
  const auto record = install();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->path, per_machine_app("Vakro Fonts", "VakroFonts.exe"));
  // The whole list is compared: the failed per-user attempt posts no stage, and the install is
  // announced only after the approval.
  EXPECT_EQ(posted_,
            (std::vector<backend::InstallProgress>{
                backend::progress::AwaitingApproval{.reason = backend::ElevationReason::PerUserFailed},
                backend::progress::Installing{}}));
  EXPECT_TRUE(logs.contains(
      log::Level::Warn, kLogTarget,
      "the per-user install stopped with 1603; asking for administrator approval to install for all users"));
}

TEST_F(MsiRunTest, CancelledPerUserInstallAsksNothing) {
  // A cancel is the user's own answer, so it ends the job even though the plan for this package
  // allows a fallback to all users.
  scenario("approval: owner window\nmsiexec install unelevated: cancel\n");
  EXPECT_EQ(install(), std::unexpected("cancelled"));
  EXPECT_FALSE(approval_asked());
  EXPECT_FALSE(fs::exists(per_machine_app("Vakro Fonts", "VakroFonts.exe")));
}

// Changes one byte of the package when the per-user install has failed, as
// another program of the user could before the elevated run.
class SwapOnFallback final : public log::Sink {
 public:
  explicit SwapOnFallback(fs::path file) : file_(std::move(file)) {}
  // Takes every level, so the warning that triggers the change can't be filtered out before
  // write().
  bool enabled(log::Level, std::string_view) const override { return true; }
  void write(const log::Record& record) override {
    // This warning is logged after the per-user run has failed and before approval is asked, which
    // is exactly when the file has to change. Rewording it in the installer would leave the
    // package untouched and make the test that uses this sink fail.
    if (!record.message.starts_with("the per-user install stopped with")) return;
    std::fstream file(file_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(100);
    const char c = static_cast<char>(file.get());
    // Reading moved the file's single position to 101, and a stream needs a seek between reading
    // and writing anyway.
    file.seekp(100);
    // Flipping the lowest bit always gives a different byte and leaves the size alone, so only the
    // digest can reveal the change.
    file.put(static_cast<char>(c ^ 1));
  }

 private:
  fs::path file_;
};

TEST_F(MsiRunTest, PackageChangedBeforeTheApprovalIsNeverRunElevated) {
  scenario("approval: owner window\nmsiexec install unelevated: failure\n");
  // Logging is process-wide, so the previous sink is kept and put back right after the install,
  // before a check can end the test.
  const auto previous = log::set_sink(std::make_shared<SwapOnFallback>(downloaded()));
  const auto record = install();
  log::set_sink(previous);
  // The digest is compared again before the fallback, and the refusal comes before the user is
  // asked for approval.
  EXPECT_EQ(record, std::unexpected("Artifact SHA-256 mismatch; installation refused"));
  EXPECT_FALSE(approval_asked());
  EXPECT_FALSE(fs::exists(per_machine_app("Vakro Fonts", "VakroFonts.exe")));
}

// Nothing reads the download twice for the same check, yet a file changed
// on disk after the download is never run: before it is kept, the keeping
// refuses it; after, the check right before the run does, and the copy on
// its way into the rollback folder is dropped.
TEST_F(MsiRunTest, ADownloadChangedOnDiskIsNeverRun) {
  // install_verified_artifact does more than run_verified_installer: it also keeps a copy for
  // rollback. The setup therefore needs folders and a registry of this test.
  InstallerSetup setup;
  setup.msi = run_context();
  setup.folders = {.local_app_data = [this] { return std::optional(path("data")); }};
  setup.managed = {.registry = &registry_};
  const store::UserDirs dirs = store::user_dirs_for(path("home"));
  // Changes the last byte only. The size stays right, so the refusal has to come from the digest.
  const auto flip_a_byte = [this] {
    std::fstream file(downloaded(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(-1, std::ios::end);
    const char last = static_cast<char>(file.get());
    file.seekp(-1, std::ios::end);
    file.put(static_cast<char>(last ^ 1));
  };
  // The first pass alters the file before the call, so the keeping refuses it. The second alters
  // it when the Installing stage is posted, so the copy is already made and the last check has to
  // refuse.
  for (const bool after_keeping : {false, true}) {
    // The pass before left an altered file, and copy_file fails on an existing target, so the file
    // is removed first.
    fs::remove(downloaded());
    fs::copy_file(package("plain"), downloaded());
    if (!after_keeping) flip_a_byte();
    const auto installed = install_verified_artifact(
        fonts_, release_, asset_, model::PackageKind::Msi, downloaded(), std::nullopt, std::nullopt, dirs,
        control_,
        [&](const backend::InstallProgress& stage) {
          // Posted once the copy is made, before the last check.
          if (after_keeping && std::holds_alternative<backend::progress::Installing>(stage)) flip_a_byte();
        },
        setup);
    EXPECT_EQ(installed, std::unexpected("Artifact SHA-256 mismatch; installation refused")) << after_keeping;
    EXPECT_FALSE(fs::exists(per_user_app("Vakro Fonts", "VakroFonts.exe"))) << after_keeping;
    // A copy is kept only of what passed the last check.
    std::vector<std::string> left;
    // The iterator throws if the folder is missing, so the folder has to exist after both
    // refusals. history.json may stay in it; any other entry would be a kept copy.
    for (const auto& entry : fs::directory_iterator(dirs.data / "rollback" / fonts_.id)) {
      if (entry.path().filename() != "history.json") left.push_back(entry.path().filename().string());
    }
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(left.empty()) << after_keeping << ": " << left.front();
  }
  // The same call with an untouched file succeeds, which shows that the refusals above come from
  // the changed byte and not from the setup.
  fs::remove(downloaded());
  fs::copy_file(package("plain"), downloaded());
  const auto installed = install_verified_artifact(
      fonts_, release_, asset_, model::PackageKind::Msi, downloaded(), std::nullopt, std::nullopt, dirs,
      control_, [](const backend::InstallProgress&) {}, setup);
  ASSERT_TRUE(installed) << installed.error();
  const auto kept = saved_artifact_path(dirs, fonts_.id, asset_);
  ASSERT_TRUE(kept);
  // The kept copy still matches the asset's size and digest, as a later rollback needs.
  EXPECT_TRUE(verify_saved_artifact(asset_, *kept));
}

// The check before the run reads the package once; the identity query and
// the wait for the installer slot come between it and Windows Installer's
// run, which reads the package where it lies. Another valid package of the
// same size put there meanwhile is never run.
TEST_F(MsiRunTest, APackageSwappedBetweenItsCheckAndItsRunIsNeverRun) {
  // The first swap puts a different file under the same name; the second keeps the file and
  // replaces its content. A check that watches only one of the two would miss the other.
  const struct {
    std::string_view name;
    void (*swap)(const fs::path& package, const fs::path& other);
  } swaps[] = {
      {"moved over it",
       [](const fs::path& package, const fs::path& other) {
         // Staged in the package's own folder, so the rename stays within one file system and
         // replaces the package in a single step.
         const fs::path staged = package.parent_path() / "staged.msi";
         fs::copy_file(other, staged);
         fs::rename(staged, package);
       }},
      {"written into it",
       [](const fs::path& package, const fs::path& other) {
         std::ifstream in(other, std::ios::binary);
         // Opened for reading and writing without truncation, so the file stays the same one. Both
         // packages have the same size, so the new content covers the old one completely.
         std::fstream out(package, std::ios::in | std::ios::out | std::ios::binary);
         out << in.rdbuf();
       }},
  };
  // With different sizes the size check could refuse the package, and the test would prove nothing
  // about its content.
  ASSERT_EQ(fs::file_size(package("photo-1.0")), asset_.size);
  for (const auto& swap : swaps) {
    fs::remove(downloaded());
    fs::copy_file(package("plain"), downloaded());
    MsiRunContext context = run_context();
    // Looked up once the identity query is over, right before the run.
    context.child.environment = [&, lookup = context.child.environment](std::string_view name) {
      // The lookup of the dry run variable serves as the signal to swap. If the installer read it
      // before the first check, or no longer through this function, the test would miss the moment
      // it is about.
      if (name == "VEZUZORARI_INSTALL_DRY_RUN") swap.swap(downloaded(), package("photo-1.0"));
      return lookup(name);
    };
    const auto installed = run_verified_installer(fonts_, release_, asset_, model::PackageKind::Msi,
                                                  downloaded(), control_, {}, context);
    ASSERT_FALSE(installed.has_value()) << swap.name << ": " << installed->path;
    EXPECT_EQ(installed.error(), "Artifact SHA-256 mismatch; installation refused") << swap.name;
    // Photo would show that the swapped package ran, Fonts that the verified one ran in spite of
    // the swap. Neither may be there.
    EXPECT_FALSE(fs::exists(per_user_app("Vakro Photo", "VakroPhoto.exe"))) << swap.name;
    EXPECT_FALSE(fs::exists(per_user_app("Vakro Fonts", "VakroFonts.exe"))) << swap.name;
  }
  // Left as it was verified, the same package runs.
  fs::remove(downloaded());
  // Without a swap the same road succeeds, so the refusals above are due to the swaps.
  fs::copy_file(package("plain"), downloaded());
  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
}

// The package's folder made a link to where it now lies, or given to
// another user, between the package's check and its run: the package is
// the one verified, yet Windows Installer never reads it from there.
TEST_F(MsiRunTest, APackageWhoseFolderIsRefusedBeforeItsRunIsNeverRun) {
  const fs::path downloads = path("data") / "VeZuzorari" / "downloads";
  const fs::path elsewhere = path("elsewhere");
  // The link comes first because the other case needs root: GTEST_SKIP leaves the whole test, and
  // by then the link has been checked.
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "another user's");
    if (!link && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    // After the link pass this removes only the link, as remove_all doesn't follow it. The folder
    // moved away has to be removed by itself.
    fs::remove_all(downloads);
    fs::remove_all(elsewhere);
    fs::create_directories(downloads);
    const fs::path package_file = downloads / "plain.msi";
    fs::copy_file(package("plain"), package_file);
    MsiRunContext context = run_context();
    context.child.environment = [&, lookup = context.child.environment](std::string_view name) {
      // symlink_status looks at the link and not at its target. Once the folder is a link the
      // condition is false, so a second lookup doesn't try to move it again.
      if (name == "VEZUZORARI_INSTALL_DRY_RUN" && fs::is_directory(fs::symlink_status(downloads))) {
        if (link) {
          // The package stays reachable under its old path with the same bytes, so its digest
          // still matches. Only a check of the folder itself can refuse it.
          fs::rename(downloads, elsewhere);
          fs::create_directory_symlink(elsewhere, downloads);
        } else {
          // Only the folder changes hands; the package in it keeps its owner and content. A failed
          // chown is reported here, as the run would otherwise succeed for a reason hard to see.
          EXPECT_EQ(::chown(downloads.c_str(), 65534, 65534), 0);
        }
      }
      return lookup(name);
    };
    const auto installed = run_verified_installer(fonts_, release_, asset_, model::PackageKind::Msi,
                                                  package_file, control_, {}, context);
    ASSERT_FALSE(installed.has_value()) << installed->path;
    // The text names the folder and the reason, so a refusal by the digest or for the other case's
    // reason doesn't pass.
    EXPECT_EQ(installed.error(),
              "The folder " + downloads.string() +
                  (link ? " must be a real directory, not a link." : " belongs to another user."));
    EXPECT_FALSE(fs::exists(per_user_app("Vakro Fonts", "VakroFonts.exe")));
  }
}

TEST_F(MsiRunTest, DryRunStopsBeforeWindowsInstaller) {
  // Any run of this test must end before msiexec, yet the message already holds the product code
  // and name: the file was verified and its identity read first.
  environment_.set("VEZUZORARI_INSTALL_DRY_RUN", "1");
  EXPECT_EQ(install(),
            std::unexpected("Dry run: stopped before Windows Installer. Verified " + downloaded().string() +
                            " with identity {3F2504E0-4F89-41D3-9A0C-0305E82C3303} (Vakro Fonts)."));
  EXPECT_FALSE(fs::exists(per_user_app("Vakro Fonts", "VakroFonts.exe")));
  // The files alone could be missing after a half-done install, so the uninstall entry is checked
  // as well.
  EXPECT_FALSE(registry_.key_exists(platform::kCurrentUser,
                                    std::string(kUninstallKey) + "\\{3F2504E0-4F89-41D3-9A0C-0305E82C3303}"));
}

TEST_F(MsiRunTest, RefusedBeforeAnythingRuns) {
  // The kind is refused although the file itself is in order and matches the asset.
  EXPECT_EQ(install(model::PackageKind::PortableZip),
            std::unexpected("Portable (.zip) isn't supported on this system"));
  // The asset's name decides here, not the kind, which is still Msi, and the upper-case extension
  // is recognised too.
  asset_.name = "Vakro Fonts.EXE";
  EXPECT_EQ(install(), std::unexpected("Executable installers require an authenticated installer source"));
  // One more byte than asset_.size. The asset still has its .EXE name, so getting the size error
  // shows that the file is checked before the name is.
  std::ofstream(downloaded(), std::ios::app) << 'x';
  EXPECT_EQ(install(), std::unexpected("Artifact size mismatch or unsafe file; installation refused"));
  // Covers all three refusals, as posted_ collects the stages of every install() in the test.
  EXPECT_TRUE(posted_.empty());
}

}  // namespace
}  // namespace vakro::install
