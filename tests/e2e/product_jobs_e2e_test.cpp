// Installing, updating, rolling back and removing an app end to end: a real
// Backend, requests through LauncherHost, events through take_events, the
// test packages installed by the msiexec stand-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <thread>

#include "install/managed_registration.h"
#include "install/msi_identity.h"
#include "install/registry_text.h"
#include "install/rollback_history.h"
#include "jobs_world.h"
#include "platform/file_lock.h"
#include "store/installed_manifest.h"
#include "store/va_policy.h"

namespace vakro::e2e {
namespace {

namespace events = backend::events;
namespace requests = backend::requests;
using vakro::testing::TestBuild;

// The id, not the name shown: outcomes say "Vakro Photo", while the records, the rollback folder
// and the registration file go by this.
constexpr std::string_view kPhoto = "daduded";

// Reads what the jobs left from the files and the registry afresh on each call, so the tests
// compare lasting results and not what the Backend holds in memory.
class ProductJobsTest : public JobsWorld {
 protected:
  // Two version forms follow from this. For "1.0" the installer's own version is 1.0.0, which the
  // Uninstall entry shows, while the launcher's version text ends in the revision: 1.0.4 as built
  // here, 1.0.5 when a test sets revision to 5.
  TestBuild photo(std::string_view version) const {
    return {.product = std::string(kPhoto),
            .upstream_version = std::string(version) + ".0",
            .installer = package(fmt::format("photo-{}", version))};
  }
  store::UserDirs dirs(const backend::Backend& backend) const { return backend.dirs(); }
  store::Manifest records(const backend::Backend& backend) const {
    return store::load_installed_manifest(store::installed_manifest_path(backend.dirs()));
  }
  // The DisplayVersion of each Uninstall entry of this user.
  std::vector<std::string> uninstall_versions() const {
    // An entry without a version is listed as "-" instead of being skipped, so a leftover entry
    // still shows. Comparing with a one-element list therefore also proves that the old version's
    // entry is gone.
    std::vector<std::string> versions;
    for (const auto& entry :
         install::discover_uninstall_entries(*catalog::known_product(kPhoto), {.registry = &registry})) {
      versions.push_back(entry.version ? entry.version->to_string() : "-");
    }
    return versions;
  }
  std::optional<std::string> managed_version(const backend::Backend& backend) {
    // A registration that can't be read and one that is absent both come back as nullopt.
    const auto read = install::read_managed_registration(backend.dirs(), kPhoto, {.registry = &registry});
    if (!read || !*read) return std::nullopt;
    return (*read)->version;
  }
  // value() throws if the history can't be read, so a broken history.json ends the test instead of
  // passing for an empty one.
  store::ProductHistory history(const backend::Backend& backend) const {
    return install::read_rollback_history(backend.dirs(), kPhoto).value();
  }
  // Gives "current previous", with "-" for an empty place: "2.0.4 1.0.4" after an update from 1.0,
  // "- 1.0.4" when nothing is installed but 1.0 is still kept.
  static std::string history_versions(const store::ProductHistory& history) {
    const auto version = [](const std::optional<store::SavedArtifact>& artifact) {
      return artifact ? catalog::version_text(artifact->release) : std::string("-");
    };
    return version(history.current) + " " + version(history.previous);
  }
  // Lists the progress kinds by their position in the variant, with repeats in a row folded into
  // one: 3, 0, 0, 0, 2 becomes 3, 0, 2. A kind that comes back later is listed again.
  static std::vector<std::size_t> stages(const std::vector<BackendEvent>& events) {
    std::vector<std::size_t> found;
    for (const BackendEvent& event : events) {
      const auto* progress = std::get_if<events::JobProgress>(&event);
      if (progress == nullptr) continue;
      if (found.empty() || found.back() != progress->progress.index())
        found.push_back(progress->progress.index());
    }
    return found;
  }
};

TEST_F(ProductJobsTest, InstallUpdateRollBackTwiceAndRemove) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);

