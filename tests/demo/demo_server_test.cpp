// vakro_demo_server as a real process on a free port of 127.0.0.1, serving
// the built demo site: files and ranges, its log lines, "next", the test
// switches, silent, slow and never-reading clients, its descriptors,
// requests framed two ways, a port in use and its end on SIGTERM.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo_site_dir.h"
#include "demo_https.h"
#include "feed/digest.h"
#include "feed/verified_index.h"
#include "identity/maker.h"
#include "platform/loopback.h"
#include "support/child_process.h"
#include "support/https_test_server.h"
#include "support/read_file.h"
#include "support/temporary_folder.h"

extern char** environ;

namespace vakro {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

const fs::path kAuthority = fs::path(VAKRO_DEMO_CERTS_DIR) / "authority.pem";
constexpr auto kPatience = std::chrono::seconds(60);

// One server process with its standard streams in the test's hands.
class ServerProcess {
 public:
  explicit ServerProcess(std::uint16_t port, std::vector<std::string> switches = {}) : port_(port) {
    int input[2];
    int output[2];
    int errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0)
      std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<std::string> arguments{VAKRO_DEMO_SERVER, "--port", std::to_string(port)};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, VAKRO_DEMO_SERVER, &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors[1]);
    input_ = input[1];
    output_ = output[0];
    errors_ = errors[0];
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_input();
    ::close(output_);
    ::close(errors_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }

  // Whether standard output holds `text` within the patience.
  bool wait_for_output(std::string_view text) { return wait_for(output_, output_text_, text); }
  bool wait_for_errors(std::string_view text) { return wait_for(errors_, error_text_, text); }
  const std::string& output() const { return output_text_; }
  const std::string& errors() const { return error_text_; }

  void send(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The exit status once it ended, waiting at most the patience.
  std::optional<int> wait_for_exit() { return test_support::reap_within(pid_, kPatience); }
  std::optional<int> terminate() {
    ::kill(pid_, SIGTERM);
    return wait_for_exit();
  }

 private:
  static bool wait_for(int fd, std::string& held, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!held.contains(text)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) return held.contains(text);
      held.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  std::uint16_t port_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string output_text_;
  std::string error_text_;
};

// A started server: it has said where it serves.
std::unique_ptr<ServerProcess> start_server(std::vector<std::string> switches = {}) {
  auto server = std::make_unique<ServerProcess>(testing::closed_local_port(), std::move(switches));
  EXPECT_TRUE(server->wait_for_output("serving " + server->url() + "\n"))
      << server->output() << server->errors();
  return server;
}

httplib::Result get(const ServerProcess& server, const std::string& path, httplib::Headers headers = {}) {
  httplib::Client client(server.url());
  client.set_ca_cert_path(kAuthority.c_str());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(kPatience);
  client.set_read_timeout(kPatience);
  return client.Get(path, headers);
}

std::uint16_t port_of(const ServerProcess& server) {
  const std::string url = server.url();
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// Connections that connect and send nothing, not even a TLS greeting.
std::vector<platform::LoopbackConnection> silent_connections(const ServerProcess& server, int count) {
  std::vector<platform::LoopbackConnection> connections;
  for (int i = 0; i < count; ++i) {
    auto connection = platform::LoopbackConnection::connect_to(port_of(server));
    EXPECT_TRUE(connection.has_value()) << "connection " << i;
    if (connection) connections.push_back(std::move(*connection));
  }
  return connections;
}

// A client that completes its TLS handshake, then sends its request head
// one header line a second and never ends it.
class SlowClient {
 public:
  explicit SlowClient(const ServerProcess& server) : context_(SSL_CTX_new(TLS_client_method())) {
    // A write after the server closed must fail, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    auto connection = platform::LoopbackConnection::connect_to(port_of(server));
    if (!connection || context_ == nullptr) return;
    socket_ = std::move(*connection);
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_.descriptor());
    // The socket blocks: the handshake is done once this returns.
    handshaken_ = SSL_connect(ssl_) == 1;
    if (handshaken_) send("GET /catalog.json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    sender_ = std::jthread([this](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any pause;
      std::unique_lock lock(mutex);
      for (int line = 0; handshaken_; ++line) {
        pause.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        if (stop.stop_requested() || !send("X-Line-" + std::to_string(line) + ": slow\r\n")) return;
      }
    });
  }
  ~SlowClient() {
    sender_.request_stop();
    if (sender_.joinable()) sender_.join();
    if (ssl_ != nullptr) SSL_free(ssl_);
    SSL_CTX_free(context_);
  }
  SlowClient(const SlowClient&) = delete;
  SlowClient& operator=(const SlowClient&) = delete;

