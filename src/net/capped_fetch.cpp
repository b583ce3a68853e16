/*
 * Fetches small answers through a sink that keeps the head and stops the transfer once a byte
 * limit would be passed. Each fetch creates its own CappedReader, sends one request with it and
 * judges the result after the exchange: the transport error first, then the status, then the
 * limit. The text and JSON fetches share read_text, which also checks the encoding. No state
 * outlives a call.
 */
#include "net/capped_fetch.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace vakro::net {
namespace {

// Keeps the head, and the body of a 200 answer up to `limit` bytes.
class CappedReader final : public ResponseSink {
 public:
  // The flag decides whether a content-length above the limit already ends the exchange at the
  // head.
  CappedReader(std::uint64_t limit, bool refuse_long_announcement)
      : limit_(limit), refuse_long_announcement_(refuse_long_announcement) {}

  // The head is copied because the callers read it after the exchange. A missing or unreadable
  // content-length is no refusal, since on_body still counts. With a limit of 100, an announced
  // 100 goes on and 101 stops.
  Flow on_head(const ResponseHead& head) override {
    head_ = head;
    if (head.status != 200) return Flow::Stop;
    if (!refuse_long_announcement_) return Flow::Continue;
    const std::optional<std::string_view> length = head.text_header("content-length");
    const std::optional<std::uint64_t> announced = length ? parse_unsigned_decimal(*length) : std::nullopt;
    too_long_ = announced && *announced > limit_;
    return too_long_ ? Flow::Stop : Flow::Continue;
  }

  Flow on_body(std::span<const std::uint8_t> bytes) override {
    // body_ never grows past limit_, so the subtraction cannot wrap. A chunk that would cross the
    // limit is dropped whole: with a limit of 10 and 8 bytes held, 3 more stop the transfer and 8
    // stay.
    if (bytes.size() > limit_ - body_.size()) {
      too_long_ = true;
      return Flow::Stop;
    }
    body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Flow::Continue;
  }

  const ResponseHead& head() const { return head_; }
  bool too_long() const { return too_long_; }
  // Not const, so that read_text can move the text out; the reader's body must not be used after
  // that.
  std::string& body() { return body_; }

 private:
  std::uint64_t limit_;
  bool refuse_long_announcement_;
  ResponseHead head_;
  bool too_long_ = false;
  std::string body_;
};

// A failure after the head means the server was reached, so the text speaks of the answer and not
// of the connection.
std::string transport_failure(std::string_view host, const TransportError& error) {
  if (error.after_head) return fmt::format("unreadable answer ({})", error.message);
  return fmt::format("couldn't reach {} ({})", host, error.message);
}

std::string status_failure(std::string_view host, int status) {
  return fmt::format("{} answered HTTP {}", host, status);
}

// A 200 answer's body as text of at most `kTextLimit` bytes, or the failure text.
std::expected<std::string, std::string> read_text(const Agent& agent, const Request& request,
                                                  std::string_view host, CappedReader& reader) {
  if (const auto sent = agent.send(request, reader); !sent)
    return std::unexpected(transport_failure(host, sent.error()));
  // The status comes before the limit and the encoding, since a body is kept for a 200 answer
  // alone.
  if (reader.head().status != 200) return std::unexpected(status_failure(host, reader.head().status));
  if (reader.too_long())
    return std::unexpected(fmt::format("unreadable answer (the answer is longer than {} bytes)", kTextLimit));
  // Checked after the limit: a body cut between two chunks may end inside a character and would be
  // reported as bad UTF-8 instead of as too long.
  if (!unicode::is_valid_utf8(reader.body()))
    return std::unexpected(std::string("unreadable answer (invalid UTF-8)"));
  return std::move(reader.body());
}

}  // namespace

std::string_view address_host(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return url;
  const std::string_view rest = url.substr(separator + 3);
  return rest.substr(0, rest.find('/'));
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> fetch_body_capped(
    const HttpAgents& agents, std::string_view url, std::uint64_t cap) {
  const std::string_view host = address_host(url);
  CappedReader reader(cap, true);
  if (const auto sent = agents.documents.send({.method = Method::Get, .url = std::string(url)}, reader);
      !sent)
    return std::unexpected(transport_failure(host, sent.error()));
  // 404 is taken out before the general status check, which would turn it into an error.
  if (reader.head().status == 404) return std::nullopt;
  if (reader.head().status != 200) return std::unexpected(status_failure(host, reader.head().status));
  if (reader.too_long()) return std::unexpected(fmt::format("{} sent more than {} bytes", host, cap));
  const std::string& body = reader.body();
  return std::vector<std::uint8_t>(body.begin(), body.end());
}

std::expected<std::optional<std::string>, std::string> fetch_text_capped(const HttpAgents& agents,
                                                                         std::string_view url) {
  const std::string_view host = address_host(url);
  CappedReader reader(kTextLimit, false);
  std::expected<std::string, std::string> text =
      read_text(agents.documents, {.method = Method::Get, .url = std::string(url)}, host, reader);
  // read_text reports 404 as a failure text; that text is dropped here in favour of the empty
  // optional.
  if (!text && reader.head().status == 404) return std::nullopt;
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

std::expected<std::string, ApiFailure> fetch_json_with_retry_after(const HttpAgents& agents,
                                                                   std::string_view url) {
  const std::string_view host = address_host(url);
  CappedReader reader(kTextLimit, false);
  const Request request{
      .method = Method::Get, .url = std::string(url), .headers = {{"Accept", "application/json"}}};
  std::expected<std::string, std::string> text = read_text(agents.api, request, host, reader);
  if (text) return std::move(*text);
  const int status = reader.head().status;
  // Status 0 is taken as no answer, and after a 200 the body was at fault. Neither is a refusal by
  // the server, so no retry time or rate limit is reported.
  if (status == 0 || status == 200) return std::unexpected(ApiFailure{.message = std::move(text.error())});
  const std::optional<std::string_view> retry_after = reader.head().text_header("retry-after");
  // "retry-after" is read for every other status, while rate_limited is set for 429 alone.
  return std::unexpected(
      ApiFailure{.retry_after = retry_after ? parse_retry_after(*retry_after) : std::nullopt,
                 .message = std::move(text.error()),
                 .rate_limited = status == 429});
}

std::expected<std::optional<RedirectLocation>, std::string> fetch_redirect_location(const HttpAgents& agents,
                                                                                    std::string_view url) {
  const std::string_view host = address_host(url);
  // The limit is 0 because the head is all that is wanted.
  CappedReader reader(0, false);
  if (const auto sent = agents.probe.send({.method = Method::Head, .url = std::string(url)}, reader); !sent)
    return std::unexpected(transport_failure(host, sent.error()));
  const int status = reader.head().status;
  // A redirect without a "location" still succeeds, with an empty location inside, and so differs
  // from the 404 outcome.
  if (status >= 300 && status <= 399) {
    const std::optional<std::string_view> location = reader.head().text_header("location");
    return RedirectLocation{.location = location ? std::optional<std::string>(*location) : std::nullopt};
  }
  if (status == 404) return std::nullopt;
  // Every other status is a failure here, 200 included: an answer that redirects nowhere has no
  // location to give.
  return std::unexpected(status_failure(host, status));
}

std::optional<std::int64_t> parse_retry_after(std::string_view value) {
  // Text that is not valid for a header is refused before the number is parsed.
  if (!is_header_text(value)) return std::nullopt;
  return parse_signed_decimal(unicode::trim_white_space(value));
}

}  // namespace vakro::net
