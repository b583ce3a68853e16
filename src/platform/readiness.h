#pragma once
// Waiting on several descriptors at once (pipes from children, an EventFd
// that another thread signals). Any thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace vakro::platform {

// Waits until at least one of `descriptors` can be read without blocking
// (data, its end, or an error on it), for at most `timeout` (none: no
// limit). Which are ready, in the order given; all false when the time ran
// out. A wait interrupted by a signal ends early with none ready.
[[nodiscard]] std::expected<std::vector<bool>, std::error_code> wait_readable(
    std::span<const int> descriptors, std::optional<std::chrono::milliseconds> timeout);

}  // namespace vakro::platform
