// The launcher's own update job with scripted channel, download, waits and
// process starts; its pacing of progress, the wait for other jobs and the
// install-manually request.
#include "instance/self_update_job.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "install/self_update_staging.h"
#include "instance/update_script.h"
#include "net/download.h"
#include "platform/descriptor_digest.h"
#include "platform/system_fakes.h"
#include "support/fake_time.h"
#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

namespace vakro::instance {
namespace {
namespace fs = std::filesystem;
using test_support::read_file;
namespace kinds = backend::install_kind;
using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;

// Cuts each line after its first ": ", which removes a prefix such as "unix 77 launcher 4242: "
// with its changing parts. A later ": " in the message stays, as in "download failed: the download
// stopped". Each line must contain the separator.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(": ") + 2));
  return lines;
}

// Replaces the outside world of the job with functions that answer from this fixture's members. A
// test or table row sets members such as refuse_download_ or wait_result_ first, runs the job, and
// then reads what was recorded in downloads_, locations_ and started_. The members are public
// because the rows' lambdas set them from outside.
class SelfUpdateJobTest : public ::testing::Test {
 public:
  SelfUpdateJobTest() {
    fs::create_directories(path("Programs"));
    std::ofstream(exe()) << "ELF";
    // This file plays the package on the server. Its real size and digest go into the catalog
    // entry, so a copy of it passes verification without any of the checks being faked.
    const fs::path source = path("source.msi");
    std::ofstream(source, std::ios::binary) << "the launcher 0.5.0 installer";
    entry_.name = "VakroLauncher-0.5.0.msi";
    entry_.size = fs::file_size(source);
    entry_.url = "https://download.vakro.example/VakroLauncher-0.5.0.msi";
    entry_.sha256 = platform::file_sha256(source).value();
    offered_.tag = "v0.5.0";
    offered_.version = catalog::parse_version_tag("0.5.0");
    offered_.assets = {entry_};
    // The value comes back in the text of the marker file that the release feed test compares.
    clock_.set_unix_seconds(1'700'000'000);
  }

  fs::path path(std::string_view name) const { return folder_.path() / name; }
  fs::path exe() const { return path("Programs") / "VakroLauncher.exe"; }
  // Data and cache are separate folders, so a file placed below the wrong one makes the path
  // checks fail.
  store::UserDirs dirs() const { return {.data = path("data"), .cache = path("cache")}; }
  fs::path pending() const { return dirs().data / "rollback" / "vezuzorari" / "pending-self.json"; }
  std::vector<std::string> log() const {
    return lines_of(read_file(dirs().data / "logs" / "self-update.log"));
  }

  // Built from the current members on each call, so a row's changes to offered_ or install_kind_
  // take effect as long as they are made before this is called.
  SelfUpdateJob job() const {
    return {.install = {.kind = install_kind_, .path = exe()},
            .offered = offered_,
            .platform = {.os = model::PlatformOs::Windows, .arch = model::PlatformArch::X64},
            .dirs = dirs()};
  }

  // The functions capture the fixture and not copies of its values, so the returned object must
  // not be used after the fixture is gone. Tests that need other behaviour overwrite single
  // functions in the returned copy.
  SelfUpdateSeams seams() {
    SelfUpdateSeams seams;
    seams.sources.environment = [this](std::string_view name) -> std::optional<std::string> {
      const auto found = variables_.find(std::string(name));
      return found == variables_.end() ? std::nullopt : std::optional(found->second);
    };
    seams.sources.clock = &clock_;
    seams.sources.process_id = [] { return 4242u; };
    // An empty offered_kind_ stands for a channel that offers nothing for this platform. Otherwise
    // the kind comes from that member and not from the file name of the entry.
    seams.resolve_entry = [this]() -> std::optional<channel::ResolvedEntry> {
      if (!offered_kind_) return std::nullopt;
      return channel::ResolvedEntry{entry_, *offered_kind_};
    };
    seams.authorize_installer = [this](const catalog::Asset&,
                                       const fs::path& location) -> channel::DownloadAuthorization {
      // The location is stored before the comparison, so the size is the number of the current
      // call, counted from 1. A refuse_installer_ of 1 refuses the check before the download; 2
      // lets that one pass and refuses the one after it.
      locations_.push_back(location);
      if (refuse_installer_ && locations_.size() >= *refuse_installer_)
        return std::unexpected("Unsupported installer");
      return {};
    };
    seams.authorize_download = [this](const catalog::Asset&,
                                      const fs::path&) -> channel::DownloadAuthorization {
      if (refuse_download_) return std::unexpected("Download not authorized / تنزيل غير مُجاز");
      return {};
    };
    seams.download = [this](const catalog::Asset& asset) -> std::expected<fs::path, std::string> {
      // Counted before the error is returned, so a failed attempt counts as well; the
      // DownloadFails row expects 1.
      ++downloads_;
      if (download_error_) return std::unexpected(*download_error_);
      const fs::path file = dirs().cache / "downloads" / asset.name;
      fs::create_directories(file.parent_path());
      // Leaves the same bytes as source.msi under the asset's name in the cache folder, which is
      // why their digest matches the entry.
      fs::copy_file(path("source.msi"), file, fs::copy_options::overwrite_existing);
      return file;
    };
    seams.wait_for_other_jobs = [this]() -> Outcome { return wait_result_; };
    seams.apps_root = [this]() -> std::expected<fs::path, std::string> { return path("apps"); };
    seams.spawn = [this](platform::Command command) -> Outcome {
      // Recorded before the result is returned, so a helper that fails to start still appears in
      // started_.
      started_.push_back(std::move(command));
      return spawn_result_;
    };
    seams.progress = [](const backend::InstallProgress&) {};
    return seams;
  }

  test_support::TemporaryFolder folder_;
  platform::testing::ManualClock clock_;
  std::map<std::string, std::string> variables_;
  catalog::Asset entry_;
  catalog::Release offered_;
  backend::LauncherInstallKind install_kind_ = kinds::Msi{};
  std::optional<model::PackageKind> offered_kind_ = model::PackageKind::Msi;
  // Number of the first authorize_installer call to be refused, counted from 1. Empty means that
  // none is refused.
  std::optional<std::size_t> refuse_installer_;
  bool refuse_download_ = false;
  std::optional<std::string> download_error_;
  // A default Outcome is a success, so a test that sets neither this nor spawn_result_ gets a wait
  // and a start that work.
  Outcome wait_result_;
  Outcome spawn_result_;
  int downloads_ = 0;
  std::vector<fs::path> locations_;
  std::vector<platform::Command> started_;
};

TEST_F(SelfUpdateJobTest, StagesTheVerifiedPackageAndStartsTheHelper) {
  std::ofstream(path("old-failure")) << "";
  fs::create_directories(dirs().data);
  // The report of an earlier attempt. The job has to remove it, or the old failure would later be
  // taken for one of this update.
  std::ofstream(dirs().data / "self-update-failed.txt") << "old";
  const Outcome result = run_launcher_self_update(job(), seams());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(downloads_, 1);
  // Authorization is asked for twice, before and after the download, and for an Msi copy both
  // times with the path of the program being replaced.
  EXPECT_EQ(locations_, (std::vector<fs::path>{exe(), exe()}));
  EXPECT_TRUE(fs::exists(pending()));
  EXPECT_FALSE(fs::exists(dirs().data / "self-update-failed.txt"));
  const auto staged = install::parse_pending_self_update(read_file(pending()));
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->record.path, exe());

