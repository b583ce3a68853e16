#include "net/http_client.h"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <mutex>

#include "base/ascii.h"
#include "feed/channel_address.h"
#include "feed/url.h"
#include "net/curl_library.h"

namespace vakro::net {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Clients one agent lends for one origin at a time; a further request to
// that origin waits for one of them. So a host sees at most this many of
// the agent's connections, however many repositories it serves.
constexpr std::size_t kClientsPerOrigin = 6;
// Idle clients (each with its open connections) kept per agent: six for
// each of the sixteen repositories that may be configured, so that every
// host keeps its connections from a repository's document to its icons and
// manifests.
constexpr std::size_t kIdleClients = 16 * kClientsPerOrigin;
// Connections one client keeps open (libcurl's default), and so the
// origins it is known to hold them to.
constexpr long kConnectionsPerClient = 5;
// The rest of an answer the sink stopped at its head (a 404's page, say) is
// read past when it announces at most this many bytes and comes within the
// wait, so its connection stays open: cheaper than opening a new one.
constexpr std::uint64_t kMostSkippedBytes = 16 * 1024;
constexpr std::chrono::seconds kSkipWait{1};

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool is_token(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || std::string_view("!#$%&'*+-.^_`|~").contains(c);
  });
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  return fmt::format("{:g} s", std::chrono::duration<double>(duration).count());
}

// Where a request's connection goes: its scheme, host and port as written,
// lower-cased.
std::string origin_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return ascii_lowercase(url);
  return ascii_lowercase(url.substr(0, url.find_first_of("/?#", scheme_end + 3)));
}

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_library().slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

struct UrlFree {
  void operator()(CURLU* url) const { curl_library().url_cleanup(url); }
};

// `location` read against `base`, as a browser would.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlFree> url(curl_library().url());
  if (!url || curl_library().url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_library().url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_library().url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string resolved(text);
  curl_library().free(text);
  return resolved;
}

// The address a redirect leads to, read against the address it came from.
// It must pass the rule of a first address, so that no answer can turn an
// https request into plain http to another host.
std::expected<std::string, TransportError> redirect_target(const std::string& from,
                                                           const std::string& location) {
  std::optional<std::string> resolved = resolve_location(from, location);
  const std::optional<feed::Url> target = resolved ? feed::parse_url(*resolved) : std::nullopt;
  if (!target)
    return std::unexpected(TransportError{.after_head = false, .message = "unusable redirect location"});
  if (!feed::is_secure_redirect_target(*target)) {
    const std::string host = target->port ? fmt::format("{}:{}", target->host, *target->port) : target->host;
    return std::unexpected(TransportError{
        .after_head = false, .message = "insecure redirect location on " + host, .redirect_refused = true});
  }
  return std::move(*resolved);
}

// One request and its answer on one client: the head is parsed from the
// header lines, interim answers are skipped, and a redirect that will be
// followed ends the hop before its body.
class Hop {
 public:
  Hop(const AgentConfig& config, ResponseSink& sink, CURL* client, bool may_redirect, bool head_only)
      : config_(config), sink_(sink), client_(client), may_redirect_(may_redirect), head_only_(head_only) {}