  [[nodiscard]] bool handshaken() const { return handshaken_; }
  [[nodiscard]] bool peer_closed() const { return socket_.peer_closed(); }

 private:
  bool send(const std::string& text) {
    return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
  }

  SSL_CTX* context_;
  SSL* ssl_ = nullptr;
  platform::LoopbackConnection socket_;
  bool handshaken_ = false;
  std::jthread sender_;
};

// A TLS client on a blocking socket of its own, which gives up a read after
// the patience. `small_buffers` keeps the bytes queued for a client that
// never reads few: a small receive buffer and segments, which the server's
// send buffer is sized from.
class TlsClient {
 public:
  TlsClient(const ServerProcess& server, bool small_buffers) : context_(SSL_CTX_new(TLS_client_method())) {
    ::signal(SIGPIPE, SIG_IGN);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || context_ == nullptr) return;
    if (small_buffers) {
      const int receive_buffer = 4096;
      const int segment = 1024;
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
      ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    }
    const timeval patience{.tv_sec = kPatience.count(), .tv_usec = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_of(server));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    handshaken_ = SSL_connect(ssl_) == 1;
  }
  ~TlsClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    SSL_CTX_free(context_);
    if (fd_ >= 0) ::close(fd_);
  }
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  [[nodiscard]] bool handshaken() const { return handshaken_; }
  [[nodiscard]] int descriptor() const { return fd_; }
  bool send(std::string_view text) {
    return handshaken_ &&
           SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
  }
  // Some bytes, or none once the server closed or the read failed.
  std::string read_some() {
    char buffer[16 * 1024];
    const int got = handshaken_ ? SSL_read(ssl_, buffer, sizeof buffer) : 0;
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }
  // What came until the server closed in order; nullopt when it did not
  // within the patience.
  std::optional<std::string> read_to_end() {
    std::string all;
    char buffer[16 * 1024];
    for (;;) {
      const int got = handshaken_ ? SSL_read(ssl_, buffer, sizeof buffer) : -1;
      if (got > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN) return all;
      return std::nullopt;
    }
  }

 private:
  SSL_CTX* context_;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool handshaken_ = false;
};

// The soft limit on open descriptors while it lives; children started
// meanwhile inherit it.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

