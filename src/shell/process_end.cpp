#include "shell/process_end.h"

#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "shell/logging.h"

namespace vakro::shell {

void exit_launcher() {
  log::info(kShellTarget, "Vakro Launcher exits");
  std::_Exit(0);
}

Sleep real_sleep() {
  return [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
}

void quit_watchdog(const Sleep& sleep) {
  sleep(std::chrono::seconds(3));
  log::warn(kShellTarget, "the window did not close after Quit: exiting");
  exit_launcher();
}

void start_quit_watchdog() {
  // The process ends through this thread or before it; nothing owns it.
  (void)start_detached_thread("quit-watchdog", [] { quit_watchdog(real_sleep()); });
}

}  // namespace vakro::shell