  // Has to be an ASSERT: front() on an empty vector is undefined behaviour.
  ASSERT_EQ(started_.size(), 1u);
  const platform::Command& helper = started_.front();
  // Staging keeps its own copy, named by the digest and not by the download's file name. This copy
  // is the one the helper installs; the downloaded file is handed to it separately in the paths.
  const fs::path kept = dirs().data / "rollback" / "vezuzorari" / (*entry_.sha256 + ".msi");
  const fs::path downloaded = dirs().cache / "downloads" / entry_.name;
  const SelfUpdatePaths paths{.marker = dirs().data / "self-update.txt",
                              .lock = dirs().data / "self-update.lock",
                              .failure = dirs().data / "self-update-failed.txt",
                              .log = dirs().data / "logs" / "self-update.log",
                              .msi_log = dirs().data / "logs" / "self-update-msi.log",
                              .downloaded = downloaded};
  // Composes the script again from the expected values, so this pins what the job passes in: the
  // process id, the kept file with its digest and size, the tag and the four-part version. The
  // manual clock has not moved since the job ran, so both scripts see the same time.
  const auto script = compose_update_script(4242, kept, exe(), {.sha256 = entry_.sha256, .size = entry_.size},
                                            "v0.5.0", "0.5.0.0", paths, clock_);
  EXPECT_EQ(helper.arguments.back(), script.value());
  EXPECT_EQ(helper.program, "powershell.exe");

