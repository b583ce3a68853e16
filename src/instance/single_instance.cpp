/*
 * Binds a loopback port to become the owner, or talks to the process that holds it in short text
 * messages. The owner's listener moves into a RequestServer on its own thread. Requests read there
 * become InstanceMessages in an InstanceChannel, which the guard shares and empties through
 * try_receive; the show hook is called after each one is queued. The channel and the hook holder
 * have their own mutexes, and once the thread runs the server's other state, apart from the stop
 * event, is touched by that thread alone.
 */
#include "instance/single_instance.h"

#include <algorithm>
#include <array>
#include <deque>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/unicode.h"
#include "catalog/launcher_identity.h"
#include "platform/event_fd.h"
#include "platform/thread_start.h"

namespace vakro::instance {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Both ends of the exchange compare these texts byte for byte, so a launcher built with changed
// ones is not understood by one still running with the old ones. The trailing spaces belong to the
// prefix: what follows it is parsed as a version.
constexpr std::string_view kHello = "brusvorn-launcher:hello ";
constexpr std::string_view kShow = "brusvorn-launcher:show";
constexpr std::string_view kRunning = "brusvorn-launcher:running ";
// Bounds a request and an answer alike. The hello prefix takes 24 bytes and the running prefix 26,
// which leaves 40 and 38 for the version.
constexpr std::size_t kMaxMessage = 64;
// Connections taken in one go before the waiting ones are looked at again.
constexpr std::size_t kAcceptBatch = 256;
// After a failed accept (descriptors used up, say) the port is left alone
// for a while, doubling up to a second, rather than polled in a busy loop.
constexpr std::chrono::milliseconds kFirstAcceptPause{50};
constexpr std::chrono::milliseconds kLongestAcceptPause{1000};

// The fallback word keeps the answer non-empty, since the caller takes a connection closed without
// an answer for an older launcher.
std::string running_answer(const std::optional<catalog::SemanticVersion>& own) {
  return std::string(kRunning) + (own ? own->to_string() : "unknown");
}

struct Request {
  InstanceMessage message;
  bool answered;  // a hello, which gets the running launcher's version
};

// What a request asks for; none for bytes that are not one.
std::optional<Request> read_request(std::string_view bytes,
                                    const std::optional<catalog::SemanticVersion>& own) {
  // A caller without a version of its own sends this and reads no answer, hence false.
  if (bytes == kShow) return Request{InstanceMessage::Show, false};
  if (!unicode::is_valid_utf8(bytes) || !bytes.starts_with(kHello)) return std::nullopt;
  const auto caller = catalog::parse_version_tag(bytes.substr(kHello.size()));
  // Quit needs both versions: a running 0.5.0 that hears 0.6.0 quits, while an unreadable version
  // on either side falls back to Show.
  const bool newer = caller && own && catalog::version_is_newer(*caller, *own);
  return Request{newer ? InstanceMessage::Quit : InstanceMessage::Show, true};
}

}  // namespace

// First in, first out and without a size limit. The guard and the server each hold a shared_ptr to
// it, so neither depends on the other's lifetime.
class InstanceChannel {
 public:
  void send(InstanceMessage message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(message);
  }
  std::optional<InstanceMessage> try_receive() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    const InstanceMessage message = queue_.front();
    queue_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::deque<InstanceMessage> queue_;
};

namespace {

// The listener thread's loop: one wait over the port, the stop event and
// every connection still waiting for its request, each with its own
// deadline. A connection is decided by the first bytes it sends, so only
// silent connections wait, oldest first.
class RequestServer {
 public:
  RequestServer(platform::LoopbackListener listener, platform::EventFd stop_event,
                std::shared_ptr<InstanceChannel> channel, std::optional<catalog::SemanticVersion> own,
                std::shared_ptr<InstanceShared> shared, ListenerOptions options)
      : listener_(std::move(listener)),
        stop_event_(std::move(stop_event)),
        channel_(std::move(channel)),
        own_(std::move(own)),
        shared_(std::move(shared)),
        options_(std::move(options)) {}

