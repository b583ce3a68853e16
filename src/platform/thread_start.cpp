/*
 * Runs thread bodies so that an escaping exception becomes a log record instead of ending the
 * process. start_thread names the new thread, lowers its priority if asked, then hands the body to
 * run_guarded, which reports through describe_current_exception and report_internal_error before
 * it calls the fault guard.
 */
#include "platform/thread_start.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/log_files.h"
#include "platform/thread_name.h"

namespace vakro::platform {

namespace {

// Linux gives each thread its own nice value: ten steps below the one it
// started with, at most the lowest. A refusal leaves it as it was.
void lower_own_priority() {
  const auto self = static_cast<id_t>(::gettid());
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure from it. A
  // nice value of 0 becomes 10, and 12 becomes 19.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, self, std::min(now + 10, 19));
}

}  // namespace

std::string describe_current_exception() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  std::string type = "unknown exception";
  if (const std::type_info* info = abi::__cxa_current_exception_type()) {
    int status = 0;
    // The demangled name is allocated with malloc: it is copied into `type`, then freed. Freeing
    // null after a failed demangling does nothing.
    char* name = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
    type = status == 0 && name ? name : info->name();
    std::free(name);
  }
  try {
    // Rethrown only to reach what(), which exists just for types derived from std::exception.
    std::rethrow_exception(current);
  } catch (const std::exception& fault) {
    return fmt::format("{}: {}", type, fault.what());
  } catch (...) {
    return type;
  }
}

void report_internal_error(std::string_view target, std::string_view description) {
  std::string message = fmt::format("internal error: {}", description);
  if (log::enabled(log::Level::Error, target)) {
    log::write(log::Level::Error, target, std::move(message));
  } else {
    write_standard_error(fmt::format("vezuzorari: {}\n", message));
  }
}

bool run_guarded(std::string_view log_target, const std::function<void()>& body, FaultGuard* on_fault) {
  try {
    body();
    return true;
  } catch (...) {
    report_internal_error(log_target, describe_current_exception());
  }
  // The pointer may be null, and the function it points to may be empty, as start_thread passes
  // the address of on_fault even when none was set.
  if (on_fault && *on_fault) {
    try {
      (*on_fault)();
    } catch (...) {
      report_internal_error(log_target, describe_current_exception());
    }
  }
  return false;
}

std::jthread start_thread(ThreadStart start) {
  return std::jthread([start = std::move(start)](std::stop_token stop) mutable {
    if (!start.name.empty()) name_current_thread(start.name);
    if (start.background) lower_own_priority();
    run_guarded(
        start.log_target, [&] { start.body(std::move(stop)); }, &start.on_fault);
  });
}

}  // namespace vakro::platform
