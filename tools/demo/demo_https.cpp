#include "demo_https.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/ascii.h"

namespace vakro::demo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kBodyChunk = 256 * 1024;
// Bytes one connection may send before the others get their turn.
constexpr std::size_t kFairShare = 1024 * 1024;
constexpr std::size_t kMaxHeaderLines = 100;
// How long a listener that ran out of descriptors rests.
constexpr auto kAcceptRest = std::chrono::milliseconds(100);

std::string openssl_reason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no reason given";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool is_token_character(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || std::string_view("!#$%&'*+-.^_`|~").contains(c);
}

bool is_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_token_character);
}

// Visible ASCII, spaces, tabs and any byte from 0x80 up.
bool is_field_value(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// %XX escapes decoded; a "%" without two hexadecimal digits stays as it is.
std::string percent_decoded(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
      out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Whether the comma-separated list names `token`, case ignored.
bool lists_token(std::string_view list, std::string_view token) {
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (equals_ignoring_ascii_case(trim_blanks(list.substr(start, comma - start)), token)) return true;
    start = comma + 1;
  }
  return false;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Unknown";
  }
}

// Where the request head ends in `input`: the length of the head and of what
// it takes up with its empty line, once the empty line has come.
std::optional<std::pair<std::size_t, std::size_t>> head_end(std::string_view input) {
  for (std::size_t at = 0;;) {
    const std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = input.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return std::pair{at, end + 1};
    at = end + 1;
  }
}

}  // namespace

// Outside the unnamed namespace, as the server's state holds them.
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

enum class Phase : std::uint8_t { Handshake, Head, Answer };

struct Connection {
  platform::LoopbackConnection socket;
  std::unique_ptr<SSL, SslFree> ssl;
  Phase phase = Phase::Handshake;
  // Since when the server has waited on the client, for its deadline: the
  // start or the previous answer's end while the head is due, however it
  // trickles in; the last bytes written while it is answered.
  Clock::time_point waiting_since;
  short wanted = POLLIN;
  std::string input;
  std::string output;  // the answer's head, then one piece of its body at a time
  std::size_t sent = 0;
  HttpAnswer answer;
  std::uint64_t body_length = 0;  // 0 for HEAD
  std::uint64_t body_taken = 0;
  bool close_after = false;
  bool closed = false;

  [[nodiscard]] Clock::time_point deadline() const {
    return waiting_since +
           (phase == Phase::Answer ? Clock::duration(kWriteStall) : Clock::duration(kHeadTime));
  }
};

std::chrono::milliseconds idle_time_of_socket(int descriptor) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    return std::chrono::milliseconds::max();
  return std::chrono::milliseconds(std::min(info.tcpi_last_data_recv, info.tcpi_last_data_sent));
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

std::expected<HttpRequest, int> parse_request_head(std::string_view head) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < head.size();) {
    const std::size_t end = std::min(head.find('\n', at), head.size());
    std::string_view line = head.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  if (lines.empty()) return std::unexpected(400);
  if (lines.size() - 1 > kMaxHeaderLines) return std::unexpected(431);

  const std::string_view request_line = lines.front();
  const std::size_t first_space = request_line.find(' ');
  const std::size_t last_space = request_line.rfind(' ');
  if (first_space == std::string_view::npos || first_space == last_space) return std::unexpected(400);
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = request_line.substr(last_space + 1);
  const bool target_ok = target.starts_with('/') && std::ranges::none_of(target, [](char c) {
                           const auto byte = static_cast<unsigned char>(c);
                           return byte <= 0x20 || byte == 0x7F;
                         });
  if (!is_token(method) || !target_ok || (version != "HTTP/1.1" && version != "HTTP/1.0"))
    return std::unexpected(400);

  HttpRequest request;
  request.method = method;
  request.version = version;
  request.path = percent_decoded(target.substr(0, target.find_first_of("?#")));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // Folded lines are refused, as the rules allow.
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::unexpected(400);
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (!is_field_value(value)) return std::unexpected(400);
    request.headers.emplace_back(line.substr(0, colon), value);
  }
  return request;
}

struct HttpsServer::State {
  std::unique_ptr<SSL_CTX, SslContextFree> context;
  Answerer answerer;
  ConnectionLimits limits;
  std::optional<platform::LoopbackListener> listener;
  std::vector<std::unique_ptr<Connection>> connections;  // in the order they came
  std::optional<Clock::time_point> accept_rest_until;

  // Ends the connection; `orderly` sends TLS's close notice first, which a
  // connection whose TLS failed must not.
  static void close(Connection& connection, bool orderly) {
    if (connection.closed) return;
    if (orderly) {
      ERR_clear_error();
      SSL_shutdown(connection.ssl.get());
    }
    ERR_clear_error();
    connection.ssl.reset();
    connection.socket.close();
    connection.answer = {};
    connection.closed = true;
  }