  // Install: Waiting, Downloading..., Verifying, Installing, then the outcome.
  std::vector<BackendEvent> events = run(*backend, requests::Install{std::string(kPhoto)});
  EXPECT_EQ(last_outcome(events), "Vakro Photo installed: 1.0.4");
  EXPECT_FALSE(outcomes(events).back().failed);
  // Positions in the progress variant, in the order named above: Waiting is 3, Downloading 0,
  // Verifying 2, Installing 4. Reordering the variant's alternatives changes these numbers. No
  // second 3 follows the 4, because the installer slot is free here.
  const std::vector<std::size_t> expected_stages = {3, 0, 2, 4};
  EXPECT_EQ(stages(events), expected_stages);
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"1.0.0"});
  ASSERT_TRUE(records(*backend).contains(std::string(kPhoto)));
  EXPECT_EQ(records(*backend).at(std::string(kPhoto)).version, "1.0.4");
  EXPECT_EQ(managed_version(*backend), "1.0.4");
  EXPECT_TRUE(store::auto_update_consent(backend->dirs().data, kPhoto, false));
  // A finished install leaves no download behind. The folder itself must exist, since is_empty
  // throws on a missing path.
  EXPECT_TRUE(fs::is_empty(backend->dirs().cache / "downloads"));

  // 2.0 is published and a check runs: the update is a major upgrade.
  publish({photo("2.0")});
  check(*backend);
  events = run(*backend, requests::Install{std::string(kPhoto)});
  EXPECT_EQ(last_outcome(events), "Vakro Photo updated to 2.0.4");
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"2.0.0"});
  EXPECT_EQ(history_versions(history(*backend)), "2.0.4 1.0.4");
  // Searches the whole batch, so the test does not depend on where this event falls among the
  // progress events.
  EXPECT_TRUE(std::ranges::any_of(events, [](const BackendEvent& event) {
    const auto* available = std::get_if<events::RollbackAvailability>(&event);
    return available != nullptr && available->available;
  }));

  // Rollback, and a second one back to 2.0.
  events = run(*backend, requests::Rollback{std::string(kPhoto)});
  EXPECT_EQ(last_outcome(events), "Vakro Photo: previous version restored / تم استعادة الإصدار السابق");
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"1.0.0"});
  // A rollback swaps the two places and drops neither, which is what lets the second rollback
  // return to 2.0.
  EXPECT_EQ(history_versions(history(*backend)), "1.0.4 2.0.4");
  EXPECT_EQ(managed_version(*backend), "1.0.4");
  EXPECT_EQ(records(*backend).at(std::string(kPhoto)).version, "1.0.4");
  events = run(*backend, requests::Rollback{std::string(kPhoto)});
  EXPECT_EQ(last_outcome(events), "Vakro Photo: previous version restored / تم استعادة الإصدار السابق");
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"2.0.0"});
  EXPECT_EQ(history_versions(history(*backend)), "2.0.4 1.0.4");

  // Removal leaves nothing of the app.
  const fs::path program = records(*backend).at(std::string(kPhoto)).path;
  events = run(*backend, requests::Uninstall{std::string(kPhoto)});
  EXPECT_EQ(last_outcome(events), "Vakro Photo was removed");
  EXPECT_FALSE(fs::exists(program));
  EXPECT_TRUE(uninstall_versions().empty());
  EXPECT_FALSE(fs::exists(backend->dirs().data / "rollback" / kPhoto));
  // Entered just when the check above has failed; it names the files left over so the failure can
  // be understood.
  if (fs::exists(backend->dirs().data / "rollback" / kPhoto)) {
    for (const auto& entry : fs::directory_iterator(backend->dirs().data / "rollback" / kPhoto))
      ADD_FAILURE() << entry.path();
  }
  // Looks for the file itself, because managed_version on the next line gives nullopt for a failed
  // read too.
  EXPECT_FALSE(fs::exists(backend->dirs().data / "managed" / "daduded.json"));
  EXPECT_EQ(managed_version(*backend), std::nullopt);
  EXPECT_FALSE(records(*backend).contains(std::string(kPhoto)));
}

