#pragma once
// The signals that ask a process to end (SIGTERM, SIGINT, SIGHUP, as a
// log-out, `kill` or the terminal sends them) as requests the main loop
// answers. The handler does nothing but write the signal's number into a
// pipe; the watch's own thread ("end-signals") reads it and calls
// `on_request` there, where anything may be done. Children still start
// with the system's handling, as exec resets a handled signal. One watch at
// a time; any thread may receive the signals.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_handle.h"

namespace vakro::platform {

class TerminationSignals {
 public:
  using Request = std::function<void(int signal)>;

  // The error text when the signals are watched already or no pipe could
  // be made; they then keep the handling they had.
  [[nodiscard]] static std::expected<std::unique_ptr<TerminationSignals>, std::string> start(
      Request on_request);
  // Puts back the handling there was before and ends the thread.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  TerminationSignals() = default;
  FileHandle writer_;
  std::jthread reader_;
  bool handling_ = false;  // the handler is installed
};

// "SIGTERM", "SIGINT" or "SIGHUP"; "signal {number}" for another.
[[nodiscard]] std::string signal_name(int signal);

}  // namespace vakro::platform
