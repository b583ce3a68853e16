// The failed-update report the update script leaves, and the download-cache worker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "backend/update_failure_report.h"
#include "base/log.h"
#include "platform/windows_environment.h"
#include "services_fixture.h"
#include "support/child_process.h"
#include "support/named_rows.h"
#include "support/read_file.h"
#include "support/scoped_environment.h"
#include "support/staying_child.h"

namespace vakro::backend::testing {
namespace {

using rows::PrintTo;
using rows::row_name;

// The first line with text is the reason, the next the log path, and key=value lines follow; blank
// lines and outer spaces are dropped. code=0 and an empty installer both count as absent, so the
// summary has no bracketed code.
TEST(UpdateFailureReport, ReadsTheScriptsLinesLeniently) {
  const std::optional<UpdateFailureReport> report = parse_update_failure_report(
      "\r\n Installer refused \r\nC:\\Temp\\msi.log\r\ncode=0\r\ntag=0.4.203\r\ninstaller=\r\n");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, (UpdateFailureReport{.reason = "Installer refused",
                                          .log = "C:\\Temp\\msi.log",
                                          .tag = "0.4.203",
                                          .installer = std::nullopt,
                                          .code = std::nullopt}));
  EXPECT_EQ(format_update_failure(*report), "Update to r3 failed");
}

// A code is taken whole or not at all, within the range of a 32-bit signed integer: -2147483648 is
// kept, 2147483648 is one too many, and 16x3 does not become 16. A later code line replaces an
// earlier one, so 1603 followed by 0 leaves none.
TEST(UpdateFailureReport, CodesAndVersionsAsTheSummaryShowsThem) {
  struct Row {
    std::string text;
    std::optional<std::int32_t> code;
    std::string summary;
  };
  // The lowest code is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int,
  // and the minus sign is applied only after the literal has its type.
  const std::vector<Row> rows{
      {"refused\ncode=1603\ntag=0.4.203", 1603, "Update to r3 failed (Windows Installer code 1603)"},
      {"refused\ncode=-2147483648", -2147483647 - 1, "Update failed (Windows Installer code -2147483648)"},
      {"refused\ncode=+1618\ntag=0.4.200", 1618, "Update to 0.4.2 failed (Windows Installer code 1618)"},
      {"refused\ncode=2147483648", std::nullopt, "Update failed"},
      {"refused\ncode=16x3", std::nullopt, "Update failed"},
      {"refused\ncode=0x10", std::nullopt, "Update failed"},
      {"refused\ncode=", std::nullopt, "Update failed"},
      {"refused\ncode=1603\ncode=0", std::nullopt, "Update failed"},
  };
  for (const Row& row : rows) {
    const std::optional<UpdateFailureReport> report = parse_update_failure_report(row.text);
    // A code that can't be read costs only the code: the report itself must still come through.
    ASSERT_TRUE(report.has_value()) << row.text;
    EXPECT_EQ(report->code, row.code) << row.text;
    EXPECT_EQ(format_update_failure(*report), row.summary) << row.text;
  }
}

// A report needs at least a reason, so spaces, tabs and line ends alone amount to an empty file.
TEST(UpdateFailureReport, BlankLinesOnlyGiveNoReport) {
  EXPECT_EQ(parse_update_failure_report(""), std::nullopt);
  EXPECT_EQ(parse_update_failure_report(" \r\n\t\r\n\r\n"), std::nullopt);
}

// The report is set before the backend is built, because it is taken during start-up.
TEST_F(ServicesTest, AFailedLauncherUpdateIsReportedOnceAtStart) {
  launcher->failure_report = parse_update_failure_report(
      "Installer "
      "refused\r\nC:\\Temp\\msi.log\r\ncode=1603\r\ntag=0.4.203\r\ninstaller=C:\\VeZuzorari\\launcher."
      "msi\r\n");
  // Built by hand, since launcher_backend() would throw away the start-up events this test reads.
  BackendOptions made = options();
  made.services = launcher;
  Backend backend(std::move(made));
  workers.drain();
  std::vector<events::SelfUpdateFailed> reported;
  for (BackendEvent& event : backend.take_events())
    if (auto* failed = std::get_if<events::SelfUpdateFailed>(&event)) reported.push_back(std::move(*failed));
  ASSERT_EQ(reported.size(), 1u);
  // The reason appears in the English half only, while both halves give the log path. The code
  // travels as a field and is not in the text.
  EXPECT_EQ(reported[0], (events::SelfUpdateFailed{
                             .text = "The Vakro Launcher update did not finish: Installer refused. Details: "
                                     "C:\\Temp\\msi.log / لم يكتمل تحديث Vakro Launcher. التفاصيل في السجل: "
                                     "C:\\Temp\\msi.log",
                             .version = "r3",
                             .installer = "C:\\VeZuzorari\\launcher.msi",
                             .code = 1603}));
}

class CacheActionTest : public ServicesTest {
 protected:
  events::DownloadCacheState clear(Backend& backend) {
    // Called directly rather than through a request, so the answer is in the queue on return and
    // no worker has to be drained.
    launcher->run_cache_action({.downloads_folder = backend.dirs().cache / "downloads",
                                .shared = backend.shared(),
                                .action = requests::kClearCache});
    // Straight from the queue: a poll would start the waiting job.
    std::vector<BackendEvent> events = std::exchange(*backend.shared()->events.lock(), {});
    EXPECT_EQ(events.size(), 1u);
    return std::get<events::DownloadCacheState>(events.at(0));
  }
};

TEST_F(CacheActionTest, ClearingWaitsForNoJobAndSparesFoldersAndLinks) {
  auto backend = launcher_backend();
  const fs::path folder = backend->dirs().cache / "downloads";
  fs::create_directories(folder / "kept-folder");
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // they are counted.
  std::ofstream(folder / "photo.msi") << "12345";
  std::ofstream(folder / "photo.msi.10.part") << "12";
  // Following this link would count the five bytes of photo.msi twice.
  fs::create_symlink(folder / "photo.msi", folder / "link.msi");

  // A job that only waits is enough to refuse; it is put in the queue by hand so that nothing
  // starts it.
  backend->shared()->jobs.lock()->waiting.push_back({.product = product_ref(product(0))});
  const events::DownloadCacheState refused = clear(*backend);
  EXPECT_EQ(refused.message, "Downloads are active; cache clearing is unavailable.");
  EXPECT_TRUE(refused.downloads_active);
  // 5 bytes of photo.msi and 2 of the part file; the folder and the link add nothing. A refusal
  // still reports the size.
  EXPECT_EQ(refused.total_bytes, 7u);
  EXPECT_TRUE(fs::exists(folder / "photo.msi"));

  backend->shared()->jobs.lock()->waiting.clear();
  const events::DownloadCacheState cleared = clear(*backend);
  EXPECT_EQ(cleared.message, std::nullopt);
  EXPECT_FALSE(cleared.downloads_active);
  EXPECT_EQ(cleared.total_bytes, 0u);
  EXPECT_EQ(cleared.folder, folder.string());
  EXPECT_FALSE(fs::exists(folder / "photo.msi"));
  EXPECT_FALSE(fs::exists(folder / "photo.msi.10.part"));
  EXPECT_TRUE(fs::is_directory(folder / "kept-folder"));
  // is_symlink looks at the link itself, whose target is gone by now; exists() would follow it and
  // say false.
  EXPECT_TRUE(fs::is_symlink(folder / "link.msi"));
}

TEST_F(CacheActionTest, ARunningJobAlsoHoldsClearingBack) {
  auto backend = launcher_backend();
  const fs::path folder = backend->dirs().cache / "downloads";
  fs::create_directories(folder);
  std::ofstream(folder / "photo.msi") << "12345";
  // Running jobs are kept apart from waiting ones, so the refusal has to look at both. The entry
  // alone counts: no job is really at work.
  backend->shared()->running_jobs.lock()->insert_or_assign(product(1), std::make_shared<JobControl>(0));
  const events::DownloadCacheState refused = clear(*backend);
  EXPECT_TRUE(refused.downloads_active);
  EXPECT_TRUE(fs::exists(folder / "photo.msi"));
}

// The desktop's opener as the test gives it: none at all, or a script.
struct OpenRow {
  std::string_view name;
  std::optional<std::string_view> opener;  // the body of xdg-open; none: not installed
  std::optional<std::string> failure;      // why the folder did not open; none: it did
};

class CacheOpenTest : public CacheActionTest {
 protected:
  // Opens the downloads folder through explorer.exe, with `opener` (none:
  // no xdg-open at all) and the launcher's wait for explorer; the events
  // straight from the queue. Explorer's own wait for the opener outlasts
  // every opener here, so only the launcher's can end a wait early.
  std::vector<BackendEvent> open(const std::optional<std::string>& opener, std::chrono::nanoseconds wait) {
    std::ofstream(path("scenario.txt")) << "explorer: wait 600000\n";
    environment.set("VAKRO_STANDIN_SCENARIO", path("scenario.txt").c_str());
    fs::create_directories(path("opener"));
    if (opener) {
      // The script first writes its argument to `opened`, with no line end, so that a test can
      // compare the whole file with the folder's path; the opener's own lines run after that.
      std::ofstream(path("opener/xdg-open"))
          << "#!/bin/sh\nprintf '%s' \"$1\" > '" << path("opened").string() << "'\n"
          << *opener << "\n";
      fs::permissions(path("opener/xdg-open"), fs::perms::owner_all);
    }
    // PATH holds this one directory, so an xdg-open installed on the machine is not found and the
    // row without an opener really has none.
    environment.set("PATH", path("opener").c_str());
    LauncherServicesOptions made = services_options();
    // The child's environment is read from the process here, so the scenario and PATH must be set
    // before this point.
    made.children = install::ChildContext{
        .environment = platform::windows_environment(platform::process_environment()), .workers = &workers};
    made.folder_opener_wait = wait;
    launcher = std::make_shared<TestServices>(std::move(made));
    backend = launcher_backend();
    launcher->run_cache_action(
        {.downloads_folder = folder(), .shared = backend->shared(), .action = requests::kOpenCacheFolder});
    return std::exchange(*backend->shared()->events.lock(), {});
  }
  // Usable only after open(), which creates the backend.
  fs::path folder() const { return backend->dirs().cache / "downloads"; }