  // After an SSL call that did not finish: what to wait for, or false when
  // the connection failed.
  static bool wait_for(Connection& connection, int result) {
    switch (SSL_get_error(connection.ssl.get(), result)) {
      case SSL_ERROR_WANT_READ:
        connection.wanted = POLLIN;
        return true;
      case SSL_ERROR_WANT_WRITE:
        connection.wanted = POLLOUT;
        return true;
      default:
        return false;
    }
  }

  static void prepare(Connection& connection, HttpAnswer answer, bool with_body, bool close_after) {
    std::string& head = connection.output;
    head = "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reason_phrase(answer.status)) +
           "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(answer.length) + "\r\n";
    if (close_after) head += "Connection: close\r\n";
    head += "\r\n";
    connection.sent = 0;
    connection.body_length = with_body && answer.read ? answer.length : 0;
    connection.body_taken = 0;
    connection.answer = std::move(answer);
    connection.close_after = close_after;
    connection.phase = Phase::Answer;
    connection.waiting_since = Clock::now();
  }

  // Takes a whole request head off the input and prepares its answer; false
  // while the head is not all there.
  bool take_request(Connection& connection) {
    std::string& input = connection.input;
    // Empty lines before a request line are passed over.
    while (input.starts_with("\r\n") || input.starts_with('\n'))
      input.erase(0, input.starts_with('\n') ? 1 : 2);
    const auto end = head_end(input);
    if (!end) {
      if (input.size() <= kMaxHeadBytes) return false;
      prepare(connection, HttpAnswer{.status = 431}, false, true);
      return true;
    }
    if (end->first > kMaxHeadBytes) {
      prepare(connection, HttpAnswer{.status = 431}, false, true);
      return true;
    }
    const auto request = parse_request_head(std::string_view(input).substr(0, end->first));
    input.erase(0, end->second);
    if (!request) {
      prepare(connection, HttpAnswer{.status = request.error()}, false, true);
      return true;
    }
    const std::optional<std::string_view> persistence = request->header("Connection");
    const bool close_after =
        request->version != "HTTP/1.1" || (persistence && lists_token(*persistence, "close"));
    // No body is read: one would be taken for the next request. Every
    // Content-Length counts, as a peer may frame by another than the first.
    const bool has_body = std::ranges::any_of(request->headers, [](const auto& field) {
      return equals_ignoring_ascii_case(field.first, "Transfer-Encoding") ||
             (equals_ignoring_ascii_case(field.first, "Content-Length") && field.second != "0");
    });
    if (has_body) {
      prepare(connection, HttpAnswer{.status = 400}, false, true);
      return true;
    }
    if (request->method != "GET" && request->method != "HEAD") {
      prepare(connection, HttpAnswer{.status = 405, .headers = {{"Allow", "GET, HEAD"}}}, false, close_after);
      return true;
    }
    prepare(connection, answerer(*request), request->method == "GET", close_after);
    return true;
  }

