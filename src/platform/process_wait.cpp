/*
 * Turns a process id into a pidfd and polls that descriptor until the process ends or the deadline
 * passes. The running test is the same wait with no time to spend.
 */
#include "platform/process_wait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vakro::platform {
namespace {

// -1 when there is no such process.
int open_pidfd(std::uint32_t process_id) {
  // Zero names no process here, and an id above 0x7fffffff would turn negative as a pid_t.
  if (process_id == 0 || process_id > 0x7fffffff) return -1;
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process_id), 0));
}

}  // namespace

bool wait_for_process_exit(std::uint32_t process_id, std::chrono::milliseconds timeout) {
  const int fd = open_pidfd(process_id);
  if (fd < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    // Worked out anew each round, so signals do not stretch the wait. A deadline missed by 3 ms
    // gives 0, not -3, which poll would take as no limit.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready > 0) {
      ended = true;
      break;
    }
    if (ready == 0 || errno != EINTR) break;
  }
  ::close(fd);
  return ended;
}

bool process_running(std::uint32_t process_id) {
  return !wait_for_process_exit(process_id, std::chrono::milliseconds(0));
}

}  // namespace vakro::platform