  void run(const std::stop_token& stop) {
    // The wait below can have no timeout, so a stop request must also make a descriptor readable,
    // or the join in InstanceGuard::stop would hang.
    const std::stop_callback wake(stop, [this] { stop_event_.signal(); });
    std::vector<platform::ReadableSlot> slots;
    while (!stop.stop_requested()) {
      // Each deadline is the accept time plus the same request_wait, so the deque is ordered by
      // deadline and checking the front is enough.
      const SteadyClock::time_point now = SteadyClock::now();
      while (!waiting_.empty() && waiting_.front().deadline <= now) waiting_.pop_front();
      const bool accepting = !accept_paused_until_ || *accept_paused_until_ <= now;

      slots.clear();
      slots.push_back({.descriptor = stop_event_.fd()});
      // A paused port still takes its slot, with -1 as the descriptor, so the waiting connections
      // start at index 2 in either case.
      slots.push_back({.descriptor = accepting ? listener_.descriptor() : -1});
      for (const Waiting& entry : waiting_) slots.push_back({.descriptor = entry.connection.descriptor()});
      if (const std::error_code error = platform::wait_until_readable(slots, next_timeout(now, accepting)))
        throw std::system_error(error, "waiting for instance requests");

      if (slots[0].readable) stop_event_.drain();
      // Must come before accept_waiting: the slots match waiting_ by index, and accepting appends
      // to it and may drop its front.
      serve_readable(std::span(slots).subspan(2));
      if (slots[1].readable) accept_waiting();
    }
  }

 private:
  struct Waiting {
    platform::LoopbackConnection connection;
    SteadyClock::time_point deadline;
  };

  // Until the first connection deadline or the end of an accept pause.
  std::optional<std::chrono::milliseconds> next_timeout(SteadyClock::time_point now, bool accepting) const {
    std::optional<SteadyClock::time_point> until;
    if (!waiting_.empty()) until = waiting_.front().deadline;
    // accepting is false only while a pause end is set, so the dereference has a value here.
    if (!accepting) until = until ? std::min(*until, *accept_paused_until_) : *accept_paused_until_;
    if (!until) return std::nullopt;
    // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and a busy loop until the
    // deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(*until - now);
  }

