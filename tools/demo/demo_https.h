#pragma once
// The demo server's HTTPS side: one thread serves every connection from one
// event loop, so a client that connects and stays silent, or sends its
// request a line at a time, holds no one else up. A connection has
// kHeadTime from its start (or from its previous answer) to finish its TLS
// handshake and its whole request head, and is closed when it has not; at
// most kMaxConnections are held, and one more closes the one the server has
// waited on longest: for its head since it began (or its previous answer
// ended), or, while it is answered, since the client last took any bytes.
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

class HttpsServer {
 public:
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // A server with the certificate chain and key of the two PEM files; the
  // error is OpenSSL's reason.
  [[nodiscard]] static std::expected<std::unique_ptr<HttpsServer>, std::string> create(
      const std::filesystem::path& certificate, const std::filesystem::path& key, Answerer answerer);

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
