#pragma once
// The HTTP client under the agents, on libcurl. An `Agent` is a handle on
// one configured client: copies share its configuration and its pool of
// connections, in which a request takes a connection already open to its
// host when one is idle. At most six of an agent's requests go to one
// origin at a time, so a host sees at most six of its connections; a
// further request waits on its thread, outside its time-outs, until one of
// them ends. A request is sent on the calling thread, and the sink's
// callbacks run on that thread while it is sent.
//
// The client follows redirects itself up to the agent's limit and hands back
// the last redirect answer when the limit is reached; error statuses are
// answers. A redirect is followed only to an https address or to plain http
// on a loopback host; any other ends the call before that address is asked. TLS peers are verified against
// the system's certificate store (OpenSSL's default verify paths, so the standard SSL_CERT_FILE and
// SSL_CERT_DIR variables apply), read once an agent, at its first TLS connection; verification is never
// switched off. No
// request carries credentials: addresses with user information are refused.
// Non-ASCII text after an address's host is percent-encoded before it is sent.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/header_values.h"
#include "net/proxy.h"

namespace vakro::net {

struct AgentConfig {
  std::optional<std::chrono::milliseconds> overall_timeout{};  // the whole call, redirects included
  std::optional<std::chrono::milliseconds> connect_timeout{};
  std::optional<std::chrono::milliseconds>
      head_timeout{};  // from the request being sent to its answer's head
  std::optional<std::chrono::milliseconds> body_timeout{};  // from the head to the end of the body
  std::uint32_t max_redirects = 0;
  std::optional<Proxy> proxy{};  // none: direct; the client's own proxy discovery stays off either way
  std::string user_agent{};
};

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

enum class Method : std::uint8_t { Get, Head };

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<Header> headers{};  // values must be visible ASCII characters or tabs
};

struct ResponseHead {
  int status = 0;
  std::vector<Header>
      headers{};  // in the order received; names in lower case, values without surrounding blanks

  // The first value of the header `name` (lower case) when it passes
  // `is_header_text`; none when it is missing or does not.
  [[nodiscard]] std::optional<std::string_view> text_header(std::string_view name) const;
};

enum class Flow : std::uint8_t { Continue, Stop };

// Receives one answer. Returning Stop ends the exchange at once for the
// sink, which is told nothing more; `send` then succeeds, and the sink knows
// why it stopped. A rest of at most 16 KiB announced, or the end of a HEAD
// answer, is still read past within a second so that the connection stays
// open.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  virtual Flow on_head(const ResponseHead& head) = 0;
  // Pieces of the body, at most `kReceiveBufferSize` bytes each.
  virtual Flow on_body(std::span<const std::uint8_t> bytes) = 0;
  // Asked now and then (at least once a second) while the exchange runs.
  virtual Flow on_idle() { return Flow::Continue; }
};

inline constexpr std::size_t kReceiveBufferSize = 256 * 1024;

struct TransportError {
  bool after_head = false;  // the head had arrived: reading the body failed
  std::string message{};    // the client's own wording
  // A redirect led to an address the client does not follow: another try
  // meets the same answer.
  bool redirect_refused = false;
};

class Agent {
 public:
  explicit Agent(AgentConfig config);

  [[nodiscard]] const AgentConfig& config() const;

  // Success: the answer was read to its end, or the sink stopped it.
  [[nodiscard]] std::expected<void, TransportError> send(const Request& request, ResponseSink& sink) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vakro::net
