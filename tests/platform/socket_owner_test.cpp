/*
 * Checks how the uid behind a loopback TCP connection is found: from socket tables given as text,
 * from a table file, and over a live connection within this process. The text tables are joined
 * from the constant lines below and searched for one fixed pair of ends, kPeer. Lines that must
 * not match carry other uids where they can, so a wrong pick shows as a wrong number. The live
 * test needs its order: listen, connect, wait, accept, and only then ask for ends, owner and
 * hang-up.
 */
#include "platform/socket_owner.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/named_rows.h"
#include "support/temporary_folder.h"

namespace vakro::platform {
namespace {

using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;

constexpr std::array<std::uint8_t, 4> kLoopback{127, 0, 0, 1};

// The peer's socket as it sees itself: 127.0.0.1:47806 to 127.0.0.1:47413.
const TcpEnds kPeer{.local = ipv4_socket_address(kLoopback, 0xBABE),
                    .remote = ipv4_socket_address(kLoopback, 0xB935)};

// Lines as a little-endian kernel prints them.
constexpr std::string_view kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
constexpr std::string_view kPeerLine =
    "   3: 0100007F:BABE 0100007F:B935 01 00000000:00000000 00:00000000 00000000  1000        0 91234 1 "
    "0000000000000000 20 4 30 10 -1\n";
// The listener's side of the same connection, under the listener's owner.
constexpr std::string_view kOurSideLine =
    "   4: 0100007F:B935 0100007F:BABE 01 00000000:00000000 00:00000000 00000000  1001        0 91235 1 "
    "0000000000000000 20 4 30 10 -1\n";
// State 06 is TIME_WAIT. Both ends equal the peer's, but no process holds the socket any more and
// the uid reads 0, so taking this line would name root as the owner.
constexpr std::string_view kTimeWaitLine =
    "   5: 0100007F:BABE 0100007F:B935 06 00000000:00000000 03:00000468 00000000     0        0 0 3 "
    "000000007b2029d3\n";
// Differs from the peer's line in the local port alone, BABF against BABE.
constexpr std::string_view kOtherPortLine =
    "   6: 0100007F:BABF 0100007F:B935 01 00000000:00000000 00:00000000 00000000  1003        0 91236 1 "
    "0000000000000000 20 4 30 10 -1\n";
constexpr std::string_view kIpv6Header =
    "  sl  local_address                         remote_address                        "
    "st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
// A dual-stack socket that reached 127.0.0.1 from ::ffff:127.0.0.1.
constexpr std::string_view kMappedLine =
    "   0: 0000000000000000FFFF00000100007F:BABE 0000000000000000FFFF00000100007F:B935 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 91240 1 0000000000000000 20 4 30 10 -1\n";
// The same ports between ::1 and ::1: another connection.
constexpr std::string_view kIpv6LoopbackLine =
    "   1: 00000000000000000000000001000000:BABE 00000000000000000000000001000000:B935 01 00000000:00000000 "
    "00:00000000 00000000  1004        0 91241 1 0000000000000000 20 4 30 10 -1\n";
// Both ends and the state match, but the line stops before the uid.
constexpr std::string_view kTruncatedLine = "   7: 0100007F:BABE 0100007F:B935 01 00000000:00000000\n";
// The G in the address is no hex digit.
constexpr std::string_view kBadHexLine =
    "   8: 0100007G:BABE 0100007F:B935 01 00000000:00000000 00:00000000 00000000  1005        0 91237 1\n";
// The ends match, but -1 is no valid unsigned uid.
constexpr std::string_view kBadUidLine =
    "   9: 0100007F:BABE 0100007F:B935 01 00000000:00000000 00:00000000 00000000  -1        0 91238 1\n";

struct TableCase {
  const char* name;
  // Held by value, since the cases are built from temporary strings that a view would outlive.
  std::string table;
  // Empty when no line of the table may match.
  std::optional<std::uint32_t> owner;
};

class SocketTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(SocketTable, FindsTheOwnerOfThePeersSocket) {
  EXPECT_EQ(socket_owner_in_table(GetParam().table, kPeer), GetParam().owner);
}

// Adds no separators, so each part has to bring its own line end.
std::string lines(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// Where a misleading line and the right one share a table, the misleading one comes first, so a
// search that settles for a near match fails: Ipv4 meets 1001 with the ends swapped before 1000,
// and Ipv6Mapped meets 1004 before 1002.
INSTANTIATE_TEST_SUITE_P(
    Tables, SocketTable,
    ::testing::Values(
        TableCase{"Ipv4", lines({kHeader, kOurSideLine, kPeerLine}), 1000},
        TableCase{"Ipv4WithoutLastLineEnd", lines({kHeader, kPeerLine.substr(0, kPeerLine.size() - 1)}),
                  1000},
        TableCase{"OnlyOurSide", lines({kHeader, kOurSideLine}), std::nullopt},
        TableCase{"TimeWaitPassedOver", lines({kHeader, kTimeWaitLine}), std::nullopt},
        TableCase{"TimeWaitBeforeTheLiveSocket", lines({kHeader, kTimeWaitLine, kPeerLine}), 1000},
        TableCase{"AnotherPort", lines({kHeader, kOtherPortLine}), std::nullopt},
        TableCase{"Ipv6Mapped", lines({kIpv6Header, kIpv6LoopbackLine, kMappedLine}), 1002},
        TableCase{"Ipv6LoopbackIsAnotherConnection", lines({kIpv6Header, kIpv6LoopbackLine}), std::nullopt},
        TableCase{"HeaderOnly", std::string(kHeader), std::nullopt}, TableCase{"Empty", "", std::nullopt},
        TableCase{"MalformedLinesPassedOver", lines({kTruncatedLine, kBadHexLine, kBadUidLine, kPeerLine}),
                  1000},
        TableCase{"MalformedLinesOnly", lines({kTruncatedLine, kBadHexLine, kBadUidLine}), std::nullopt}),
    row_name<TableCase>);

TEST(SocketTableFile, ALineAcrossTheReadBlocksIsFound) {
  const test_support::TemporaryFolder folder;
  std::string table(kHeader);
  // Lines of other connections until the peer's line straddles 64 KiB.
  while (table.size() + kPeerLine.size() / 2 < 64 * 1024) table += kOtherPortLine;
  // Cuts the last filler line so that the text ends half a peer's line before 64 KiB. The line end
  // added next closes that fragment and lets the peer's line start a line of its own, with the 64
  // KiB mark inside it.
  table.resize(64 * 1024 - kPeerLine.size() / 2, ' ');
  table += '\n';
  table += kPeerLine;
  for (int more = 0; more < 200; ++more) table += kOtherPortLine;
  const auto found = socket_owner_in_file(folder.write("tcp", table), kPeer);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, 1000u);

  // A table that was read but holds no match gives a value with an empty owner inside, which stays
  // distinct from the error of a missing file.
  table.erase(table.find(kPeerLine), kPeerLine.size());
  const auto absent = socket_owner_in_file(folder.write("tcp", table), kPeer);
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, std::nullopt);
  EXPECT_EQ(socket_owner_in_file(folder.path() / "missing", kPeer).error(),
            std::errc::no_such_file_or_directory);
}

TEST(LoopbackPeer, ALiveConnectionIsOursAndClosingItShows) {
  // Port 0 lets the system choose a free port, which the listener then reports.
  auto listener = LoopbackListener::listen_on(0);
  ASSERT_TRUE(listener.has_value());
  auto none = listener->try_accept();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value()) << "nothing waits yet";

