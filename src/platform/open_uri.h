#pragma once
// Opening a web address in the desktop's browser: the desktop's opener
// (xdg-open) gets the address as its one argument; no shell reads it.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vakro::platform {

// Why an address did not open.
enum class OpenFailure : std::uint8_t {
  NotAnAddress,  // empty, or read as an option
  NoOpener,      // the opener is not installed
  OpenerBroken,  // the opener could not be started for another reason
  NoBrowser,     // the opener found no program for the address
  Failed,        // the opener or the browser it started gave up
};

struct OpenFailed {
  OpenFailure failure = OpenFailure::Failed;
  std::string detail;  // for the log: the system's error or how the opener ended
  bool operator==(const OpenFailed&) const = default;
};

// Told once, on a thread of the opener's own, that an opener which started
// ended in failure; never told of a success.
using OpenerEnded = std::function<void(OpenFailed)>;

// Starts the opener and returns without waiting for it: the failure when it
// could not start; a thread of its own waits for its end and tells
// `on_failure` of a failed one. Any thread.
[[nodiscard]] std::expected<void, OpenFailed> open_uri(std::string_view uri, OpenerEnded on_failure = {});

// The opener the desktop has, by its own name.
inline constexpr std::string_view kOpenerProgram = "xdg-open";

}  // namespace vakro::platform