  // Compacts waiting_ in place and keeps its order, which the front checks rely on. With A, B and
  // C waiting and B served, C moves to index 1 and the resize cuts the deque to 2.
  void serve_readable(std::span<const platform::ReadableSlot> slots) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
      if (slots[i].readable && take_request(waiting_[i].connection)) continue;
      if (kept != i) waiting_[kept] = std::move(waiting_[i]);
      ++kept;
    }
    waiting_.resize(kept);
  }

  void accept_waiting() {
    for (std::size_t taken = 0; taken < kAcceptBatch; ++taken) {
      auto accepted = listener_.try_accept();
      if (!accepted) {
        pause_accepting(accepted.error());
        return;
      }
      if (!*accepted) return;
      // One success ends the run of failures: the next failure pauses for 50 ms again and is
      // logged again.
      accept_pause_ = kFirstAcceptPause;
      accept_paused_until_.reset();
      accept_failure_logged_ = false;
      // A caller usually sends its request with the connection: serve it at
      // once, ahead of every silent connection.
      if (take_request(**accepted)) continue;
      waiting_.push_back(
          {.connection = std::move(**accepted), .deadline = SteadyClock::now() + options_.request_wait});
      // With the default limit of 64, the 65th silent connection pushes out the oldest one.
      if (waiting_.size() > options_.max_connections) waiting_.pop_front();
    }
  }

  void pause_accepting(std::error_code error) {
    if (options_.accept_failed) options_.accept_failed(error);
    if (!accept_failure_logged_) {
      log::warn(kSingleInstanceTarget, "cannot accept a connection: {}; trying again after a pause",
                error.message());
      accept_failure_logged_ = true;
    }
    // The current pause is used before it is doubled, so failures in a row wait 50, 100, 200, 400,
    // 800 and then 1000 ms.
    accept_paused_until_ = SteadyClock::now() + accept_pause_;
    accept_pause_ = std::min(accept_pause_ * 2, kLongestAcceptPause);
  }

  // Receives once and acts on what came; false when nothing has come yet.
  // The connection is closed when true is returned.
  bool take_request(platform::LoopbackConnection& connection) {
    std::array<char, kMaxMessage> buffer{};
    const auto got = connection.receive_some(buffer);
    if (!got && got.error() == std::errc::resource_unavailable_try_again) return false;
    // An error or an end of stream becomes empty bytes, which are no request, so the connection is
    // closed. A request that arrives in pieces is judged by its first piece.
    const std::string_view bytes(buffer.data(), got.value_or(0));
    const auto request = read_request(bytes, own_);
    // The owner of the other end is looked up while the connection is still open, and only for a
    // valid request. Anything else is closed without an answer.
    if (request && from_this_user(connection)) act_on(*request, connection);
    connection.close();
    return true;
  }

  bool from_this_user(const platform::LoopbackConnection& connection) const {
    const auto uid =
        options_.peer_uid ? options_.peer_uid(connection) : platform::loopback_peer_uid(connection);
    // A failed lookup counts as another user.
    return uid && *uid == platform::current_user_id();
  }

  void act_on(const Request& request, platform::LoopbackConnection& connection) {
    if (request.answered) {
      // send_all returns an error code, so the negation means that it succeeded.
      const bool delivered = !connection.send_all(running_answer(own_)) && !connection.peer_closed();
      // A caller that gave up before the answer has ended: quitting for it
      // would leave no launcher running.
      if (request.message == InstanceMessage::Quit && !delivered) return;
    }
    // Closed before the message is queued, because the caller reads until the end of the stream
    // and should not have to wait for the hook.
    connection.close();
    // Queued before the hook runs, so a receiver woken by the hook finds the message.
    channel_->send(request.message);
    if (shared_) shared_->call_show_hook();
  }

  platform::LoopbackListener listener_;
  platform::EventFd stop_event_;
  std::shared_ptr<InstanceChannel> channel_;
  std::optional<catalog::SemanticVersion> own_;
  std::shared_ptr<InstanceShared> shared_;
  ListenerOptions options_;
  std::deque<Waiting> waiting_;
  std::optional<SteadyClock::time_point> accept_paused_until_;
  std::chrono::milliseconds accept_pause_ = kFirstAcceptPause;
  bool accept_failure_logged_ = false;
};

}  // namespace

void InstanceShared::store_show_hook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  if (!hook_) hook_ = std::move(hook);
}

void InstanceShared::call_show_hook() const {
  // Copied under the lock and called outside it: a hook that uses this object again would
  // otherwise deadlock on the mutex.
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (hook) hook();
}

std::optional<catalog::SemanticVersion> own_launcher_version() {
  if (auto build = catalog::parse_version_tag(catalog::kLauncherBuildVersion)) return build;
  return catalog::parse_version_tag(catalog::kLauncherPackageVersion);
}

// The source keeps its kind and port but loses channel and thread, so its destructor stops nothing
// and its try_receive gives none.
InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : kind_(other.kind_),
      port_(other.port_),
      channel_(std::move(other.channel_)),
      thread_(std::move(other.thread_)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    // Ends the listener this guard already owns, and frees its port, before the other one is taken
    // in.
    stop();
    kind_ = other.kind_;
    port_ = other.port_;
    channel_ = std::move(other.channel_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  stop();
}

// Must not run on the listener thread, for example from within the show hook, since a thread can't
// join itself.
void InstanceGuard::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();  // the listener closes with the thread's body
}

std::optional<InstanceMessage> InstanceGuard::try_receive() {
  return channel_ ? channel_->try_receive() : std::nullopt;
}

