#pragma once
// Which user owns the other end of a loopback connection. Linux lists every
// TCP socket of the network namespace with its owner's uid in /proc/net/tcp
// (and /proc/net/tcp6 for IPv6 sockets, IPv4 peers among them in their
// mapped form); the peer's socket is the line whose local end is our remote
// end and whose remote end is our local end. Any thread.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/loopback.h"

namespace vakro::platform {

// The owner's uid of the socket with `ends` in the text of a kernel socket
// table (/proc/net/tcp or /proc/net/tcp6, header line included); none when
// no line has them. Lines in TIME_WAIT are passed over: the kernel lists
// them under uid 0 whoever owned the socket.
[[nodiscard]] std::optional<std::uint32_t> socket_owner_in_table(std::string_view table, const TcpEnds& ends);

// The same for a table in a file, read a block at a time; none when the file
// does not list the socket.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, std::error_code> socket_owner_in_file(
    const std::filesystem::path& path, const TcpEnds& ends);

// The uid owning the socket at the other end of `connection`, read from the
// kernel's tables; std::errc::not_connected when neither table lists it (the
// peer is gone).
[[nodiscard]] std::expected<std::uint32_t, std::error_code> loopback_peer_uid(
    const LoopbackConnection& connection);

// The effective uid of this process, which its new sockets are listed under.
[[nodiscard]] std::uint32_t current_user_id();

}  // namespace vakro::platform
