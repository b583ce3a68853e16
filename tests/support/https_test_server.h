#pragma once
// An HTTPS server on 127.0.0.1 for tests that talk over the network: it
// answers each path with scripted replies, logs every request it receives,
// and presents a certificate from an authority made when it starts. Clients
// trust that authority through `TrustedTestAuthority`.
//
// Requests are served on the server's own threads; `script`, `requests` and
// the destructor may be called from any thread. The destructor ends stalled
// and delayed replies and waits for the server's threads.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vakro::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One scripted answer. The server adds Content-Length itself (never put it
// in `headers`) and does nothing of its own with a Range header: the reply
// is sent as written, wrong ranges included.
struct Reply {
  int status = 200;
  HeaderList headers{};
  std::string body{};
  // Sent as the content-length instead of the body's size; when it is
  // larger, the connection is dropped after the body.
  std::optional<std::uint64_t> announced_length{};
  bool chunked = false;                // no content-length: chunked transfer coding
  std::chrono::milliseconds delay{0};  // before the head is sent
  // When set, the reply waits until a request of this path has arrived
  // since the reply was scripted (or the server stops), so a test can order
  // answers without timing them.
  std::string held_until_requested{};
  bool stall_after_head = false;  // the body never comes
  std::filesystem::path file{};   // when set, the body is this file's content
};

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query as sent
  HeaderList headers;
  int client_port = 0;  // the connection's port on the client's side: one per connection

  // The first value of a header, its name compared without case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct ServerOptions {
  // Requests one connection serves before the server closes it (the
  // library's default); a count of connections needs it lifted.
  std::size_t requests_per_connection = 5;
};

class HttpsTestServer {
 public:
  HttpsTestServer();
  explicit HttpsTestServer(ServerOptions options);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // "127.0.0.1:PORT", as clients name this server.
  [[nodiscard]] std::string host() const;
  // "https://127.0.0.1:PORT" followed by `path`.
  [[nodiscard]] std::string url(std::string_view path) const;
  // The authority's certificate (PEM).
  [[nodiscard]] const std::filesystem::path& ca_file() const;

  // Requests of `path` take these replies in order; the last one repeats.
  // A path without a script is answered 404.
  void script(std::string path, std::vector<Reply> replies);

  [[nodiscard]] std::vector<ReceivedRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Makes clients trust `ca_file` in place of the system's certificate bundle
// while it lives, through OpenSSL's standard SSL_CERT_FILE variable; the
// previous value comes back after. Create it before the threads that make
// requests.
class TrustedTestAuthority {
 public:
  explicit TrustedTestAuthority(const std::filesystem::path& ca_file);
  ~TrustedTestAuthority();
  TrustedTestAuthority(const TrustedTestAuthority&) = delete;
  TrustedTestAuthority& operator=(const TrustedTestAuthority&) = delete;

 private:
  std::optional<std::string> previous_;
};

// A port on 127.0.0.1 on which nothing listens.
[[nodiscard]] std::uint16_t closed_local_port();

}  // namespace vakro::testing
