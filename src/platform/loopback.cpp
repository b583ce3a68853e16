#include "platform/loopback.h"

#include "platform/last_errno.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace vakro::platform {
namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The variable is set to -1 as its descriptor is closed, so a second call does nothing and cannot
// close a number the system has since given to another file.
void close_fd(int& fd) {
  if (fd >= 0) ::close(std::exchange(fd, -1));
}

std::optional<SocketAddress> socket_address(const sockaddr_storage& storage) {
  if (storage.ss_family == AF_INET) {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(storage);
    std::array<std::uint8_t, 4> bytes{};
    // The address bytes are already in network order and are copied as they stand; only the port
    // is converted.
    std::memcpy(bytes.data(), &ipv4.sin_addr, bytes.size());
    return ipv4_socket_address(bytes, ntohs(ipv4.sin_port));
  }
  if (storage.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(storage);
    SocketAddress address{.port = ntohs(ipv6.sin6_port)};
    std::memcpy(address.address.data(), &ipv6.sin6_addr, address.address.size());
    return address;
  }
  return std::nullopt;
}

// The connection failed before it was taken: take the next one.
bool ended_before_accept(int error) {
  // Linux accept also reports network errors already pending on the new connection. These concern
  // that connection alone, so try_accept moves on to the next one instead of failing.
  switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

}  // namespace

SocketAddress ipv4_socket_address(std::array<std::uint8_t, 4> address, std::uint16_t port) {
  SocketAddress mapped{.port = port};
  mapped.address[10] = 0xff;
  mapped.address[11] = 0xff;
  std::copy(address.begin(), address.end(), mapped.address.begin() + 12);
  return mapped;
}

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  // Without the self-check, moving a connection into itself would close its own descriptor.
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() {
  close_fd(fd_);
}

void LoopbackConnection::close() {
  close_fd(fd_);
}

std::expected<LoopbackConnection, std::error_code> LoopbackConnection::connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_errno());
  // Owned from here on, so a failed connect closes the socket on return. The error is read from
  // errno before that close runs.
  LoopbackConnection connection(fd);
  const sockaddr_in address = loopback_address(port);
  int result = 0;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::unexpected(last_errno());
  return connection;
}

std::error_code LoopbackConnection::set_receive_timeout(std::chrono::milliseconds timeout) {
  timeval value{};
  // 1500 ms splits into 1 second and 500000 microseconds.
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) return last_errno();
  return {};
}

std::expected<std::size_t, std::error_code> LoopbackConnection::receive_some(std::span<char> buffer) {
  while (true) {
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    // 0 is passed on as a value: for a non-empty buffer it means the peer has finished sending.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    // Reached when the receive timeout runs out, and at once on a non-blocking connection with
    // nothing to read.
    if (errno == EWOULDBLOCK)
      return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::unexpected(last_errno());
  }
}

std::error_code LoopbackConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE, which
    // by default would end the process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return last_errno();
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<TcpEnds, std::error_code> LoopbackConnection::ends() const {
  sockaddr_storage local{};
  sockaddr_storage remote{};
  socklen_t local_length = sizeof local;
  socklen_t remote_length = sizeof remote;
  // getpeername fails on a socket that is not connected, so both ends are returned or neither.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
      ::getpeername(fd_, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0)
    return std::unexpected(last_errno());
  const auto local_address = socket_address(local);
  const auto remote_address = socket_address(remote);
  if (!local_address || !remote_address)
    return std::unexpected(std::make_error_code(std::errc::address_family_not_supported));
  return TcpEnds{.local = *local_address, .remote = *remote_address};
}

bool LoopbackConnection::peer_closed() const {
  // Only POLLRDHUP is asked for, so unread bytes do not make the entry ready; poll reports
  // hang-ups and errors unasked. POLLRDHUP is also set when the peer has shut down just its
  // sending side.
  pollfd entry{.fd = fd_, .events = POLLRDHUP, .revents = 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // If poll itself fails, the connection is taken as closed.
  if (ready < 0) return true;
  return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool is_connection_ended(std::error_code error) {
  // An orderly close is not among these errors, since receive_some reports it as 0 bytes.
  return error == std::errc::connection_reset || error == std::errc::connection_aborted ||
         error == std::errc::broken_pipe || error == std::errc::not_connected;
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() {
  close_fd(fd_);
}

std::expected<LoopbackListener, std::error_code> LoopbackListener::listen_on(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_errno());
  const int on = 1;
  const sockaddr_in address = loopback_address(port);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // SO_REUSEADDR has to be set before bind to have effect. getsockname comes last because with
  // port 0 the system picks the number during bind, and port() must return that one.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    // Saved before the close, which may change errno.
    const std::error_code error = last_errno();
    close_fd(fd);
    return std::unexpected(error);
  }
  return LoopbackListener(fd, ntohs(bound.sin_port));
}

std::expected<LoopbackConnection, std::error_code> LoopbackListener::accept() {
  while (true) {
    // On Linux the new socket does not inherit O_NONBLOCK from the listener, so a connection taken
    // here blocks, unlike one from try_accept.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return LoopbackConnection(fd);
    if (errno == EINTR) continue;
    // Linux wakes an accept blocked on a listener that was shut down with
    // EINVAL.
    if (errno == EINVAL) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    return std::unexpected(last_errno());
  }
}

std::expected<std::optional<LoopbackConnection>, std::error_code> LoopbackListener::try_accept() {
  // Switched once, at first use, keeping the other status flags. A listener reported as readable
  // may have lost its connection by the time it is accepted, and a blocking accept would then
  // wait.
  if (!nonblocking_) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(last_errno());
    nonblocking_ = true;
  }
  while (true) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return LoopbackConnection(fd);
    // The queue is empty, which is a normal result and not an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno == EINTR || ended_before_accept(errno)) continue;
    return std::unexpected(last_errno());
  }
}

void LoopbackListener::stop() {
  // Shuts down without closing: a thread blocked in accept wakes with EINVAL, and the descriptor
  // number stays reserved until the destructor or a move assignment closes it. fd_ is left
  // unchanged.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::error_code wait_until_readable(std::span<ReadableSlot> slots,
                                    std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> entries;
  entries.reserve(slots.size());
  for (ReadableSlot& slot : slots) {
    // Cleared up front, so an early return on a signal or an error leaves no stale result from an
    // earlier wait.
    slot.readable = false;
    entries.push_back({.fd = slot.descriptor, .events = POLLIN, .revents = 0});
  }
  // poll takes any negative number as no limit, so a negative timeout is raised to 0 and only an
  // absent one becomes -1. Longer waits than an int can hold are cut to INT_MAX milliseconds,
  // about 24 days.
  const int wait_ms =
      timeout ? static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT_MAX))
              : -1;
  const int ready = ::poll(entries.data(), entries.size(), wait_ms);
  if (ready < 0) return errno == EINTR ? std::error_code{} : last_errno();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // entries was filled in slot order, so the same index refers to the same descriptor. Hang-ups
    // and errors count as readable, so that the caller's next read or accept meets them.
    slots[i].readable = (entries[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return {};
}

}  // namespace vakro::platform
