/*
 * Finds the uid that owns a TCP socket by searching the kernel's text tables for the line with the
 * given ends. loopback_peer_uid swaps our own ends to get the peer's, then searches the IPv4 table
 * and, if that has no match, the IPv6 one. socket_owner_in_file passes complete lines to
 * socket_owner_in_table, which matches them one by one. Two outcomes stay apart: an error means a
 * table could not be read, an empty optional that the socket was not found in it.
 */
#include "platform/socket_owner.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/file_handle.h"

namespace vakro::platform {
namespace {

constexpr std::string_view kTimeWait = "06";

// The next field of `line` separated by blanks, removed from it.
std::string_view next_field(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

// The whole text must be the number: "12ab" in base 10, a "0x" in front and a value too large for
// Number all give none.
template <typename Number>
std::optional<Number> parse_number(std::string_view text, int base) {
  Number value{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0100007F:B935" or 32 hex digits and a port. The kernel prints each 32-bit
// word of the address as the number its network-order bytes make in memory,
// so the bytes come back by copying the number out again.
std::optional<SocketAddress> parse_end(std::string_view field) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view hex = field.substr(0, colon);
  const std::string_view port_hex = field.substr(colon + 1);
  if ((hex.size() != 8 && hex.size() != 32) || port_hex.size() != 4) return std::nullopt;
  const auto port = parse_number<std::uint16_t>(port_hex, 16);
  if (!port) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t word = 0; word < hex.size() / 8; ++word) {
    const auto value = parse_number<std::uint32_t>(hex.substr(word * 8, 8), 16);
    if (!value) return std::nullopt;
    // On a little-endian machine "0100007F" is read as 0x0100007F, whose bytes in memory are 7F 00
    // 00 01, that is 127.0.0.1. The port needs no such step: "B935" is simply 47413.
    std::memcpy(bytes.data() + word * 4, &*value, 4);
  }
  if (hex.size() == 8) return ipv4_socket_address({bytes[0], bytes[1], bytes[2], bytes[3]}, *port);
  return SocketAddress{.address = bytes, .port = *port};
}

// "sl local remote st tx:rx tr:when retrnsmt uid ...": the uid when the line
// is the socket with `ends`.
std::optional<std::uint32_t> owner_in_line(std::string_view line, const TcpEnds& ends) {
  std::array<std::string_view, 8> fields{};
  for (std::string_view& field : fields) {
    field = next_field(line);
    if (field.empty()) return std::nullopt;
  }
  if (fields[3] == kTimeWait) return std::nullopt;
  const auto local = parse_end(fields[1]);
  const auto remote = parse_end(fields[2]);
  // The table's header line drops out here, as its column titles do not parse as addresses.
  if (!local || !remote || *local != ends.local || *remote != ends.remote) return std::nullopt;
  return parse_number<std::uint32_t>(fields[7], 10);
}

}  // namespace

std::optional<std::uint32_t> socket_owner_in_table(std::string_view table, const TcpEnds& ends) {
  while (!table.empty()) {
    const std::size_t end = std::min(table.find('\n'), table.size());
    if (const auto owner = owner_in_line(table.substr(0, end), ends)) return owner;
    // The last line may lack a newline; end + 1 would then pass the end of the table, so it is
    // clamped.
    table.remove_prefix(std::min(end + 1, table.size()));
  }
  return std::nullopt;
}

std::expected<std::optional<std::uint32_t>, std::error_code> socket_owner_in_file(
    const std::filesystem::path& path, const TcpEnds& ends) {
  auto opened = open_read_only(path);
  if (!opened) return std::unexpected(opened.error());
  const FileHandle file = std::move(*opened);
  std::string pending;
  std::array<char, 64 * 1024> block{};
  while (true) {
    const ssize_t got = ::read(file.get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    // What is left at the end of the file is a last line without a newline, or nothing.
    if (got == 0) return socket_owner_in_table(pending, ends);
    pending.append(block.data(), static_cast<std::size_t>(got));
    // Only complete lines are searched and the rest waits for the next block. A line cut inside
    // the uid would still parse: "1000" cut to "10" would name user 10.
    const std::size_t last_line_end = pending.rfind('\n');
    if (last_line_end == std::string::npos) continue;
    if (const auto owner = socket_owner_in_table(std::string_view(pending).substr(0, last_line_end), ends))
      return owner;
    pending.erase(0, last_line_end + 1);
  }
}

std::expected<std::uint32_t, std::error_code> loopback_peer_uid(const LoopbackConnection& connection) {
  const auto ours = connection.ends();
  if (!ours) return std::unexpected(ours.error());
  const TcpEnds peer{.local = ours->remote, .remote = ours->local};
  const auto ipv4 = socket_owner_in_file("/proc/net/tcp", peer);
  if (!ipv4) return std::unexpected(ipv4.error());
  if (*ipv4) return **ipv4;
  // A dual-stack peer socket reaches 127.0.0.1 from ::ffff:127.0.0.1.
  const auto ipv6 = socket_owner_in_file("/proc/net/tcp6", peer);
  // A missing tcp6 table counts as no match, as on a system without IPv6. Other errors are
  // returned, since the peer could have been listed there.
  if (!ipv6 && ipv6.error() != std::errc::no_such_file_or_directory) return std::unexpected(ipv6.error());
  if (ipv6 && *ipv6) return **ipv6;
  return std::unexpected(std::make_error_code(std::errc::not_connected));
}

std::uint32_t current_user_id() {
  return ::geteuid();
}

}  // namespace vakro::platform
