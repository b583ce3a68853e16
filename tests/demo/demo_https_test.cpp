// The demo server's HTTPS side in the test's own process, holding four
// connections, with the test saying how long each has been idle: which one
// makes room for a new client when it is full, and when none does.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "demo_https.h"
#include "platform/event_fd.h"
#include "platform/loopback.h"
#include "support/https_test_server.h"

namespace vakro {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kHeld = 4;
constexpr auto kCloseWait = std::chrono::seconds(60);
const std::filesystem::path kCerts = VAKRO_DEMO_CERTS_DIR;

// The idle times the test gives its clients, by their ports; one it has not
// named has just moved bytes. Read on the server thread.
class IdleTimes {
 public:
  void set(const platform::LoopbackConnection& client, milliseconds idle) {
    const std::scoped_lock lock(mutex_);
    by_port_[client.ends()->local.port] = idle;
  }
  milliseconds of(const platform::LoopbackConnection& served) const {
    const auto ends = served.ends();
    const std::scoped_lock lock(mutex_);
    const auto found = ends ? by_port_.find(ends->remote.port) : by_port_.end();
    return found == by_port_.end() ? milliseconds(0) : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint16_t, milliseconds> by_port_;
};

// A server holding kHeld connections, serving on a thread of its own.
class ServerInProcess {
 public:
  explicit ServerInProcess(const IdleTimes& idle) : port_(testing::closed_local_port()) {
    auto server = demo::HttpsServer::create(
        kCerts / "server.pem", kCerts / "server-key.pem",
        [](const demo::HttpRequest&) { return demo::HttpAnswer{.status = 404}; },
        {.max_connections = kHeld,
         .idle_time = [&idle](const platform::LoopbackConnection& served) { return idle.of(served); }});
    if (!server) {
      ADD_FAILURE() << server.error();
      return;
    }
    server_ = std::move(*server);
    if (const std::error_code error = server_->listen(port_)) ADD_FAILURE() << error.message();
    serving_ = std::jthread([this] { server_->serve(stop_->fd()); });
  }
  ~ServerInProcess() {
    stop_->signal();
    if (serving_.joinable()) serving_.join();
  }
  ServerInProcess(const ServerInProcess&) = delete;
  ServerInProcess& operator=(const ServerInProcess&) = delete;

  // A client that connects and sends nothing.
  platform::LoopbackConnection connect() const {
    auto connection = platform::LoopbackConnection::connect_to(port_);
    EXPECT_TRUE(connection.has_value());
    return connection ? std::move(*connection) : platform::LoopbackConnection();
  }

 private:
  std::uint16_t port_;
  std::expected<platform::EventFd, std::error_code> stop_ = platform::EventFd::create();
  std::unique_ptr<demo::HttpsServer> server_;
  std::jthread serving_;
};

bool closed_within_patience(const platform::LoopbackConnection& connection) {
  const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  while (!connection.peer_closed()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// Room is made only from connections whose bytes stand still, so a burst
// of new clients cannot push out one that keeps moving.
TEST(DemoHttps, WhenFullANewClientTakesTheRoomOfOneIdleLongEnoughOrIsRefused) {
  struct Case {
    const char* name;
    std::array<milliseconds, kHeld> idle;
    std::size_t newcomers;  // connected at once, after the held ones
    std::set<std::size_t> replaced;
    std::set<std::size_t> refused;
  };
  const Case cases[] = {
      {"the ones idle longest make room, longest first",
       {milliseconds(3000), milliseconds(5000), milliseconds(4000), milliseconds(2000)},
       2,
       {1, 2},
       {}},
      {"one that moved bytes within the last second stays",
       {milliseconds(999), milliseconds(1000), milliseconds(0), milliseconds(200)},
       2,
       {1},
       {1}},
      {"a burst past the cap while every one moves is refused",
       {milliseconds(0), milliseconds(0), milliseconds(0), milliseconds(0)},
       3,
       {},
       {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdleTimes idle;
    const ServerInProcess server(idle);
    std::vector<platform::LoopbackConnection> held;
    for (std::size_t i = 0; i < kHeld; ++i) {
      held.push_back(server.connect());
      idle.set(held.back(), c.idle[i]);
    }
    std::vector<platform::LoopbackConnection> newcomers;
    for (std::size_t i = 0; i < c.newcomers; ++i) newcomers.push_back(server.connect());

    // Each newcomer closes one held connection or is closed itself; once
    // those closes came, the server has taken every newcomer.
    for (const std::size_t i : c.replaced) EXPECT_TRUE(closed_within_patience(held[i])) << "held " << i;
    for (const std::size_t i : c.refused)
      EXPECT_TRUE(closed_within_patience(newcomers[i])) << "newcomer " << i;
    for (std::size_t i = 0; i < kHeld; ++i)
      EXPECT_EQ(held[i].peer_closed(), c.replaced.contains(i)) << "held " << i;
    for (std::size_t i = 0; i < c.newcomers; ++i)
      EXPECT_EQ(newcomers[i].peer_closed(), c.refused.contains(i)) << "newcomer " << i;
  }
}

}  // namespace
}  // namespace vakro