  test_support::Environment environment;
  std::unique_ptr<Backend> backend;
};

// WithParamInterface rather than TestWithParam, which would bring in a second ::testing::Test
// base.
class CacheOpen : public CacheOpenTest, public ::testing::WithParamInterface<OpenRow> {};

// Explorer ends once the desktop's opener has: that end, when it comes
// within the wait, tells whether the folder opened, and a failure is
// shown, not only kept. The waits outlast any slow start here.
TEST_P(CacheOpen, AFolderThatDoesNotOpenIsToldWithWhy) {
  const OpenRow& row = GetParam();
  log::Capture log;
  const std::vector<BackendEvent> events =
      open(row.opener ? std::optional<std::string>(*row.opener) : std::nullopt, std::chrono::minutes(10));
  EXPECT_TRUE(fs::is_directory(folder()));
  if (row.opener) {
    // Shows that the opener really ran and got the path unchanged.
    EXPECT_EQ(test_support::read_file(path("opened")), folder().string());
  }
  ASSERT_FALSE(events.empty());
  // The cache state comes last in every row; a failure puts a notice before it, and both carry the
  // same reason.
  EXPECT_EQ(std::get<events::DownloadCacheState>(events.back()).message, row.failure);
  if (!row.failure) {
    EXPECT_EQ(events.size(), 1u);
    return;
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0],
            BackendEvent(events::Notice{"Couldn't open " + folder().string() + ": " + *row.failure}));
  EXPECT_TRUE(log.contains(log::Level::Warn, kLogTarget, folder().string() + ": " + *row.failure));
}