  static std::size_t header_line(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Hop*>(self)->on_header_line(std::string_view(data, size * count));
  }
  static std::size_t body_piece(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Hop*>(self)->on_body(data, size * count);
  }
  static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(self)->on_progress();
  }

  bool delivered() const { return delivered_; }
  bool stopped() const { return stopped_; }
  const std::optional<std::string>& redirect() const { return redirect_; }
  const std::optional<std::string>& timed_out() const { return timed_out_; }

 private:
  std::size_t on_header_line(std::string_view line) {
    const std::size_t size = line.size();
    if (delivered_) return size;  // trailers after a chunked body
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      head_ = ResponseHead{};
      const std::size_t space = line.find(' ');
      const std::string_view code = space == std::string_view::npos ? "" : line.substr(space + 1, 3);
      if (code.size() == 3 && std::ranges::all_of(code, is_ascii_digit))
        head_.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
      return size;
    }
    if (line.empty()) return end_of_head() ? size : 0;
    if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
      head_.headers.back().value += ' ';
      head_.headers.back().value += trim_blanks(line);
      return size;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      head_.headers.push_back({ascii_lowercase(trim_blanks(line.substr(0, colon))),
                               std::string(trim_blanks(line.substr(colon + 1)))});
    return size;
  }

  // False ends the hop.
  bool end_of_head() {
    if (head_.status >= 100 && head_.status < 200) return true;
    if (may_redirect_ && is_followed_redirect(head_.status)) {
      if (const auto location = head_.text_header("location")) {
        redirect_ = std::string(*location);
        return false;
      }
    }
    delivered_ = true;
    head_at_ = SteadyClock::now();
    if (sink_.on_head(head_) == Flow::Continue) return true;
    stopped_ = true;
    skipping_ = rest_is_short();
    return skipping_;
  }

  bool rest_is_short() const {
    if (head_only_) return true;
    const std::optional<std::string_view> length = head_.text_header("content-length");
    const std::optional<std::uint64_t> announced = length ? parse_unsigned_decimal(*length) : std::nullopt;
    return announced && *announced <= kMostSkippedBytes;
  }

  std::size_t on_body(const char* data, std::size_t size) {
    if (!delivered_ || skipping_) return size;
    if (sink_.on_body(std::span(reinterpret_cast<const std::uint8_t*>(data), size)) == Flow::Continue)
      return size;
    stopped_ = true;
    return 0;
  }

  int on_progress() {
    const SteadyClock::time_point now = SteadyClock::now();
    // The sink has its answer; a rest that lingers costs the connection.
    if (skipping_) return now - *head_at_ > kSkipWait ? 1 : 0;
    if (!delivered_ && config_.head_timeout) {
      curl_off_t sent_after_us = 0;
      curl_library().easy_getinfo(client_, CURLINFO_PRETRANSFER_TIME_T, &sent_after_us);
      if (sent_after_us > 0 &&
          now - (started_ + std::chrono::microseconds(sent_after_us)) > *config_.head_timeout) {
        timed_out_ = "no answer within " + seconds_text(*config_.head_timeout);
        return 1;
      }
    }
    if (head_at_ && config_.body_timeout && now - *head_at_ > *config_.body_timeout) {
      timed_out_ = "the body took longer than " + seconds_text(*config_.body_timeout);
      return 1;
    }
    if (sink_.on_idle() == Flow::Continue) return 0;
    stopped_ = true;
    return 1;
  }

  const AgentConfig& config_;
  ResponseSink& sink_;
  CURL* client_;
  bool may_redirect_;
  bool head_only_;
  SteadyClock::time_point started_ = SteadyClock::now();
  ResponseHead head_;
  bool delivered_ = false;
  bool stopped_ = false;
  bool skipping_ = false;  // stopped, and the rest of the answer is read past
  std::optional<SteadyClock::time_point> head_at_;
  std::optional<std::string> redirect_;
  std::optional<std::string> timed_out_;
};

}  // namespace

std::optional<std::string_view> ResponseHead::text_header(std::string_view name) const {
  const auto found = std::ranges::find(headers, name, &Header::name);
  if (found == headers.end() || !is_header_text(found->value)) return std::nullopt;
  return found->value;
}

