/*
 * Tests the single-instance guard over real loopback sockets, from both ends of its exchange. In
 * the listener tests the guard owns a port, raw connections send it request bytes, and the tests
 * compare the answer, the queued messages and the show hook's calls. In the client tests a
 * scripted peer holds the port and the guard has to judge its answer; in the take-over tests two
 * guards compete for one port. The listener runs on its own thread, so a test has to wait for the
 * hook, a close or a deadline before it looks at the queue. Endpoint fields replace waits, uid
 * lookups and the clock, which makes rare situations repeatable.
 */
#include "instance/single_instance.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "support/fake_time.h"
#include "support/named_rows.h"

namespace vakro::instance {
namespace {

using namespace std::chrono_literals;
using rows::PrintTo;
using rows::row_name;

// The parse result is dereferenced unchecked, so the text has to be a valid version tag such as
// "0.4.110".
catalog::SemanticVersion version(std::string_view text) {
  return *catalog::parse_version_tag(text);
}

// Counts the show hook's calls, so a test knows when a message was queued.
class HookCounter {
 public:
  // The returned function keeps a pointer to this counter, so the counter has to live as long as
  // the hook may still be called.
  std::function<void()> hook() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++calls_;
      // Notified under the lock, so a waiter can't return, and perhaps destroy the counter, while
      // changed_ is still in use.
      changed_.notify_all();
    };
  }
  // The number is the total since construction, not further calls: after ten calls, wait_for(1)
  // returns at once. False means that five seconds passed without reaching it.
  bool wait_for(int calls) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return calls_ >= calls; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

// Everything the peer sends until it closes.
std::string read_to_end(platform::LoopbackConnection& connection) {
  std::string bytes;
  std::array<char, 128> buffer{};
  while (true) {
    // TCP keeps no message boundaries, so an answer may arrive in several pieces and has to be
    // gathered.
    const auto got = connection.receive_some(buffer);
    // A failed receive ends the reading just as a close (0 bytes) does. An empty result therefore
    // says that nothing arrived, not which of the two ended it.
    if (!got || *got == 0) return bytes;
    bytes.append(buffer.data(), *got);
  }
}

// Stops at the first empty try_receive, so a message still on its way is missed. Callers wait for
// the hook before they drain.
std::vector<InstanceMessage> drain(InstanceGuard& guard) {
  std::vector<InstanceMessage> messages;
  while (const auto message = guard.try_receive()) messages.push_back(*message);
  return messages;
}

// Port 0 lets the system pick a free port, which the owner reports through port(). Tests where the
// guard meets a running launcher overwrite it with that launcher's port.
InstanceEndpoint ephemeral(std::optional<catalog::SemanticVersion> own = version("0.4.110")) {
  return {.port = 0, .own_version = std::move(own)};
}

// The values are written out as literals, so a changed default fails here. The last check also
// ties the launcher's own version to 0.4.110, so a new version has to be entered here too.
TEST(InstanceEndpoint, DefaultsAreThePortAndWaitsOfTheProtocol) {
  const InstanceEndpoint endpoint;
  EXPECT_EQ(endpoint.port, 47413);
  EXPECT_EQ(endpoint.listener.request_wait, 1000ms);
  EXPECT_EQ(endpoint.answer_wait, 2000ms);
  EXPECT_EQ(endpoint.take_over_wait, 10s);
  EXPECT_EQ(own_launcher_version(), version("0.4.110"));
}

struct ListenerCase {
  const char* name;
  std::optional<std::string> request;  // none: the peer sends nothing
  // Empty where the listener closes the connection without sending a byte.
  std::string answer;
  // None where the request must leave the queue untouched.
  std::optional<InstanceMessage> message;
};

// Carries the parameter for TEST_P alone. Those tests run under the suite name Requests/Listener,
// so the plain TESTs called Listener don't clash with this fixture.
class Listener : public ::testing::TestWithParam<ListenerCase> {};

TEST(InstanceShared, TheFirstShowHookStays) {
  InstanceShared shared;
  int first = 0;
  int second = 0;
  // With no hook stored this call must do nothing, nor be made up for later: first ends at 1, not
  // 2.
  shared.call_show_hook();
  shared.store_show_hook([&] { ++first; });
  shared.store_show_hook([&] { ++second; });
  shared.call_show_hook();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// Each row sends one request on its own connection and reads until the close, then a second
// connection sends a plain show as an end marker. For HelloOfANewerVersion the queue must read
// Quit, Show; for NotUtf8 just Show.
TEST_P(Listener, AnswersAndQueuesOnlyWellFormedRequests) {
  const ListenerCase& row = GetParam();
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  InstanceGuard owner = acquire_single_instance(shared, ephemeral());
  ASSERT_EQ(owner.kind(), InstanceGuard::Kind::Owner);

  // Before the connection, so that the listener's wait for the request
  // (a second) began after it.
  const auto started = std::chrono::steady_clock::now();
  auto peer = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_TRUE(peer.has_value());
  if (row.request) {
    // send_all returns an error code, which is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(peer->send_all(*row.request));
  }
  EXPECT_EQ(read_to_end(*peer), row.answer);
  if (!row.request) {
    // Slightly under the default request_wait of 1000 ms, which leaves room for timing
    // differences. It shows that the listener waited for a request instead of closing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
  }

  // A show request after it: its message is the last, so anything the first
  // request queued is there by then.
  auto probe = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_TRUE(probe.has_value());
  ASSERT_FALSE(probe->send_all("brusvorn-launcher:show"));
  EXPECT_EQ(read_to_end(*probe), "");
  // One hook call goes with each queued message: two where the row queues its own before the
  // probe's, otherwise one.
  ASSERT_TRUE(hook.wait_for(row.message ? 2 : 1));
  std::vector<InstanceMessage> expected;
  if (row.message) expected.push_back(*row.message);
  expected.push_back(InstanceMessage::Show);
  EXPECT_EQ(drain(owner), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Listener,
    ::testing::Values(ListenerCase{"Silent", std::nullopt, "", std::nullopt},
                      ListenerCase{"HelloOfTwoNumbers", "brusvorn-launcher:hello 0.4",
                                   "brusvorn-launcher:running 0.4.110", InstanceMessage::Show},
                      ListenerCase{"HelloOfTheSameVersion", "brusvorn-launcher:hello 0.4.110",
                                   "brusvorn-launcher:running 0.4.110", InstanceMessage::Show},
                      ListenerCase{"HelloOfANewerVersion", "brusvorn-launcher:hello 0.5.0",
                                   "brusvorn-launcher:running 0.4.110", InstanceMessage::Quit},
                      ListenerCase{"HelloWithoutVersion", "brusvorn-launcher:hello x.y",
                                   "brusvorn-launcher:running 0.4.110", InstanceMessage::Show},
                      ListenerCase{"HelloWithoutItsSpace", "brusvorn-launcher:hello", "", std::nullopt},
                      ListenerCase{"NotUtf8", "brusvorn-launcher:hello 1.0.0\xff", "", std::nullopt},
                      ListenerCase{"Show", "brusvorn-launcher:show", "", InstanceMessage::Show},
                      ListenerCase{"ShowWithMore", "brusvorn-launcher:show ", "", std::nullopt}),
    row_name<ListenerCase>);

TEST(Listener, AnswersUnknownWithoutAVersionAndQueuesUntilTheHookIsStored) {
  auto shared = std::make_shared<InstanceShared>();
  InstanceGuard owner = acquire_single_instance(shared, ephemeral(std::nullopt));
  ASSERT_EQ(owner.kind(), InstanceGuard::Kind::Owner);
  auto peer = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_FALSE(peer->send_all("brusvorn-launcher:hello 9.0.0"));
  EXPECT_EQ(read_to_end(*peer), "brusvorn-launcher:running unknown");
  // Without a hook the message only queues.
  std::optional<InstanceMessage> queued;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // No hook is stored yet that could signal the message, so the queue is polled, for five seconds
  // at most.
  while (!queued && std::chrono::steady_clock::now() < deadline) {
    queued = owner.try_receive();
    std::this_thread::yield();
  }
  EXPECT_EQ(queued, InstanceMessage::Show);

  HookCounter hook;
  shared->store_show_hook(hook.hook());
  // Fails the test if it is ever called, which would mean that it had replaced the counter.
  shared->store_show_hook([] { FAIL() << "a second hook is not kept"; });
  auto probe = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_FALSE(probe->send_all("brusvorn-launcher:show"));
  ASSERT_TRUE(hook.wait_for(1));
  // The first message was taken by the polling above, so the probe's Show is all that may be left.
  EXPECT_EQ(drain(owner), std::vector{InstanceMessage::Show});
}

constexpr std::string_view kAnswer = "brusvorn-launcher:running 0.4.110";

// Connections that connect and then say nothing, held open.
std::vector<platform::LoopbackConnection> silent_connections(std::uint16_t port, int count) {
  // Opened one after another, so the index gives the age: element 0 has waited longest.
  std::vector<platform::LoopbackConnection> connections;
  for (int i = 0; i < count; ++i) connections.push_back(*platform::LoopbackConnection::connect_to(port));
  return connections;
}

// What a fresh connection saying `request` gets back within `wait`.
std::string answer_to(std::uint16_t port, std::string_view request, std::chrono::milliseconds wait) {
  auto caller = platform::LoopbackConnection::connect_to(port);
  // A text no listener sends, so that a failed connection can't pass for the empty answer some
  // tests expect.
  if (!caller || caller->send_all(request)) return "(no connection)";
  // Without a limit, a listener that neither answers nor closes would hang the test.
  caller->set_receive_timeout(wait);
  return read_to_end(*caller);
}

// A row holds `silent` connections open and then makes `starts` hellos, one after the other.
struct SilentCase {
  const char* name;
  int silent;
  int starts;
};

class SilentConnections : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentConnections, DelayNoHello) {
  const SilentCase& row = GetParam();
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  InstanceEndpoint endpoint = ephemeral();
  endpoint.listener.request_wait = 60s;  // the silent ones stay for the whole test
  InstanceGuard owner = acquire_single_instance(shared, endpoint);
  ASSERT_EQ(owner.kind(), InstanceGuard::Kind::Owner);
  const auto silent = silent_connections(owner.port(), row.silent);

  // Each is answered while the silent ones, which may wait a minute, are
  // still held; how soon is instance_listener_bench's to report.
  for (int start = 0; start < row.starts; ++start) {
    EXPECT_EQ(answer_to(owner.port(), "brusvorn-launcher:hello 0.4.110", 30s), kAnswer) << "start " << start;
  }
  ASSERT_TRUE(hook.wait_for(row.starts));
  // Parentheses, not braces: this builds `starts` copies of Show, ten in the first row, since a
  // hello of the same version asks to show.
  EXPECT_EQ(drain(owner), std::vector(static_cast<std::size_t>(row.starts), InstanceMessage::Show));
  // The answers must not have been bought by dropping the silent connections.
  for (const auto& connection : silent) EXPECT_FALSE(connection.peer_closed());
}

INSTANTIATE_TEST_SUITE_P(Held, SilentConnections,
                         ::testing::Values(SilentCase{"ThreeSilentTenStarts", 3, 10},
                                           SilentCase{"TenSilentOneStart", 10, 1}),
                         row_name<SilentCase>);

// With a cap of 4 and six connections, the fifth pushes out number 0 and the sixth number 1, so 2
// to 5 stay.
TEST(Listener, BeyondItsCapTheLongestWaitingConnectionsAreClosedFirst) {
  InstanceEndpoint endpoint = ephemeral();
  endpoint.listener.request_wait = 60s;
  endpoint.listener.max_connections = 4;
  InstanceGuard owner = acquire_single_instance(nullptr, endpoint);
  auto silent = silent_connections(owner.port(), 6);
  // The closes come from the listener's thread, so these reads wait for them. Once number 1 is
  // closed the sixth connection has been taken in, and the check on the kept ones below isn't too
  // early.
  for (std::size_t oldest = 0; oldest < 2; ++oldest) {
    silent[oldest].set_receive_timeout(5s);
    std::array<char, 8> buffer{};
    // Zero bytes mean a close; a receive that fails, for instance by running out of time, doesn't
    // compare equal to 0.
    EXPECT_EQ(silent[oldest].receive_some(buffer), 0u) << "connection " << oldest << " is closed";
  }
  for (std::size_t kept = 2; kept < silent.size(); ++kept) {
    EXPECT_FALSE(silent[kept].peer_closed()) << "connection " << kept;
  }
  // This is a connection beyond the cap too, and by the same rule it costs the oldest kept one its
  // place. It therefore comes after the check on the kept ones.
  EXPECT_EQ(answer_to(owner.port(), "brusvorn-launcher:hello 0.4.110", 5s), kAnswer);
}

TEST(Listener, AQuitWhoseCallerLeftBeforeTheAnswerChangesNothing) {
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  // The lookup below captures the latch and the flag by reference, so both are declared before the
  // owner and destroyed after it.
  std::latch caller_gone(1);
  bool first = true;  // the listener thread alone reads and sets it
  InstanceEndpoint endpoint = ephemeral();
  // Holds the hello until the listener's end has seen its caller close.
  endpoint.listener.peer_uid =
      [&](const platform::LoopbackConnection& connection) -> std::expected<std::uint32_t, std::error_code> {
    // Holds the first connection alone; the probe's lookup passes straight through.
    if (std::exchange(first, false)) {
      caller_gone.wait();
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      // The latch says that the caller has closed its end; this waits until the close has reached
      // the listener's end as well.
      while (!connection.peer_closed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    }
    // Our own uid, so the hello can't be dropped as a stranger's, which would hide what is tested
    // here.
    return platform::current_user_id();
  };
  InstanceGuard owner = acquire_single_instance(shared, endpoint);

  auto caller = platform::LoopbackConnection::connect_to(owner.port());
  // Newer than the owner's 0.4.110, so with its caller still there this hello would queue Quit.
  ASSERT_FALSE(caller->send_all("brusvorn-launcher:hello 0.5.0"));
  caller->close();
  caller_gone.count_down();

  auto probe = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_FALSE(probe->send_all("brusvorn-launcher:show"));
  ASSERT_TRUE(hook.wait_for(1));
  // A Quit from the abandoned hello would stand before the probe's Show.
  EXPECT_EQ(drain(owner), std::vector{InstanceMessage::Show});
}

std::expected<std::uint32_t, std::error_code> another_user(const platform::LoopbackConnection&) {
  // Any uid that differs from ours will do.
  return platform::current_user_id() + 1;
}

std::expected<std::uint32_t, std::error_code> unknown_user(const platform::LoopbackConnection&) {
  // A failed lookup has to count as a stranger, not as one of ours.
  return std::unexpected(std::make_error_code(std::errc::not_connected));
}

struct StrangerCase {
  const char* name;
  std::string request;
  PeerUidLookup lookup;
};

class Strangers : public ::testing::TestWithParam<StrangerCase> {};

TEST_P(Strangers, AreNeitherAnsweredNorActedOn) {
  const StrangerCase& row = GetParam();
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  // Atomic because the listener's thread reads it while the test's thread changes it.
  std::atomic<bool> stranger = true;
  InstanceEndpoint endpoint = ephemeral();
  endpoint.listener.peer_uid = [&](const platform::LoopbackConnection& connection) {
    // Once the flag is off, the real lookup runs and has to recognise this process's own
    // connection.
    return stranger ? row.lookup(connection) : platform::loopback_peer_uid(connection);
  };
  InstanceGuard owner = acquire_single_instance(shared, endpoint);

  EXPECT_EQ(answer_to(owner.port(), row.request, 5s), "");
  // Our own request after it asks to quit, which no stranger's row does.
  stranger = false;
  EXPECT_EQ(answer_to(owner.port(), "brusvorn-launcher:hello 0.5.0", 5s), kAnswer);
  ASSERT_TRUE(hook.wait_for(1));
  // A message from the stranger would have been queued first and would stand before this one.
  EXPECT_EQ(drain(owner), std::vector{InstanceMessage::Quit}) << "only our own request counts";
}

INSTANTIATE_TEST_SUITE_P(
    Users, Strangers,
    ::testing::Values(StrangerCase{"NewerHelloOfAnotherUser", "brusvorn-launcher:hello 0.5.0", another_user},
                      StrangerCase{"HelloOfAnotherUser", "brusvorn-launcher:hello 0.4.110", another_user},
                      StrangerCase{"ShowOfAnotherUser", "brusvorn-launcher:show", another_user},
                      StrangerCase{"HelloOfAnUnknownUser", "brusvorn-launcher:hello 0.5.0", unknown_user}),
    row_name<StrangerCase>);

// Lowers the descriptor limit and takes every descriptor under it, giving
// them and the limit back when it goes.
class DescriptorsUsedUp {
 public:
  // Finds the highest open descriptor through /proc/self/fd, sets the soft limit 32 above it and
  // opens /dev/null until that fails. With 20 as the highest the limit is 52, so descriptors up to
  // 51 exist. Open takes the lowest free number, so gaps further down are filled as well.
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    // Starts from the saved limits so that the hard limit stays as it was; the soft one can then
    // be raised again without privileges.
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 32;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
         fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
      held_.push_back(fd);
  }
  // A copy would close the same descriptors a second time.
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
  ~DescriptorsUsedUp() {
    for (const int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  // Frees exactly one descriptor for the next call that needs one. At least one has to be held.
  void give_back_one() {
    ::close(held_.back());
    held_.pop_back();
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

TEST(Listener, WithoutDescriptorsItPausesLogsOnceAndServesOnceTheyAreBack) {
  const log::Capture capture;
  // The undefined-behaviour sanitizer checks a virtual call through a pipe
  // the first time it meets one: let it meet the log's while descriptors
  // remain.
  log::debug(kSingleInstanceTarget, "descriptors run out next");
  std::mutex mutex;
  std::condition_variable changed;
  int failed_accepts = 0;
  InstanceEndpoint endpoint = ephemeral();
  // Runs for each failed accept, including the ones that aren't logged, so the test can count
  // tries that leave no trace in the log.
  endpoint.listener.accept_failed = [&](std::error_code) {
    {
      std::lock_guard lock(mutex);
      ++failed_accepts;
    }
    changed.notify_all();
  };
  // Acquired before the descriptors run out, because the guard needs some for itself.
  InstanceGuard owner = acquire_single_instance(nullptr, endpoint);
  // Lives outside the block, so the connection is still open when the descriptors come back and
  // the listener can accept it.
  std::optional<platform::LoopbackConnection> caller;
  {
    DescriptorsUsedUp used_up;
    used_up.give_back_one();  // for the caller; the listener has none to accept it with
    const auto connected_at = std::chrono::steady_clock::now();
    // Succeeds although the listener can't accept: the system completes the connection and keeps
    // it in the listen queue.
    auto connected = platform::LoopbackConnection::connect_to(owner.port());
    ASSERT_TRUE(connected.has_value());
    caller = std::move(*connected);
    ASSERT_FALSE(caller->send_all("brusvorn-launcher:hello 0.4.110"));

    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, 1min, [&] { return failed_accepts > 0; }));
    }
    std::this_thread::sleep_for(500ms);  // the listener tries again meanwhile
    // Every try after the first waits at least 50 ms: a busy machine only
    // makes the tries fewer, a listener that spins makes thousands.
    const auto window = std::chrono::steady_clock::now() - connected_at;
    std::lock_guard lock(mutex);
    // The division drops the remainder: a window of 520 ms allows 1 + 10 = 11 tries.
    EXPECT_LE(failed_accepts, 1 + window / 50ms) << "the listener spins on the failing accept";
  }
  const auto records = capture.records();
  // Exactly one warning, however many tries failed in the window.
  EXPECT_EQ(std::ranges::count_if(records,
                                  [](const log::Record& record) {
                                    return record.level == log::Level::Warn &&
                                           record.target == kSingleInstanceTarget &&
                                           record.message.starts_with("cannot accept a connection: ");
                                  }),
            1);
  caller->set_receive_timeout(30s);
  // The hello sent during the shortage has waited in the socket and is answered now.
  EXPECT_EQ(read_to_end(*caller), kAnswer);
}

TEST(Listener, AFaultOnItsThreadIsLoggedAndFreesThePort) {
  const log::Capture capture;
  auto shared = std::make_shared<InstanceShared>();
  // Thrown on the listener's thread, where it has to be caught and logged; an exception leaving a
  // thread would end the process.
  shared->store_show_hook([] { throw std::runtime_error("hook failed"); });
  InstanceGuard owner = acquire_single_instance(shared, ephemeral());
  const std::uint16_t port = owner.port();
  ASSERT_FALSE(platform::LoopbackConnection::connect_to(port)->send_all("brusvorn-launcher:show"));

  bool port_free = false;
  // The thread winds down in its own time, so binding is retried every 10 ms. A listener that
  // succeeds is a temporary and lets go of the port at once.
  for (const auto deadline = std::chrono::steady_clock::now() + 5s;
       !port_free && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
    port_free = platform::LoopbackListener::listen_on(port).has_value();
  }
  EXPECT_TRUE(port_free);
  EXPECT_TRUE(capture.contains(log::Level::Error, kSingleInstanceTarget,
                               "internal error: std::runtime_error: hook failed"));
  // The message was queued before the hook was called, so it outlasts the fault, and the guard
  // still hands it out.
  EXPECT_EQ(owner.try_receive(), InstanceMessage::Show);
}

TEST(Listener, DroppingTheOwnerFreesThePort) {
  std::uint16_t port = 0;
  {
    InstanceGuard owner = acquire_single_instance(nullptr, ephemeral());
    port = owner.port();
    auto again = platform::LoopbackListener::listen_on(port);
    ASSERT_FALSE(again.has_value()) << "a second live listener must not bind";
  }
  // Tried once, without polling: the port has to be free by the time the guard's destructor
  // returns.
  EXPECT_TRUE(platform::LoopbackListener::listen_on(port).has_value());
}

// A peer that owns a port and treats one connection as scripted.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(platform::LoopbackConnection&)> script)
      : listener_(*platform::LoopbackListener::listen_on(0)) {
    // Started in the body, when listener_ and received_ already exist for the thread to use.
    thread_ = std::thread([this, script = std::move(script)] {
      auto connection = listener_.accept();
      // Taken when the destructor stops the listener before anyone has connected.
      if (!connection) return;
      std::array<char, 64> buffer{};
      // The request is read before the script runs. Closing a socket with unread data can reset
      // the connection, and the caller would then see an error instead of a plain close.
      const auto got = connection->receive_some(buffer);
      received_ = std::string(buffer.data(), got.value_or(0));
      script(*connection);
    });
  }
  ~ScriptedPeer() {
    // Stop comes first: it wakes a pending accept, without which the join could wait forever.
    listener_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }
  // Waits for the script to end, which also makes received_ readable without a lock. Call it after
  // something has connected, or the join doesn't return.
  std::string received() {
    thread_.join();
    // An empty thread takes the place of the joined one, because the destructor joins again and
    // joining a finished handle throws.
    thread_ = std::thread([] {});
    return received_;
  }

 private:
  platform::LoopbackListener listener_;
  std::thread thread_;
  std::string received_;
};

struct ClientCase {
  const char* name;
  std::function<void(platform::LoopbackConnection&)> peer;
  InstanceGuard::Kind kind;
  // Set where the guard must log that it starts beside a launcher it can't ask to quit.
  bool warned = false;
};

class Client : public ::testing::TestWithParam<ClientCase> {};

TEST_P(Client, ReadsTheRunningLaunchersAnswer) {
  const ClientCase& row = GetParam();
  log::Capture capture;
  ScriptedPeer peer(row.peer);
  // The row's name selects the wait, so renaming the Silent row would make it sit out 30 seconds.
  const bool silent = std::string_view(row.name) == "Silent";
  InstanceEndpoint endpoint = ephemeral();
  endpoint.port = peer.port();
  // Only the silent peer is waited out; the others answer in their own time.
  endpoint.answer_wait = silent ? 300ms : 30'000ms;
  const auto started = std::chrono::steady_clock::now();
  InstanceGuard guard = acquire_single_instance(nullptr, endpoint);
  EXPECT_EQ(guard.kind(), row.kind);
  EXPECT_EQ(peer.received(), "brusvorn-launcher:hello 0.4.110");
  EXPECT_EQ(
      capture.contains(log::Level::Warn, kSingleInstanceTarget,
                       "an older Vakro Launcher is running and can't be asked to quit; starting anyway"),
      row.warned);
  if (silent) {
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  }
  // A guard that doesn't own the port has no listener to fill its queue.
  EXPECT_EQ(guard.try_receive(), std::nullopt);
}

void answer(platform::LoopbackConnection& connection, std::string_view text) {
  connection.send_all(text);
}

// Only a close without any answer leads to WithoutGuard and the warning. Silence, an unreadable
// version, or the same or a newer one ends the start as HandledElsewhere. TwentyFiveBytes is the
// answer without its version part: 18 bytes up to the colon and 7 for "running".
INSTANTIATE_TEST_SUITE_P(
    Answers, Client,
    ::testing::Values(
        ClientCase{"Silent",
                   [](platform::LoopbackConnection& connection) {
                     std::array<char, 8> buffer{};
                     (void)connection.receive_some(buffer);  // until the caller gives up
                   },
                   InstanceGuard::Kind::HandledElsewhere},
        ClientCase{"ClosesAtOnce", [](platform::LoopbackConnection&) {}, InstanceGuard::Kind::WithoutGuard,
                   true},
        ClientCase{"NotAVersion", [](auto& c) { answer(c, "brusvorn-launcher:running banana"); },
                   InstanceGuard::Kind::HandledElsewhere},
        ClientCase{"TwentyFiveBytes", [](auto& c) { answer(c, "brusvorn-launcher:running"); },
                   InstanceGuard::Kind::HandledElsewhere},
        ClientCase{"SameVersion", [](auto& c) { answer(c, "brusvorn-launcher:running 0.4.110"); },
                   InstanceGuard::Kind::HandledElsewhere},
        ClientCase{"NewerRunning", [](auto& c) { answer(c, "brusvorn-launcher:running 1.0.0"); },
                   InstanceGuard::Kind::HandledElsewhere}),
    row_name<ClientCase>);

// The peer closes without answering, as in ClosesAtOnce, but a start without a version doesn't
// depend on an answer: it asks to show and is done.
TEST(Client, WithoutAVersionAsksToShowAndEnds) {
  ScriptedPeer peer([](platform::LoopbackConnection&) {});
  InstanceEndpoint endpoint = ephemeral(std::nullopt);
  endpoint.port = peer.port();
  EXPECT_EQ(acquire_single_instance(nullptr, endpoint).kind(), InstanceGuard::Kind::HandledElsewhere);
  EXPECT_EQ(peer.received(), "brusvorn-launcher:show");
}

TEST(TakeOver, ANewerLauncherTakesThePortOnceTheOlderOneQuits) {
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  // Optional, so that the older launcher can be destroyed in the middle of the newer one's wait.
  std::optional<InstanceGuard> older = acquire_single_instance(shared, ephemeral(version("0.4.110")));
  ASSERT_EQ(older->kind(), InstanceGuard::Kind::Owner);
  // The older launcher's own connections leave the port in TIME_WAIT.
  for (int round = 0; round < 3; ++round) {
    auto visitor = platform::LoopbackConnection::connect_to(older->port());
    ASSERT_FALSE(visitor->send_all("brusvorn-launcher:hello 0.1.0"));
    (void)read_to_end(*visitor);
  }

  testing::FakeTime time;
  std::optional<InstanceMessage> asked;
  // Called from the newer guard's sleeps, which puts the older one's exit inside the take-over
  // wait without a second test thread.
  time.on_sleep = [&] {
    // For the first half second of fake time the port stays taken, so the newer launcher has to
    // keep trying.
    if (!older || time.elapsed() < 500ms) return;
    // Three visitors with an older version queued a Show each, and the newer hello's Quit makes
    // four. This wait is in real time, because the older listener's thread doesn't follow the fake
    // clock.
    if (!hook.wait_for(4)) return;
    std::vector<InstanceMessage> messages = drain(*older);
    // The three Shows come first, so the answer to the newer hello is the last message.
    asked = messages.back();
    older.reset();  // the older launcher quits
  };
  InstanceEndpoint endpoint = ephemeral(version("0.5.0"));
  // Read while the older guard still exists; the sleep callback destroys it later.
  endpoint.port = older->port();
  endpoint.wait = {.clock = &time, .sleep = [&](auto duration) { time.sleep(duration); }};
  InstanceGuard newer = acquire_single_instance(nullptr, endpoint);
  EXPECT_EQ(asked, InstanceMessage::Quit);
  ASSERT_EQ(newer.kind(), InstanceGuard::Kind::Owner);
  EXPECT_EQ(newer.port(), endpoint.port);
  EXPECT_LT(time.elapsed(), 10s);
}

TEST(TakeOver, AnOwnerThatNeverLetsGoLeavesTheStartHandledAfterTenSeconds) {
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  // Nothing reads this guard's queue during the wait, so the request to quit goes unheeded and the
  // port stays taken.
  InstanceGuard older = acquire_single_instance(shared, ephemeral(version("0.4.110")));
  testing::FakeTime time;
  InstanceEndpoint endpoint = ephemeral(version("0.5.0"));
  endpoint.port = older.port();
  endpoint.wait = {.clock = &time, .sleep = [&](auto duration) { time.sleep(duration); }};
  EXPECT_EQ(acquire_single_instance(nullptr, endpoint).kind(), InstanceGuard::Kind::HandledElsewhere);
  // The fake clock permits an exact comparison: the waiting must add up to take_over_wait, neither
  // less nor more.
  EXPECT_EQ(time.elapsed(), 10s);
  EXPECT_EQ(time.sleeps().front(), 100ms);
  ASSERT_TRUE(hook.wait_for(1));
  // A single Quit for the whole wait: the newer launcher's retries must not queue further
  // requests.
  EXPECT_EQ(drain(older), std::vector{InstanceMessage::Quit});
}

}  // namespace
}  // namespace vakro::instance