  const std::string msi_log = (dirs().data / "logs" / "self-update-msi.log").string();
  // Compares the complete log, so an added, missing or reordered line fails the test. The msiexec
  // line names the kept copy, while the "downloaded" line names the file in the cache.
  EXPECT_EQ(
      log(),
      (std::vector<std::string>{
          "update to v0.5.0 (Installer (.msi)) started; this copy is " + exe().string(),
          "downloaded " + downloaded.string(),
          "download verified; replacing this copy",
          "Windows Installer command line: msiexec /i " + kept.string() +
              " /passive /norestart REINSTALLMODE=amus ALLUSERS=2 MSIINSTALLPERUSER=1 /l*v " + msi_log,
          "starting the update helper: it waits for this launcher to exit, runs Windows Installer (log " +
              msi_log + ") and expects file version 0.5.0.0",
      }));
}

// In a dry run the download, the checks and the wait for other jobs are still carried out. The job
// reports success but stages nothing and starts no helper, so the installed copy is left as it
// was.
TEST_F(SelfUpdateJobTest, ADryRunStopsAfterTheWaitWithNothingStaged) {
  variables_["VEZUZORARI_INSTALL_DRY_RUN"] = "1";
  ASSERT_TRUE(run_launcher_self_update(job(), seams()));
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(fs::exists(pending()));
  EXPECT_EQ(log().back(), "dry run: " + (dirs().cache / "downloads" / entry_.name).string() +
                              " downloaded and verified; stopped before the installer");
}

// One way for the job to fail, with the error it must return and the traces it must leave. The
// defaults describe a failure before the download: no log, no download, nothing staged.
struct JobFailure {
  const char* name;
  std::function<void(SelfUpdateJobTest&)> arrange;
  std::string text;
  std::optional<std::string> last_log{};  // none: no log at all
  int downloads = 0;
  // True for the rows that fail after staging. The pending file then stays on disk; the job does
  // not take it back.
  bool staged = false;
};

class SelfUpdateJobFailure : public SelfUpdateJobTest, public ::testing::WithParamInterface<JobFailure> {};

TEST_P(SelfUpdateJobFailure, EndsWithItsTextAndStartsNothing) {
  const JobFailure& row = GetParam();
  row.arrange(*this);
  EXPECT_EQ(run_launcher_self_update(job(), seams()), std::unexpected(row.text));
  EXPECT_EQ(downloads_, row.downloads);
  // HelperDoesNotStart is the one row that gets as far as the start, and the fake records the
  // attempt even though it fails. The comparison uses the row's name, so the two have to be
  // changed together.
  EXPECT_EQ(started_.size(), std::string_view(row.name) == "HelperDoesNotStart" ? 1u : 0u);
  EXPECT_EQ(fs::exists(pending()), row.staged);
  if (row.last_log) {
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back(), *row.last_log);
  } else {
    EXPECT_FALSE(fs::exists(dirs().data / "logs" / "self-update.log"));
  }
}