// A rollback killed right after it removed the current version leaves that
// version recorded and nothing installed. Run again, it completes, and
// installed.json, history.json and the registry agree. What the kill left
// in the rollback folder is cleared by the next job on the app, and the
// removal takes the folder whole.
TEST_F(ProductJobsTest, ARollbackKilledAfterTheRemovalCompletesWhenRunAgain) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 1.0.4");
  publish({photo("2.0")});
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo updated to 2.0.4");

  // The killed run: the current product removed, a history write unfinished.
  const fs::path folder = backend->dirs().data / "rollback" / kPhoto;
  // history.json lists 2.0.4 as current, so this is the kept installer of 2.0, and the product
  // code read from it below is the one to remove. Calling remove_msi_products directly takes the
  // product away without a job that would update the launcher's files.
  const auto kept = install::saved_artifact_path(backend->dirs(), kPhoto, history(*backend).current->asset);
  ASSERT_TRUE(kept);
  const std::string codes[] = {install::read_msi_product(*kept, setup.msi.child).value().first};
  const backend::JobControl control{net::kTransferGoOn};
  ASSERT_TRUE(install::remove_msi_products(codes, control, {}, setup.msi.child));
  ASSERT_TRUE(uninstall_versions().empty());
  // The cut-off text goes into a file beside history.json, which itself still reads "2.0.4 1.0.4".
  // The rollback therefore starts from a whole history and has a stray file to clear.
  std::ofstream(folder / ".tmpK1lL3d") << R"({"current":)";

  // The rollback finds its first step already done: there is no 2.0 left to remove, and it must go
  // on to install 1.0 instead of failing.
  EXPECT_EQ(last_outcome(run(*backend, requests::Rollback{std::string(kPhoto)})),
            "Vakro Photo: previous version restored / تم استعادة الإصدار السابق");
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"1.0.0"});
  const store::ProductHistory swapped = history(*backend);
  EXPECT_EQ(history_versions(swapped), "1.0.4 2.0.4");
  ASSERT_TRUE(records(*backend).contains(std::string(kPhoto)));
  // Compares the whole record, not just the version, so the path and the other fields in
  // installed.json and history.json must match as well.
  EXPECT_EQ(records(*backend).at(std::string(kPhoto)), swapped.current->record);
  EXPECT_TRUE(fs::exists(swapped.current->record.path));
  EXPECT_EQ(managed_version(*backend), "1.0.4");
  EXPECT_FALSE(fs::exists(folder / ".tmpK1lL3d"));

  // An update killed between keeping its installer and recording it.
  std::ofstream(folder / (std::string(64, 'c') + ".msi")) << "kept, never recorded";
  EXPECT_EQ(last_outcome(run(*backend, requests::Uninstall{std::string(kPhoto)})), "Vakro Photo was removed");
  EXPECT_TRUE(uninstall_versions().empty());
  EXPECT_FALSE(fs::exists(folder));
}

// The same kill seen after a restart: the check finds nothing installed,
// so installed.json, the history and the card say so. The kept installers
// stay: installed again, the app can be rolled back as before.
TEST_F(ProductJobsTest, ARollbackKilledAfterTheRemovalIsRecordedAsNothingInstalledAfterTheCheck) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 1.0.4");
  publish({photo("2.0")});
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo updated to 2.0.4");
  // Taken while 2.0 is still current. After the restart that place in the history is empty, and
  // the path could no longer be worked out from it.
  const auto kept = install::saved_artifact_path(backend->dirs(), kPhoto, history(*backend).current->asset);
  ASSERT_TRUE(kept);
  const std::string codes[] = {install::read_msi_product(*kept, setup.msi.child).value().first};
  const backend::JobControl control{net::kTransferGoOn};
  ASSERT_TRUE(install::remove_msi_products(codes, control, {}, setup.msi.child));

  // Destroys the first Backend before the second is made. With the assignment alone, start_backend
  // would run while the old one was still alive.
  backend.reset();
  backend = start_backend();
  check(*backend);
  EXPECT_FALSE(records(*backend).contains(std::string(kPhoto)));
  // The check empties the current place and keeps the previous one, so 1.0.4 is still there for a
  // later rollback.
  EXPECT_EQ(history_versions(history(*backend)), "- 1.0.4");
  EXPECT_FALSE(backend::detected_install_of(*backend->shared(), kPhoto).has_value());
  EXPECT_TRUE(uninstall_versions().empty());
  EXPECT_EQ(managed_version(*backend), std::nullopt);
  EXPECT_TRUE(fs::exists(*kept));

  // Reported as "installed" and not "updated to", since nothing was there to update. The new build
  // fills the empty current place, and 1.0.4 stays as previous.
  EXPECT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 2.0.4");
  EXPECT_EQ(history_versions(history(*backend)), "2.0.4 1.0.4");
  EXPECT_EQ(last_outcome(run(*backend, requests::Rollback{std::string(kPhoto)})),
            "Vakro Photo: previous version restored / تم استعادة الإصدار السابق");
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"1.0.0"});
  EXPECT_EQ(records(*backend).at(std::string(kPhoto)).version, "1.0.4");
}

