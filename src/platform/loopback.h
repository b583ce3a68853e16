#pragma once
// TCP on the loopback address 127.0.0.1, as the single-instance guard uses
// it. A listener binds with SO_REUSEADDR (a port whose old connections still
// sit in TIME_WAIT can be bound again at once) and never SO_REUSEPORT, so a
// second live listener on the same port fails to bind, and listens with the
// system's longest queue, so a burst of connections waits rather than being
// refused. Writes never raise SIGPIPE. Descriptors are closed on exec.
//
// A socket is used by one thread at a time, except `LoopbackListener::stop`,
// which any thread may call to end a blocked `accept`.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace vakro::platform {

// An address as IPv6 bytes in network order (an IPv4 address in its mapped
// form ::ffff:a.b.c.d) and a port.
struct SocketAddress {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

// The IPv4 address `a.b.c.d` in mapped form, with `port`.
[[nodiscard]] SocketAddress ipv4_socket_address(std::array<std::uint8_t, 4> address, std::uint16_t port);

// A socket's two ends as its owner sees them.
struct TcpEnds {
  SocketAddress local;
  SocketAddress remote;
};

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
  // Sends all of `bytes`. On an accepted connection, which never blocks, a
  // full send buffer fails with std::errc::resource_unavailable_try_again.
  std::error_code send_all(std::string_view bytes);
  void close();

  // This end and the peer's, as this socket sees them.
  [[nodiscard]] std::expected<TcpEnds, std::error_code> ends() const;
  // Whether the peer has closed its side or the connection failed; unread
  // bytes do not count. Never blocks.
  [[nodiscard]] bool peer_closed() const;
  // For `wait_until_readable`.
  [[nodiscard]] int descriptor() const { return fd_; }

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
  // The next waiting connection without waiting (none when none waits),
  // itself never blocking. A connection that ended before it was taken is
  // passed over; what remains are failures of this end, such as
  // std::errc::too_many_files_open when descriptors run out, after which the
  // connection still waits. Once used, `accept` no longer waits either.
  [[nodiscard]] std::expected<std::optional<LoopbackConnection>, std::error_code> try_accept();
  // Ends a waiting `accept` and every later one. Any thread.
  void stop();
  // For `wait_until_readable`.
  [[nodiscard]] int descriptor() const { return fd_; }

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
  bool nonblocking_ = false;
};

// One descriptor a wait watches, and whether it was found readable (bytes,
// a connection to accept, a hang-up or an error: a read will not block).
struct ReadableSlot {
  int descriptor = -1;
  bool readable = false;
};

// Waits until a slot is readable or `timeout` passes (none: no limit); an
// interrupted wait returns early with nothing readable.
std::error_code wait_until_readable(std::span<ReadableSlot> slots,
                                    std::optional<std::chrono::milliseconds> timeout);

}  // namespace vakro::platform
