/*
 * Starts an Xvfb child, reads the display number it reports over a pipe and points DISPLAY at it;
 * the destructor stops the child and puts the old value back. Failures in the constructor don't
 * throw but leave a reason text, so a caller checks running() before it uses the display. DISPLAY
 * belongs to the whole process, so fixtures that overlap change it for each other.
 */
#include "support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace vakro::test_support {

XvfbDisplay::XvfbDisplay(const std::vector<std::string>& extra_arguments, const std::string& screen) {
  if (const char* old = std::getenv("DISPLAY")) previous_display_ = old;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    reason_ = "no pipe";
    return;
  }
  // The writing end must survive exec in the child only.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy at descriptor 3 stays open across exec, while the pipe's own two ends close there.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                screen, "-nolisten",  "tcp", "-noreset"};
  args.insert(args.end(), extra_arguments.begin(), extra_arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int error = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (error != 0) {
    reason_ = std::string("Xvfb did not start: ") + std::strerror(error);
    ::close(fds[0]);
    // Without a child the destructor must neither signal nor wait.
    pid_ = -1;
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fds[0], POLLIN, 0};
    // The short wait lets the loop look at the deadline again while Xvfb is silent.
    if (::poll(&wait, 1, 200) <= 0) continue;
    char c = 0;
    const ssize_t got = ::read(fds[0], &c, 1);
    // Reading "99" and a newline gives ":99"; end of file also stops the loop.
    if (got <= 0 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (number.empty()) {
    reason_ = "Xvfb gave no display number";
    return;
  }
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // An empty optional means DISPLAY was unset before, which differs from set but empty.
  if (previous_display_) {
    ::setenv("DISPLAY", previous_display_->c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

const XvfbDisplay& program_display() {
  static const XvfbDisplay display;
  if (display.running()) ::setenv("DISPLAY", display.display().c_str(), 1);
  return display;
}

}  // namespace vakro::test_support
