/*
 * Checks the background worker that examines the machine and posts what it found as backend
 * events. It runs when a backend is made and again on each RefreshProfile request, with a shared
 * flag that keeps a second run from starting beside the first. With the signed channel it posts
 * the machine profile first, then an install state and a download state for each product. Without
 * it, old partial downloads are deleted and the profile is left out. The tests script the detected
 * installs, drain the threads and compare the events taken.
 */
#include "backend/profile_worker.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "probe/machine_probe.h"
#include "probe/profile.h"

namespace vakro::backend {
namespace {

using namespace testing;
using Events = std::vector<BackendEvent>;

class ProfileWorker : public BackendTest {};

TEST_F(ProfileWorker, RunsOnceAtATimeHoweverOftenItIsAsked) {
  auto backend = settled_backend();
  // Counted after settling, because making the backend has already started workers of its own.
  const int before = workers.started;
  // The closed gate holds the first run inside detection, so the second request surely meets a run
  // in progress. It has to open again before the drain, or that run couldn't end.
  services->detection.close();
  backend->dispatch_request(requests::RefreshProfile{});
  backend->dispatch_request(requests::RefreshProfile{});
  EXPECT_TRUE(backend->shared()->profile_running);
  services->detection.open();
  workers.drain();
  EXPECT_EQ(workers.started, before + 1);
  EXPECT_FALSE(backend->shared()->profile_running);

  // A refresh whose thread cannot start leaves the next one free to run.
  workers.refuse = true;
  backend->dispatch_request(requests::RefreshProfile{});
  EXPECT_FALSE(backend->shared()->profile_running);
  workers.refuse = false;
  backend->dispatch_request(requests::RefreshProfile{});
  workers.drain();
  // The refused start isn't counted: one run from the pair of requests and one from the last make
  // two.
  EXPECT_EQ(workers.started, before + 2);
}

TEST_F(ProfileWorker, PublishesTheProfileThenEachInstallThenEachDownload) {
  services->installed = {{"daduded", DetectedInstall{.location = "C:\\d.exe"}},
                         {"zuzadov", DetectedInstall{.location = "C:\\z.exe"}}};
  // Not a settled backend, since the events of its first run are the ones to be compared.
  auto backend = std::make_unique<Backend>(options());
  Events taken = events_after_workers(*backend);
  // One profile, three install states and three download states.
  ASSERT_EQ(taken.size(), 7u);
  const auto* profile = std::get_if<events::MachineProfile>(&taken.front());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(probe::profile_from_json(profile->json), probe::machine_profile_snapshot());
  EXPECT_EQ(std::vector(taken.begin() + 1, taken.end()),
            (Events{events::InstalledState{"daduded", DetectedInstall{.location = "C:\\d.exe"}},
                    events::InstalledState{"raded", std::nullopt},
                    events::InstalledState{"zuzadov", DetectedInstall{.location = "C:\\z.exe"}},
                    events::DownloadReady{"daduded", false}, events::DownloadReady{"raded", false},
                    events::DownloadReady{"zuzadov", false}}));

  // A copy that is gone loses its entry.
  services->installed.erase("zuzadov");
  backend->dispatch_request(requests::RefreshProfile{});
  taken = events_after_workers(*backend);
  // Index 3 is the third product: the profile is at 0, daduded at 1 and raded at 2.
  EXPECT_EQ(taken.at(3), BackendEvent(events::InstalledState{"zuzadov", std::nullopt}));
  // The map holds only copies that were found, so raded has no entry even though an empty state
  // was posted for it.
  EXPECT_EQ(backend->shared()->detected_installs.copy(),
            (ProductMap<DetectedInstall>{{"daduded", DetectedInstall{.location = "C:\\d.exe"}}}));
}

// Without the signed-channel flag old downloads are swept and no profile is posted.
TEST_F(ProfileWorker, OnTheFeedRoadSweepsOldDownloadsInstead) {
  brand = three_products(false);
  const fs::path downloads = path("local/VeZuzorari/downloads");
  fs::create_directories(downloads);
  // The time is set after the file is written and closed, as writing would make it new again.
  const auto aged = [&](const char* name, int days) {
    std::ofstream(downloads / name) << "part";
    fs::last_write_time(downloads / name, fs::file_time_type::clock::now() - std::chrono::days(days));
  };
  // The two ages lie on either side of the limit: 31 days is swept and 29 days is kept.
  aged("x.msi.2048.part", 31);
  aged("y.msi.2048.part", 29);
  auto backend = std::make_unique<Backend>(options());
  const Events taken = events_after_workers(*backend);
  EXPECT_FALSE(std::holds_alternative<events::MachineProfile>(taken.front()));
  EXPECT_EQ(taken.size(), 6u);
  EXPECT_FALSE(fs::exists(downloads / "x.msi.2048.part"));
  EXPECT_TRUE(fs::exists(downloads / "y.msi.2048.part"));
}

// With no products there is nothing to post for installs or downloads, but the profile doesn't
// depend on the catalogue and still comes.
TEST_F(ProfileWorker, AnEmptyCatalogueGivesTheProfileAlone) {
  brand.products.clear();
  auto backend = std::make_unique<Backend>(options());
  const Events taken = events_after_workers(*backend);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<events::MachineProfile>(taken.front()));
}

}  // namespace
}  // namespace vakro::backend
