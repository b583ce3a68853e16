/*
 * Runs the launcher on a virtual display of its own and drives it as a user would, with xdotool
 * for pointer and keys. The launcher's window is known through a JSON record of its widgets:
 * record() reads it, the find functions pick a widget, and wait_until() polls until a condition
 * holds or the step's limit passes. start() writes the files the launcher needs, then brings up
 * display, bus, tray watcher, server and launcher in that order; the destructor ends them in
 * reverse. The story's processes share files under home(), which the query methods read afresh at
 * each call.
 */
#include "e2e/window/story.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "platform/file_registry.h"
#include "support/child_process.h"
#include "support/read_file.h"

// POSIX leaves this declaration to the program. run_program() passes the environment on whole,
// while a Child gets the one in its options.
extern char** environ;

namespace vakro::e2e {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The demo server's port, which the demo copy's channel names.
constexpr std::uint16_t kDemoPort = 47480;
// How many of the log's last lines a failed story shows.
constexpr std::size_t kLogLinesShown = 40;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether a server could listen on the port now (as the demo server does,
// with SO_REUSEADDR).
bool port_free(std::uint16_t port) {
  // Binding is enough to tell, so the socket never listens. The answer holds for this moment only,
  // as the socket is closed before returning. With no socket to be had the port counts as taken.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// The text's last `count` lines.
std::string last_lines(std::string_view text, std::size_t count) {
  std::size_t at = text.size();
  // A closing newline ends the last line and does not start another. For "a\nb\nc\n" and a count
  // of 2, the walk back passes the newline after b, stops at the one after a, and returns
  // "b\nc\n". A text with fewer lines comes back whole.
  if (at > 0 && text[at - 1] == '\n') --at;
  for (std::size_t lines = 0; at > 0; --at) {
    if (text[at - 1] == '\n' && ++lines == count) break;
  }
  return std::string(text.substr(at));
}

// The null-ended array that the spawn calls want for arguments and environment. The pointers lead
// into the given strings, which must stay alive and unchanged until the spawn has returned.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

std::string labels_of(const std::vector<Widget>& widgets) {
  std::string out;
  for (const Widget& widget : widgets) {
    if (widget.label.empty()) continue;
    out += fmt::format("\n  {} \"{}\"{}", widget.type, widget.label, widget.enabled ? "" : " (disabled)");
  }
  return out.empty() ? std::string(" (none)") : out;
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string step_name(std::string_view label, std::string_view type) {
  return fmt::format("\"{}\"{}", label, type.empty() ? "" : " (" + std::string(type) + ")");
}

}  // namespace

std::chrono::milliseconds step_limit() {
  // Read once and kept, so a later change of the variable has no effect. The whole text must be a
  // number: "0.5" gives 500 ms, while "5s", "0" or an unset variable gives 60 s. The upper bound
  // keeps the conversion to an integer in range.
  static const std::chrono::milliseconds limit = [] {
    const char* text = std::getenv("VAKRO_STORY_STEP_SECONDS");
    char* end = nullptr;
    const double seconds = text != nullptr ? std::strtod(text, &end) : 0.0;
    const bool usable = text != nullptr && end != text && *end == '\0' && seconds > 0 && seconds < 1e6;
    return std::chrono::milliseconds(static_cast<std::int64_t>((usable ? seconds : 60.0) * 1000));
  }();
  return limit;
}

// Tolerant by design of the checks: a field that is missing or of another type keeps Widget's
// default, and an entry that is no object is skipped. Text that is not a JSON array, such as an
// empty file, gives no widgets, which record() takes as a record it could not read.
std::vector<Widget> parse_record(std::string_view json) {
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  std::vector<Widget> out;
  if (document.HasParseError() || !document.IsArray()) return out;
  for (const auto& entry : document.GetArray()) {
    if (!entry.IsObject()) continue;
    Widget widget;
    if (auto it = entry.FindMember("type"); it != entry.MemberEnd() && it->value.IsString())
      widget.type = it->value.GetString();
    if (auto it = entry.FindMember("label"); it != entry.MemberEnd() && it->value.IsString())
      widget.label = it->value.GetString();
    if (auto it = entry.FindMember("enabled"); it != entry.MemberEnd() && it->value.IsBool())
      widget.enabled = it->value.GetBool();
    if (auto it = entry.FindMember("selected"); it != entry.MemberEnd() && it->value.IsBool())
      widget.selected = it->value.GetBool();
    if (auto it = entry.FindMember("rect"); it != entry.MemberEnd() && it->value.IsObject()) {
      // A coordinate that is missing or not a whole number, such as 12.5, becomes 0.
      const auto number = [&](const char* name) {
        auto field = it->value.FindMember(name);
        return field != it->value.MemberEnd() && field->value.IsInt() ? field->value.GetInt() : 0;
      };
      widget.x = number("x");
      widget.y = number("y");
      widget.width = number("width");
      widget.height = number("height");
    }
    out.push_back(std::move(widget));
  }
  return out;
}

// Returns a copy of the first match in the record's order; an empty type matches any type. The
// label must match in full.
std::optional<Widget> find(const std::vector<Widget>& widgets, std::string_view label,
                           std::string_view type) {
  for (const Widget& widget : widgets) {
    if (widget.label == label && (type.empty() || widget.type == type)) return widget;
  }
  return std::nullopt;
}

// The same search from the end of the record. Where a dialog and the page behind it both have a
// button of one name, this takes the one recorded later.
std::optional<Widget> find_last(const std::vector<Widget>& widgets, std::string_view label,
                                std::string_view type) {
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
    if (it->label == label && (type.empty() || it->type == type)) return *it;
  }
  return std::nullopt;
}

// Goes by geometry alone, since the record has no nesting. Touching edges count as inside: in a
// container from x = 10 with a width of 100, a widget at x = 60 may be 50 wide but not 51. The
// container itself is part of the result.
std::vector<Widget> inside(const std::vector<Widget>& widgets, const Widget& container) {
  std::vector<Widget> out;
  for (const Widget& widget : widgets) {
    if (widget.x >= container.x && widget.y >= container.y &&
        widget.x + widget.width <= container.x + container.width &&
        widget.y + widget.height <= container.y + container.height)
      out.push_back(widget);
  }
  return out;
}

bool inked(const test_support::ScreenImage& screen, const Widget& widget) {
  std::set<std::string> colours;
  for (int y = widget.y; y < widget.y + widget.height; ++y) {
    for (int x = widget.x; x < widget.x + widget.width; ++x) {
      // Points off the screen give an empty string and add no colour, so a widget wholly out of
      // view is not inked.
      if (std::string hex = screen.hex_at(x, y); !hex.empty()) colours.insert(std::move(hex));
    }
  }
  // A plain fill, or a fill with a smoothed edge, is no drawing.
  return colours.size() > 4;
}

// Collects the program's standard output until it closes or the limit passes, then waits for its
// end within the same limit. A program that can't be started, or is killed for running too long,
// leaves status at its default; output read up to then is kept.
Captured run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  Captured captured;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the program. The copy made on descriptor 1 below
  // does not carry the flag, so that one stays open there.
  if (::pipe2(fds, O_CLOEXEC) != 0) return captured;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = pointers(args);
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(), environ);
  // The parent's write end is closed next. While it stayed open, read() would never report the end
  // of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (error != 0) {
    ::close(fds[0]);
    return captured;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fds[0], POLLIN, 0};
    // Waking at least every 50 ms lets the loop notice its deadline even when the program prints
    // nothing. A timeout or an interrupted poll just goes round again.
    if (::poll(&wait, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    captured.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  // A program may close its output some time before it ends, so its exit is waited for separately.
  while (std::chrono::steady_clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) == 0)
    std::this_thread::sleep_for(10ms);
  // Zero means that it still runs. If the loop above has already reaped it, this call fails with
  // -1 and the status from the loop stands.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return captured;
  }
  // A program ended by a signal is reported as a shell would: SIGKILL, 9, gives 137.
  captured.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return captured;
}