// A launcher killed while its installer ran leaves the installer to finish
// alone: Windows Installer then has the new build while installed.json and
// history.json still say what they said before the job wrote them. After a
// restart and one check, the record, the history, the card and the
// Uninstall entry agree, and nothing is offered that the app already has.
// A copy installed outside the launcher is shown as it is, not taken on.
enum class Killed : std::uint8_t { Install, Update, Rollback };

// One row of the table: which job was cut short and where, then what must be found after the
// restart. The defaults describe an install stopped before its history was written, so a row
// states just where it differs.
struct KilledJob {
  std::string_view name;
  Killed job = Killed::Install;  // installed 1.0; updated 1.0 to 2.0; rolled 2.0 back to 1.0
  bool history_written = false;  // killed after the history was written, before installed.json
  bool outside = false;          // no job: installed without the launcher
  std::string_view record{};     // installed.json's version afterwards; empty: no record
  std::string_view history{};    // history_versions afterwards; empty: no history.json
  std::string_view card{};       // the installed version the window is told
  backend::InstallOrigin origin = backend::InstallOrigin::Launcher;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one ProductJobsTest already has.
class KilledJobTest : public ProductJobsTest, public ::testing::WithParamInterface<KilledJob> {
 protected:
  // The Photo builds as the maker's are: the program names the build.
  TestBuild stamped(std::string_view version) const {
    // Swaps the installer and nothing else: "1.0" uses the package photo-1.0-r4. The Uninstall
    // entry still says 1.0.0, so after a kill the revision in 1.0.4 has to be learned from the
    // installed program.
    TestBuild build = photo(version);
    build.installer = package(fmt::format("photo-{}-r4", version));
    return build;
  }
  // What a file holds, or none.
  static std::optional<std::string> contents(const fs::path& file) {
    // Keeps a missing file apart from an empty one, so put_back can restore either. Both open in
    // binary mode, so the bytes return unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The reverse of contents: without text the file is removed, and removing a file that is not
  // there is no error.
  static void put_back(const fs::path& file, const std::optional<std::string>& text) {
    if (!text) {
      fs::remove(file);
      return;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << *text;
  }
};

// The kill is staged backwards. The job runs to its end, and afterwards the launcher's files are
// set back to what they held before it, while the installed program and its Uninstall entry stay.
// That gives the same state each time, without having to stop a process at an exact moment.
TEST_P(KilledJobTest, TheRecordTheHistoryAndTheCardFollowWhatIsInstalled) {
  const KilledJob& row = GetParam();
  publish({stamped("1.0")});
  auto backend = start_backend();
  check(*backend);
  const fs::path installed_json = store::installed_manifest_path(backend->dirs());
  const fs::path history_json = backend->dirs().data / "rollback" / kPhoto / "history.json";
  // Before its installer runs, an install writes back the history it read.
  std::optional<std::string> record_before;
  // The install rows never call before_the_job, so these starting values are what gets put back:
  // no installed.json, and a history with both places empty.
  std::optional<std::string> history_before = "{\"current\":null,\"previous\":null}";
  const auto before_the_job = [&] {
    record_before = contents(installed_json);
    history_before = contents(history_json);
  };
  // An update and a rollback both start from an installed 1.0 with 2.0 on offer. The snapshot is
  // taken after the check, as late as possible before the job.
  if (row.job != Killed::Install) {
    ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
              "Vakro Photo installed: 1.0.4");
    publish({stamped("2.0")});
    check(*backend);
    before_the_job();
  }
  if (row.job == Killed::Rollback) {
    ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
              "Vakro Photo updated to 2.0.4");
    // Replaces the earlier snapshot. The files to put back are those from before the rollback,
    // with 2.0.4 installed and 1.0.4 as previous.
    before_the_job();
    ASSERT_EQ(last_outcome(run(*backend, requests::Rollback{std::string(kPhoto)})),
              "Vakro Photo: previous version restored / تم استعادة الإصدار السابق");
  } else {
    const std::string done =
        row.job == Killed::Update ? "Vakro Photo updated to 2.0.4" : "Vakro Photo installed: 1.0.4";
    ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})), done);
  }
  // Copied while the finished job's history is still in place. The asset and the program path are
  // needed below, after the files have been set back.
  const store::SavedArtifact installed = *history(*backend).current;
  const store::UserDirs dirs = backend->dirs();

  // What the kill left: the launcher's files as the job had not yet written
  // them; before the history, also the download still there and no kept
  // copy of the new installer (it is finished after the installer's run).
  backend.reset();
  put_back(installed_json, record_before);
  // Three ways to set the rollback folder back. A copy from outside has none, a rollback gets its
  // old history, and a job stopped before the history also loses its kept installer. With
  // history_written set no branch runs, so installed.json alone is behind.
  if (row.outside) {
    ASSERT_TRUE(install::remove_rollback_folder(dirs, kPhoto));
  } else if (row.job == Killed::Rollback) {
    // A rollback keeps no new installer: both are kept already.
    put_back(history_json, history_before);
  } else if (!row.history_written) {
    put_back(history_json, history_before);
    // Undoes the keeping of the installer: the file returns to the downloads folder under its
    // asset name and leaves the rollback folder. The path must be worked out from the asset,
    // because the history just put back no longer names it.
    const fs::path kept = install::saved_artifact_path(dirs, kPhoto, installed.asset).value();
    fs::copy_file(kept, dirs.cache / "downloads" / installed.asset.name);
    fs::remove(kept);
  }

  backend = start_backend();
  check(*backend);
  const store::Manifest recorded = records(*backend);
  if (row.record.empty()) {
    EXPECT_FALSE(recorded.contains(std::string(kPhoto)));
  } else {
    ASSERT_TRUE(recorded.contains(std::string(kPhoto)));
    EXPECT_EQ(recorded.at(std::string(kPhoto)).version, row.record);
    // The path must equal the one the finished job recorded, so a record rebuilt by the check
    // points at the same program as one written by the job.
    EXPECT_EQ(recorded.at(std::string(kPhoto)).path, installed.record.path);
  }
  if (row.history.empty()) {
    EXPECT_FALSE(install::rollback_history_kept(backend->dirs(), kPhoto));
  } else {
    EXPECT_EQ(history_versions(history(*backend)), row.history);
  }
  const std::optional<backend::DetectedInstall> card =
      backend::detected_install_of(*backend->shared(), kPhoto);
  ASSERT_TRUE(card.has_value());
  // The version is the launcher's form, 1.0.4, also for the copy installed from outside. A card
  // without a version gives "-" and fails as a mismatch.
  EXPECT_EQ(card->version ? card->version->to_string() : "-", row.card);
  EXPECT_EQ(card->source, row.origin);
  // The entry follows the installer that ran last: 2.0.0 for the update row, 1.0.0 for the
  // installs, the outside copy and the rollback.
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{row.job == Killed::Update ? "2.0.0" : "1.0.0"});
  // Nothing the app has is offered; after a rollback, the newer build is.
  const std::vector<backend::PendingUpdate> pending = services->list_pending_updates(*backend, false);
  // The rollback row has 1.0.4 installed while the channel offers 2.0.4, so that one update is
  // pending. The install rows never publish 2.0, and the update row already has it.
  if (row.job == Killed::Rollback) {
    EXPECT_EQ(pending, (std::vector<backend::PendingUpdate>{{std::string(kPhoto), "2.0.4"}}));
  } else {
    EXPECT_TRUE(pending.empty());
  }

  // What the launcher recorded serves: the app is removed whole.
  EXPECT_EQ(last_outcome(run(*backend, requests::Uninstall{std::string(kPhoto)})), "Vakro Photo was removed");
  EXPECT_TRUE(uninstall_versions().empty());
  EXPECT_FALSE(fs::exists(installed.record.path));
}

