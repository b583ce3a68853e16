#pragma once
// A child that never ends by itself while the test looks: shell lines that
// wait until the test releases them. They give up after a minute, so a test
// whose code under test waits for the child's end still ends, and that end
// shows: the lines leave an "ended" mark as they go.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace vakro::test_support {

class StayingChild {
 public:
  // The marks go into `folder`, made if need be.
  explicit StayingChild(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }
  StayingChild(const StayingChild&) = delete;
  StayingChild& operator=(const StayingChild&) = delete;
  // Whatever happened, the child is let go.
  ~StayingChild() { release(); }

  // For the end of a shell script: the child's process id into pid(), then
  // the wait, then the mark.
  [[nodiscard]] std::string lines() const {
    return "echo $$ > '" + pid().string() + "'\ni=0\nwhile [ ! -e '" + release_file().string() +
           "' ] && [ $i -lt 1200 ]; do /bin/sleep 0.05; i=$((i + 1)); done\n: > '" + ended().string() + "'\n";
  }

  void release() const { std::ofstream(release_file()) << "go"; }
  [[nodiscard]] bool has_ended() const { return std::filesystem::exists(ended()); }
  [[nodiscard]] std::filesystem::path pid() const { return folder_ / "staying.pid"; }
  [[nodiscard]] std::filesystem::path ended() const { return folder_ / "staying.ended"; }

 private:
  [[nodiscard]] std::filesystem::path release_file() const { return folder_ / "staying.release"; }

  std::filesystem::path folder_;
};

}  // namespace vakro::test_support
