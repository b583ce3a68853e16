#pragma once
// A machine of the test's own for the Windows Installer tests: the registry
// stand-in and local application data in a temporary folder, the Program
// Files folders beside the build's stand-in Windows folder replaced by
// folders of the test, and a scenario file the stand-ins read.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "backend/worker_registry.h"
#include "install/child_process.h"
#include "platform/windows_environment.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"

namespace vakro::install {

class InstallerFixture : public ::testing::Test {
 protected:
  InstallerFixture() {
    for (const char* folder : {"data", "tmp", "Program Files", "Program Files (x86)"}) {
      std::filesystem::create_directories(path(folder));
    }
    environment_.set("XDG_DATA_HOME", path("data").c_str());
    environment_.set("TMPDIR", path("tmp").c_str());
    environment_.set("ProgramW6432", path("Program Files").c_str());
    environment_.set("ProgramFiles", path("Program Files").c_str());
    environment_.set("ProgramFiles(x86)", path("Program Files (x86)").c_str());
    environment_.set("SystemRoot", nullptr);
    environment_.set("VAKRO_STANDIN_SCENARIO", path("scenario.txt").c_str());
    scenario("approval: owner window\n");
  }
  ~InstallerFixture() override { workers_.drain(); }

  std::filesystem::path path(std::string_view name) const { return folder_.path() / name; }
  static std::filesystem::path package(std::string_view name) {
    return std::filesystem::path(VAKRO_TEST_PACKAGES) / (std::string(name) + ".msi");
  }
  void scenario(std::string_view rules) const { std::ofstream(path("scenario.txt")) << rules; }
  ChildContext context() {
    return {.environment = platform::windows_environment(platform::process_environment()),
            .workers = &workers_};
  }
  // Where a per-user install puts the app.
  std::filesystem::path per_user_app(std::string_view folder, std::string_view exe) const {
    return path("data") / "Programs" / folder / exe;
  }
  std::filesystem::path per_machine_app(std::string_view folder, std::string_view exe) const {
    return path("Program Files") / folder / exe;
  }

  test_support::TemporaryFolder folder_;
  test_support::Environment environment_;
  backend::WorkerRegistry workers_;
};

}  // namespace vakro::install