// The rows follow the order of the job's steps: finding the entry, comparing formats, authorizing,
// downloading, verifying, authorizing again, waiting, replacing the copy. The first two fail
// before a log file exists. The pre-release row fails late, once the package is staged, because
// its version gives no four-part file version.
INSTANTIATE_TEST_SUITE_P(
    Steps, SelfUpdateJobFailure,
    ::testing::Values(
        JobFailure{"NoChannelEntry", [](SelfUpdateJobTest& t) { t.offered_kind_.reset(); },
                   "Vakro Launcher 0.5.0 has no Installer (.msi) for Windows x64"},
        JobFailure{"PortableCopyOfferedAnInstaller",
                   [](SelfUpdateJobTest& t) { t.install_kind_ = kinds::Portable{}; },
                   "The update package format differs from this installation / صيغة التحديث لا تطابق التثبيت "
                   "الحالي"},
        JobFailure{"UpdateNotAuthorized", [](SelfUpdateJobTest& t) { t.refuse_installer_ = 1; },
                   "Unsupported installer", "authorizing the update failed: Unsupported installer"},
        JobFailure{"DownloadFails", [](SelfUpdateJobTest& t) { t.download_error_ = "the download stopped"; },
                   "the download stopped", "download failed: the download stopped", 1},
        JobFailure{"DownloadNotAuthorized", [](SelfUpdateJobTest& t) { t.refuse_download_ = true; },
                   "Download not authorized / تنزيل غير مُجاز",
                   "verifying the download failed: Download not authorized / تنزيل غير مُجاز", 1},
        JobFailure{"InstallerRefusedAfterDownload", [](SelfUpdateJobTest& t) { t.refuse_installer_ = 2; },
                   "Unsupported installer", "authorizing the download failed: Unsupported installer", 1},
        JobFailure{"PausedWhileWaiting",
                   [](SelfUpdateJobTest& t) { t.wait_result_ = std::unexpected("paused"); }, "paused",
                   "waiting for other work to stop failed: paused", 1},
        JobFailure{"PortableArchive",
                   [](SelfUpdateJobTest& t) {
                     // Installation and package are both portable, so the format check that stops
                     // PortableCopyOfferedAnInstaller is passed. The job then fails at the
                     // replacement itself, before anything is staged.
                     t.install_kind_ = kinds::Portable{};
                     t.offered_kind_ = model::PackageKind::PortableZip;
                   },
                   "This launcher package cannot be self-updated on this platform",
                   "download verified; replacing this copy", 1},
        JobFailure{
            "PreReleaseVersion",
            [](SelfUpdateJobTest& t) { t.offered_.version = catalog::parse_version_tag("0.5.0-beta.1"); },
            "The launcher update has no numeric version / لا يحمل تحديث المشغّل رقم إصدار صالحًا",
            "download verified; replacing this copy", 1, true},
        JobFailure{"HelperDoesNotStart",
                   [](SelfUpdateJobTest& t) {
                     // By this time the package is staged and the start has been tried, hence one
                     // started command and a pending file left behind.
                     t.spawn_result_ = std::unexpected("couldn't start it (No such file)");
                   },
                   "couldn't start it (No such file)",
                   "the update helper could not start: couldn't start it (No such file)", 1, true}),
    row_name<JobFailure>);

// For an AppImage package the location to authorize is the launcher's folder below the
// applications root and not the running program. The job as a whole fails here; the test looks
// just at the location given to the first check.
TEST_F(SelfUpdateJobTest, APackageForTheApplicationsFolderIsAuthorizedThere) {
  install_kind_ = kinds::AppImage{};
  offered_kind_ = model::PackageKind::AppImage;
  EXPECT_FALSE(run_launcher_self_update(job(), seams()));
  EXPECT_EQ(locations_.front(), path("apps") / "vezuzorari");
}