// The two install rows expect the same result, and so do the two update rows: the point of the
// kill must not show after the check. The outside row leaves record and history empty, which asks
// for neither to exist. The rollback has one row, as its branch above puts the old history back
// without looking at history_written.
INSTANTIATE_TEST_SUITE_P(AtEachPoint, KilledJobTest,
                         ::testing::Values(KilledJob{.name = "InstallKilledAfterItsInstallerRan",
                                                     .record = "1.0.4",
                                                     .history = "1.0.4 -",
                                                     .card = "1.0.4"},
                                           KilledJob{.name = "InstallKilledAfterItRecordedTheHistory",
                                                     .history_written = true,
                                                     .record = "1.0.4",
                                                     .history = "1.0.4 -",
                                                     .card = "1.0.4"},
                                           KilledJob{.name = "UpdateKilledAfterItsInstallerRan",
                                                     .job = Killed::Update,
                                                     .record = "2.0.4",
                                                     .history = "2.0.4 1.0.4",
                                                     .card = "2.0.4"},
                                           KilledJob{.name = "UpdateKilledAfterItRecordedTheHistory",
                                                     .job = Killed::Update,
                                                     .history_written = true,
                                                     .record = "2.0.4",
                                                     .history = "2.0.4 1.0.4",
                                                     .card = "2.0.4"},
                                           KilledJob{.name = "RollbackKilledAfterItsInstallerRan",
                                                     .job = Killed::Rollback,
                                                     .record = "1.0.4",
                                                     .history = "1.0.4 2.0.4",
                                                     .card = "1.0.4"},
                                           KilledJob{.name = "InstalledOutsideTheLauncher",
                                                     .outside = true,
                                                     .card = "1.0.4",
                                                     .origin = backend::InstallOrigin::WindowsInstaller}),
                         [](const ::testing::TestParamInfo<KilledJob>& info) {
                           // Becomes part of the test's name, so a row's name must be unique and
                           // hold just letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(ProductJobsTest, AMalformedStoreIsSetAsideBeforeTheJobWritesIt) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  fs::create_directories(backend->dirs().data);
  // Written after the check, so the install job is the one that meets the broken file.
  std::ofstream(store::installed_manifest_path(backend->dirs())) << "{not json";
  EXPECT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 1.0.4");
  EXPECT_TRUE(records(*backend).contains(std::string(kPhoto)));
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(backend->dirs().data)) {
    // Matches by prefix, since the rest of the name is left open. The comparison below asks for
    // exactly one such file, holding the broken text unchanged.
    if (entry.path().filename().string().starts_with("installed.json.rejected-")) {
      std::ifstream in(entry.path());
      kept.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  EXPECT_EQ(kept, std::vector<std::string>{"{not json"});
}

TEST_F(ProductJobsTest, AskedVersionNoLongerLatestDownloadsNothing) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  // The same installer, one revision on.
  TestBuild newer = photo("1.0");
  newer.revision = 5;
  publish({newer});
  // Does the first two steps of check but not the storing of offers. The channel state then knows
  // 1.0.5 while the Backend still offers 1.0.4, and the install asks for the older one.
  channel::ProductIdSet published;
  ASSERT_TRUE(channel::refresh_channel_index(agents, setup.channel()));
  ASSERT_TRUE(channel::fetch_release_manifests(
      agents, state,
      {.catalogue = brand.products, .published = published, .publish = [](const catalog::KnownProduct&) {}}));
  const auto events = run(*backend, requests::Install{std::string(kPhoto)});
  EXPECT_EQ(
      last_outcome(events),
      "Vakro Photo 1.0.4 is no longer the latest; the channel offers 1.0.5. Check for updates, then try "
      "again.");
  // Covers the requests of the whole test, which installs nothing else, so one .msi request from
  // any step would fail it.
  for (const auto& request : server.requests())
    EXPECT_FALSE(request.target.ends_with(".msi")) << request.target;
}

// A downloads folder that is a link or another user's fails the install
// with a message naming it, before the installer is fetched: nothing is
// written behind or in it, and nothing runs.
TEST_F(ProductJobsTest, ARefusedDownloadsFolderFailsTheInstallNamingIt) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  const fs::path downloads = backend->dirs().cache / "downloads";
  const fs::path elsewhere = path("elsewhere");
  // The link goes first because it needs no special rights. GTEST_SKIP leaves the whole test, so
  // in the other order a run without root would check neither case.
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "another user's");
    if (!link && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    // On the second turn this path is the link from the first; remove_all deletes the link and
    // leaves the folder it points to.
    fs::remove_all(downloads);
    fs::create_directories(elsewhere);
    fs::create_directories(downloads.parent_path());
    if (link) {
      fs::create_directory_symlink(elsewhere, downloads);
    } else {
      fs::create_directory(downloads);
      // The test runs as root here, and root can normally write to another user's folder. The
      // refusal must therefore come from looking at the owner, not from a write that fails.
      ASSERT_EQ(::chown(downloads.c_str(), 65534, 65534), 0);
    }
    const std::vector<BackendEvent> events = run(*backend, requests::Install{std::string(kPhoto)});
    ASSERT_FALSE(outcomes(events).empty());
    EXPECT_TRUE(outcomes(events).back().failed);
    EXPECT_EQ(last_outcome(events),
              "The folder " + downloads.string() +
                  (link ? " must be a real directory, not a link." : " belongs to another user."));
    // For the link, the folder behind it is the one that must have stayed empty; for the other
    // case, the refused folder itself.
    EXPECT_TRUE(fs::is_empty(link ? elsewhere : downloads));
    for (const auto& request : server.requests())
      EXPECT_FALSE(request.target.ends_with(".msi")) << request.target;
    EXPECT_TRUE(uninstall_versions().empty());
    EXPECT_FALSE(records(*backend).contains(std::string(kPhoto)));
  }
}