  auto client = LoopbackConnection::connect_to(listener->port());
  ASSERT_TRUE(client.has_value());
  std::array<ReadableSlot, 1> slot{ReadableSlot{.descriptor = listener->descriptor()}};
  // try_accept does not wait, so the pending connection has to show on the descriptor first. An
  // empty error code means success.
  ASSERT_FALSE(wait_until_readable(slot, 5s));
  ASSERT_TRUE(slot[0].readable);
  auto accepted = listener->try_accept();
  ASSERT_TRUE(accepted.has_value() && accepted->has_value());
  // A reference into accepted, which goes on owning the connection.
  LoopbackConnection& server = **accepted;

  const auto ends = server.ends();
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends->local, ipv4_socket_address(kLoopback, listener->port()));
  // The system picks the client's port, so only the address is compared.
  EXPECT_EQ(ends->remote.address, ipv4_socket_address(kLoopback, 0).address);
  // Both ends belong to this process, so the peer's owner is the current user.
  EXPECT_EQ(loopback_peer_uid(server), current_user_id());

  // Accepted connections never block a receive.
  std::array<char, 8> buffer{};
  const auto nothing = server.receive_some(buffer);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), std::errc::resource_unavailable_try_again);

  EXPECT_FALSE(server.peer_closed());
  ASSERT_FALSE(client->send_all("hi"));
  EXPECT_FALSE(server.peer_closed()) << "unread bytes are no hang-up";
  // The two bytes are still unreceived here, so the hang-up must show even with data waiting in
  // front of it.
  client->close();
  EXPECT_TRUE(server.peer_closed());
}

}  // namespace
}  // namespace vakro::platform
