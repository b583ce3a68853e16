// The demo's HTTPS server on 127.0.0.1: the signed demo site, stage 1 first;
// the line "next" on standard input publishes stage 2. One line per request
// on standard output: the method, the path and the Range header when sent.
//
//   vakro_demo_server [--port N] [--site DIR] [--certs DIR] [--tamper ID] [--bad-signature]
//
// --tamper ID    serves product ID's installers with one byte changed (same
//                length: only their digest tells)
// --bad-signature  serves index signatures that do not verify
//
// SIGTERM and SIGINT end it; "serving https://127.0.0.1:PORT" is printed
// once it accepts connections.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unicode.h"
#include "demo_https.h"
#include "platform/event_fd.h"
#include "platform/thread_start.h"

namespace {

namespace fs = std::filesystem;
namespace demo = vakro::demo;

constexpr std::string_view kIndexSignature = "/channel/beta/index.json.sig";

struct Options {
  int port = VAKRO_DEMO_PORT;
  fs::path site = VAKRO_DEMO_SITE_DIR;
  fs::path certs = VAKRO_DEMO_CERTS_DIR;
  std::string tamper{};
  bool bad_signature = false;
};

std::mutex output_mutex;

void say(std::FILE* stream, std::string_view line) {
  const std::scoped_lock lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Outside text in the log: control characters would break its lines.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    if (argument == "--bad-signature") {
      options.bad_signature = true;
    } else if (argument == "--tamper" && has_value && argv[i + 1][0] != '\0') {
      options.tamper = argv[++i];
    } else if (argument == "--site" && has_value) {
      options.site = argv[++i];
    } else if (argument == "--certs" && has_value) {
      options.certs = argv[++i];
    } else if (argument == "--port" && has_value) {
      const std::string_view text = argv[++i];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.port);
      if (error != std::errc{} || end != text.data() + text.size() || options.port < 1 ||
          options.port > 65535)
        return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// A served file's descriptor, closed with the last answer that reads it.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// What a Range header asks of a file: all of it (no header, several ranges,
// a reversed one or one not understood), one part, or nothing it holds (a
// first byte past the end, the last 0 bytes).
struct RangeAnswer {
  enum class Kind : std::uint8_t { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

RangeAnswer requested_range(std::optional<std::string_view> header, std::uint64_t size) {
  using Kind = RangeAnswer::Kind;
  if (!header) return {};
  std::string_view value = *header;
  if (!value.starts_with("bytes=") || value.find(',') != std::string_view::npos) return {};
  value.remove_prefix(6);
  const auto dash = value.find('-');
  if (dash == std::string_view::npos) return {};
  // Digits only; a number beyond any size reads as the largest one, so it
  // lies past every end.
  bool understood = true;
  const auto number = [&understood](std::string_view text) -> std::optional<std::uint64_t> {
    if (text.empty()) return std::nullopt;
    std::uint64_t out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (end != text.data() + text.size()) {
      understood = false;
      return std::nullopt;
    }
    return error == std::errc::result_out_of_range ? std::numeric_limits<std::uint64_t>::max() : out;
  };
  const auto first = number(value.substr(0, dash));
  const auto last = number(value.substr(dash + 1));
  if (!understood || (!first && !last)) return {};
  if (!first) {  // the last N bytes
    if (*last == 0 || size == 0) return {.kind = Kind::Unsatisfiable};
    return {.kind = Kind::Part, .first = size - std::min(*last, size), .last = size - 1};
  }
  if (last && *last < *first) return {};
  if (*first >= size) return {.kind = Kind::Unsatisfiable};
  return {.kind = Kind::Part, .first = *first, .last = last ? std::min(*last, size - 1) : size - 1};
}

std::string content_type(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".json") return "application/json";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".md") return "text/markdown; charset=utf-8";
  if (extension == ".msi") return "application/x-msi";
  return "application/octet-stream";
}

class DemoSite {
 public:
  explicit DemoSite(Options options) : options_(std::move(options)) {}

  void publish_next() {
    if (stage_.exchange(2) == 2) {
      say(stdout, "stage 2 is already published");
    } else {
      say(stdout, "published stage 2");
    }
  }

  // Logs the request, then answers it from the current stage. On the
  // server's thread.
  demo::HttpAnswer answer(const demo::HttpRequest& request) {
    const std::optional<std::string_view> range_header = request.header("Range");
    std::string line = printable(request.method) + " " + printable(request.path);
    if (range_header) line += " Range: " + printable(*range_header);
    say(stdout, line);

    const auto file = file_of(request.path);
    if (!file) return {.status = 404};
    std::error_code error;
    const std::uint64_t size = fs::file_size(*file, error);
    const int fd = error ? -1 : ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {.status = 500};
    const auto opened = std::make_shared<OpenFile>(fd);
    const RangeAnswer range = requested_range(range_header, size);
    if (range.kind == RangeAnswer::Kind::Unsatisfiable)
      return {.status = 416, .headers = {{"Content-Range", "bytes */" + std::to_string(size)}}};

    demo::HttpAnswer answer{
        .status = 200, .headers = {{"Content-Type", content_type(*file)}}, .length = size};
    std::uint64_t first = 0;
    if (range.kind == RangeAnswer::Kind::Part) {
      first = range.first;
      answer.status = 206;
      answer.length = range.last - first + 1;
      answer.headers.emplace_back(
          "Content-Range",
          "bytes " + std::to_string(first) + "-" + std::to_string(range.last) + "/" + std::to_string(size));
    }
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    // The changed byte sits in the middle, where no format check looks first.
    const std::optional<std::uint64_t> changed =
        tampered(*file) ? std::optional<std::uint64_t>(size / 2) : std::nullopt;
    answer.read = [opened, first, changed](std::uint64_t offset, std::span<char> buffer) -> std::int64_t {
      const std::uint64_t at = first + offset;
      ssize_t got = 0;
      do {
        got = ::pread(opened->fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      if (changed && *changed >= at && *changed < at + static_cast<std::uint64_t>(got))
        buffer[*changed - at] = static_cast<char>(buffer[*changed - at] ^ 0x5A);
      return got;
    };
    return answer;
  }

 private:
  // The served file of a request path under the current stage, if any.
  std::optional<fs::path> file_of(std::string_view path) const {
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path relative = fs::path(path.substr(1)).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
    const std::string stage = "stage" + std::to_string(stage_.load());
    fs::path file = options_.site / stage / relative;
    if (options_.bad_signature && path == kIndexSignature)
      file = options_.site / "bad-signature" / stage / "index.json.sig";
    // No link may lead out of the site.
    std::error_code file_error;
    std::error_code root_error;
    const fs::path real = fs::canonical(file, file_error);
    const fs::path root = fs::canonical(options_.site, root_error);
    if (file_error || root_error || !fs::is_regular_file(real, file_error)) return std::nullopt;
    const auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (root_end != root.end()) return std::nullopt;
    return real;
  }

  bool tampered(const fs::path& file) const {
    const std::string name = file.filename().string();
    return !options_.tamper.empty() && name.starts_with(options_.tamper + "-") && name.ends_with(".msi");
  }

  Options options_;
  std::atomic<int> stage_{1};
};

// Reads standard input and waits for SIGTERM or SIGINT; returns once one came.
void run_console(DemoSite& site, int signals) {
  std::string pending;
  bool input_open = true;
  for (;;) {
    pollfd watched[2] = {{.fd = signals, .events = POLLIN, .revents = 0},
                         {.fd = input_open ? STDIN_FILENO : -1, .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if (watched[1].revents == 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      input_open = false;  // the end of input keeps the server running
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const std::string_view command = vakro::unicode::trim_white_space(line);
      if (command == "next") {
        site.publish_next();
      } else if (!command.empty()) {
        say(stdout, "ignored \"" + printable(command) + "\": only \"next\" is understood");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fputs(
        "usage: vakro_demo_server [--port N] [--site DIR] [--certs DIR] [--tamper ID] [--bad-signature]\n",
        stderr);
    return 2;
  }
  const std::string address = "127.0.0.1:" + std::to_string(options->port);
  if (!fs::is_directory(options->site / "stage1") || !fs::is_directory(options->site / "stage2")) {
    say(stderr,
        "vakro_demo_server: no demo site in " + options->site.string() + " (build the target vakro_demo)");
    return 1;
  }

  // Every thread leaves the two signals to the console.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  const int signals = ::signalfd(-1, &stopping, SFD_CLOEXEC);
  ::signal(SIGPIPE, SIG_IGN);

  // Each answer holds its file open beside its connection: the usual soft
  // limit of 1024 descriptors falls short of the connection cap.
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
  }

  const fs::path certificate = options->certs / "server.pem";
  const fs::path key = options->certs / "server-key.pem";
  DemoSite site(*options);
  auto server = demo::HttpsServer::create(
      certificate, key, [&site](const demo::HttpRequest& request) { return site.answer(request); });
  if (!server) {
    say(stderr, "vakro_demo_server: cannot read the certificate " + certificate.string() + " and its key " +
                    key.string() + ": " + server.error());
    return 1;
  }
  if (const std::error_code refusal = (*server)->listen(static_cast<std::uint16_t>(options->port))) {
    say(stderr, "vakro_demo_server: " + address + " is in use: " + refusal.message());
    return 1;
  }
  auto stop = vakro::platform::EventFd::create();
  if (!stop) {
    say(stderr, "vakro_demo_server: cannot start: " + stop.error().message());
    return 1;
  }
  std::jthread serving = vakro::platform::start_thread(
      {.name = "demo server", .log_target = "vakro_demo_server", .body = [&](std::stop_token) {
         (*server)->serve(stop->fd());
       }});
  say(stdout, "serving https://" + address);

  run_console(site, signals);
  stop->signal();
  serving.join();
  return 0;
}
