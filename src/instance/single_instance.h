#pragma once
// One launcher runs on the machine. The first to start listens on the
// loopback port; a later one says hello with its version. The owner answers
// with its own version and asks its window to show, or, when the caller is
// newer, to quit; the newer caller then takes the port over once it is free.
// A running launcher that closes the connection without an answer is too old
// to be asked, and the caller starts without the guard.
//
// acquire_single_instance runs on the main thread at start-up and blocks (at
// most the answer wait, then the take-over wait). The owner's listener runs
// on a thread of its own, which the `Owner` guard owns: dropping the guard
// ends it and frees the port. The listener serves every open connection at
// once, so a silent one delays no other; it answers and acts only for
// connections of this process's user, since the port is the whole machine's,
// and it quits for a newer launcher only when that caller was still there to
// read the answer (one that gave up has ended, and nothing would run).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "catalog/va_version.h"
#include "platform/clock.h"
#include "platform/loopback.h"
#include "platform/socket_owner.h"

namespace vakro::instance {

inline constexpr std::string_view kSingleInstanceTarget = "brusvorn_launcher_native::single_instance";
inline constexpr std::uint16_t kInstancePort = 47413;

// What the listener asks of the window, in the order it was asked.
enum class InstanceMessage : std::uint8_t {
  Show = 0,
  Quit = 1,  // a newer launcher asks this one to quit
};

// The show hook start-up stores once the window loop can be woken; the
// listener calls it after each message. Until then messages only queue. Any
// thread.
class InstanceShared {
 public:
  // Only the first hook is kept.
  void store_show_hook(std::function<void()> hook);
  void call_show_hook() const;

 private:
  mutable std::mutex mutex_;
  std::function<void()> hook_;
};

// The launcher's own version: the build version, else the package version;
// none when neither parses.
[[nodiscard]] std::optional<catalog::SemanticVersion> own_launcher_version();

// The uid owning the other end of an accepted connection. Runs on the
// listener thread.
using PeerUidLookup =
    std::function<std::expected<std::uint32_t, std::error_code>(const platform::LoopbackConnection&)>;

struct ListenerOptions {
  // How long each connection may take to send its request.
  std::chrono::milliseconds request_wait{1000};
  // Connections waiting for their request; a new one beyond these closes
  // the one that has waited longest.
  std::size_t max_connections = 64;
  // A request is answered and acted on only when this gives our own uid;
  // empty: the kernel's socket tables (platform::loopback_peer_uid).
  PeerUidLookup peer_uid{};
  // Told of each accept that failed, on the listener thread (tests count
  // them).
  std::function<void(std::error_code)> accept_failed{};
};

struct InstanceEndpoint {
  std::uint16_t port = kInstancePort;
  std::optional<catalog::SemanticVersion> own_version = own_launcher_version();
  ListenerOptions listener{};
  std::chrono::milliseconds answer_wait{2000};  // the caller's wait for the answer
  std::chrono::milliseconds take_over_wait{10'000};
  std::chrono::milliseconds take_over_retry{100};
  platform::WaitClock wait = platform::system_wait_clock();  // paces the take-over
};

// The messages between the listener thread and its receiver.
class InstanceChannel;

class InstanceGuard {
 public:
  enum class Kind : std::uint8_t { Owner, WithoutGuard, HandledElsewhere };

  InstanceGuard(InstanceGuard&&) noexcept;
  InstanceGuard& operator=(InstanceGuard&&) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  // An owner's listener ends and its port is freed before this returns.
  ~InstanceGuard();

  [[nodiscard]] Kind kind() const { return kind_; }
  // The next message, none when none is waiting (never one without the
  // guard). Main thread.
  [[nodiscard]] std::optional<InstanceMessage> try_receive();
  // The owner's port (useful when it was picked by the system); 0 otherwise.
  [[nodiscard]] std::uint16_t port() const { return port_; }

  static InstanceGuard without_guard() { return InstanceGuard(Kind::WithoutGuard); }
  static InstanceGuard handled_elsewhere() { return InstanceGuard(Kind::HandledElsewhere); }

 private:
  friend InstanceGuard spawn_instance_listener(platform::LoopbackListener listener,
                                               std::optional<catalog::SemanticVersion> own_version,
                                               std::shared_ptr<InstanceShared> shared,
                                               ListenerOptions options);
  explicit InstanceGuard(Kind kind) : kind_(kind) {}
  void stop();

  Kind kind_;
  std::uint16_t port_ = 0;
  std::shared_ptr<InstanceChannel> channel_;
  std::jthread thread_;
};

// Takes the guard, asks the running launcher, or takes the port over from
// an older one.
[[nodiscard]] InstanceGuard acquire_single_instance(std::shared_ptr<InstanceShared> shared,
                                                    const InstanceEndpoint& endpoint);
// The same on the launcher's port with its own version.
[[nodiscard]] InstanceGuard acquire_single_instance(std::shared_ptr<InstanceShared> shared);

// Moves the bound listener into a new thread that serves the requests. An
// exception escaping that thread is logged as an internal error and ends it,
// freeing the port. Without the descriptor that wakes the thread to stop, the
// listener is dropped and the guard is `WithoutGuard`.
[[nodiscard]] InstanceGuard spawn_instance_listener(platform::LoopbackListener listener,
                                                    std::optional<catalog::SemanticVersion> own_version,
                                                    std::shared_ptr<InstanceShared> shared,
                                                    ListenerOptions options);

}  // namespace vakro::instance
