// How this launcher copy is installed, the acknowledgement of an update its
// helper installed, the version in force, the marker and the failure report.
#include "instance/install_state.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "install/rollback_history.h"
#include "install/self_update_staging.h"
#include "platform/descriptor_digest.h"
#include "platform/file_lock.h"
#include "platform/system_fakes.h"
#include "store/installed_manifest.h"
#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::instance {
namespace {
namespace fs = std::filesystem;
using test_support::read_file;
namespace kinds = backend::install_kind;
using platform::RegistryValue;
using rows::PrintTo;
using rows::row_name;

// Changes just the runtime_catalog flag of the built-in brand, so two runs of a test that differ
// in this argument differ in nothing else. The version test shows the effect: with the same
// registration in place, true gives 0.4.120 and false gives 0.4.1.
catalog::Brand brand_with_flag(bool signed_channel) {
  catalog::Brand brand = catalog::builtin_brand();
  brand.runtime_catalog = signed_channel;
  return brand;
}

// Fixture with an in-memory registry, a manual clock, a map for the environment and a temporary
// folder for the disk. Its members are public because the arrange functions of the KindCase rows
// are plain lambdas that set them from outside the class.
class InstallStateTest : public ::testing::Test {
 public:
  InstallStateTest() { fs::create_directories(local()); }

  fs::path path(std::string_view name) const { return folder_.path() / name; }
  fs::path local() const { return path("local"); }
  fs::path programs() const { return local() / "Programs" / "Vakro Launcher"; }
  // Creates the parent folders first, since an ofstream does not, and returns the path so that a
  // call can be assigned straight to executable_. The stream is a temporary that closes at the end
  // of its statement, so the bytes are on disk before the path is returned.
  fs::path file(const fs::path& at, std::string_view bytes = "ELF") const {
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << bytes;
    return at;
  }
  // Stores the text exactly as given, blanks included, which the rows on trimming depend on. A
  // failed ASSERT in this helper leaves the helper alone; the calling test still runs on.
  void install_dir(std::string_view text) {
    ASSERT_TRUE(
        registry_.set_value(platform::kCurrentUser, kInstallDirKey, "InstallDir", RegistryValue::sz(text)));
  }
  // Windows Installer's registration of the launcher at `folder`.
  void registered_copy(const fs::path& folder, std::string_view version) {
    // The key is the same on each call, so a second call overwrites the first registration instead
    // of adding another. The tests use this to move the installed version, for example from
    // 0.4.110 to 0.5.0.
    const std::string key = std::string(install::kUninstallKey) + "\\{LAUNCHER}";
    ASSERT_TRUE(registry_.set_value(platform::kCurrentUser, key, "Publisher", RegistryValue::sz("Vakro")));
    ASSERT_TRUE(
        registry_.set_value(platform::kCurrentUser, key, "DisplayName", RegistryValue::sz("Vakro Launcher")));
    ASSERT_TRUE(
        registry_.set_value(platform::kCurrentUser, key, "DisplayVersion", RegistryValue::sz(version)));
    ASSERT_TRUE(registry_.set_value(platform::kCurrentUser, key, "InstallLocation",
                                    RegistryValue::sz(folder.string())));
  }
  // Builds the sources anew from the fixture. The lambdas read the members when they are called,
  // and the registry and clock go in by pointer, so a test can change the executable, brand or
  // variables between calls; the result must not outlive the fixture.
  InstallStateSources sources() {
    const auto lookup = [this](std::string_view name) -> std::optional<std::string> {
      // The map uses the default comparator, which cannot search by string_view, hence the
      // temporary std::string. A name that is not in the map gives nullopt, which keeps an unset
      // variable distinct from one set to an empty text.
      const auto found = variables_.find(std::string(name));
      if (found == variables_.end()) return std::nullopt;
      return found->second;
    };
    // The local application data folder goes in twice, as a callback for the folder lookup and as
    // a plain value for discovery. Both must name the same folder, or the two would look at
    // different installations.
    return {.folders = {.executable_path = [this] { return executable_; },
                        .local_app_data = [this]() -> std::optional<fs::path> { return local(); },
                        .temporary_folder = [this] { return path("tmp"); }},
            .discovery = {.registry = &registry_,
                          .environment = lookup,
                          .local_app_data = local(),
                          .signed_channel = true},
            .environment = lookup,
            .clock = &clock_,
            .brand = [this]() -> const catalog::Brand& { return brand_; },
            .process_id = [] { return 4242u; }};
  }
  // Data and cache are one folder here, so these tests can't tell a file written below one from a
  // file written below the other.
  store::UserDirs dirs() const { return {.data = local() / "VeZuzorari", .cache = local() / "VeZuzorari"}; }

