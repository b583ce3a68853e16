#pragma once
// TCP on the loopback address 127.0.0.1, as the single-instance guard uses
// it. A listener binds with SO_REUSEADDR (a port whose old connections still
// sit in TIME_WAIT can be bound again at once) and never SO_REUSEPORT, so a
// second live listener on the same port fails to bind. Writes never raise
// SIGPIPE. Descriptors are closed on exec.
//
// A socket is used by one thread at a time, except `LoopbackListener::stop`,
// which any thread may call to end a blocked `accept`.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <system_error>

namespace vakro::platform {

class LoopbackConnection {
 public:
  LoopbackConnection() = default;
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // Connects to 127.0.0.1:`port`.
  [[nodiscard]] static std::expected<LoopbackConnection, std::error_code> connect_to(std::uint16_t port);

  // Every later receive gives up after `timeout` (0: waits without limit).
  std::error_code set_receive_timeout(std::chrono::milliseconds timeout);
  // What has arrived, at most `buffer.size()` bytes; 0 when the peer closed.
  // Interrupted receives are repeated; a time-out is
  // std::errc::resource_unavailable_try_again.
  [[nodiscard]] std::expected<std::size_t, std::error_code> receive_some(std::span<char> buffer);
  // Sends all of `bytes`.
  std::error_code send_all(std::string_view bytes);
  void close();

 private:
  friend class LoopbackListener;
  explicit LoopbackConnection(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Whether a receive error means the peer ended the connection (closed,
// reset or aborted), as opposed to a time-out or another failure.
[[nodiscard]] bool is_connection_ended(std::error_code error);

class LoopbackListener {
 public:
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  // Binds 127.0.0.1:`port` (0: a free port the system picks) and listens.
  [[nodiscard]] static std::expected<LoopbackListener, std::error_code> listen_on(std::uint16_t port);

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Waits for the next connection; after `stop`, fails with
  // std::errc::operation_canceled.
  [[nodiscard]] std::expected<LoopbackConnection, std::error_code> accept();
  // Ends a waiting `accept` and every later one. Any thread.
  void stop();

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vakro::platform