  // Moves the connection on as far as it goes without waiting.
  void advance(Connection& connection) {
    std::size_t sent_now = 0;
    while (!connection.closed) {
      switch (connection.phase) {
        case Phase::Handshake: {
          ERR_clear_error();
          const int done = SSL_accept(connection.ssl.get());
          if (done == 1) {
            connection.phase = Phase::Head;
            continue;
          }
          if (!wait_for(connection, done)) close(connection, false);
          return;
        }
        case Phase::Head: {
          if (take_request(connection)) continue;
          char buffer[kReadChunk];
          ERR_clear_error();
          const int got = SSL_read(connection.ssl.get(), buffer, sizeof buffer);
          if (got > 0) {
            connection.input.append(buffer, static_cast<std::size_t>(got));
            continue;
          }
          if (!wait_for(connection, got)) close(connection, false);
          return;
        }
        case Phase::Answer: {
          if (connection.sent < connection.output.size()) {
            if (sent_now >= kFairShare) {
              connection.wanted = POLLOUT;
              return;
            }
            const std::size_t left = connection.output.size() - connection.sent;
            ERR_clear_error();
            const int wrote = SSL_write(connection.ssl.get(), connection.output.data() + connection.sent,
                                        static_cast<int>(std::min<std::size_t>(left, INT_MAX)));
            if (wrote > 0) {
              connection.sent += static_cast<std::size_t>(wrote);
              sent_now += static_cast<std::size_t>(wrote);
              connection.waiting_since = Clock::now();
              continue;
            }
            if (!wait_for(connection, wrote)) close(connection, false);
            return;
          }
          if (connection.body_taken < connection.body_length) {
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(kBodyChunk, connection.body_length - connection.body_taken));
            connection.output.resize(wanted);
            const std::int64_t got = connection.answer.read(connection.body_taken, connection.output);
            // The client sees a body cut short.
            if (got <= 0) {
              close(connection, true);
              return;
            }
            connection.output.resize(static_cast<std::size_t>(got));
            connection.body_taken += static_cast<std::uint64_t>(got);
            connection.sent = 0;
            continue;
          }
          if (connection.close_after) {
            close(connection, true);
            return;
          }
          connection.phase = Phase::Head;
          connection.output.clear();
          connection.sent = 0;
          connection.answer = {};
          connection.waiting_since = Clock::now();
          continue;
        }
      }
    }
  }

  // Closes the connection idle longest, in whatever phase, so answers stuck
  // on clients that never read do not shut everyone else out until their
  // write stall; false when none has been idle long enough. Idleness counts
  // bytes moved, not the server's writes: a slow reader behind full buffers
  // is written to only now and then, yet keeps taking bytes.
  bool evict_longest_idle() {
    Connection* longest = nullptr;
    std::chrono::milliseconds longest_idle{};
    for (const auto& connection : connections) {
      if (connection->closed) continue;
      const std::chrono::milliseconds idle = limits.idle_time(connection->socket);
      if (idle >= kIdleBeforeEviction && (longest == nullptr || idle > longest_idle)) {
        longest = connection.get();
        longest_idle = idle;
      }
    }
    if (longest == nullptr) return false;
    close(*longest, longest->phase != Phase::Handshake);
    return true;
  }

  void accept_waiting() {
    for (;;) {
      auto accepted = listener->try_accept();
      if (!accepted) {
        // Out of descriptors, one connection makes room; on any other
        // failure, which closing would not mend, the listener rests.
        const std::error_code error = accepted.error();
        const bool out_of_descriptors =
            error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
        if (out_of_descriptors && evict_longest_idle()) continue;
        accept_rest_until = Clock::now() + kAcceptRest;
        return;
      }
      if (!*accepted) return;
      // Full with none idle: the new one is closed unanswered.
      const auto live = std::ranges::count_if(connections, [](const auto& c) { return !c->closed; });
      if (static_cast<std::size_t>(live) >= limits.max_connections && !evict_longest_idle()) continue;
      auto connection = std::make_unique<Connection>();
      connection->socket = std::move(**accepted);
      connection->ssl.reset(SSL_new(context.get()));
      if (!connection->ssl || SSL_set_fd(connection->ssl.get(), connection->socket.descriptor()) != 1) {
        ERR_clear_error();
        continue;
      }
      SSL_set_accept_state(connection->ssl.get());
      connection->waiting_since = Clock::now();
      connections.push_back(std::move(connection));
    }
  }
};

HttpsServer::HttpsServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpsServer::~HttpsServer() {
  for (const auto& connection : state_->connections) State::close(*connection, false);
}

std::expected<std::unique_ptr<HttpsServer>, std::string> HttpsServer::create(
    const std::filesystem::path& certificate, const std::filesystem::path& key, Answerer answerer,
    ConnectionLimits limits) {
  auto state = std::make_unique<State>();
  state->answerer = std::move(answerer);
  state->limits = std::move(limits);
  state->context.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* context = state->context.get();
  if (context == nullptr || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1)
    return std::unexpected(openssl_reason());
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  // Idle connections keep no buffers; a write may go out in parts.
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                                SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return std::unique_ptr<HttpsServer>(new HttpsServer(std::move(state)));
}

std::error_code HttpsServer::listen(std::uint16_t port) {
  auto listener = platform::LoopbackListener::listen_on(port);
  if (!listener) return listener.error();
  state_->listener.emplace(std::move(*listener));
  return {};
}

void HttpsServer::serve(int stop) {
  State& state = *state_;
  std::vector<pollfd> watched;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (state.accept_rest_until && now >= *state.accept_rest_until) state.accept_rest_until.reset();
    watched.clear();
    watched.push_back({.fd = stop, .events = POLLIN, .revents = 0});
    watched.push_back(
        {.fd = state.accept_rest_until ? -1 : state.listener->descriptor(), .events = POLLIN, .revents = 0});
    Clock::time_point wake = state.accept_rest_until.value_or(now + std::chrono::hours(1));
    for (const auto& connection : state.connections) {
      watched.push_back({.fd = connection->socket.descriptor(), .events = connection->wanted, .revents = 0});
      wake = std::min(wake, connection->deadline());
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    if (::poll(watched.data(), watched.size(), static_cast<int>(std::clamp<std::int64_t>(wait, 0, INT_MAX))) <
            0 &&
        errno != EINTR)
      return;
    if (watched[0].revents != 0) return;
    // The connections first: accepting adds to the list the watch was made from.
    for (std::size_t i = 0; i < state.connections.size(); ++i) {
      if (watched[i + 2].revents != 0) state.advance(*state.connections[i]);
    }
    if (watched[1].revents != 0) state.accept_waiting();
    const Clock::time_point later = Clock::now();
    for (const auto& connection : state.connections) {
      if (!connection->closed && later >= connection->deadline())
        State::close(*connection, connection->phase != Phase::Handshake);
    }
    std::erase_if(state.connections, [](const auto& connection) { return connection->closed; });
  }
}

}  // namespace vakro::demo