  test_support::TemporaryFolder folder_;
  platform::testing::MemoryRegistry registry_;
  platform::testing::ManualClock clock_;
  std::map<std::string, std::string> variables_;
  // Stays empty until a test sets it; the NoExecutable row leaves it so and expects no install
  // state at all.
  std::optional<fs::path> executable_;
  catalog::Brand brand_ = brand_with_flag(true);
};

// One way of laying out the disk, registry and environment, with the install state that must
// follow. A row without a kind expects no state, and its path_in_result is then not looked at.
struct KindCase {
  // Also read by the test body, which expects the dry-run log line for the row called "DryRunOne";
  // renaming that row means changing the comparison too.
  const char* name;
  std::function<void(InstallStateTest&)> arrange;  // sets the executable
  std::optional<std::string> kind;                 // "Msi" or "Portable"
  std::string path_in_result;                      // relative to the test folder
};

class InstallKindTest : public InstallStateTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(InstallKindTest, FollowsTheMarkerTheRegistryAndTheProgramsFolder) {
  InstallStateTest& test = *this;
  const KindCase& row = GetParam();
  // Has to exist before the load, because the dry-run line is logged while the state is worked
  // out.
  log::Capture capture;
  row.arrange(test);
  const auto state = load_launcher_install_state(test.sources());
  if (!row.kind) {
    EXPECT_EQ(state, std::nullopt);
    return;
  }
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(std::holds_alternative<kinds::Msi>(state->kind) ? "Msi" : "Portable", *row.kind);
  EXPECT_EQ(state->path, test.path(row.path_in_result));
  EXPECT_EQ(install_kind_path(*state), state->path);
  // Compares two booleans, so it checks both directions: the line must appear for DryRunOne and
  // must be absent for the other rows that produce a state. Rows without a state have returned by
  // now.
  EXPECT_EQ(capture.contains(log::Level::Info, kSelfUpdateTarget,
                             "dry run: this portable copy follows the MSI self-update path"),
            std::string_view(row.name) == "DryRunOne");
}

// Puts an empty portable.txt beside the program, so it is the presence of the file that counts and
// not its content. A null dry_run leaves the variable unset.
void portable_copy(InstallStateTest& test, const char* dry_run) {
  test.executable_ = test.file(test.path("p/VakroLauncher.exe"));
  test.file(test.path("p/portable.txt"), "");
  // The match is on the exact text "1". The rows with "true", "01" and "1 " stay Portable, so the
  // value is neither trimmed nor read as a number or a boolean.
  if (dry_run) test.variables_["VEZUZORARI_INSTALL_DRY_RUN"] = dry_run;
}

// The rows set the signals against each other: the marker file beats InstallDir, and the programs
// folder under local application data still gives Msi when InstallDir is blank. A program that
// matches none of them has no install state.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallKindTest,
    ::testing::Values(KindCase{"PortableMarkerWinsOverInstallDir",
                               [](InstallStateTest& t) {
                                 // Both signals point at folder p, so the row fails if InstallDir
                                 // is consulted before the marker.
                                 portable_copy(t, nullptr);
                                 t.install_dir(t.path("p").string());
                               },
                               "Portable", "p/VakroLauncher.exe"},
                      KindCase{"MarkerFolderDoesNotCount",
                               [](InstallStateTest& t) {
                                 // A folder with the marker's name is there, but it must be a file
                                 // to count. With no InstallDir set and the program outside the
                                 // programs folder, nothing else can give a kind.
                                 t.executable_ = t.file(t.path("p/VakroLauncher.exe"));
                                 fs::create_directories(t.path("p/portable.txt"));
                               },
                               std::nullopt, ""},
                      KindCase{"InstallDirTrimmed",
                               [](InstallStateTest& t) {
                                 // The space and tab in front and the two spaces behind have to be
                                 // cut off before the value can equal the program's folder.
                                 t.executable_ = t.file(t.path("inst/VakroLauncher.exe"));
                                 t.install_dir(" \t" + t.path("inst").string() + "  ");
                               },
                               "Msi", "inst/VakroLauncher.exe"},
                      KindCase{"SubfolderOfInstallDir",
                               [](InstallStateTest& t) {
                                 // The program lies one level below InstallDir. The folder that
                                 // holds it has to be InstallDir itself; being somewhere inside is
                                 // not enough.
                                 t.executable_ = t.file(t.path("inst/bin/VakroLauncher.exe"));
                                 t.install_dir(t.path("inst").string());
                               },
                               std::nullopt, ""},
                      KindCase{"LocalProgramsFolder",
                               [](InstallStateTest& t) {
                                 // An InstallDir of blanks counts as not set and must not stop the
                                 // check of the programs folder.
                                 t.executable_ = t.file(t.programs() / "VakroLauncher.exe");
                                 t.install_dir("   ");
                               },
                               "Msi", "local/Programs/Vakro Launcher/VakroLauncher.exe"},
                      KindCase{"CompanionBesideTheWindowProgram",
                               [](InstallStateTest& t) {
                                 // The file name is in capitals, so recognising it must ignore
                                 // case. The resulting path is that of the window program beside
                                 // it and not that of the running executable.
                                 t.executable_ = t.file(t.programs() / "VEZUZORARI-CLI.exe");
                                 t.file(t.programs() / "VakroLauncher.exe");
                               },
                               "Msi", "local/Programs/Vakro Launcher/VakroLauncher.exe"},
                      KindCase{"CompanionAlone",
                               [](InstallStateTest& t) {
                                 // With no window program next to it the companion's own path is
                                 // kept, and the folder still makes it an Msi copy.
                                 t.executable_ = t.file(t.programs() / "vezuzorari-cli.exe");
                               },
                               "Msi", "local/Programs/Vakro Launcher/vezuzorari-cli.exe"},
                      KindCase{"NoExecutable", [](InstallStateTest&) {}, std::nullopt, ""},
                      KindCase{"DryRunOne", [](InstallStateTest& t) { portable_copy(t, "1"); }, "Msi",
                               "p/VakroLauncher.exe"},
                      KindCase{"DryRunTrue", [](InstallStateTest& t) { portable_copy(t, "true"); },
                               "Portable", "p/VakroLauncher.exe"},
                      KindCase{"DryRunZeroOne", [](InstallStateTest& t) { portable_copy(t, "01"); },
                               "Portable", "p/VakroLauncher.exe"},
                      KindCase{"DryRunOneSpace", [](InstallStateTest& t) { portable_copy(t, "1 "); },
                               "Portable", "p/VakroLauncher.exe"}),
    row_name<KindCase>);

