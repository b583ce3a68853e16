#pragma once
// Waiting for a process that is not this one's child, as the update helper
// waits for the launcher: through a pidfd, so a process id reused meanwhile
// is never mistaken for the launcher. An ended process that its parent has
// not reaped yet counts as ended. Any thread.
#include <chrono>
#include <cstdint>

namespace vakro::platform {

// True once the process has ended (or never ran), false when `timeout`
// passed first.
[[nodiscard]] bool wait_for_process_exit(std::uint32_t process_id, std::chrono::milliseconds timeout);

// Whether the process still runs.
[[nodiscard]] bool process_running(std::uint32_t process_id);

}  // namespace vakro::platform