TEST_F(ProductJobsTest, HeldLockEndsTheJobAndTheNextQueuedJobStarts) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  fs::create_directories(backend->dirs().data);
  {
    // Held until the inner block ends, so the install in the block meets a taken lock and the one
    // after it finds the lock free.
    auto held = platform::FileLock::try_acquire(backend->dirs().data / "lifecycle.lock");
    ASSERT_TRUE(held);
    const auto events = run(*backend, requests::Install{std::string(kPhoto)});
    EXPECT_EQ(
        last_outcome(events),
        "Another Vakro app operation is active; try again when it finishes (lock acquisition failed because "
        "the operation would block)");
    // The failed job must leave both places. If current still named it, the next install would
    // wait behind a job that had already ended.
    EXPECT_TRUE(backend->shared()->running_jobs.copy().empty());
    EXPECT_FALSE(backend->shared()->jobs.copy().current);
  }
  EXPECT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 1.0.4");

  // A folder now stands where the lock file belongs. The job must end with a message about it, and
  // not go on without the lock.
  fs::remove(backend->dirs().data / "lifecycle.lock");
  fs::create_directory(backend->dirs().data / "lifecycle.lock");
  EXPECT_EQ(last_outcome(run(*backend, requests::Uninstall{std::string(kPhoto)})),
            "Managed state must be an ordinary file");
}