// One installation kind on the route without the signed channel, with either the restart command
// it must schedule or the error it must return.
struct FeedRoad {
  const char* name;
  backend::LauncherInstallKind kind;
  model::PackageKind asset_kind;
  // A function and not a string, because the expected command contains the temporary folder, which
  // exists only while the test runs.
  std::function<std::string(const SelfUpdateJobTest&)> command;  // none: the failure below
  std::string failure{};
};

class ReleaseFeedRoad : public SelfUpdateJobTest, public ::testing::WithParamInterface<FeedRoad> {};

TEST_P(ReleaseFeedRoad, MarksThenSchedulesTheRestartScript) {
  const FeedRoad& row = GetParam();
  catalog::Brand brand = catalog::builtin_brand();
  // Turning the flag off sends the job along the other route: it takes its package from pick_asset
  // and ends in schedule_restart, where the signed route stages the package and spawns the helper.
  brand.runtime_catalog = false;
  install_kind_ = row.kind;
  SelfUpdateSeams road = seams();
  // The explicit return type matters. Without it the lambda would return a copy of the brand, and
  // a reference bound to that temporary would dangle.
  road.sources.brand = [&]() -> const catalog::Brand& { return brand; };
  road.pick_asset = [&]() -> std::optional<channel::ResolvedEntry> {
    return channel::ResolvedEntry{entry_, row.asset_kind};
  };
  std::vector<backend::InstallProgress> posted;
  road.progress = [&](const backend::InstallProgress& value) { posted.push_back(value); };
  std::vector<std::string> scheduled;
  road.schedule_restart = [&](std::uint32_t pid, std::string_view command,
                              const fs::path& launcher) -> Outcome {
    // Checks inside the callback run only if it is called; the later comparison of scheduled is
    // what proves that it was.
    EXPECT_EQ(pid, 4242u);
    EXPECT_EQ(launcher, exe());
    // Makes an owned string, since the view may not be valid after the callback returns.
    scheduled.emplace_back(command);
    return {};
  };
  const Outcome result = run_launcher_self_update(job(), road);
  // Holds for the failing row too: the marker is written before the job finds out that this copy
  // can't be replaced. It contains the tag and the clock's time in seconds, each on a line of its
  // own.
  EXPECT_EQ(read_file(dirs().data / "self-update.txt"), "v0.5.0\n1700000000\n");
  EXPECT_EQ(posted, std::vector<backend::InstallProgress>{backend::progress::Installing{}});
  if (row.command) {
    ASSERT_TRUE(result) << result.error();
    // Requires exactly one scheduled command, so scheduling the restart twice would fail as well.
    EXPECT_EQ(scheduled, std::vector{row.command(*this)});
  } else {
    EXPECT_EQ(result, std::unexpected(row.failure));
    EXPECT_TRUE(scheduled.empty());
  }
}

// The rows share one entry, so the portable package also has a name ending in .msi; the kind in
// the resolved entry decides which command is built. The null command in the AppImage row gives an
// empty std::function, which the test reads as an expected failure.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReleaseFeedRoad,
    ::testing::Values(
        FeedRoad{"Msi", kinds::Msi{}, model::PackageKind::Msi,
                 [](const SelfUpdateJobTest& t) {
                   return msi_restart_command(t.dirs().cache / "downloads" / "VakroLauncher-0.5.0.msi");
                 }},
        FeedRoad{"Portable", kinds::Portable{}, model::PackageKind::PortableZip,
                 [](const SelfUpdateJobTest& t) {
                   // The last two arguments are a working folder in the cache and the folder that
                   // holds the program, not the program file.
                   return portable_restart_command(t.dirs().cache / "downloads" / "VakroLauncher-0.5.0.msi",
                                                   t.dirs().cache / "launcher-update", t.path("Programs"));
                 }},
        FeedRoad{"AppImage", kinds::AppImage{}, model::PackageKind::AppImage, nullptr,
                 "this copy of Vakro Launcher can't update itself; download the new version instead"}),
    row_name<FeedRoad>);