// A file manager in the foreground keeps its opener, and explorer with it:
// past the launcher's wait the open counts as started, and the cache state
// answers while they still run.
TEST_F(CacheOpenTest, AnOpenerThatStaysCountsAsStartedAndTheStateAnswers) {
  test_support::StayingChild staying(path("staying"));
  log::Capture log;
  const std::vector<BackendEvent> events = open(staying.lines(), std::chrono::milliseconds(20));
  EXPECT_FALSE(staying.has_ended()) << "the state waited for the opener's end";
  EXPECT_EQ(events, (std::vector<BackendEvent>{events::DownloadCacheState{
                        .folder = folder().string(), .message = std::nullopt, .total_bytes = 0}}));
  EXPECT_FALSE(log.contains(log::Level::Warn, kLogTarget, folder().string()));
  // The launcher waited only 20 ms, so the script may not have got as far as its pid yet. Once the
  // pid is there, `opened` has been written too, since the script writes that first.
  const std::string pid = test_support::wait_for_file(staying.pid(), std::chrono::minutes(1));
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(test_support::process_gone(std::stoi(pid)));
  EXPECT_EQ(test_support::read_file(path("opened")), folder().string());
  // The child must be let go before the drain, which is expected to last until it has ended.
  staying.release();
  workers.drain();
  EXPECT_TRUE(staying.has_ended());
}

// Here the downloads folder itself is a link to a real directory. The expected reason has no
// explorer prefix, unlike those of the opener rows, and no opener is set up.
TEST_F(CacheActionTest, AFolderThatIsALinkIsNotOpenedAndThatIsShown) {
  auto backend = launcher_backend();
  const fs::path folder = backend->dirs().cache / "downloads";
  fs::create_directories(path("elsewhere"));
  fs::create_directories(folder.parent_path());
  fs::create_directory_symlink(path("elsewhere"), folder);
  launcher->run_cache_action(
      {.downloads_folder = folder, .shared = backend->shared(), .action = requests::kOpenCacheFolder});
  const std::vector<BackendEvent> events = std::exchange(*backend->shared()->events.lock(), {});
  const std::string why = "The download cache must be a real directory, not a link.";
  EXPECT_EQ(events, (std::vector<BackendEvent>{
                        events::Notice{"Couldn't open " + folder.string() + ": " + why},
                        events::DownloadCacheState{.folder = folder.string(), .message = why}}));
}

// Exit code 3 has a wording of its own; another failing code, here 4, is shown as the number. Only
// the row without a failure expects a single event.
INSTANTIATE_TEST_SUITE_P(
    Openers, CacheOpen,
    ::testing::Values(OpenRow{"NoOpener", std::nullopt, "explorer: xdg-open was not found"},
                      OpenRow{"NoFileManager", "exit 3",
                              "explorer: xdg-open found no program that opens folders"},
                      OpenRow{"OpenerGaveUp", "exit 4", "explorer: xdg-open ended with code 4"},
                      OpenRow{"Opened", "exit 0", std::nullopt}),
    row_name<OpenRow>);

}  // namespace
}  // namespace vakro::backend::testing