struct Agent::Shared {
  explicit Shared(AgentConfig agent_config) : config(std::move(agent_config)) {}
  ~Shared() {
    // No request, no libcurl: it is not opened to clean nothing up.
    for (const Client& client : idle) curl_library().easy_cleanup(client.handle);
    if (share != nullptr) curl_library().share_cleanup(share);
    X509_STORE_free(trust);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // The caches the agent's clients share, made with the first request:
  // libcurl is opened then, not when the agents are built at the start.
  CURLSH* shared_caches() {
    std::call_once(share_made, [this] {
      const CurlLibrary& curl = curl_library();
      if (!curl.ok()) return;
      share = curl.share_init();
      if (share == nullptr) return;
      curl.share_setopt(share, CURLSHOPT_USERDATA, this);
      curl.share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
      curl.share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
      curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    });
    return share;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[static_cast<std::size_t>(data)].unlock();
  }

  // The system's certificate store (OpenSSL's default verify paths), read
  // at the agent's first TLS connection and shared by all the later ones:
  // reading it costs more than the handshake. A store that cannot be read
  // is read again by the next connection.
  static CURLcode use_system_certificate_store(CURL*, void* ssl_context, void* self) {
    X509_STORE* const store = static_cast<Shared*>(self)->trust_store();
    if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return CURLE_OK;
  }
  X509_STORE* trust_store() {
    const std::scoped_lock guard(trust_mutex);
    if (trust != nullptr) return trust;
    X509_STORE* const made = X509_STORE_new();
    // The flags libcurl gives the store of each connection it verifies, set
    // here once, so that its setting them again changes nothing another
    // connection reads meanwhile.
    if (made == nullptr || X509_STORE_set_default_paths(made) != 1 ||
        X509_STORE_set_flags(made, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) != 1) {
      X509_STORE_free(made);
      return nullptr;
    }
    trust = made;
    return trust;
  }

  // A client keeps its open connections between requests; libcurl does not
  // support sharing one connection cache across threads, so each thread
  // borrows a whole client: the one given back last of those that hold a
  // connection to the request's origin, else a new one, so that a request
  // that fails (and closes its client) costs no other host's connections.
  struct Client {
    CURL* handle = nullptr;
    std::vector<std::string> origins{};  // most recent first
    std::string lent_for{};              // the origin whose count it is in
  };
  // Waits while the origin's clients are all lent.
  Client borrow(const std::string& origin) {
    std::unique_lock guard(idle_mutex);
    client_returned.wait(guard, [&] {
      const auto found = lent.find(origin);
      return found == lent.end() || found->second < kClientsPerOrigin;
    });
    ++lent[origin];
    auto found = std::find_if(idle.rbegin(), idle.rend(), [&](const Client& client) {
      return std::ranges::find(client.origins, origin) != client.origins.end();
    });
    if (found != idle.rend()) {
      Client client = std::move(*found);
      idle.erase(std::next(found).base());
      client.lent_for = origin;
      return client;
    }
    guard.unlock();
    return Client{.handle = curl_library().easy_init(), .lent_for = origin};
  }
  // `keep`: the client may serve again; else it is closed.
  void give_back(Client client, bool keep) {
    if (keep) {
      curl_library().easy_reset(client.handle);
    } else {
      curl_library().easy_cleanup(client.handle);
    }
    CURL* dropped = nullptr;
    {
      const std::scoped_lock guard(idle_mutex);
      if (const auto found = lent.find(client.lent_for); found != lent.end() && --found->second == 0)
        lent.erase(found);
      if (keep) {
        client.lent_for.clear();
        idle.push_back(std::move(client));
        if (idle.size() > kIdleClients) {
          dropped = idle.front().handle;
          idle.erase(idle.begin());
        }
      }
    }
    client_returned.notify_all();
    if (dropped != nullptr) curl_library().easy_cleanup(dropped);
  }

  AgentConfig config;
  std::once_flag share_made;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex trust_mutex;
  X509_STORE* trust = nullptr;
  std::mutex idle_mutex;
  std::condition_variable client_returned;
  std::vector<Client> idle;                   // the one given back last at the end
  std::map<std::string, std::size_t> lent{};  // clients out per origin
};

Agent::Agent(AgentConfig config) : shared_(std::make_shared<Shared>(std::move(config))) {}

const AgentConfig& Agent::config() const {
  return shared_->config;
}

namespace {

// The address as sent: every byte from 0x80 up after the host
// percent-encoded, as the URL rules encode non-ASCII text (the client itself
// encodes the path's but sends the query's as it is). A host is left alone.
std::string with_non_ascii_encoded(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t host_end =
      scheme_end == std::string_view::npos ? 0 : url.find_first_of("/?#", scheme_end + 3);
  if (host_end == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, host_end));
  for (const char c : url.substr(host_end)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      out += fmt::format("%{:02X}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

bool set_request(CURL* client, CURLSH* share, const Request& request, const std::string& url,
                 curl_slist* headers, const std::string& user_agent, char* error_buffer) {
  // The client keeps its own copy of the text.
  bool ok = curl_library().easy_setopt(client, CURLOPT_URL, with_non_ascii_encoded(url).c_str()) == CURLE_OK;
  ok &=
      (request.method == Method::Head ? curl_library().easy_setopt(client, CURLOPT_NOBODY, 1L)
                                      : curl_library().easy_setopt(client, CURLOPT_HTTPGET, 1L)) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBufferSize)) ==
        CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_MAXCONNECTS, kConnectionsPerClient) == CURLE_OK;
  if (share != nullptr) ok &= curl_library().easy_setopt(client, CURLOPT_SHARE, share) == CURLE_OK;
  return ok;
}

bool set_timeouts(CURL* client, const AgentConfig& config,
                  std::optional<std::chrono::milliseconds> time_left) {
  bool ok = true;
  if (config.connect_timeout)
    ok &= curl_library().easy_setopt(client, CURLOPT_CONNECTTIMEOUT_MS,
                                     static_cast<long>(config.connect_timeout->count())) == CURLE_OK;
  if (time_left)
    ok &= curl_library().easy_setopt(client, CURLOPT_TIMEOUT_MS,
                                     static_cast<long>(std::max<std::int64_t>(1, time_left->count()))) ==
          CURLE_OK;
  return ok;
}

// An empty proxy text switches the client's own reading of the proxy
// variables off; an explicit no-proxy list keeps it from reading NO_PROXY.
bool set_proxy(CURL* client, const std::optional<Proxy>& proxy) {
  bool ok = true;
  std::string proxy_text;
  std::string no_proxy_text;
  if (proxy) {
    proxy_text = fmt::format("{}://{}:{}", proxy_scheme(proxy->protocol), proxy->host, proxy->port);
    no_proxy_text = fmt::format("{}", fmt::join(proxy->no_proxy, ","));
    if (!proxy->username.empty()) {
      ok &= curl_library().easy_setopt(client, CURLOPT_PROXYUSERNAME, proxy->username.c_str()) == CURLE_OK;
      ok &= curl_library().easy_setopt(client, CURLOPT_PROXYPASSWORD, proxy->password.c_str()) == CURLE_OK;
    }
  }
  ok &= curl_library().easy_setopt(client, CURLOPT_PROXY, proxy_text.c_str()) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_NOPROXY, no_proxy_text.c_str()) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  return ok;
}

