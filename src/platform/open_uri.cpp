#include "platform/open_uri.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/thread_start.h"

extern char** environ;

namespace vakro::platform {
namespace {

constexpr std::string_view kLogTarget = "VakroLauncher::open";

// xdg-open's exit codes for "a required tool could not be found" and "the
// action failed".
constexpr int kNoToolFound = 3;

// The threads that wait for openers. An ended one is joined when the next
// opener starts; never destroyed, so leaving the process does not wait for
// an opener that still runs (one may wait for its browser to close).
struct Waiters {
  struct Waiter {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::mutex mutex;
  std::vector<Waiter> waiters;  // guarded by mutex

  static Waiters& instance() {
    static auto* const made = new Waiters;
    return *made;
  }
};

OpenFailed how_it_ended(int status) {
  if (WIFSIGNALED(status)) {
    return {OpenFailure::Failed, fmt::format("{} ended on signal {}", kOpenerProgram, WTERMSIG(status))};
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return {code == kNoToolFound ? OpenFailure::NoBrowser : OpenFailure::Failed,
          fmt::format("{} ended with code {}", kOpenerProgram, code)};
}

void wait_for_opener(pid_t pid, const OpenerEnded& on_failure) {
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return;  // someone else reaped it: nothing to tell
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (on_failure) on_failure(how_it_ended(status));
}

void watch(pid_t pid, OpenerEnded on_failure) {
  Waiters& all = Waiters::instance();
  const std::lock_guard lock(all.mutex);
  std::erase_if(all.waiters, [](const Waiters::Waiter& waiter) { return waiter.ended->load(); });
  auto ended = std::make_shared<std::atomic<bool>>(false);
  try {
    all.waiters.push_back(
        {start_thread({.name = "vakro-opener",
                       .log_target = std::string(kLogTarget),
                       .body =
                           [pid, on_failure = std::move(on_failure), ended](std::stop_token) {
                             wait_for_opener(pid, on_failure);
                             ended->store(true);
                           },
                       .on_fault = [ended] { ended->store(true); }}),
         ended});
  } catch (const std::system_error& error) {
    // Unwatched, the opener stays a zombie until the process ends; that is all.
    log::warn(kLogTarget, "no thread to wait for {} ({})", kOpenerProgram, error.what());
  }
}

}  // namespace

std::expected<void, OpenFailed> open_uri(std::string_view uri, OpenerEnded on_failure) {
  if (uri.empty() || uri.front() == '-')
    return std::unexpected(OpenFailed{OpenFailure::NotAnAddress, "not an address"});
  std::string program(kOpenerProgram);
  std::string argument(uri);
  char* argv[] = {program.data(), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    const std::string detail = fmt::format("{}: {}", kOpenerProgram, std::strerror(error));
    return std::unexpected(
        OpenFailed{error == ENOENT ? OpenFailure::NoOpener : OpenFailure::OpenerBroken, detail});
  }
  watch(pid, std::move(on_failure));
  return {};
}

}  // namespace vakro::platform