TEST_F(ProductJobsTest, RunningAppBlocksUpdateAndRemoval) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 1.0.4");
  const fs::path program = records(*backend).at(std::string(kPhoto)).path;
  // Starts the installed program itself, at the path in the record, so the running process is the
  // app's own and not another one of the same name.
  platform::Command command{.program = program.string(), .arguments = {"sleep", "30000"}};
  auto running = platform::start_process(command, context().environment);
  ASSERT_TRUE(running);
  publish({photo("2.0")});
  check(*backend);
  EXPECT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo is running. Quit it, then try again.");
  EXPECT_EQ(last_outcome(run(*backend, requests::Uninstall{std::string(kPhoto)})),
            "Vakro Photo is running. Quit it, then try again.");
  // Both refusals must come before anything is changed, so 1.0 is still installed after the
  // blocked update and the blocked removal.
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"1.0.0"});
  (void)running->terminate();
  (void)running->wait();
}

TEST_F(ProductJobsTest, DroppedDownloadPauseAndCancelWhileWaitingForTheInstallerSlot) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  const std::string url = channel.installer_url(photo("1.0"));
  const std::string target = url.substr(url.find('/', 8));
  const auto size = fs::file_size(package("photo-1.0"));
  std::string head(1000, '\0');
  std::ifstream(package("photo-1.0"), std::ios::binary)
      .read(head.data(), static_cast<std::streamsize>(head.size()));
  // The connection drops after some bytes; then every attempt fails.
  server.script(target, {vakro::testing::Reply{.body = head, .announced_length = size},
                         vakro::testing::Reply{.status = 503}});
  EXPECT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "The download paused because the connection keeps dropping. Press Resume to continue where it "
            "stopped.");

  // A pause asked while the download runs ends it as "paused".
  server.script(target, {vakro::testing::Reply{.announced_length = size, .stall_after_head = true}});
  // Sent with dispatch_request because run would drain the workers and wait for a download that
  // stalls. The loop below holds the pause back until a job is running to receive it.
  backend->dispatch_request(requests::Install{std::string(kPhoto)});
  while (backend->shared()->running_jobs.copy().empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  backend->dispatch_request(requests::Pause{std::string(kPhoto)});
  // The profile refresh is a means to an end: run drains the workers and gathers the events, among
  // them the outcome of the paused job.
  EXPECT_EQ(last_outcome(run(*backend, requests::RefreshProfile{})), "paused");

  // While the test holds the installer slot, a cancel ends the wait.
  server.script(target, {vakro::testing::Reply{.file = package("photo-1.0")}});
  {
    const backend::JobControl idle{net::kTransferGoOn};
    auto slot = install::installer_slot().take(idle, {}, backend::progress::Installing{});
    ASSERT_TRUE(slot);
    backend->dispatch_request(requests::Install{std::string(kPhoto)});
    // Installing comes before the slot is asked for; the slot's Waiting after it.
    bool installing = false;
    // A job also reports Waiting at its very start, so a Waiting counts just once Installing has
    // been seen. Events are read in order, so this holds even when both come in one batch.
    bool waiting = false;
    while (!waiting) {
      for (const BackendEvent& event : backend->take_events()) {
        const auto* progress = std::get_if<events::JobProgress>(&event);
        if (progress == nullptr) continue;
        installing |= std::holds_alternative<backend::progress::Installing>(progress->progress);
        waiting |= installing && std::holds_alternative<backend::progress::Waiting>(progress->progress);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The test still holds the slot while it drains, so the job can end through the cancel but not
    // by getting its turn.
    backend->dispatch_request(requests::Cancel{std::string(kPhoto)});
    workers_.drain();
  }
  EXPECT_EQ(last_outcome(backend->take_events()), "install cancelled");
}

TEST_F(ProductJobsTest, TamperedPreviousInstallerIsRefused) {
  publish({photo("1.0")});
  auto backend = start_backend();
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo installed: 1.0.4");
  publish({photo("2.0")});
  check(*backend);
  ASSERT_EQ(last_outcome(run(*backend, requests::Install{std::string(kPhoto)})),
            "Vakro Photo updated to 2.0.4");
  const auto previous =
      install::saved_artifact_path(backend->dirs(), kPhoto, history(*backend).previous->asset);
  ASSERT_TRUE(previous);
  {
    // Same size, one byte changed.
    std::fstream file(*previous, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(-1, std::ios::end);
    const char last = static_cast<char>(file.get());
    // Reading the byte moved the position past it, and a file stream needs a seek between reading
    // and writing. This one does both, going back to the same last byte.
    file.seekp(-1, std::ios::end);
    // Flipping the lowest bit gives a different byte whatever was there, 0x41 becoming 0x40 for
    // example, so the digest can't match by chance of the content.
    file.put(static_cast<char>(last ^ 0x01));
  }
  EXPECT_EQ(last_outcome(run(*backend, requests::Rollback{std::string(kPhoto)})),
            "Artifact SHA-256 mismatch; installation refused");
  // The previous installer is checked before the current version is removed, so a refused rollback
  // leaves 2.0 installed.
  EXPECT_EQ(uninstall_versions(), std::vector<std::string>{"2.0.0"});
}

}  // namespace
}  // namespace vakro::e2e
