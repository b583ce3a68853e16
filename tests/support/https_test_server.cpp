/*
 * Runs a scripted HTTPS server on the loopback address, along with helpers for reaching it. A
 * request passes from the catch-all handler to `answer`, which logs it and picks a reply under the
 * mutex, then waits and sends with the mutex released. The test's threads and the server's meet in
 * one `State`: scripts and the log go through its mutex, and its condition variable wakes delayed,
 * held and stalled replies. The constructor returns once the accept loop runs. The destructor
 * raises `stopping` before it stops the server, so that no waiting reply keeps it from ending.
 */
#include "support/https_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "base/ascii.h"
#include "support/test_certificates.h"

namespace vakro::testing {
namespace {

constexpr std::size_t kFileChunk = 256 * 1024;

std::filesystem::path make_temporary_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vakro-https-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` is the real folder
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  const std::string wanted = ascii_lowercase(name);
  for (const auto& [key, value] : headers)
    if (ascii_lowercase(key) == wanted) return value;
  return std::nullopt;
}

// Members are built in the order declared: the certificates need the folder and the server needs
// the certificates, so keep that order. The mutex guards `stopping`, the three maps and the log.
struct HttpsTestServer::State {
  std::filesystem::path folder = make_temporary_folder();
  TestCertificates certificates{folder / "ca.pem"};
  httplib::SSLServer server{certificates.server_certificate(), certificates.server_key()};
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;  // the server stops, or a request arrives
  bool stopping = false;
  std::map<std::string, std::vector<Reply>> scripts;
  std::map<std::string, std::size_t> served;
  std::map<std::string, std::size_t> scripted_at;  // the log's size when the path's script was set
  std::vector<ReceivedRequest> log;

  std::jthread listener;

  // False when the server stops before `duration` has passed.
  bool wait_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // wait_for gives the predicate's value, so a timeout without a stop is false here and turns
    // into true.
    return !changed.wait_for(lock, duration, [&] { return stopping; });
  }
  void wait_until_stopping() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping; });
  }
  // Until a request of `path` comes after the log's first `seen` entries.
  void wait_until_requested(const std::string& path, std::size_t seen) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] {
      // The log only grows, so `seen` is at most its size and the start stays in range.
      return stopping || std::any_of(log.begin() + static_cast<std::ptrdiff_t>(seen), log.end(),
                                     [&](const ReceivedRequest& request) {
                                       // The target keeps its query, which is cut off here:
                                       // "/a?x=1" counts as "/a". Without a '?' find gives npos
                                       // and the whole target is compared.
                                       return request.target.substr(0, request.target.find('?')) == path;
                                     });
    });
  }

  // The reply, and how many requests the log held when it was scripted.
  std::pair<std::optional<Reply>, std::size_t> take_reply(const httplib::Request& request) {
    // Logging and choosing happen under one lock, so replies are handed out in the order the log
    // shows. The reply is copied out, which lets `script` replace the list while this one is still
    // being sent.
    std::scoped_lock lock(mutex);
    ReceivedRequest& entry = log.emplace_back();
    entry.method = request.method;
    entry.target = request.target;
    entry.headers.assign(request.headers.begin(), request.headers.end());
    entry.client_port = request.remote_port;
    changed.notify_all();
    // Scripts are looked up by the path without its query, so "/a" and "/a?x=1" draw on the same
    // list and the same count.
    const auto found = scripts.find(request.path);
    if (found == scripts.end() || found->second.empty()) return {std::nullopt, log.size()};
    std::size_t& count = served[request.path];
    // With three replies, counts 0, 1, 2 and 3 give indexes 0, 1, 2 and 2. The list is not empty
    // here, so the subtraction cannot wrap.
    const std::size_t index = std::min(count, found->second.size() - 1);
    ++count;
    return {found->second[index], scripted_at[request.path]};
  }

  void answer(const httplib::Request& request, httplib::Response& response) {
    // The library would cut the body to the requested range by itself;
    // scripts state the exact answer, wrong ranges included.
    const_cast<httplib::Request&>(request).ranges.clear();
    auto [reply, seen] = take_reply(request);
    if (!reply) {
      response.status = 404;
      return;
    }
    // A stop during the delay abandons the reply, so the destructor need not sit the delay out.
    if (reply->delay.count() > 0 && !wait_for(reply->delay)) return;
    // Counted from when the script was set, not from this request: if the awaited path was already
    // requested in between, the reply goes out at once.
    if (!reply->held_until_requested.empty()) wait_until_requested(reply->held_until_requested, seen);
    response.status = reply->status;
    for (const auto& [name, value] : reply->headers) response.set_header(name, value);
    // A file takes precedence over a chunked reply, and both over `body` with an announced length
    // or a stall.
    if (!reply->file.empty()) return serve_file(reply->file, response);
    if (reply->chunked) return serve_chunked(std::move(reply->body), response);
    const std::uint64_t length = reply->announced_length.value_or(reply->body.size());
    // Only a reply whose length is true and which does not stall can go out as a plain body; the
    // rest needs a provider that can break off midway.
    if (length == reply->body.size() && !reply->stall_after_head) {
      response.body = std::move(reply->body);
      return;
    }
    serve_provided(std::move(reply->body), length, reply->stall_after_head, response);
  }

  void serve_chunked(std::string body, httplib::Response& response) {
    response.set_chunked_content_provider("application/octet-stream",
                                          [body = std::move(body)](std::size_t, httplib::DataSink& sink) {
                                            if (!body.empty()) sink.write(body.data(), body.size());
                                            sink.done();
                                            return true;
                                          });
  }

  // The head announces `length`; the connection drops once `body` is sent
  // when it is shorter, or at once when the reply stalls.
  void serve_provided(std::string body, std::uint64_t length, bool stall, httplib::Response& response) {
    response.set_content_provider(
        static_cast<std::size_t>(length), "application/octet-stream",
        [this, body = std::move(body), stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (stall) {
            // Keeps the connection open and silent until the destructor raises `stopping`;
            // returning false then ends the reply.
            wait_until_stopping();
            return false;
          }
          // With a body of 10 bytes announced as 100, the first call sends 10, the next comes with
          // offset 10 and returns false, and the client is left 90 bytes short.
          if (offset >= body.size()) return false;
          return sink.write(body.data() + offset, body.size() - offset);
        });
  }

  void serve_file(const std::filesystem::path& path, httplib::Response& response) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Either step may fail alone, so the descriptor is closed here when only the size could not be
    // read. Past this point the provider's release callback closes it.
    if (fd < 0 || error) {
      if (fd >= 0) ::close(fd);
      response.status = 500;
      return;
    }
    response.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [fd, buffer = std::vector<char>(kFileChunk)](std::size_t offset, std::size_t length,
                                                     httplib::DataSink& sink) mutable {
          // Reads at the offset the library asks for, at most one buffer a call, so a large file
          // is never held in memory whole. End of file or a read error gives false and breaks the
          // reply off.
          const ssize_t got =
              ::pread(fd, buffer.data(), std::min(length, buffer.size()), static_cast<off_t>(offset));
          return got > 0 && sink.write(buffer.data(), static_cast<std::size_t>(got));
        },
        [fd](bool) { ::close(fd); });
  }
};

HttpsTestServer::HttpsTestServer() : HttpsTestServer(ServerOptions{}) {}

HttpsTestServer::HttpsTestServer(ServerOptions options) : state_(std::make_unique<State>()) {
  State& state = *state_;
  if (!state.server.is_valid()) std::abort();
  state.server.set_keep_alive_timeout(2);
  state.server.set_keep_alive_max_count(options.requests_per_connection);
  state.server.set_tcp_nodelay(true);
  // The pattern matches every path, so requests without a script reach the log too and get their
  // 404 from `answer`.
  state.server.Get(".*", [&state](const httplib::Request& request, httplib::Response& response) {
    state.answer(request, response);
  });
  // The port is stored before the listener thread starts, which is why `port` can read it without
  // the lock.
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) std::abort();
  state.listener = std::jthread([&state] { state.server.listen_after_bind(); });
  // A stop before the accept loop runs would be lost, and the loop would
  // then never end.
  while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsTestServer::~HttpsTestServer() {
  {
    // Setting the flag under the lock keeps a waiter from checking it just before the change and
    // then sleeping through the notification.
    std::scoped_lock lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->server.stop();
  // The handlers use `State` by reference, so the listener must have ended before the folder and
  // the state go.
  state_->listener.join();
  std::error_code ignored;
  std::filesystem::remove_all(state_->folder, ignored);
}

std::uint16_t HttpsTestServer::port() const {
  return static_cast<std::uint16_t>(state_->port);
}

std::string HttpsTestServer::host() const {
  return "127.0.0.1:" + std::to_string(port());
}

std::string HttpsTestServer::url(std::string_view path) const {
  return "https://" + host() + std::string(path);
}

const std::filesystem::path& HttpsTestServer::ca_file() const {
  return state_->certificates.ca_file();
}

// Starts the path afresh: its count returns to the first reply, and requests logged so far no
// longer release a held one. `path` is moved from last because the two calls before still read it.
void HttpsTestServer::script(std::string path, std::vector<Reply> replies) {
  std::scoped_lock lock(state_->mutex);
  state_->served.erase(path);
  state_->scripted_at.insert_or_assign(path, state_->log.size());
  state_->scripts.insert_or_assign(std::move(path), std::move(replies));
}

std::vector<ReceivedRequest> HttpsTestServer::requests() const {
  // Returns a copy made under the lock, so the caller can walk it while new requests arrive.
  std::scoped_lock lock(state_->mutex);
  return state_->log;
}

TrustedTestAuthority::TrustedTestAuthority(const std::filesystem::path& ca_file) {
  // An unset variable leaves `previous_` empty and is unset again at the end; one set to an empty
  // text is put back as such.
  if (const char* value = std::getenv("SSL_CERT_FILE")) previous_ = value;
  ::setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
}

TrustedTestAuthority::~TrustedTestAuthority() {
  if (previous_)
    ::setenv("SSL_CERT_FILE", previous_->c_str(), 1);
  else
    ::unsetenv("SSL_CERT_FILE");
}

std::uint16_t closed_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 lets the kernel pick a free port, and getsockname reads back which. The socket is bound
  // but never listens.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    std::abort();
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace vakro::testing