TEST(SelfUpdateProgress, DownloadUpdatesAtMostOncePer50Milliseconds) {
  // Sleeping moves this clock forward without real waiting, so the intervals below are exact.
  testing::FakeTime time;
  std::vector<backend::InstallProgress> posted;
  SelfUpdateProgress progress([&](const backend::InstallProgress& value) { posted.push_back(value); }, time);
  using backend::progress::Downloading;
  progress(Downloading{.received = 10, .total = 100});  // the start lies a second back
  time.sleep(10ms);
  progress(Downloading{.received = 20, .total = 100});  // dropped
  // Posted 10 ms after the previous one, because a download that has reached its total is not held
  // back. Otherwise the display could stop short of the end.
  progress(Downloading{.received = 100, .total = 100});
  progress(backend::progress::Verifying{});
  time.sleep(10ms);
  // A fresh start at 0 gets through although the last download value was posted just 10 ms
  // earlier.
  progress(Downloading{.received = 0, .total = 100});
  progress(Downloading{.received = 30, .total = 100});  // dropped
  time.sleep(50ms);
  // Exactly 50 ms after the last posted value, so the limit itself is already enough.
  progress(Downloading{.received = 40, .total = 100});
  EXPECT_EQ(posted, (std::vector<backend::InstallProgress>{
                        Downloading{.received = 10, .total = 100}, Downloading{.received = 100, .total = 100},
                        backend::progress::Verifying{}, Downloading{.received = 0, .total = 100},
                        Downloading{.received = 40, .total = 100}}));
}

// Sets up the shared state of running jobs and a fake clock for the wait that comes before a
// restart. The launcher's own job is itself an entry in the running jobs and must not hold up the
// wait.
class OtherJobsTest : public ::testing::Test {
 protected:
  // Copies running_ into the shared map under its lock, which the temporary guard holds until the
  // end of that statement. Later changes to the shared map don't reach running_.
  void run(std::initializer_list<std::string> ids) {
    for (const std::string& id : ids)
      running_.emplace(id, std::make_shared<backend::JobControl>(net::kTransferGoOn));
    *shared_.running_jobs.lock() = running_;
  }
  // Clock and sleep come from the same FakeTime, so each sleep moves the time that the wait
  // measures and ten minutes pass at once. The control goes in by pointer, so a test can change it
  // while the wait is under way.
  OtherJobs jobs() {
    return {.shared = &shared_,
            .control = &control_,
            .launcher_id = "vezuzorari",
            .wait = {.clock = &time_, .sleep = [this](auto duration) { time_.sleep(duration); }},
            .progress = [this](const backend::InstallProgress& value) { posted_.push_back(value); },
            .display_name = [](std::string_view id) -> std::optional<std::string> {
              // An id missing from the catalog has no display name; the message then falls back to
              // "another app".
              const auto* product = catalog::known_product(id);
              return product ? std::optional(product->display_name) : std::nullopt;
            }};
  }

  backend::BackendShared shared_{[] {}, {}, {}};
  backend::ProductMap<std::shared_ptr<backend::JobControl>> running_;
  backend::JobControl control_{net::kTransferGoOn};
  testing::FakeTime time_;
  std::vector<backend::InstallProgress> posted_;
};

struct StillRunning {
  const char* name;
  std::vector<std::string> ids;
  // The middle of the message, from the product names to "cancel them" or "cancel it"; the test
  // supplies the fixed text around it.
  std::string names_and_rest;
};

class OtherJobsAfterTenMinutes : public OtherJobsTest, public ::testing::WithParamInterface<StillRunning> {};