Child::Child(const Options& options) {
  int fds[2] = {-1, -1};
  // Close-on-exec matters for the write end as well: a program started later would otherwise
  // inherit it and hold this child's input open.
  if (options.input_pipe && ::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input_pipe) {
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  const std::string output = options.output.string();
  // Appending lets a restarted launcher add to the earlier one's output. Standard error is made a
  // copy of this descriptor below, so both streams share one file position and don't overwrite
  // each other.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = options.environment;
  std::vector<char*> arg_pointers = pointers(args);
  std::vector<char*> env_pointers = pointers(env);
  // Unlike run_program(), this does not search PATH, so argv[0] must be a path. The -1 set on
  // failure tells kill() that there is nothing to end, and start_launcher() that nothing runs.
  if (::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, arg_pointers.data(), env_pointers.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (options.input_pipe) {
    ::close(fds[0]);
    // The parent keeps only the write end; write_line() sends through it and the destructor closes
    // it.
    input_ = fds[1];
  }
}

Child::~Child() {
  kill();
  if (input_ >= 0) ::close(input_);
}

// False when the child was started without an input pipe or the line could not be written whole.
// True says nothing of whether the child has read it.
bool Child::write_line(std::string_view line) {
  if (input_ < 0) return false;
  const std::string text = std::string(line) + "\n";
  return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds limit) {
  return test_support::reap_within(pid_, limit);
}

// Asks first and forces after three seconds. The child is reaped either way, so no zombie stays
// behind, and the -1 makes a second call, such as the destructor's, do nothing.
void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!wait_exit(3s)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

// SIGKILL can't be caught, so the process gets no chance to save or tidy up, as in a crash.
void Child::kill_at_once() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Names the gallery after the suite and the test, and empties it first: the numbering of the shots
// starts anew, and pictures of an earlier run would mix with the new ones.
Story::Story() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  name_ = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "story";
  gallery_ = fs::path(VAKRO_STORY_GALLERY) / name_;
  std::error_code ignored;
  fs::remove_all(gallery_, ignored);
  fs::create_directories(gallery_);
}

// Spelled out so that the order does not hang on how the members are declared. The launcher goes
// first, while the display, bus and server it uses are still there.
Story::~Story() {
  launcher_.reset();
  server_.reset();
  watcher_.reset();
  bus_.reset();
  display_.reset();
}

// Runs before the destructor, while the launcher's files can still be read. The launcher's own log
// is preferred; without one, what it printed is shown.
void Story::TearDown() {
  if (!HasFailure()) return;
  std::string toasts;
  for (const SeenToast& toast : toasts_seen_) {
    toasts += fmt::format("\n  \"{}\" from {:.1f} s ", toast.text, toast.shown);
    toasts += toast.gone ? fmt::format("to {:.1f} s", *toast.gone) : std::string("on");
  }
  std::optional<std::string> log = test_support::read_file_if_present(log_file());
  if (!log) log = test_support::read_file_if_present(home() / "launcher.txt");
  std::cout << name_ << " failed after " << fmt::format("{:.1f}", seconds_since(began_))
            << " s.\nThe toasts it saw:" << (toasts.empty() ? std::string(" none") : toasts)
            << "\nThe launcher's last " << kLogLinesShown << " log lines:\n"
            << last_lines(log.value_or("(no log)\n"), kLogLinesShown) << std::flush;
}

std::vector<std::string> Story::launcher_environment() const {
  std::vector<std::string> env;
  // Compares up to and including the equals sign: an option "LANG=C" drops an inherited "LANG=de"
  // but not "LANGUAGE=de". An option must therefore contain an equals sign, for without one the
  // prefix is empty and matches every inherited variable.
  const auto set_by_options = [&](std::string_view text) {
    return std::ranges::any_of(environment_, [&](const std::string& own) {
      return text.starts_with(std::string_view(own).substr(0, own.find('=') + 1));
    });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // Variables the story sets itself are dropped here, so that no second value of the same name
    // is passed on, along with others that could carry the user's own setup into the test.
    if (text.starts_with("HOME=") || text.starts_with("XDG_") || text.starts_with("VEZUZORARI_") ||
        text.starts_with("BRUSVORN_") || text.starts_with("SSL_CERT_") || text.starts_with("PATH=") ||
        text.starts_with("VAKRO_") || set_by_options(text))
      continue;
    env.emplace_back(text);
  }
  env.insert(env.end(), environment_.begin(), environment_.end());
  const char* path = std::getenv("PATH");
  // The story's folder comes first, so its xdg-open is found before the system's.
  env.push_back("PATH=" + (home() / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  env.push_back("HOME=" + home().string());
  env.push_back("XDG_CONFIG_HOME=" + (home() / "config").string());
  env.push_back("XDG_DATA_HOME=" + data().string());
  env.push_back("XDG_CACHE_HOME=" + (home() / "cache").string());
  env.push_back("XDG_STATE_HOME=" + (home() / "state").string());
  env.push_back(std::string("SSL_CERT_FILE=") + VAKRO_DEMO_AUTHORITY);
  env.push_back("VAKRO_DEMO_A11Y_FILE=" + (home() / "record.json").string());
  env.push_back("BRUSVORN_LAUNCHER_LOCALE=en");
  // Software GL's threads: one per core by default, which the stories never need.
  env.push_back("LP_NUM_THREADS=2");
  env.push_back("VAKRO_STANDIN_SCENARIO=" + (home() / "scenario.txt").string());
  return env;
}

// Up to five attempts share one step limit. The server counts as started once its log says that it
// serves; on failure server_ is left empty.
bool Story::start_server(const std::vector<std::string>& arguments) {
  const auto deadline = std::chrono::steady_clock::now() + step_limit();
  for (int attempt = 0; attempt < 5; ++attempt) {
    const fs::path log = home() / "server.log";
    std::error_code ignored;
    // The child appends to the log, so an earlier server's "serving" line would otherwise pass for
    // this one's.
    fs::remove(log, ignored);
    std::vector<std::string> argv{VAKRO_DEMO_SERVER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    server_ = std::make_unique<Child>(Child::Options{
        .argv = argv, .environment = launcher_environment(), .output = log, .input_pipe = true});
    while (std::chrono::steady_clock::now() < deadline) {
      if (server_log().contains("serving https://")) return true;
      // A server that ended before serving is tried again without using up the whole limit.
      if (server_->wait_exit(0ms)) break;
      std::this_thread::sleep_for(20ms);
    }
    server_.reset();
    // The port may be held a moment (by a server that just ended, say):
    // once it is free, the server starts again.
    while (!port_free(kDemoPort) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return false;
}

// Files come before processes, since the launcher may read its scenario and window state as it
// starts. The ASSERTs only leave this method, so a test wraps the call in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void Story::start(StoryOptions options) {
  fs::create_directories(home() / "bin");
  fs::create_directories(home() / "config");
  fs::create_directories(data());
  fs::create_directories(home() / "cache");
  fs::create_directories(home() / "state");
  // xdg-open records what it is asked to open, one address a line.
  const fs::path opened = home() / "opened.txt";
  std::ofstream(home() / "bin" / "xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  // Without the execute permission the search through PATH would pass this script by. The stream
  // above is a temporary, so the script is already written and closed here.
  fs::permissions(home() / "bin" / "xdg-open", fs::perms::owner_all);
  set_scenario(options.scenario);
  environment_ = options.environment;

  if (options.window_state) {
    fs::create_directories(window_state_file().parent_path());
    std::ofstream(window_state_file()) << *options.window_state;
  }
  // With -fbdir, Xvfb keeps its screen in a file of that folder, which screen() reads directly.
  display_ = std::make_unique<test_support::XvfbDisplay>(
      std::vector<std::string>{"-fbdir", screen_folder_.path().string()}, options.screen);
  ASSERT_TRUE(display_->running()) << display_->reason();
  bus_ = std::make_unique<test_support::SessionBus>();
  ASSERT_TRUE(bus_->running()) << "no dbus-daemon";
  watcher_ = std::make_unique<test_support::TrayWatcher>();
  ASSERT_TRUE(watcher_->running());
  if (options.server) {
    ASSERT_TRUE(start_server(options.server_arguments)) << "the demo server did not serve:\n" << server_log();
  }
  ASSERT_TRUE(start_launcher());
}

// Starts a second launcher beside the first, in the same home. Nothing is returned if it still
// runs at the limit; it is then ended as the local Child goes out of scope.
std::optional<int> Story::run_again(const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds limit) {
  std::vector<std::string> argv{VAKRO_DEMO_LAUNCHER};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Child again(
      Child::Options{.argv = argv, .environment = launcher_environment(), .output = home() / "again.txt"});
  return again.wait_exit(limit);
}

// Besides returning the widgets, each call updates two things others rely on: record_stamp_, by
// which wait_settled() tells one drawing pass from the next, and toasts_seen_, which TearDown()
// prints.
std::vector<Widget> Story::record() {
  // Read through one descriptor, so that the stamp is the text's own.
  std::string text;
  // A record that can't be opened must not keep the stamp of the one before.
  record_stamp_.reset();
  const int fd = ::open((home() / "record.json").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
      // The inode tells a replaced file from the old one even when both carry the same time; the
      // time tells a file rewritten in place.
      record_stamp_ = RecordStamp{
          .inode = status.st_ino, .seconds = status.st_mtim.tv_sec, .nanoseconds = status.st_mtim.tv_nsec};
    }
    char buffer[64 * 1024];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
  }
  std::vector<Widget> widgets = parse_record(text);
  // A record that could not be read says nothing of the toasts.
  if (widgets.empty()) return widgets;
  const double now = seconds_since(began_);
  const auto shown = [&](std::string_view label) {
    return std::ranges::any_of(widgets,
                               [&](const Widget& w) { return w.type == "alert" && w.label == label; });
  };
  // Vanished toasts are closed before new ones are added, so a text that goes and comes back gets
  // a second entry. The times are those of the looks, not of the drawing, and a toast that lived
  // between two looks is missed.
  for (SeenToast& toast : toasts_seen_) {
    if (!toast.gone && !shown(toast.text)) toast.gone = now;
  }
  for (const Widget& widget : widgets) {
    if (widget.type != "alert") continue;
    const bool known = std::ranges::any_of(
        toasts_seen_, [&](const SeenToast& toast) { return !toast.gone && toast.text == widget.label; });
    if (!known) toasts_seen_.push_back({.text = widget.label, .shown = now});
  }
  return widgets;
}

// Looks before it checks the time, so a condition that already holds passes at once and even a
// zero limit gets one look. A failure is recorded at the caller's place in the test but does not
// stop it; the caller must act on the false.
bool Story::wait_until(std::string_view step, const std::function<bool(const std::vector<Widget>&)>& holds,
                       std::chrono::milliseconds limit, std::source_location where) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limit;
  std::vector<Widget> last;
  std::optional<int> ended;
  while (true) {
    last = record();
    if (holds(last)) return true;
    // A launcher that has ended will write no more records, so waiting out the limit would be of
    // no use. This comes after the condition, which its last record may still meet.
    if (launcher_ && (ended = launcher_->wait_exit(0ms))) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  const double waited = seconds_since(start);
  shot(fmt::format("failed: {}", step));
  const std::string why =
      ended ? fmt::format("the launcher ended (exit code {}), {:.1f} s into the step", *ended, waited)
            : fmt::format("the step waited {:.1f} s, its limit {:.0f} s (VAKRO_STORY_STEP_SECONDS)", waited,
                          std::chrono::duration<double>(limit).count());
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << name_ << ": " << step << " did not come: " << why
      << "; the window's last record:" << labels_of(last);
  return false;
}

// Returns the widget as it was in the look that succeeded. It may move afterwards, so the click
// methods look it up again.
std::optional<Widget> Story::wait_for(std::string_view label, std::string_view type,
                                      std::chrono::milliseconds limit, std::source_location where) {
  std::optional<Widget> found;
  const auto holds = [&](const std::vector<Widget>& widgets) {
    found = find(widgets, label, type);
    return found.has_value();
  };
  if (!wait_until(step_name(label, type), holds, limit, where)) return std::nullopt;
  return found;
}

// The card is the button labelled with the app's name and " details"; the label is then sought
// among the widgets within its rectangle. This keeps apart the equal buttons, such as "Install",
// of different cards.
std::optional<Widget> Story::wait_in_card(std::string_view app, std::string_view label, std::string_view type,
                                          std::chrono::milliseconds limit, std::source_location where) {
  std::optional<Widget> found;
  const std::string card = std::string(app) + " details";
  const auto holds = [&](const std::vector<Widget>& widgets) {
    const std::optional<Widget> container = find(widgets, card, "button");
    if (!container) return false;
    found = find(inside(widgets, *container), label, type);
    return found.has_value();
  };
  if (!wait_until(fmt::format("\"{}\" on the card of {}", label, app), holds, limit, where))
    return std::nullopt;
  return found;
}

// For conditions outside the window. The record is still read at each look, so toasts are noted
// and a launcher that ended cuts the wait short.
bool Story::wait_true(std::string_view step, const std::function<bool()>& holds,
                      std::chrono::milliseconds limit, std::source_location where) {
  return wait_until(
      step, [&](const std::vector<Widget>&) { return holds(); }, limit, where);
}

// Matches prefixes against the labels of all widgets, not just alerts.
void Story::wait_toasts_gone(const std::vector<std::string_view>& prefixes, std::source_location where) {
  wait_until(
      "the toasts gone",
      [&](const std::vector<Widget>& widgets) {
        return std::ranges::none_of(widgets, [&](const Widget& widget) {
          return std::ranges::any_of(
              prefixes, [&](std::string_view prefix) { return widget.label.starts_with(prefix); });
        });
      },
      step_limit(), where);
}

bool Story::open_card_menu(std::string_view app, std::source_location where) {
  return click_in_card(app, "More actions", "menu_button", where);
}

bool Story::wait_gone(std::string_view label, std::chrono::milliseconds limit, std::source_location where) {
  return wait_until(
      fmt::format("\"{}\" gone", label),
      [&](const std::vector<Widget>& widgets) {
        return std::none_of(widgets.begin(), widgets.end(),
                            [&](const Widget& w) { return w.label == label; });
      },
      limit, where);
}

void Story::move_to(int x, int y) {
  // Not --sync: it waits for a motion, and there is none when the pointer is there already.
  run_program({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  pointer_ = {x, y};
}

// Clicks where the given widget was recorded, without waiting. The widget must be at rest by then,
// which click_settled() sees to.
void Story::click(const Widget& widget) {
  // One connection to the display, so the window sees the pointer arrive
  // before the button goes down.
  run_program({"xdotool", "mousemove", std::to_string(widget.centre_x()), std::to_string(widget.centre_y()),
               "click", "1"});
  pointer_ = {widget.centre_x(), widget.centre_y()};
}

void Story::nudge_onto(const Widget& widget) {
  // The centre, or a point beside it when the pointer is there already.
  const std::pair<int, int> centre{widget.centre_x(), widget.centre_y()};
  // With the centre at (30, 30) and the pointer already there, a widget wider than 2 gets (31, 30)
  // and a narrower one (30, 31). Calls in a row thus alternate between two points, and each is a
  // real motion that wakes the window.
  const std::pair<int, int> beside{centre.first + (widget.width > 2 ? 1 : 0),
                                   centre.second + (widget.width > 2 ? 0 : 1)};
  const std::pair<int, int> to = pointer_ == centre ? beside : centre;
  move_to(to.first, to.second);
}

bool Story::click(std::string_view label, std::string_view type, std::source_location where) {
  return click_settled(
      step_name(label, type), [&](const std::vector<Widget>& widgets) { return find(widgets, label, type); },
      where);
}

bool Story::click_last(std::string_view label, std::string_view type, std::source_location where) {
  return click_settled(
      step_name(label, type),
      [&](const std::vector<Widget>& widgets) { return find_last(widgets, label, type); }, where);
}

bool Story::click_in_card(std::string_view app, std::string_view label, std::string_view type,
                          std::source_location where) {
  const std::string card = std::string(app) + " details";
  return click_settled(
      fmt::format("{} on the card of {}", step_name(label, type), app),
      [&](const std::vector<Widget>& widgets) -> std::optional<Widget> {
        const std::optional<Widget> container = find(widgets, card, "button");
        return container ? find(inside(widgets, *container), label, type) : std::nullopt;
      },
      where);
}

// The picker runs anew at each look, so it must find the widget in the given record and not return
// a remembered one.
std::optional<Widget> Story::wait_settled(
    std::string_view step, const std::function<std::optional<Widget>(const std::vector<Widget>&)>& pick,
    std::source_location where) {
  // A dialog or menu that slides in moves its buttons for a few passes: the
  // widget counts as settled once the window has drawn it in one place in
  // three passes running, the last two with the pointer on it. Each pointer
  // move wakes the window for a pass, so an idle window makes them too.
  std::optional<Widget> last;
  std::optional<RecordStamp> last_pass;
  int passes_in_place = 0;
  auto nudged = std::chrono::steady_clock::now();
  const auto settled = [&](const std::vector<Widget>& widgets) {
    std::optional<Widget> now = pick(widgets);
    // A widget that is missing or disabled starts the count over: three passes in place must
    // follow one another.
    if (!now || !now->enabled) {
      last.reset();
      passes_in_place = 0;
      return false;
    }
    // The launcher has not drawn since the last look, so seeing the widget in the same place
    // proves nothing and is not counted.
    if (last_pass && record_stamp_ == last_pass) {
      // No pass since the last look. Should a pass have written a record of
      // the same stamp, another move asks for one more.
      if (std::chrono::steady_clock::now() - nudged >= 250ms) {
        nudge_onto(*now);
        nudged = std::chrono::steady_clock::now();
      }
      return false;
    }
    last_pass = record_stamp_;
    const bool same = last && now->x == last->x && now->y == last->y && now->width == last->width &&
                      now->height == last->height;
    // Counts repeats, not passes. Three passes in one place give 0, 1, 2, and a move at any point
    // goes back to 0.
    passes_in_place = same ? passes_in_place + 1 : 0;
    last = std::move(now);
    // Returns without another nudge: the pointer has been on the widget since the pass before.
    if (passes_in_place >= 2) return true;
    nudge_onto(*last);
    nudged = std::chrono::steady_clock::now();
    return false;
  };
  if (!wait_until(fmt::format("{} enabled and in place", step), settled, step_limit(), where))
    return std::nullopt;
  return last;
}

// Clicks the place found in the last pass, with no further look between. When the widget never
// settles, wait_settled() has already recorded the failure and nothing is clicked.
bool Story::click_settled(std::string_view step,
                          const std::function<std::optional<Widget>(const std::vector<Widget>&)>& pick,
                          std::source_location where) {
  const std::optional<Widget> settled = wait_settled(step, pick, where);
  if (!settled) return false;
  click(*settled);
  return true;
}

// X has the wheel as buttons: 4 turns up and 5 down. Steps of 5 press button 5 five times; -100
// presses button 4 a hundred times.
void Story::wheel(int x, int y, int steps) {
  run_program({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
               std::to_string(steps < 0 ? -steps : steps), steps < 0 ? "4" : "5"});
  pointer_ = {x, y};
}

// Modifiers that are held down are released for the stroke, so that they don't turn it into
// another shortcut.
void Story::key(std::string_view keys) {
  run_program({"xdotool", "key", "--clearmodifiers", std::string(keys)});
}

// An empty clipboard and a failed or timed-out xclip both give an empty string.
std::string Story::clipboard() const {
  return run_program({"xclip", "-selection", "clipboard", "-o"}, 5s).output;
}

// A picture that can't be read is recorded as a test failure here, so callers need only handle the
// empty result.
std::optional<test_support::ScreenImage> Story::screen() const {
  auto image = test_support::read_xwd(screen_folder_.path() / "Xvfb_screen0");
  if (!image) {
    ADD_FAILURE() << image.error();
    return std::nullopt;
  }
  return std::move(*image);
}

void Story::shot(std::string_view step) {
  const std::optional<test_support::ScreenImage> image = screen();
  if (!image) return;
  // Numbers come from the shots already written, so a failed one leaves no gap. As the fifth shot,
  // "the launcher's update offered" becomes 05-the-launcher-s-update-offered.png. Letters outside
  // ASCII give one dash per byte.
  std::string file = fmt::format("{:02}-", steps_.size() + 1);
  for (const char c : step) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    file += plain ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '-';
  }
  file += ".png";
  if (auto written = test_support::write_png(*image, gallery_ / file); !written) {
    ADD_FAILURE() << written.error();
    return;
  }
  steps_.emplace_back(std::string(step), file);
  // The index is written whole after each shot, so a story that stops early still has a complete
  // page.
  write_gallery_index();
}

void Story::write_gallery_index() const {
  std::ofstream out(gallery_ / "index.html");
  out << "<!doctype html>\n<meta charset=\"utf-8\">\n<title>" << html_escaped(name_) << "</title>\n<h1>"
      << html_escaped(name_) << "</h1>\n";
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    out << "<h2>" << i + 1 << ". " << html_escaped(steps_[i].first) << "</h2>\n<img src=\""
        << html_escaped(steps_[i].second) << "\" width=\"640\">\n";
  }
}

// xdotool takes the name as a regular expression and looks for it anywhere in the title, so the
// dots in "1.0.0" match any character. The result holds one window id per line of output and is
// empty when none matches.
std::vector<std::string> Story::windows(std::string_view name, bool only_visible) const {
  std::vector<std::string> argv{"xdotool", "search"};
  if (only_visible) argv.emplace_back("--onlyvisible");
  argv.emplace_back("--name");
  argv.emplace_back(name);
  const std::string output = run_program(argv, 5s).output;
  std::vector<std::string> ids;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find('\n', at);
    std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) ids.push_back(std::move(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return ids;
}

void Story::set_scenario(std::string_view text) {
  std::ofstream(home() / "scenario.txt", std::ios::trunc) << text;
}

// The launcher stops before its server and starts after the new one serves, so it never runs
// against a missing server. The home stays as it is, and with it what was installed.
bool Story::restart_with_server(const std::vector<std::string>& arguments) {
  launcher_.reset();
  server_.reset();
  if (!start_server(arguments)) return false;
  return start_launcher();
}

bool Story::restart_launcher() {
  launcher_.reset();
  return start_launcher();
}

bool Story::start_launcher() {
  std::error_code ignored;
  // An old record would satisfy the wait below before the new launcher has drawn anything.
  fs::remove(home() / "record.json", ignored);
  launcher_ = std::make_unique<Child>(Child::Options{.argv = {VAKRO_DEMO_LAUNCHER},
                                                     .environment = launcher_environment(),
                                                     .output = home() / "launcher.txt"});
  if (launcher_->pid() <= 0) return false;
  return wait_until("the window's first record", [](const auto& widgets) { return !widgets.empty(); });
}

// windowkill makes the X server cut the client's connection and does not ask the window to close.
// The process ends in its own time, which program_running() can be used to wait for.
void Story::close_windows(std::string_view name) {
  for (const std::string& id : windows(name)) run_program({"xdotool", "windowkill", id});
}

std::string Story::server_log() const {
  return test_support::read_file_if_present(home() / "server.log").value_or("");
}

bool Story::tell_server(std::string_view line) {
  return server_ && server_->write_line(line);
}

void Story::stop_server() {
  server_.reset();
}

std::string Story::opened_pages() const {
  return test_support::read_file_if_present(home() / "opened.txt").value_or("");
}

fs::path Story::log_file() const {
  return data() / "VeZuzorari" / "logs" / "vezuzorari.log";
}

fs::path Story::window_state_file() const {
  return home() / "config" / "example.vakro.vezuzorari" / "window-state.txt";
}

// Searches the whole data folder for a folder of this name directly under one named "rollback", so
// the tests need not know how deep it lies. An error ends the search as if nothing were found.
fs::path Story::rollback_folder(std::string_view product_id) const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(data(), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == product_id && it->path().parent_path().filename() == "rollback")
      return it->path();
  }
  return data() / "rollback" / product_id;  // where it is not
}

// Gives the release names from history.json, current first. A missing or unreadable file gives
// nothing at all, while a missing part gives an empty name: with no previous release the pair is
// the current name and "".
std::optional<std::pair<std::string, std::string>> Story::history(std::string_view product_id) const {
  const std::optional<std::string> text =
      test_support::read_file_if_present(rollback_folder(product_id) / "history.json");
  if (!text) return std::nullopt;
  rapidjson::Document document;
  document.Parse(text->data(), text->size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto version = [&](const char* which) -> std::string {
    auto artifact = document.FindMember(which);
    if (artifact == document.MemberEnd() || !artifact->value.IsObject()) return {};
    auto release = artifact->value.FindMember("release");
    if (release == artifact->value.MemberEnd() || !release->value.IsObject()) return {};
    auto field = release->value.FindMember("name");
    return field != release->value.MemberEnd() && field->value.IsString() ? field->value.GetString() : "";
  };
  return std::pair{version("current"), version("previous")};
}

// Compares the resolved path of each process's executable, so the given path must be absolute and
// free of symbolic links. Entries of /proc that are no processes, or may not be read, are skipped.
bool Story::program_running(const fs::path& path) {
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::error_code unreadable;
    std::string exe = fs::read_symlink(it->path() / "exe", unreadable).string();
    if (unreadable) continue;
    // Linux adds this ending once the file of a running program has been removed or replaced.
    // Taking it off makes such a process still count as running.
    if (constexpr std::string_view deleted = " (deleted)"; exe.ends_with(deleted))
      exe.resize(exe.size() - deleted.size());
    if (exe == path.string()) return true;
  }
  return false;
}

// Returns the first file or folder of this exact name at any depth. A missing programs folder
// gives nothing, as when the app was never installed.
std::optional<fs::path> Story::program_file(std::string_view name) const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(programs_folder(), error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == name) return it->path();
  }
  return std::nullopt;
}

// Walks the uninstall entries by index until there is no next one and compares their DisplayName,
// since the keys' own names need not be known. The first entry with that name decides: if it lacks
// the wanted value, no other is tried.
std::optional<std::string> Story::uninstall_value(std::string_view display_name,
                                                  std::string_view value) const {
  const platform::FileRegistry registry(data() / "vakro-registry");
  for (std::uint32_t index = 0;; ++index) {
    auto name = registry.subkey_name(platform::kCurrentUser, kUninstallKey, index);
    if (!name) return std::nullopt;
    const std::string key = std::string(kUninstallKey) + "\\" + *name;
    auto shown = registry.read_value(platform::kCurrentUser, key, "DisplayName");
    if (!shown) continue;
    // Registry strings are usually stored with their closing NUL, which would make the comparison
    // fail if it stayed.
    std::string text = platform::decode_utf16le(shown->data);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (text != display_name) continue;
    auto wanted = registry.read_value(platform::kCurrentUser, key, value);
    if (!wanted) return std::nullopt;
    std::string out = platform::decode_utf16le(wanted->data);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
  }
}

// Lists the paths under the registry and programs folders with the content of each regular file,
// as text for failure messages.
std::string Story::installed_state() const {
  std::string out;
  std::error_code error;
  for (const fs::path& folder : {data() / "vakro-registry", programs_folder()}) {
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      out += it->path().string() + "\n";
      if (it->is_regular_file()) out += test_support::read_file_if_present(it->path()).value_or("") + "\n";
    }
    error.clear();
  }
  return out;
}

}  // namespace vakro::e2e
