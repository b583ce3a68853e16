#pragma once
// A session bus of the test's own (dbus-daemon --session), with
// DBUS_SESSION_BUS_ADDRESS pointing at it while the fixture lives.
#include <sys/types.h>

#include <optional>
#include <string>

namespace vakro::test_support {

class SessionBus {
 public:
  // `restartable`: the bus listens on a socket path of its own, so that
  // stop() and start() bring a new daemon up at the same address.
  explicit SessionBus(bool restartable = false);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool running() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

  // Ends the daemon: every connection to it ends.
  void stop();
  // A new daemon at the same address; false when it did not come up.
  bool start();

 private:
  bool launch(const std::string& listen);

  pid_t pid_ = -1;
  std::string address_;
  std::string folder_;  // of the restartable bus's socket
  std::optional<std::string> previous_;
};

}  // namespace vakro::test_support
