#include "instance/single_instance.h"

#include <array>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/unicode.h"
#include "catalog/launcher_identity.h"

namespace vakro::instance {
namespace {

constexpr std::string_view kHello = "brusvorn-launcher:hello ";
constexpr std::string_view kShow = "brusvorn-launcher:show";
constexpr std::string_view kRunning = "brusvorn-launcher:running ";
constexpr std::size_t kMaxMessage = 64;

std::string running_answer(const std::optional<catalog::SemanticVersion>& own) {
  return std::string(kRunning) + (own ? own->to_string() : "unknown");
}

// The message a request asks for; none for a request that is not one.
std::optional<InstanceMessage> read_request(std::string_view bytes,
                                            const std::optional<catalog::SemanticVersion>& own) {
  if (bytes == kShow) return InstanceMessage::Show;
  if (!unicode::is_valid_utf8(bytes) || !bytes.starts_with(kHello)) return std::nullopt;
  const auto caller = catalog::parse_version_tag(bytes.substr(kHello.size()));
  return caller && own && catalog::version_is_newer(*caller, *own) ? InstanceMessage::Quit
                                                                   : InstanceMessage::Show;
}

}  // namespace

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

void InstanceShared::store_show_hook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  if (!hook_) hook_ = std::move(hook);
}

void InstanceShared::call_show_hook() const {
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

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : kind_(other.kind_),
      port_(other.port_),
      channel_(std::move(other.channel_)),
      listener_(std::move(other.listener_)),
      thread_(std::move(other.thread_)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    stop();
    kind_ = other.kind_;
    port_ = other.port_;
    channel_ = std::move(other.channel_);
    listener_ = std::move(other.listener_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  stop();
}

void InstanceGuard::stop() {
  if (listener_) listener_->stop();
  if (thread_.joinable()) thread_.join();
  listener_.reset();  // closes the port
}

std::optional<InstanceMessage> InstanceGuard::try_receive() {
  return channel_ ? channel_->try_receive() : std::nullopt;
}

InstanceGuard spawn_instance_listener(platform::LoopbackListener listener,
                                      std::optional<catalog::SemanticVersion> own_version,
                                      std::shared_ptr<InstanceShared> shared,
                                      std::chrono::milliseconds request_wait) {
  InstanceGuard guard(InstanceGuard::Kind::Owner);
  guard.port_ = listener.port();
  guard.channel_ = std::make_shared<InstanceChannel>();
  guard.listener_ = std::make_shared<platform::LoopbackListener>(std::move(listener));
  // The thread keeps the listener alive; the guard's stop ends its accept.
  guard.thread_ = std::thread([listener = guard.listener_, channel = guard.channel_,
                               own = std::move(own_version), shared = std::move(shared), request_wait] {
    while (true) {
      auto connection = listener->accept();
      if (!connection) {
        if (connection.error() == std::errc::operation_canceled) return;
        continue;
      }
      connection->set_receive_timeout(request_wait);
      std::array<char, kMaxMessage> buffer{};
      const std::size_t got = connection->receive_some(buffer).value_or(0);
      const std::string_view bytes(buffer.data(), got);
      const auto message = read_request(bytes, own);
      if (!message) continue;  // closed unanswered
      if (bytes != kShow) connection->send_all(running_answer(own));
      connection->close();
      channel->send(*message);
      if (shared) shared->call_show_hook();
    }
  });
  return guard;
}

InstanceGuard acquire_single_instance(std::shared_ptr<InstanceShared> shared,
                                      const InstanceEndpoint& endpoint) {
  const auto& own = endpoint.own_version;
  if (auto listener = platform::LoopbackListener::listen_on(endpoint.port)) {
    return spawn_instance_listener(std::move(*listener), own, std::move(shared), endpoint.request_wait);
  }
  auto connection = platform::LoopbackConnection::connect_to(endpoint.port);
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
  if (!running || !catalog::version_is_newer(*own, *running)) return InstanceGuard::handled_elsewhere();

  // The running launcher was asked to quit: take its port once it is free.
  const platform::WaitClock& wait = endpoint.wait;
  const auto deadline = wait.clock->monotonic() + endpoint.take_over_wait;
  while (wait.clock->monotonic() < deadline) {
    if (auto listener = platform::LoopbackListener::listen_on(endpoint.port)) {
      return spawn_instance_listener(std::move(*listener), own, std::move(shared), endpoint.request_wait);
    }
    wait.sleep(endpoint.take_over_retry);
  }
  return InstanceGuard::handled_elsewhere();
}

}  // namespace vakro::instance