InstanceGuard spawn_instance_listener(platform::LoopbackListener listener,
                                      std::optional<catalog::SemanticVersion> own_version,
                                      std::shared_ptr<InstanceShared> shared, ListenerOptions options) {
  auto stop_event = platform::EventFd::create();
  if (!stop_event) {
    log::warn(kSingleInstanceTarget, "cannot serve the single-instance port: {}",
              stop_event.error().message());
    return InstanceGuard::without_guard();
  }
  InstanceGuard guard(InstanceGuard::Kind::Owner);
  // Read before the listener is moved into the server.
  guard.port_ = listener.port();
  guard.channel_ = std::make_shared<InstanceChannel>();
  auto server =
      std::make_unique<RequestServer>(std::move(listener), std::move(*stop_event), guard.channel_,
                                      std::move(own_version), std::move(shared), std::move(options));
  // The body owns the server, so the port, the waiting connections and the event descriptor close
  // when the body is destroyed.
  guard.thread_ = platform::start_thread(
      {.log_target = std::string(kSingleInstanceTarget),
       .body = [server = std::move(server)](std::stop_token stop) { server->run(stop); }});
  return guard;
}

InstanceGuard acquire_single_instance(std::shared_ptr<InstanceShared> shared,
                                      const InstanceEndpoint& endpoint) {
  const auto& own = endpoint.own_version;
  // Binding comes before asking, so holding the port is itself the proof of ownership and no
  // separate lock is needed.
  if (auto listener = platform::LoopbackListener::listen_on(endpoint.port)) {
    return spawn_instance_listener(std::move(*listener), own, std::move(shared), endpoint.listener);
  }
  auto connection = platform::LoopbackConnection::connect_to(endpoint.port);
  // The port can be neither bound nor reached, so nobody can be asked and the launcher starts
  // unguarded.
  if (!connection) return InstanceGuard::without_guard();
  if (!own) {
    if (connection->send_all(kShow)) return InstanceGuard::without_guard();
    return InstanceGuard::handled_elsewhere();
  }
  if (connection->send_all(std::string(kHello) + own->to_string())) return InstanceGuard::without_guard();

  connection->set_receive_timeout(endpoint.answer_wait);
  std::string answer;
  std::error_code ended_by;
  while (answer.size() < kMaxMessage) {
    std::array<char, kMaxMessage> buffer{};
    // The span shrinks by what has already come, so the answer can't grow past 64 bytes: after 40
    // bytes at most 24 more are read.
    const auto got = connection->receive_some(std::span(buffer.data(), kMaxMessage - answer.size()));
    if (!got) {
      ended_by = got.error();
      break;
    }
    if (*got == 0) break;
    answer.append(buffer.data(), *got);
  }
  connection->close();
  if (answer.empty()) {
    // A connection closed or ended by the peer means an older launcher. Another error, such as a
    // timeout, means that something still holds the port, and this start yields to it.
    if (!ended_by || platform::is_connection_ended(ended_by)) {
      log::warn(kSingleInstanceTarget,
                "an older Vakro Launcher is running and can't be asked to quit; starting anyway");
      return InstanceGuard::without_guard();
    }
    return InstanceGuard::handled_elsewhere();
  }
  const std::string_view text(answer);
  if (!unicode::is_valid_utf8(text) || !text.starts_with(kRunning)) return InstanceGuard::handled_elsewhere();
  const auto running = catalog::parse_version_tag(text.substr(kRunning.size()));
  // The same comparison the owner made in read_request, so both sides agree on whether the owner
  // quits.
  if (!running || !catalog::version_is_newer(*own, *running)) return InstanceGuard::handled_elsewhere();

  // The running launcher was asked to quit: take its port once it is free.
  const platform::WaitClock& wait = endpoint.wait;
  // Uses the endpoint's monotonic clock, so changes to the system time don't alter the wait. The
  // defaults of 10 s and 100 ms allow about 100 tries.
  const auto deadline = wait.clock->monotonic() + endpoint.take_over_wait;
  while (wait.clock->monotonic() < deadline) {
    if (auto listener = platform::LoopbackListener::listen_on(endpoint.port)) {
      return spawn_instance_listener(std::move(*listener), own, std::move(shared), endpoint.listener);
    }
    wait.sleep(endpoint.take_over_retry);
  }
  // The port was not freed in time, so this start gives way instead of running beside its holder.
  return InstanceGuard::handled_elsewhere();
}

InstanceGuard acquire_single_instance(std::shared_ptr<InstanceShared> shared) {
  const InstanceEndpoint endpoint;
  return acquire_single_instance(std::move(shared), endpoint);
}

}  // namespace vakro::instance