// Peers are verified against the system's store only, which `store_for`
// (called with `store_data`) hands each connection: the client's own
// built-in bundle is not loaded.
bool set_tls(CURL* client, curl_ssl_ctx_callback store_for, void* store_data) {
  bool ok = curl_library().easy_setopt(client, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_CAINFO, static_cast<char*>(nullptr)) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_SSL_CTX_FUNCTION, store_for) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_SSL_CTX_DATA, store_data) == CURLE_OK;
  return ok;
}

bool set_callbacks(CURL* client, Hop& hop) {
  bool ok = curl_library().easy_setopt(client, CURLOPT_HEADERFUNCTION, &Hop::header_line) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_HEADERDATA, &hop) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_WRITEFUNCTION, &Hop::body_piece) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_WRITEDATA, &hop) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_XFERINFOFUNCTION, &Hop::progress) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_XFERINFODATA, &hop) == CURLE_OK;
  ok &= curl_library().easy_setopt(client, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  return ok;
}

}  // namespace

std::expected<void, TransportError> Agent::send(const Request& request, ResponseSink& sink) const {
  if (const CurlLibrary& curl = curl_library(); !curl.ok())
    return std::unexpected(TransportError{.after_head = false, .message = curl.failure});
  HeaderList headers;
  for (const Header& header : request.headers) {
    if (!is_token(header.name) || !is_header_text(header.value))
      return std::unexpected(TransportError{.after_head = false, .message = "invalid header " + header.name});
    curl_slist* list =
        curl_library().slist_append(headers.get(), (header.name + ": " + header.value).c_str());
    if (list == nullptr)
      return std::unexpected(TransportError{.after_head = false, .message = "out of memory"});
    headers.release();
    headers.reset(list);
  }

  Shared& shared = *shared_;
  const AgentConfig& config = shared.config;
  // A client whose transfer failed may keep that transfer's state (a failed
  // lookup leaves its receive buffer behind, after which the client refuses
  // a buffer size), so it is never configured again: it is closed, and a
  // later hop takes a fresh one. Its connection is closed by then anyway.
  struct Borrowed {
    Shared& shared;
    Shared::Client client;
    bool failed = false;
    ~Borrowed() {
      const bool keep = client.handle != nullptr && !failed;
      shared.give_back(std::move(client), keep);
    }
    // The client for the next hop; null when none could be made.
    CURL* next() {
      if (failed) {
        curl_library().easy_cleanup(client.handle);
        client.handle = curl_library().easy_init();
        client.origins.clear();
        failed = false;
      }
      return client.handle;
    }
    // The hop to `origin` may have left a connection open there.
    void went_to(std::string origin) {
      std::erase(client.origins, origin);
      client.origins.insert(client.origins.begin(), std::move(origin));
      if (client.origins.size() > static_cast<std::size_t>(kConnectionsPerClient))
        client.origins.resize(kConnectionsPerClient);
    }
  } borrowed{shared, shared.borrow(origin_of(request.url))};

  const SteadyClock::time_point started = SteadyClock::now();
  std::string url = request.url;
  for (std::uint32_t redirects = 0;; ++redirects) {
    std::optional<std::chrono::milliseconds> time_left;
    if (config.overall_timeout)
      time_left = *config.overall_timeout -
                  std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
    if (time_left && time_left->count() <= 0)
      return std::unexpected(TransportError{.after_head = false, .message = "operation timed out"});

    CURL* const client = borrowed.next();
    if (client == nullptr)
      return std::unexpected(TransportError{.after_head = false, .message = "out of memory"});
    Hop hop(config, sink, client, redirects < config.max_redirects, request.method == Method::Head);
    char error_buffer[CURL_ERROR_SIZE] = {};
    const bool configured = set_request(client, shared.shared_caches(), request, url, headers.get(),
                                        config.user_agent, error_buffer) &&
                            set_timeouts(client, config, time_left) && set_proxy(client, config.proxy) &&
                            set_tls(client, &Shared::use_system_certificate_store, &shared) &&
                            set_callbacks(client, hop);
    if (!configured) {
      borrowed.failed = true;
      return std::unexpected(
          TransportError{.after_head = false, .message = "the HTTP client refused a setting"});
    }
    const CURLcode code = curl_library().easy_perform(client);
    borrowed.failed = code != CURLE_OK;
    borrowed.went_to(origin_of(url));
    if (hop.stopped()) return {};
    if (hop.redirect()) {
      std::expected<std::string, TransportError> next = redirect_target(url, *hop.redirect());
      if (!next) return std::unexpected(std::move(next.error()));
      url = std::move(*next);
      continue;
    }
    if (hop.timed_out())
      return std::unexpected(TransportError{.after_head = hop.delivered(), .message = *hop.timed_out()});
    if (code != CURLE_OK) {
      std::string message =
          error_buffer[0] != '\0' ? std::string(error_buffer) : curl_library().easy_strerror(code);
      return std::unexpected(TransportError{.after_head = hop.delivered(), .message = std::move(message)});
    }
    if (!hop.delivered()) return std::unexpected(TransportError{.after_head = false, .message = "no answer"});
    return {};
  }
}

}  // namespace vakro::net