// A launcher installed in the programs folder with an update staged for it.
class Acknowledgement : public InstallStateTest {
 protected:
  Acknowledgement() {
    executable_ = file(programs() / "VakroLauncher.exe");
    // Size and digest are taken from the very file that stage() hands over later, so the asset's
    // metadata match its bytes. Changing this text needs no other change.
    const fs::path download = file(path("download.msi"), "launcher installer 0.5.0");
    asset_ = {.name = "VakroLauncher.msi",
              .size = fs::file_size(download),
              .url = "https://example.test/VakroLauncher.msi",
              .sha256 = platform::file_sha256(download).value()};
    release_.tag = "v0.5.0";
    release_.version = catalog::parse_version_tag("0.5.0");
    release_.name = "0.5.0";
    release_.assets = {asset_};
  }
  // The installation argument is the program the update is meant for. Passing a path other than
  // executable_ stages an update that belongs to a different copy.
  void stage(const fs::path& installation) {
    const auto kept = install::stage_pending_self_update("vezuzorari", release_, asset_, path("download.msi"),
                                                         installation, dirs());
    ASSERT_TRUE(kept) << kept.error();
  }
  // Where staging leaves its record. Most of these tests judge the outcome by this file: gone
  // means acknowledged, still there means left for a later start.
  fs::path pending() const { return dirs().data / "rollback" / "vezuzorari" / "pending-self.json"; }
  bool warned(std::string_view text) const {
    return capture_.contains(
        log::Level::Warn, kSelfUpdateTarget,
        std::string("Could not acknowledge the deferred launcher update: ") + std::string(text));
  }
  // An empty text leaves just the fixed prefix to look for, so this finds the warning whatever
  // reason follows it.
  bool any_warning() const { return warned(""); }

  // Collects from the fixture's construction to the end of the test. A check for no warning at the
  // end therefore covers all earlier calls, and a warning once logged keeps warned() true from
  // then on.
  log::Capture capture_;
  catalog::Asset asset_;
  catalog::Release release_;
};

