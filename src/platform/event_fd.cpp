/*
 * Wraps a non-blocking eventfd whose counter adds up signals until one drain reads it back to
 * zero, so several signals are cleared together.
 */
#include "platform/event_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vakro::platform {

std::expected<EventFd, std::error_code> EventFd::create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return EventFd(FileHandle(fd));
}

void EventFd::signal() const {
  const std::uint64_t one = 1;
  while (::write(handle_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void EventFd::drain() const {
  std::uint64_t count = 0;
  // With the counter at zero the read fails with EAGAIN, which ends the loop.
  while (::read(handle_.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace vakro::platform
