#pragma once
// The demo server's HTTPS side: one thread serves every connection from one
// event loop, so a client that connects and stays silent, or sends its
// request a line at a time, holds no one else up. A connection has
// kHeadTime from its start (or from its previous answer) to finish its TLS
// handshake and its whole request head, and is closed when it has not. At
// most kMaxConnections are held: one more takes the place of the one idle
// longest, whose client has neither sent nor taken any bytes for the
// longest time, but never of one idle for less than kIdleBeforeEviction; when
// every one moved more recently, the new one is closed as it is accepted, so
// a burst of new clients cannot push out a download that keeps moving.
//
// GET and HEAD, HTTP/1.0 and 1.1, keep-alive; no request bodies: a request
// with a Transfer-Encoding or a Content-Length other than 0 (any of its
// Content-Lengths) gets 400 and the connection is closed.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/loopback.h"

namespace vakro::demo {

inline constexpr std::chrono::seconds kHeadTime{10};
// An answer whose client reads nothing for this long is dropped.
inline constexpr std::chrono::seconds kWriteStall{30};
inline constexpr std::size_t kMaxConnections = 512;
inline constexpr std::chrono::milliseconds kIdleBeforeEviction{1000};
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;

struct HttpRequest {
  std::string method;
  std::string version;  // "HTTP/1.1" or "HTTP/1.0"
  std::string path;     // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> headers{};

  // The first value of a header, its name compared without case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers{};  // Content-Length is added
  std::uint64_t length = 0;                                    // of the body
  // Fills the buffer with the body's bytes from `offset` on; the count
  // given, 0 or less when they cannot be read. Called on the server thread.
  std::function<std::int64_t(std::uint64_t offset, std::span<char> buffer)> read{};
};

using Answerer = std::function<HttpAnswer(const HttpRequest&)>;

// How long no bytes have moved on a connection, either way. Called on the
// server thread.
using IdleTime = std::function<std::chrono::milliseconds(const platform::LoopbackConnection&)>;

// As the socket's TCP state tells it: since data last came from the client
// or went to it, which stops once a client that reads nothing has filled its
// window; a socket that cannot be asked counts as idle for ever.
[[nodiscard]] std::chrono::milliseconds idle_time_of_socket(int descriptor);

// The demo server takes the defaults; a test holds fewer connections and
// says itself how long each has been idle.
struct ConnectionLimits {
  std::size_t max_connections = kMaxConnections;
  IdleTime idle_time = [](const platform::LoopbackConnection& connection) {
    return idle_time_of_socket(connection.descriptor());
  };
};

class HttpsServer {
 public:
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // A server with the certificate chain and key of the two PEM files; the
  // error is OpenSSL's reason.
  [[nodiscard]] static std::expected<std::unique_ptr<HttpsServer>, std::string> create(
      const std::filesystem::path& certificate, const std::filesystem::path& key, Answerer answerer,
      ConnectionLimits limits = {});

  // Binds 127.0.0.1:`port` as the loopback listener does (a second live
  // server on the port is refused) and listens.
  [[nodiscard]] std::error_code listen(std::uint16_t port);
  // Serves until `stop` becomes readable; on the calling thread, which
  // calls the answerer.
  void serve(int stop);

 private:
  struct State;
  explicit HttpsServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A request head (the request line and the header lines, without the empty
// line that ends it) as a request, or the status that refuses it.
[[nodiscard]] std::expected<HttpRequest, int> parse_request_head(std::string_view head);

}  // namespace vakro::demo