// Loading the install state has a side effect: when the registered version equals the staged one
// and the staged record is for this program, the update is recorded as installed. The pending file
// then goes, and the manifest and rollback history take over its version and tag.
TEST_F(Acknowledgement, TheInstalledStagedVersionBecomesTheRecordAndTheRollbackRevision) {
  stage(*executable_);
  registered_copy(programs(), "0.5.0");
  const auto state = load_launcher_install_state(sources());
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(fs::exists(pending()));
  EXPECT_FALSE(any_warning());
  const store::Manifest manifest = store::load_installed_manifest(store::installed_manifest_path(dirs()));
  ASSERT_TRUE(manifest.contains("vezuzorari"));
  EXPECT_EQ(manifest.at("vezuzorari").version, "0.5.0");
  EXPECT_EQ(manifest.at("vezuzorari").path, *executable_);
  const auto history = install::read_rollback_history(dirs(), "vezuzorari");
  // The check stops at the first missing part, so current is not touched when the history could
  // not be read.
  ASSERT_TRUE(history && history->current);
  EXPECT_EQ(history->current->release.tag, "v0.5.0");
}

// Covers the two reasons to wait, one at a time. First the copy is right but the registered
// version is still 0.4.110; then the version is right but the record names another program.
// Neither is an error, so neither may log a warning.
TEST_F(Acknowledgement, WaitsSilentlyForTheStagedVersionAndForItsOwnCopy) {
  stage(*executable_);
  registered_copy(programs(), "0.4.110");
  (void)load_launcher_install_state(sources());
  EXPECT_TRUE(fs::exists(pending()));

  // Replaces the first record, since there is a single pending file for the id. Without this the
  // next load would match both version and path and acknowledge the update.
  stage(file(path("other/VakroLauncher.exe")));
  registered_copy(programs(), "0.5.0");
  (void)load_launcher_install_state(sources());
  EXPECT_TRUE(fs::exists(pending()));
  EXPECT_FALSE(any_warning());
  EXPECT_FALSE(fs::exists(store::installed_manifest_path(dirs())));
}

TEST_F(Acknowledgement, LeavesThePendingFileWhileAnAppJobHoldsTheOperationLock) {
  // Version and copy both match, so the held lock is the one thing that can keep the update from
  // being acknowledged.
  stage(*executable_);
  registered_copy(programs(), "0.5.0");
  {
    // The lock is released when held goes out of scope at the closing brace. The same load then
    // succeeds, which shows that a busy lock merely postpones the work.
    auto held = platform::FileLock::try_acquire(dirs().data / "lifecycle.lock");
    ASSERT_TRUE(held);
    (void)load_launcher_install_state(sources());
    EXPECT_TRUE(fs::exists(pending()));
    EXPECT_FALSE(fs::exists(store::installed_manifest_path(dirs())));
  }
  (void)load_launcher_install_state(sources());
  EXPECT_FALSE(fs::exists(pending()));
  EXPECT_FALSE(any_warning());
}

TEST_F(Acknowledgement, PendingFilesUpToOneMebibyteAreReadAndLargerOnesRefused) {
  stage(*executable_);
  registered_copy(programs(), "0.4.110");  // so a parsed file is left in place
  std::string text = read_file(pending());
  // Pads the record with blanks up to the limit. JSON allows white space after the value, so the
  // content still parses and the size is all that changes.
  text.resize(kMaxPendingBytes, ' ');
  std::ofstream(pending(), std::ios::binary) << text;
  (void)load_launcher_install_state(sources());
  EXPECT_FALSE(any_warning());

  // Opening the stream again truncates the file, so it now holds the limit plus one byte. The
  // content is still valid JSON, which leaves the size as the reason for the refusal, and the
  // refused file stays where it is.
  std::ofstream(pending(), std::ios::binary) << text << ' ';
  (void)load_launcher_install_state(sources());
  EXPECT_TRUE(warned("Unsafe pending update metadata"));
  EXPECT_TRUE(fs::exists(pending()));
}

TEST_F(Acknowledgement, AFolderOrALinkInPlaceOfThePendingFileIsUnsafe) {
  registered_copy(programs(), "0.5.0");
  fs::create_directories(pending());
  (void)load_launcher_install_state(sources());
  EXPECT_TRUE(warned("Unsafe pending update metadata"));
  // Works because the folder is empty, and is needed because a link can't be created over an
  // existing path.
  fs::remove(pending());
  // The link leads to an ordinary, readable file, so the refusal concerns the link itself and not
  // what it points to.
  fs::create_symlink(path("download.msi"), pending());
  // A second capture is needed: capture_ already holds the same warning from the folder case and
  // would match without a new one.
  log::Capture again;
  (void)load_launcher_install_state(sources());
  EXPECT_TRUE(again.contains(log::Level::Warn, kSelfUpdateTarget, "Unsafe pending update metadata"));
}

