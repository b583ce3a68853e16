/*
 * Runs a dbus-daemon as a child, learns its address through a pipe on its standard output and
 * publishes that in the process's environment. The constructor and start() both go through
 * launch(), and pid_ tells stop() whether there is a child to end. The destructor undoes it all,
 * whether or not the daemon came up.
 */
#include "support/session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace vakro::test_support {

SessionBus::SessionBus(bool restartable) {
  // Read before any early return, because the destructor restores or unsets the variable in every
  // case.
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = old;
  std::string listen;
  if (restartable) {
    std::string pattern = "/tmp/vakro-bus-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    listen = "unix:path=" + folder_ + "/bus";
  }
  if (launch(listen)) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

bool SessionBus::launch(const std::string& listen) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the daemon; the copy made on descriptor 1 stays open
  // there.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
  if (!listen.empty()) args.push_back("--address=" + listen);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int error = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed next, or a daemon that dies early would never show as end of
  // file on the pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (error != 0) {
    pid_ = -1;
    ::close(fds[0]);
    return false;
  }
  std::string address;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fds[0], POLLIN, 0};
    // Short waits let the loop look at the deadline again while the daemon is silent.
    if (::poll(&wait, 1, 200) <= 0) continue;
    char c = 0;
    if (::read(fds[0], &c, 1) <= 0 || c == '\n') break;
    address.push_back(c);
  }
  ::close(fds[0]);
  // pid_ stays set here, so stop() can still end a daemon that printed nothing.
  if (address.empty()) return false;
  // The daemon prints its address with a ",guid=" of its own: the address
  // clients use is the listening one.
  address_ = listen.empty() ? address : listen;
  return true;
}

void SessionBus::stop() {
  // kill() with 0 or -1 would signal whole groups of processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool SessionBus::start() {
  if (folder_.empty()) return false;
  stop();
  ::unlink((folder_ + "/bus").c_str());
  return launch("unix:path=" + folder_ + "/bus");
}

SessionBus::~SessionBus() {
  stop();
  // The socket goes first, since rmdir removes only an empty folder.
  if (!folder_.empty()) {
    ::unlink((folder_ + "/bus").c_str());
    ::rmdir(folder_.c_str());
  }
  if (previous_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace vakro::test_support
