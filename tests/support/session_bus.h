#pragma once
// A session bus of the test's own (dbus-daemon --session), with
// DBUS_SESSION_BUS_ADDRESS pointing at it while the fixture lives.
#include <sys/types.h>

#include <optional>
#include <string>

namespace vakro::test_support {

class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool running() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
  std::optional<std::string> previous_;
};

}  // namespace vakro::test_support