TEST_F(Acknowledgement, NothingPendingAndNoSignedChannelStaySilent) {
  registered_copy(programs(), "0.5.0");
  (void)load_launcher_install_state(sources());
  // With the registration at 0.5.0 this record would be acknowledged if the flag were on. That it
  // survives shows that the brand flag turns the whole step off.
  stage(*executable_);
  brand_ = brand_with_flag(false);
  (void)load_launcher_install_state(sources());
  EXPECT_TRUE(fs::exists(pending()));
  EXPECT_FALSE(any_warning());
}

// Walks down the order of precedence: the override variable, then the registered copy, then the
// version built in. An override that can't be parsed is passed over and does not cause an error.
TEST_F(InstallStateTest, VersionOverrideInstalledCopyAndBuildVersion) {
  executable_ = file(programs() / "VakroLauncher.exe");
  // Nothing is registered yet, so this is the built-in version used while the brand flag is on.
  // With the flag off the last check gets 0.4.1 instead.
  EXPECT_EQ(current_launcher_version(sources()).to_string(), "0.4.110");
  registered_copy(programs(), "0.4.120");
  EXPECT_EQ(current_launcher_version(sources()).to_string(), "0.4.120");
  // The leading v is dropped and the missing third number counts as 0, so "v0.3" becomes 0.3.0.
  variables_["BRUSVORN_LAUNCHER_PRETEND_VERSION"] = "v0.3";
  EXPECT_EQ(current_launcher_version(sources()).to_string(), "0.3.0");
  variables_["BRUSVORN_LAUNCHER_PRETEND_VERSION"] = "banana";
  EXPECT_EQ(current_launcher_version(sources()).to_string(), "0.4.120");
  // The byte 0xFF can't occur in valid UTF-8. The whole value is ignored; the readable "1.0.0" in
  // front of it is not used.
  variables_["BRUSVORN_LAUNCHER_PRETEND_VERSION"] = "1.0.0\xff";
  EXPECT_EQ(current_launcher_version(sources()).to_string(), "0.4.120");
  // The registration of 0.4.120 is still in place, so 0.4.1 shows that it is not consulted with
  // the flag off.
  brand_ = brand_with_flag(false);
  EXPECT_EQ(current_launcher_version(sources()).to_string(), "0.4.1");
}

// Nothing is in the registry here, so the version has to come from the manifest. The record counts
// if its path is that of this program: it matches from folder p and is ignored from folder q.
TEST_F(InstallStateTest, InstalledVersionFromTheRecordOfThisVeryProgram) {
  executable_ = file(path("p/VakroLauncher.exe"));
  store::Manifest manifest;
  store::Record record;
  record.version = "0.4.200";
  record.path = *executable_;
  manifest["vezuzorari"] = record;
  ASSERT_TRUE(store::save_installed_manifest(manifest, store::installed_manifest_path(dirs())));
  EXPECT_EQ(installed_launcher_version(sources()), catalog::parse_version_tag("0.4.200"));
  executable_ = file(path("q/VakroLauncher.exe"));
  EXPECT_EQ(installed_launcher_version(sources()), std::nullopt);
  // The AppImage runtime sets APPIMAGE to the path of the image file. It matches the record here
  // although the executable path still names the copy in q.
  variables_["APPIMAGE"] = path("p/VakroLauncher.exe").string();
  EXPECT_EQ(installed_launcher_version(sources()), catalog::parse_version_tag("0.4.200"));
}

// The complete bytes of a marker file and whether it must count as fresh. The file holds the tag
// on its first line and a Unix time in seconds on its second.
struct MarkerCase {
  const char* name;
  std::string text;
  bool fresh;
};

class Marker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Marker, NamesTheOfferedTagAndIsLessThanADayOld) {
  test_support::TemporaryFolder folder;
  platform::testing::ManualClock clock;
  // A day is 86,400 seconds, so with this clock the border lies at 913,600. A time of 913,601 is
  // 86,399 seconds old and fresh; 913,600 is exactly a day old and no longer is.
  clock.set_unix_seconds(1'000'000);
  std::ofstream(folder.path() / "self-update.txt", std::ios::binary) << GetParam().text;
  catalog::Release offered;
  offered.tag = "v0.5.0";
  EXPECT_EQ(read_self_update_marker(folder.path(), offered, clock), GetParam().fresh);
}

