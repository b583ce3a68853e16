#include "platform/open_uri.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace vakro::platform {
namespace {

std::mutex reap_mutex;
std::vector<pid_t> running;

void reap_finished() {
  std::erase_if(running, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

std::expected<void, std::string> open_uri(std::string_view uri) {
  if (uri.empty() || uri.front() == '-') return std::unexpected(std::string("not an address"));
  std::string program = "xdg-open";
  std::string argument(uri);
  char* argv[] = {program.data(), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  const std::lock_guard lock(reap_mutex);
  reap_finished();
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  running.push_back(pid);
  return {};
}

}  // namespace vakro::platform
