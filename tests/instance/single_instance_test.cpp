#include "instance/single_instance.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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

catalog::SemanticVersion version(std::string_view text) {
  return *catalog::parse_version_tag(text);
}

// Counts the show hook's calls, so a test knows when a message was queued.
class HookCounter {
 public:
  std::function<void()> hook() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++calls_;
      changed_.notify_all();
    };
  }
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
    const auto got = connection.receive_some(buffer);
    if (!got || *got == 0) return bytes;
    bytes.append(buffer.data(), *got);
  }
}

std::vector<InstanceMessage> drain(InstanceGuard& guard) {
  std::vector<InstanceMessage> messages;
  while (const auto message = guard.try_receive()) messages.push_back(*message);
  return messages;
}

InstanceEndpoint ephemeral(std::optional<catalog::SemanticVersion> own = version("0.4.110")) {
  return {.port = 0, .own_version = std::move(own)};
}

TEST(InstanceEndpoint, DefaultsAreThePortAndWaitsOfTheProtocol) {
  const InstanceEndpoint endpoint;
  EXPECT_EQ(endpoint.port, 47413);
  EXPECT_EQ(endpoint.request_wait, 1000ms);
  EXPECT_EQ(endpoint.answer_wait, 2000ms);
  EXPECT_EQ(endpoint.take_over_wait, 10s);
  EXPECT_EQ(own_launcher_version(), version("0.4.110"));
}

struct ListenerCase {
  const char* name;
  std::optional<std::string> request;  // none: the peer sends nothing
  std::string answer;
  std::optional<InstanceMessage> message;
};

class Listener : public ::testing::TestWithParam<ListenerCase> {};

TEST(InstanceShared, TheFirstShowHookStays) {
  InstanceShared shared;
  int first = 0;
  int second = 0;
  shared.call_show_hook();
  shared.store_show_hook([&] { ++first; });
  shared.store_show_hook([&] { ++second; });
  shared.call_show_hook();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST_P(Listener, AnswersAndQueuesOnlyWellFormedRequests) {
  const ListenerCase& row = GetParam();
  auto shared = std::make_shared<InstanceShared>();
  HookCounter hook;
  shared->store_show_hook(hook.hook());
  InstanceGuard owner = acquire_single_instance(shared, ephemeral());
  ASSERT_EQ(owner.kind(), InstanceGuard::Kind::Owner);

  auto peer = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_TRUE(peer.has_value());
  const auto started = std::chrono::steady_clock::now();
  if (row.request) {
    ASSERT_FALSE(peer->send_all(*row.request));
  }
  EXPECT_EQ(read_to_end(*peer), row.answer);
  if (!row.request) {
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
  }

  // A show request after it: its message is the last, so anything the first
  // request queued is there by then.
  auto probe = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_TRUE(probe.has_value());
  ASSERT_FALSE(probe->send_all("brusvorn-launcher:show"));
  EXPECT_EQ(read_to_end(*probe), "");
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
  while (!queued && std::chrono::steady_clock::now() < deadline) {
    queued = owner.try_receive();
    std::this_thread::yield();
  }
  EXPECT_EQ(queued, InstanceMessage::Show);

  HookCounter hook;
  shared->store_show_hook(hook.hook());
  shared->store_show_hook([] { FAIL() << "a second hook is not kept"; });
  auto probe = platform::LoopbackConnection::connect_to(owner.port());
  ASSERT_FALSE(probe->send_all("brusvorn-launcher:show"));
  ASSERT_TRUE(hook.wait_for(1));
  EXPECT_EQ(drain(owner), std::vector{InstanceMessage::Show});
}

TEST(Listener, DroppingTheOwnerFreesThePort) {
  std::uint16_t port = 0;
  {
    InstanceGuard owner = acquire_single_instance(nullptr, ephemeral());
    port = owner.port();
    auto again = platform::LoopbackListener::listen_on(port);
    ASSERT_FALSE(again.has_value()) << "a second live listener must not bind";
  }
  EXPECT_TRUE(platform::LoopbackListener::listen_on(port).has_value());
}

// A peer that owns a port and treats one connection as scripted.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(platform::LoopbackConnection&)> script)
      : listener_(*platform::LoopbackListener::listen_on(0)) {
    thread_ = std::thread([this, script = std::move(script)] {
      auto connection = listener_.accept();
      if (!connection) return;
      std::array<char, 64> buffer{};
      const auto got = connection->receive_some(buffer);
      received_ = std::string(buffer.data(), got.value_or(0));
      script(*connection);
    });
  }
  ~ScriptedPeer() {
    listener_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }
  std::string received() {
    thread_.join();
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
  bool warned = false;
};

class Client : public ::testing::TestWithParam<ClientCase> {};

TEST_P(Client, ReadsTheRunningLaunchersAnswer) {
  const ClientCase& row = GetParam();
  log::Capture capture;
  ScriptedPeer peer(row.peer);
  InstanceEndpoint endpoint = ephemeral();
  endpoint.port = peer.port();
  endpoint.answer_wait = 300ms;
  const auto started = std::chrono::steady_clock::now();
  InstanceGuard guard = acquire_single_instance(nullptr, endpoint);
  EXPECT_EQ(guard.kind(), row.kind);
  EXPECT_EQ(peer.received(), "brusvorn-launcher:hello 0.4.110");
  EXPECT_EQ(
      capture.contains(log::Level::Warn, kSingleInstanceTarget,
                       "an older Vakro Launcher is running and can't be asked to quit; starting anyway"),
      row.warned);
  if (std::string_view(row.name) == "Silent") {
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  }
  EXPECT_EQ(guard.try_receive(), std::nullopt);
}

void answer(platform::LoopbackConnection& connection, std::string_view text) {
  connection.send_all(text);
}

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
  time.on_sleep = [&] {
    if (!older || time.elapsed() < 500ms) return;
    if (!hook.wait_for(4)) return;
    std::vector<InstanceMessage> messages = drain(*older);
    asked = messages.back();
    older.reset();  // the older launcher quits
  };
  InstanceEndpoint endpoint = ephemeral(version("0.5.0"));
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
  InstanceGuard older = acquire_single_instance(shared, ephemeral(version("0.4.110")));
  testing::FakeTime time;
  InstanceEndpoint endpoint = ephemeral(version("0.5.0"));
  endpoint.port = older.port();
  endpoint.wait = {.clock = &time, .sleep = [&](auto duration) { time.sleep(duration); }};
  EXPECT_EQ(acquire_single_instance(nullptr, endpoint).kind(), InstanceGuard::Kind::HandledElsewhere);
  EXPECT_EQ(time.elapsed(), 10s);
  EXPECT_EQ(time.sleeps().front(), 100ms);
  ASSERT_TRUE(hook.wait_for(1));
  EXPECT_EQ(drain(older), std::vector{InstanceMessage::Quit});
}

}  // namespace
}  // namespace vakro::instance