// CR LF line ends and a plus sign are accepted, but "99x" fails because the whole line must be a
// number. The large values probe signed 64-bit arithmetic: the highest one lies in the future and
// is fresh, the lowest would overflow if simply subtracted from the clock and must come out as
// old, and one above the highest doesn't parse.
INSTANTIATE_TEST_SUITE_P(Texts, Marker,
                         ::testing::Values(MarkerCase{"AlmostADayOld", "v0.5.0\n913601\n", true},
                                           MarkerCase{"ADayOld", "v0.5.0\n913600\n", false},
                                           MarkerCase{"PlusSign", "v0.5.0\r\n+913601\r\n", true},
                                           MarkerCase{"CrLfLines", "v0.5.0\r\n999999\r\n", true},
                                           MarkerCase{"OtherTag", "v0.5.1\n999999\n", false},
                                           MarkerCase{"MissingTime", "v0.5.0\n", false},
                                           MarkerCase{"NotANumber", "v0.5.0\n99x\n", false},
                                           MarkerCase{"InTheFuture", "v0.5.0\n9223372036854775807\n", true},
                                           MarkerCase{"LowestTime", "v0.5.0\n-9223372036854775808\n", false},
                                           MarkerCase{"BeyondTheRange", "v0.5.0\n9223372036854775808\n",
                                                      false}),
                         row_name<MarkerCase>);

TEST_F(InstallStateTest, AFailureReportIsReadOnceLoggedAndDeleted) {
  const fs::path report = dirs().data / "self-update-failed.txt";
  // The reason and the log path are told by position, on the first two lines, while code, tag and
  // installer carry a key. The CR LF ends must not remain in the values.
  file(report,
       "the installed program is version 0.5.0.1, not 0.5.0.0\r\nC:\\logs\\self-update-msi.log\r\ncode=0\r\n"
       "tag=v0.5.0\r\ninstaller=C:\\d\\x.msi\r\n");
  // The 77 and the process id 4242 from sources() return in the prefix of the log line checked
  // below.
  clock_.set_unix_seconds(77);
  const auto taken = take_self_update_failure(dirs(), sources());
  ASSERT_TRUE(taken.has_value());
  // The report says code=0, yet the expected code is empty: zero is not passed on as a failure
  // code.
  EXPECT_EQ(*taken,
            (backend::UpdateFailureReport{.reason = "the installed program is version 0.5.0.1, not 0.5.0.0",
                                          .log = "C:\\logs\\self-update-msi.log",
                                          .tag = "v0.5.0",
                                          .installer = "C:\\d\\x.msi",
                                          .code = std::nullopt}));
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(read_file(self_update_log_path(dirs().data)),
            "unix 77 launcher 4242: reported to the user: Update to v0.5.0 failed (the installed program is "
            "version "
            "0.5.0.1, not 0.5.0.0)\n");
  // The first call deleted the report, so the user is told about a failure once.
  EXPECT_EQ(take_self_update_failure(dirs(), sources()), std::nullopt);

  // One byte above the limit. Such a report is not shown, but it is still deleted, so it can't
  // turn up again at the next start.
  file(report, std::string(kMaxFailureReportBytes + 1, 'x'));
  EXPECT_EQ(take_self_update_failure(dirs(), sources()), std::nullopt);
  EXPECT_FALSE(fs::exists(report));
}

// Asks whether the lock is held and not whether its file exists. The file remains after the
// release, and the answer is then false again.
TEST_F(InstallStateTest, TheHelpersLockIsSeenOnlyWhileHeld) {
  executable_ = file(programs() / "VakroLauncher.exe");
  EXPECT_FALSE(self_update_running(sources()));
  // Nothing in this test has created the data folder so far, and the lock file is to lie in it.
  fs::create_directories(dirs().data);
  {
    auto held = platform::FileLock::try_acquire(dirs().data / "self-update.lock");
    ASSERT_TRUE(held);
    EXPECT_TRUE(self_update_running(sources()));
    brand_ = brand_with_flag(false);
    EXPECT_FALSE(self_update_running(sources()));
    // Puts the flag back so that the last check measures the released lock; with the flag off the
    // answer would be false in either case.
    brand_ = brand_with_flag(true);
  }
  EXPECT_TRUE(fs::exists(dirs().data / "self-update.lock"));
  EXPECT_FALSE(self_update_running(sources()));
}

}  // namespace
}  // namespace vakro::instance