TEST_P(OtherJobsAfterTenMinutes, NamesTheProductsStillInstalling) {
  // Repeats what run() does, because the ids come as a vector and an initializer_list can't be
  // made from one.
  for (const std::string& id : GetParam().ids)
    running_.emplace(id, std::make_shared<backend::JobControl>(net::kTransferGoOn));
  *shared_.running_jobs.lock() = running_;
  EXPECT_EQ(wait_for_other_jobs(jobs()),
            std::unexpected("Vakro Launcher didn't restart to update: " + GetParam().names_and_rest +
                            ", then press Update and restart again."));
  // The wait gives up at exactly ten minutes; it neither stops early nor sleeps past the limit.
  EXPECT_EQ(time_.elapsed(), 600s);
  // Waiting is posted once for the whole wait and not again on each round.
  EXPECT_EQ(posted_, std::vector<backend::InstallProgress>{backend::progress::Waiting{}});
  // After giving up, the launcher must not be left marked as restarting, since it carries on
  // running.
  EXPECT_FALSE(shared_.restarting);
}

// The Two row also lists the launcher itself, which is left out of the names. Two names take
// "were", "them"; one takes "was", "it". The two ids of the Unknown row merge into a single
// "another app" in the singular.
INSTANTIATE_TEST_SUITE_P(
    Products, OtherJobsAfterTenMinutes,
    ::testing::Values(StillRunning{"Two",
                                   {"raded", "daduded", "vezuzorari"},
                                   "Vakro PDF, Vakro Photo were still installing. Answer or close any "
                                   "password prompt, let them finish or "
                                   "cancel them"},
                      StillRunning{"One",
                                   {"daduded"},
                                   "Vakro Photo was still installing. Answer or close any password prompt, "
                                   "let it finish or cancel it"},
                      StillRunning{"Unknown",
                                   {"zz-unknown", "zz-other"},
                                   "another app was still installing. Answer or close any password prompt, "
                                   "let it finish or cancel it"}),
    row_name<StillRunning>);

TEST_F(OtherJobsTest, GoesOnOnceTheOtherJobEndsAndMarksTheRestart) {
  run({"daduded", "vezuzorari"});
  // The hook takes the running_jobs lock, so the wait must have released it before it sleeps. The
  // job ends when the sleeps add up to exactly 300 ms; a polling step that skips that value would
  // leave it running until the time limit.
  time_.on_sleep = [this] {
    if (time_.elapsed() == 300ms) shared_.running_jobs.lock()->erase("daduded");
  };
  EXPECT_TRUE(wait_for_other_jobs(jobs()));
  EXPECT_TRUE(shared_.restarting);
  EXPECT_EQ(posted_.size(), 1u);
  // The wait ends with the very round in which the other job goes, although the launcher's own
  // entry is still in the map.
  EXPECT_EQ(time_.elapsed(), 300ms);
}

TEST_F(OtherJobsTest, PausedOrCancelledWhileWaiting) {
  run({"daduded"});
  // The pause arrives during the first sleep, so the wait has to look at the control again after
  // it.
  time_.on_sleep = [this] { control_ = net::kTransferPause; };
  EXPECT_EQ(wait_for_other_jobs(jobs()), std::unexpected("paused"));
  // The hook is still set and would turn this back into a pause at the first sleep. Getting
  // "cancelled" shows that the control is read before any sleeping.
  control_ = net::kTransferCancel;
  EXPECT_EQ(wait_for_other_jobs(jobs()), std::unexpected("cancelled"));
  EXPECT_FALSE(shared_.restarting);
}

