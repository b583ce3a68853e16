/*
 * Builds one pollfd for each descriptor in the caller's order, polls once, and returns flags at
 * the same positions.
 */
#include "platform/readiness.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vakro::platform {

std::expected<std::vector<bool>, std::error_code> wait_readable(
    std::span<const int> descriptors, std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> entries;
  entries.reserve(descriptors.size());
  for (const int fd : descriptors) entries.push_back({.fd = fd, .events = POLLIN, .revents = 0});
  // Only a missing timeout becomes -1, poll's value for no limit; a negative one becomes 0.
  const int wait_ms = timeout ? static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, INT_MAX)) : -1;
  std::vector<bool> ready(descriptors.size(), false);
  if (::poll(entries.data(), entries.size(), wait_ms) < 0) {
    if (errno == EINTR) return ready;
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  // Flags other than POLLIN count too: poll reports POLLHUP and POLLERR unasked, so a closed pipe
  // wakes its reader.
  for (std::size_t i = 0; i < entries.size(); ++i) ready[i] = entries[i].revents != 0;
  return ready;
}

}  // namespace vakro::platform