// Whether `condition` comes to hold within the patience (and the time a
// connection has for its head, as closing one waits for that).
template <typename Condition>
bool holds_within_patience(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + demo::kHeadTime + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string stage_file(std::string_view stage, std::string_view path) {
  return read_file(kDemoSite / stage / path);
}

// The installer the stage's index names for `product`.
feed::ChannelEntry entry_of(std::string_view stage, std::string_view product) {
  const auto index = feed::parse_channel_index(stage_file(stage, "channel/beta/index.json"), std::nullopt,
                                               true, 0, identity::kBuiltinKeyId, identity::kBuiltinKey);
  if (index) {
    for (const feed::ChannelEntry& entry : index->entries)
      if (entry.product == product) return entry;
  }
  ADD_FAILURE() << product << " is not in " << stage;
  return {};
}

TEST(DemoServer, ServesFilesAndRangesAndLogsEachRequest) {
  auto server = start_server();
  const auto index = get(*server, "/channel/beta/index.json");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->body, stage_file("stage1", "channel/beta/index.json"));

  const feed::ChannelEntry photo = entry_of("stage1", "daduded");
  const std::string installer = stage_file("stage1", photo.url);
  const std::string path = "/" + photo.url;
  const auto part = get(*server, path, {{"Range", "bytes=100-"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, installer.substr(100));
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 100-" + std::to_string(installer.size() - 1) + "/" + std::to_string(installer.size()));
  const auto middle = get(*server, path, {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->body, installer.substr(10, 10));
  const auto tail = get(*server, path, {{"Range", "bytes=-10"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->body, installer.substr(installer.size() - 10));
  // A download already whole asks past the end.
  const auto past = get(*server, path, {{"Range", "bytes=" + std::to_string(installer.size()) + "-"}});
  ASSERT_TRUE(past);
  EXPECT_EQ(past->status, 416);

  EXPECT_EQ(get(*server, "/nothing-here.json")->status, 404);
  EXPECT_EQ(get(*server, "/../keys/demo-key.pem")->status, 404);
  EXPECT_EQ(get(*server, "/%2e%2e/keys/demo-key.pem")->status, 404);
  EXPECT_EQ(get(*server, "/catalog.json%00.png")->status, 404);

  EXPECT_TRUE(server->wait_for_output("GET /channel/beta/index.json\n"));
  EXPECT_TRUE(server->wait_for_output("GET " + path + " Range: bytes=100-\n"));
  EXPECT_TRUE(server->wait_for_output("GET " + path + " Range: bytes=10-19\n"));
  EXPECT_EQ(server->terminate(), 0);
}

// Past the end is 416; a range the server cannot read as one part of the
// file is ignored, as the rules for Range ask, and the whole file comes.
TEST(DemoServer, RangesPastTheEndAre416AndOtherUnusableOnesGetTheWholeFile) {
  auto server = start_server();
  const std::string path = "/" + entry_of("stage1", "daduded").url;
  const std::string installer = stage_file("stage1", path.substr(1));
  const std::string size = std::to_string(installer.size());
  const std::string beyond_any_size = "99999999999999999999";
  struct Case {
    const char* name;
    std::string range;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"reversed", "bytes=20-10", 200, installer},
      {"reversed from beyond any size", "bytes=" + beyond_any_size + "-10", 200, installer},
      {"not a number", "bytes=a-10", 200, installer},
      {"another unit", "items=0-10", 200, installer},
      {"no dash", "bytes=10", 200, installer},
      {"several ranges", "bytes=0-1,5-6", 200, installer},
      {"first byte past the end", "bytes=" + size + "-", 416, ""},
      {"first byte beyond any size", "bytes=" + beyond_any_size + "-", 416, ""},
      {"the last 0 bytes", "bytes=-0", 416, ""},
      {"last byte beyond any size", "bytes=10-" + beyond_any_size, 206, installer.substr(10)},
      {"more last bytes than the file has", "bytes=-" + beyond_any_size, 206, installer},
  };
  for (const Case& c : cases) {
    const auto answer = get(*server, path, {{"Range", c.range}});
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    // Sizes, not installers, in the failure's text.
    EXPECT_TRUE(answer->body == c.body)
        << c.name << ": " << answer->body.size() << " bytes, not " << c.body.size();
    if (c.status == 416) {
      EXPECT_EQ(answer->get_header_value("Content-Range"), "bytes */" + size) << c.name;
    }
    EXPECT_TRUE(server->wait_for_output("GET " + path + " Range: " + c.range + "\n")) << c.name;
  }
  EXPECT_EQ(server->terminate(), 0);
}

// Once 60 silent connections and 14 clients sending a header line a second
// held every worker of the server, and a download waited without end.
TEST(DemoServer, SilentAndSlowClientsHoldNoRequestUp) {
  auto server = start_server();
  const auto silent = silent_connections(*server, 60);
  std::vector<std::unique_ptr<SlowClient>> slow;
  for (int i = 0; i < 14; ++i) {
    slow.push_back(std::make_unique<SlowClient>(*server));
    ASSERT_TRUE(slow.back()->handshaken()) << "slow client " << i;
  }

  const auto answer = get(*server, "/catalog.json");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, stage_file("stage1", "catalog.json"));

  // Neither kind is held for ever: each has its time to send a whole head.
  EXPECT_TRUE(holds_within_patience([&] { return silent.front().peer_closed(); }));
  EXPECT_TRUE(holds_within_patience([&] { return slow.front()->peer_closed(); }));
  EXPECT_EQ(server->terminate(), 0);
}

// Whether the socket's bytes have stood still long enough for the server to
// close its connection for a new one, within the patience. Both ends see
// the same moments on the loopback.
bool idle_enough_to_make_room(int descriptor) {
  return holds_within_patience(
      [&] { return demo::idle_time_of_socket(descriptor) >= demo::kIdleBeforeEviction; });
}

// As many waiting connections as the server holds: the oldest makes room,
// once idle long enough, so a new client is still answered.
TEST(DemoServer, AtItsConnectionCapTheOldestWaitingOneMakesRoom) {
  auto server = start_server();
  const auto silent = silent_connections(*server, static_cast<int>(demo::kMaxConnections));
  ASSERT_TRUE(idle_enough_to_make_room(silent.front().descriptor()));
  const auto answer = get(*server, "/catalog.json");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(holds_within_patience([&] { return silent.front().peer_closed(); }));
  EXPECT_FALSE(silent.back().peer_closed());
  EXPECT_EQ(server->terminate(), 0);
}

// Once clients that asked for a large file and never read held every
// connection the server keeps, and a new client was refused until their
// answers stalled out. Room is made from the connection waited on longest,
// which a slow reader that keeps reading never is, though it came first.
// The server starts with the usual 1024 descriptors, fewer than its
// connections and their open files take.
TEST(DemoServer, ClientsThatNeverReadMakeRoomForANewOneButNotForASlowReader) {
  const test_support::TemporaryFolder site;
  fs::copy(kDemoSite / "stage1", site.path() / "stage1", fs::copy_options::recursive);
  fs::copy(kDemoSite / "stage2", site.path() / "stage2", fs::copy_options::recursive);
  // Far more than any client here reads; its holes take no room.
  std::ofstream(site.path() / "stage1" / "large.bin").close();
  fs::resize_file(site.path() / "stage1" / "large.bin", std::uintmax_t{1} << 30);
  const std::string request = "GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  std::unique_ptr<ServerProcess> server;
  {
    const DescriptorLimit usual(1024);
    server = start_server({"--site", site.path().string()});
  }
  TlsClient reader(*server, true);
  ASSERT_TRUE(reader.handshaken());
  ASSERT_TRUE(reader.send(request));
  ASSERT_TRUE(reader.read_some().starts_with("HTTP/1.1 200 OK\r\n"));
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> reader_cut_off{false};
  std::jthread reading([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      const std::size_t got = reader.read_some().size();
      if (got == 0) {
        reader_cut_off = true;
        return;
      }
      taken += got;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  std::vector<std::unique_ptr<TlsClient>> never_reading;
  for (std::size_t i = 1; i < demo::kMaxConnections; ++i) {
    never_reading.push_back(std::make_unique<TlsClient>(*server, true));
    ASSERT_TRUE(never_reading.back()->handshaken()) << "client " << i;
    ASSERT_TRUE(never_reading.back()->send(request)) << "client " << i;
    // Its answer's first bytes, and no more.
    ASSERT_TRUE(never_reading.back()->read_some().starts_with("HTTP/1.1 200 OK\r\n")) << "client " << i;
  }

  ASSERT_TRUE(idle_enough_to_make_room(never_reading.front()->descriptor()));
  const auto answer = get(*server, "/catalog.json");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, stage_file("stage1", "catalog.json"));

  // More than was on its way to it: the server still sends.
  const std::size_t before = taken;
  EXPECT_TRUE(holds_within_patience([&] { return reader_cut_off || taken >= before + (1 << 20); }));
  EXPECT_FALSE(reader_cut_off);
  reading.request_stop();
  reading.join();
  EXPECT_EQ(server->terminate(), 0);
}

// Once a burst of 700 idle connections closed a 64 MiB download read at
// 16 KiB every 50 ms: each one past the cap closed the connection written to
// longest ago, and once the buffers are full a slow reader is written to
// only every few seconds. The reader keeps that pace from the buffers' fill
// until the burst's connections are gone, then takes the rest at once.
TEST(DemoServer, ADownloadThatKeepsMovingRunsToItsEndThroughABurstOfIdleConnections) {
  const test_support::TemporaryFolder site;
  fs::copy(kDemoSite / "stage1", site.path() / "stage1", fs::copy_options::recursive);
  fs::copy(kDemoSite / "stage2", site.path() / "stage2", fs::copy_options::recursive);
  constexpr std::size_t kSize = std::size_t{64} << 20;
  std::string body(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) body[i] = static_cast<char>((i * 2654435761U) >> 13);
  std::ofstream(site.path() / "stage1" / "large.bin", std::ios::binary) << body;
  auto server = start_server({"--site", site.path().string()});

  TlsClient reader(*server, false);
  ASSERT_TRUE(reader.handshaken());
  ASSERT_TRUE(reader.send("GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  std::string received = reader.read_some();
  ASSERT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received.substr(0, 100);
  std::atomic<bool> burst_held{true};
  std::atomic<std::size_t> taken{0};
  std::jthread reading([&] {
    for (;;) {
      const std::string some = reader.read_some();
      if (some.empty()) return;
      received += some;
      taken += some.size();
      if (burst_held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Past the first fill of the buffers, while the server writes rarely.
  ASSERT_TRUE(holds_within_patience([&] { return taken >= std::size_t{1} << 20; }));
  const auto burst = silent_connections(*server, 700);
  // Refused at once, or closed for their missing heads.
  EXPECT_TRUE(holds_within_patience([&] {
    return std::ranges::all_of(burst, [](const auto& connection) { return connection.peer_closed(); });
  }));
  burst_held = false;
  reading.join();
  const std::size_t head_end = received.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  const std::string_view got = std::string_view(received).substr(head_end + 4);
  EXPECT_EQ(got.size(), kSize);
  EXPECT_TRUE(got == body) << "the body differs";
  EXPECT_EQ(server->terminate(), 0);
}

// Once the usual soft limit of 1024 descriptors left it short of them at
// its connection cap, and requests for files it has were answered with 500.
TEST(DemoServer, ItHasDescriptorsForEveryConnectionItHoldsAndItsFile) {
  constexpr rlim_t kNeeded = 2 * demo::kMaxConnections + 16;
  rlimit ours{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
  if (ours.rlim_max < kNeeded) GTEST_SKIP() << "the hard limit is " << ours.rlim_max;
  std::unique_ptr<ServerProcess> server;
  {
    const DescriptorLimit usual(1024);
    server = start_server();
  }
  rlimit its{};
  ASSERT_EQ(::prlimit(server->pid(), RLIMIT_NOFILE, nullptr, &its), 0);
  EXPECT_GE(its.rlim_cur, kNeeded);
  EXPECT_EQ(server->terminate(), 0);
}

// A request framed by two lengths, or by a length and chunks, could carry
// another request that a peer reads as its body: it is refused and the
// connection closed, so nothing after its head is answered.
TEST(DemoServer, RequestsFramedTwoWaysAreRefusedAndEndTheirConnection) {
  auto server = start_server();
  const std::string smuggled =
      "GET /channel/beta/index.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const std::string length = std::to_string(smuggled.size());
  struct Case {
    const char* name;
    std::string framing;
  };
  const Case cases[] = {
      {"a length of 0, then another", "Content-Length: 0\r\nContent-Length: " + length + "\r\n"},
      {"a length, then one of 0", "Content-Length: " + length + "\r\nContent-Length: 0\r\n"},
      {"the names in other cases", "content-length: 0\r\nCONTENT-LENGTH: " + length + "\r\n"},
      {"two lengths in one field", "Content-Length: 0, " + length + "\r\n"},
      {"a length, then chunks", "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n"},
      {"chunks, then a length", "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n"},
  };
  for (const Case& c : cases) {
    TlsClient client(*server, false);
    ASSERT_TRUE(client.handshaken()) << c.name;
    ASSERT_TRUE(
        client.send("GET /catalog.json HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.framing + "\r\n" + smuggled))
        << c.name;
    const std::optional<std::string> answers = client.read_to_end();
    ASSERT_TRUE(answers) << c.name << ": the connection stayed open";
    EXPECT_TRUE(answers->starts_with("HTTP/1.1 400 Bad Request\r\n")) << c.name << ": " << *answers;
    EXPECT_TRUE(answers->contains("\r\nConnection: close\r\n")) << c.name;
    EXPECT_EQ(answers->find("HTTP/1.1 ", 1), std::string::npos) << c.name << ": " << *answers;
  }
  // Once a later request is logged, none of theirs would still come.
  ASSERT_TRUE(get(*server, "/after-the-cases"));
  ASSERT_TRUE(server->wait_for_output("GET /after-the-cases\n"));
  EXPECT_FALSE(server->output().contains("GET /catalog.json")) << server->output();
  EXPECT_FALSE(server->output().contains("GET /channel/beta/index.json")) << server->output();
  EXPECT_EQ(server->terminate(), 0);
}

TEST(DemoServer, NextPublishesTheSecondStageAndOtherLinesAreIgnored) {
  auto server = start_server();
  const std::string later = "/" + entry_of("stage2", "daduded").url;
  EXPECT_EQ(get(*server, later)->status, 404);

  server->send("hello");
  EXPECT_TRUE(server->wait_for_output("ignored \"hello\": only \"next\" is understood\n"));
  EXPECT_EQ(get(*server, "/channel/beta/index.json")->body, stage_file("stage1", "channel/beta/index.json"));

  server->send("next");
  EXPECT_TRUE(server->wait_for_output("published stage 2\n"));
  EXPECT_EQ(get(*server, "/channel/beta/index.json")->body, stage_file("stage2", "channel/beta/index.json"));
  EXPECT_EQ(get(*server, "/channel/beta/index.json.sig")->body,
            stage_file("stage2", "channel/beta/index.json.sig"));
  EXPECT_EQ(get(*server, later)->status, 200);

  // The end of input leaves it serving.
  server->close_input();
  EXPECT_EQ(get(*server, "/catalog.json")->body, stage_file("stage2", "catalog.json"));
  EXPECT_EQ(server->terminate(), 0);
}

TEST(DemoServer, TamperChangesOnlyThatProductsInstallersDigestNotTheirSize) {
  auto server = start_server({"--tamper", "daduded"});
  const feed::ChannelEntry photo = entry_of("stage1", "daduded");
  const auto served = get(*server, "/" + photo.url);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body.size(), photo.size);
  EXPECT_NE(feed::sha256_hex(served->body), photo.artifact_sha256);
  // A resumed download gets the same changed bytes.
  const auto rest = get(*server, "/" + photo.url, {{"Range", "bytes=1000-"}});
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->body, served->body.substr(1000));

  const feed::ChannelEntry pdf = entry_of("stage1", "raded");
  EXPECT_EQ(feed::sha256_hex(get(*server, "/" + pdf.url)->body), pdf.artifact_sha256);
  EXPECT_EQ(server->terminate(), 0);
}

TEST(DemoServer, BadSignatureServesAnIndexSignatureThatDoesNotVerify) {
  auto server = start_server({"--bad-signature"});
  for (const bool next : {false, true}) {
    if (next) {
      server->send("next");
      ASSERT_TRUE(server->wait_for_output("published stage 2\n"));
    }
    const auto index = get(*server, "/channel/beta/index.json");
    const auto signature = get(*server, "/channel/beta/index.json.sig");
    ASSERT_TRUE(index && signature);
    const auto verified = feed::parse_channel_index(index->body, signature->body, false, 0,
                                                    identity::kBuiltinKeyId, identity::kBuiltinKey);
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ(verified->trust, feed::IndexTrust::SignatureInvalid) << "after next: " << next;
  }
  // The repository's signature is left alone.
  EXPECT_EQ(get(*server, "/repo/vakro.json.sig")->body, stage_file("stage2", "repo/vakro.json.sig"));
  EXPECT_EQ(server->terminate(), 0);
}

TEST(DemoServer, APortInUseEndsTheSecondServerWithAClearMessage) {
  auto first = start_server();
  const std::uint16_t port = port_of(*first);
  ServerProcess second(port);
  EXPECT_EQ(second.wait_for_exit(), 1);
  EXPECT_TRUE(second.wait_for_errors("vakro_demo_server: 127.0.0.1:" + std::to_string(port) +
                                     " is in use: Address already in use\n"))
      << second.errors();
  EXPECT_FALSE(second.output().contains("serving"));
  // The first one serves on.
  EXPECT_EQ(get(*first, "/catalog.json")->status, 200);
  EXPECT_EQ(first->terminate(), 0);
}

}  // namespace
}  // namespace vakro