TEST(SelfUpdateTexts, PlatformsAndFileVersions) {
  using model::PlatformArch;
  using model::PlatformOs;
  EXPECT_EQ(platform_text({.os = PlatformOs::Windows, .arch = PlatformArch::Arm64}), "Windows ARM64");
  EXPECT_EQ(platform_text({.os = PlatformOs::MacOs, .arch = PlatformArch::Arm64}), "macOS");
  EXPECT_EQ(platform_text({.os = PlatformOs::Linux, .arch = PlatformArch::RiscV64}), "Linux RISC-V");
  EXPECT_EQ(platform_text({.os = std::nullopt, .arch = PlatformArch::X64}), "unknown x64");
  EXPECT_EQ(target_file_version(*catalog::parse_version_tag("0.5.0")), "0.5.0.0");
  EXPECT_EQ(target_file_version(*catalog::parse_version_tag("0.5.0-rc.1")), std::nullopt);
  EXPECT_EQ(implied_package_kind(kinds::Package{.kind = model::PackageKind::Deb}), model::PackageKind::Deb);
  EXPECT_EQ(log_folder_error(std::make_error_code(std::errc::permission_denied)),
            "Could not create the log folder (Permission denied)");
}

// Reuses the job fixture for the request to install by hand, which works from the package an
// earlier run has staged.
class ManualInstall : public SelfUpdateJobTest {
 protected:
  // Runs the request with a spawn that records and succeeds. The installer argument is the path
  // the caller may already know; nullopt leaves the request to look for the staged one.
  std::expected<std::string, std::string> open(const std::optional<std::string>& installer) {
    ManualInstallSeams manual{
        .sources = seams().sources,
        .context = {.environment = [](std::string_view name) -> std::optional<std::string> {
          // SystemRoot is the one variable set here, and the full path of msiexec.exe checked
          // below is built from it.
          if (name == "SystemRoot") return "/c/Windows";
          return std::nullopt;
        }},
        .spawn = [this](platform::Command command) -> Outcome {
          started_.push_back(std::move(command));
          return {};
        }};
    return open_launcher_installer(dirs(), installer, manual);
  }
  // Stages source.msi directly, without running the job, so started_ stays empty until open() is
  // called.
  void stage() {
    const fs::path download = path("source.msi");
    ASSERT_TRUE(install::stage_pending_self_update("vezuzorari", offered_, entry_, download, exe(), dirs()));
  }
};

TEST_F(ManualInstall, OpensTheVerifiedStagedInstaller) {
  stage();
  const fs::path kept = dirs().data / "rollback" / "vezuzorari" / (*entry_.sha256 + ".msi");
  EXPECT_EQ(open(std::nullopt), "Windows Installer opened " + kept.string());
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].program, "/c/Windows/System32/msiexec.exe");
  // The command line is expected in raw_arguments and not in the argument list, with the kept copy
  // as the file to install.
  EXPECT_EQ(started_[0].raw_arguments, "/i " + kept.string());
  EXPECT_EQ(log().back(), "install manually: " + kept.string());
}

// Three requests that end in a folder: with nothing staged the download folder is shown, a given
// path leads to the folder that contains it, and a pending file above the size limit counts as no
// installer.
TEST_F(ManualInstall, ShowsAFolderWithoutAVerifiedInstaller) {
  EXPECT_EQ(open(std::nullopt), "Opened " + (dirs().cache / "downloads").string());
  EXPECT_EQ(open("/tmp/given/x.msi"), "Opened /tmp/given");
  stage();
  std::string text = read_file(pending());
  // The staged record and its package are in order; the padding alone takes the file one byte over
  // the limit and makes the request fall back to the folder.
  text.resize(kMaxPendingBytes + 1, ' ');
  std::ofstream(pending(), std::ios::binary) << text;
  EXPECT_EQ(open(std::nullopt), "Opened " + (dirs().cache / "downloads").string());
  ASSERT_EQ(started_.size(), 3u);
  // The second command belongs to the request with a given path: explorer gets the parent folder,
  // not the installer file.
  EXPECT_EQ(started_[1].program, "explorer");
  EXPECT_EQ(started_[1].arguments, std::vector<std::string>{"/tmp/given"});
  EXPECT_EQ(log().back(), "install manually: no verified installer; showing the folder");
}

}  // namespace
}  // namespace vakro::instance
