#pragma once
// The one way the launcher starts a thread of its own. The body runs under a
// guard: an exception that escapes it is logged as "internal error: " and
// ends that thread only, after which the thread's own guard runs, so a job
// can post its failure event and the window never waits for it. Any thread.
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace vakro::platform {

using ThreadBody = std::move_only_function<void(std::stop_token)>;
// Runs on the faulted thread after the fault was logged; an exception from
// it is logged too and goes no further.
using FaultGuard = std::move_only_function<void()>;

struct ThreadStart {
  // The thread's name (the system keeps 15 bytes); empty keeps the default.
  std::string name{};
  // The log target of the "internal error: " record.
  std::string log_target = "VakroLauncher::threads";
  ThreadBody body{};
  FaultGuard on_fault{};
  // Work nobody waits on frame by frame (decoding pictures) runs at a
  // lower priority (ten nice steps down), so the window thread gets a
  // processor first.
  bool background = false;
};

// "{type}: {message}" of the exception being handled, or the bare type.
[[nodiscard]] std::string describe_current_exception();

// "internal error: {description}" as an error record of `target`, or on
// standard error after "vezuzorari: " when that record is filtered out.
void report_internal_error(std::string_view target, std::string_view description);

// Runs `body` with the guard described above, on the calling thread. True
// when the body returned, false when it ended on an exception.
bool run_guarded(std::string_view log_target, const std::function<void()>& body,
                 FaultGuard* on_fault = nullptr);

// Starts the thread. Throws std::system_error, as std::jthread does, when the
// system cannot start one; the body and its guard are then destroyed unrun.
[[nodiscard]] std::jthread start_thread(ThreadStart start);

}  // namespace vakro::platform
