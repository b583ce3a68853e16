/*
 * Starts a child from a Windows-style command and follows it to its end. start_process checks the
 * texts, finds the program and composes one Windows command line; a program in the SystemRoot
 * folders gets that line whole in an environment variable, another gets it split into arguments.
 * Descriptors, signals and process group are planned first and take effect in posix_spawn. The
 * ChildProcess it returns holds the pid until a wait reaps it, and its exit code is the wait
 * status unless a status file holds a number.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>

#include "platform/bounded_read.h"
#include "platform/folders.h"
#include "platform/last_errno.h"
#include "platform/standin_process.h"
#include "platform/windows_command_line.h"

extern char** environ;

namespace vakro::platform {
namespace fs = std::filesystem;
namespace {

// As often as a child whose end is awaited for a while is asked about it.
constexpr std::chrono::milliseconds kWaitPollInterval(10);

std::error_code error_of(int code) {
  return {code, std::generic_category()};
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// UTF-16 code units of a UTF-8 text: one per character, two above U+FFFF.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 up adds one here and
    // one below: the two bytes C3 A9 count 1, the four bytes F0 9F 98 80 count 2.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

bool is_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // The status is that of a link's target, and whatever exists and is not a folder passes, not
  // ordinary files alone.
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// Splits at colons and drops empty and relative entries, so that a search does not depend on the
// current folder: "/usr/bin::bin:/bin" gives /usr/bin and /bin.
std::vector<fs::path> path_folders(const std::optional<std::string>& path) {
  std::vector<fs::path> folders;
  if (!path) return folders;
  std::string_view rest = *path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const fs::path folder(rest.substr(0, colon));
    if (folder.is_absolute()) folders.push_back(folder);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

std::optional<fs::path> windows_folder(const EnvironmentLookup& environment) {
  const std::optional<std::string> root = environment("SystemRoot");
  if (!root || root->empty()) return std::nullopt;
  return fs::path(*root);
}

bool same_folder(const fs::path& a, const fs::path& b) {
  // Equal spellings settle it without the disk. Otherwise links are resolved, and a path that
  // cannot be resolved counts as a different folder.
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code error_a;
  std::error_code error_b;
  const fs::path canonical_a = fs::weakly_canonical(a, error_a);
  const fs::path canonical_b = fs::weakly_canonical(b, error_b);
  return !error_a && !error_b && canonical_a == canonical_b;
}

bool is_standin(const fs::path& program, const EnvironmentLookup& environment) {
  const std::optional<fs::path> windows = windows_folder(environment);
  if (!windows) return false;
  const fs::path folder = fs::absolute(program).parent_path();
  return same_folder(folder, *windows) || same_folder(folder, *windows / "System32");
}

// The launcher's environment with the command's changes; the stand-in
// variables are never inherited.
std::vector<std::string> child_environment(const Command& command) {
  std::map<std::string, std::string, std::less<>> variables;
  // The map sorts by name, so the order of first appearance is kept apart. A name can get in
  // twice: inherited, removed by one change and set again by a later one. The loop at the end
  // writes it at its first place and skips the second.
  std::vector<std::string> order;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string name(text.substr(0, equals));
    // emplace keeps the value already there, so of two inherited entries with one name the first
    // counts.
    if (variables.emplace(name, std::string(text.substr(equals + 1))).second) order.push_back(name);
  }
  for (const std::string_view name : {kCommandLineVariable, kExitStatusVariable, kElevatedVariable}) {
    if (const auto found = variables.find(name); found != variables.end()) variables.erase(found);
  }
  for (const EnvironmentChange& change : command.environment) {
    if (change.value) {
      if (variables.insert_or_assign(change.name, *change.value).second) order.push_back(change.name);
    } else if (const auto found = variables.find(change.name); found != variables.end()) {
      variables.erase(found);
    }
  }
  std::vector<std::string> entries;
  for (const std::string& name : order) {
    if (const auto found = variables.find(name); found != variables.end()) {
      entries.push_back(name + "=" + found->second);
      variables.erase(found);  // a name set twice is written once
    }
  }
  return entries;
}

// The last change to PATH wins. An empty result means either no change or a removal; in both cases
// find_program has no folders of the child's to search first.
std::optional<std::string> child_path_variable(const Command& command) {
  std::optional<std::string> path;
  bool changed = false;
  for (const EnvironmentChange& change : command.environment) {
    if (change.name == "PATH") {
      changed = true;
      path = change.value;
    }
  }
  return changed ? path : std::nullopt;
}

// These texts end up in C strings, where a NUL would silently cut them short. An '=' in a name
// would shift the border between name and value, since an entry is divided at its first '='.
bool valid_texts(const Command& command) {
  if (has_nul(command.program) || has_nul(command.raw_arguments)) return false;
  for (const std::string& argument : command.arguments) {
    if (has_nul(argument)) return false;
  }
  for (const EnvironmentChange& change : command.environment) {
    if (change.name.empty() || has_nul(change.name) || change.name.find('=') != std::string::npos)
      return false;
    if (change.value && has_nul(*change.value)) return false;
  }
  return !command.working_folder || !has_nul(command.working_folder->native());
}

// Frees the file actions at the end of the scope, and only when their init succeeded. It cannot be
// copied, as two owners would destroy the same actions twice.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }
  bool ok() const { return ok_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// The same ownership for the spawn attributes: check ok() before using get().
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }
  bool ok() const { return ok_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// One standard descriptor of the child: the null device, the child's end
// of a new pipe (the launcher keeps the other in `ours`), the caller's
// `file`, or inherited.
int plan_stdio(SpawnActions& actions, Stdio stdio, int target, FileHandle& ours, FileHandle& theirs,
               int file = -1) {
  switch (stdio) {
    case Stdio::Inherit:
      return 0;
    case Stdio::File:
      // A file can be given for standard input only; for output and error it is refused.
      if (target != 0 || file < 0) return EINVAL;
      return ::posix_spawn_file_actions_adddup2(actions.get(), file, target);
    case Stdio::Null:
      return ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null",
                                                target == 0 ? O_RDONLY : O_WRONLY, 0);
    case Stdio::Pipe: {
      int ends[2];
      // Close-on-exec keeps both ends out of other programs started meanwhile. The dup2 in the
      // child makes a copy at `target` without that flag, and this copy survives the exec.
      if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
      FileHandle read_end(ends[0]);
      FileHandle write_end(ends[1]);
      if (target == 0) {
        ours = std::move(write_end);
        theirs = std::move(read_end);
      } else {
        ours = std::move(read_end);
        theirs = std::move(write_end);
      }
      // This only notes the descriptor's number for later, so `theirs` must stay open until
      // posix_spawn has run.
      return ::posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), target);
    }
  }
  return EINVAL;
}

std::expected<fs::path, std::error_code> make_status_file() {
  std::string pattern = (temporary_folder() / "vakro-exit-XXXXXX").string();
  // Creates the file empty under a name of its own. While it stays empty read_status_file finds no
  // number, and the code from the wait status stands.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_errno());
  ::close(fd);
  return fs::path(pattern);
}

std::optional<std::uint32_t> read_status_file(const fs::path& path) {
  const auto text = read_bounded(path, {.max_bytes = 32, .refuse_link = true});
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.remove_suffix(1);
  std::uint32_t code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  // The whole text must be one number that fits 32 bits: "259\n" gives 259, while "12x", "-1",
  // "4294967296" and an empty text give nothing.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return code;
}

}  // namespace

std::expected<fs::path, std::error_code> find_program(std::string_view program,
                                                      const std::optional<std::string>& child_path,
                                                      const EnvironmentLookup& environment) {
  if (program.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  // A name with a slash is taken as it is, without a look at whether the file exists; a missing
  // one shows up when it is used.
  if (program.find('/') != std::string_view::npos) return fs::path(program);
  fs::path name(program);
  // "cmd" becomes "cmd.exe", but whatever follows the last dot counts as an extension, so
  // "tool-1.2" stays as it is.
  if (!name.has_extension()) name += ".exe";

  // The order decides which of several programs with one name runs: the child's own PATH, the
  // launcher's folder, System32, the Windows folder, then PATH as `environment` gives it.
  std::vector<fs::path> folders = path_folders(child_path);
  if (const std::optional<fs::path> own = executable_path()) folders.push_back(own->parent_path());
  if (const std::optional<fs::path> windows = windows_folder(environment)) {
    folders.push_back(*windows / "System32");
    folders.push_back(*windows);
  }
  for (fs::path& folder : path_folders(environment("PATH"))) folders.push_back(std::move(folder));
  for (const fs::path& folder : folders) {
    // path_folders has dropped relative entries already; this catches a relative SystemRoot.
    if (!folder.is_absolute()) continue;
    if (is_file(folder / name)) return folder / name;
  }
  return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
}

std::optional<fs::path> find_linux_program(std::string_view name, const EnvironmentLookup& environment) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  for (const fs::path& folder : path_folders(environment("PATH"))) {
    // The name is used without adding ".exe". A file that may not be executed is passed over, so a
    // later folder can still supply the program.
    if (is_file(folder / name) && ::access((folder / name).c_str(), X_OK) == 0) return folder / name;
  }
  return std::nullopt;
}

// The source must give up its status file as well as its pid: a moved-from optional still holds a
// value, and the destructor, seeing pid_ at -1, would go on to remove whatever path was left in
// it.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      ended_(other.ended_),
      code_(other.code_),
      output_(std::move(other.output_)),
      error_(std::move(other.error_)),
      status_file_(std::exchange(other.status_file_, std::nullopt)) {}

ChildProcess::~ChildProcess() {
  // With a child still running the file stays, because the child may yet write to it. With pid_ at
  // -1 no child was started, and the file has no further use.
  if (status_file_ && (ended_ || pid_ < 0)) {
    std::error_code ignored;
    fs::remove(*status_file_, ignored);
  }
}

std::uint32_t ChildProcess::reaped(int status) {
  // From here on the waits return code_ and terminate does nothing, so the pid, which the system
  // may give to another process, is not used again.
  ended_ = true;
  if (WIFEXITED(status)) {
    code_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    // Follows the shells' custom: a child killed by SIGKILL (9) gets 137.
    code_ = 128 + static_cast<std::uint32_t>(WTERMSIG(status));
  }
  if (status_file_) {
    // A wait status carries just 8 bits of an exit code, so 259 would arrive as 3; a number in the
    // file therefore takes precedence.
    if (const std::optional<std::uint32_t> reported = read_status_file(*status_file_)) code_ = *reported;
    std::error_code ignored;
    fs::remove(*status_file_, ignored);
    status_file_.reset();
  }
  return code_;
}

std::expected<std::optional<std::uint32_t>, std::error_code> ChildProcess::try_wait() {
  if (ended_) return code_;
  int status = 0;
  while (true) {
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_) return reaped(status);
    // With WNOHANG a 0 means that the child is still running.
    if (result == 0) return std::nullopt;
    if (errno != EINTR) return std::unexpected(last_errno());
  }
}

std::expected<std::uint32_t, std::error_code> ChildProcess::wait() {
  if (ended_) return code_;
  int status = 0;
  while (true) {
    const pid_t result = ::waitpid(pid_, &status, 0);
    if (result == pid_) return reaped(status);
    if (errno != EINTR) return std::unexpected(last_errno());
  }
}

std::expected<std::optional<std::uint32_t>, std::error_code> ChildProcess::wait_at_most(
    std::chrono::nanoseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto ended = try_wait();
    // The child is asked before the clock is looked at, so even a limit of 0 notices one that has
    // ended. An error also ends the loop.
    if (!ended || *ended || std::chrono::steady_clock::now() >= deadline) return ended;
    // The last sleep is cut to the time left: a limit of 25 ms sleeps about 10, 10 and 5 ms.
    std::this_thread::sleep_for(
        std::min<std::chrono::nanoseconds>(kWaitPollInterval, deadline - std::chrono::steady_clock::now()));
  }
}

std::error_code ChildProcess::terminate() {
  // The pid must be a real one: at -1 the negated value would aim at process 1, and at 0 at the
  // launcher's own group.
  if (ended_ || pid_ <= 0) return {};
  // The child leads its own group; its group may outlive it briefly.
  if (::kill(-pid_, SIGKILL) == 0) return {};
  // ESRCH means that there is nothing left to kill, which counts as success. The child is not
  // reaped here; a wait must still follow.
  if (::kill(pid_, SIGKILL) == 0 || errno == ESRCH) return {};
  return last_errno();
}

std::expected<ChildProcess, std::error_code> start_process(const Command& command,
                                                           const EnvironmentLookup& environment) {
  if (!valid_texts(command)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const auto program = find_program(command.program, child_path_variable(command), environment);
  if (!program) return std::unexpected(program.error());

  if (command.owner_execute) {
    struct stat status {};
    if (::stat(program->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
      return std::unexpected(last_errno());
    // Only the owner's execute bit is added and the other mode bits are kept: 0644 becomes 0744.
    if ((status.st_mode & S_IXUSR) == 0 && ::chmod(program->c_str(), (status.st_mode & 07777) | S_IXUSR) != 0)
      return std::unexpected(last_errno());
  }
  // Composed for both kinds of program, so the length limit holds for a Linux program too, and
  // raw_arguments are split by the same rules as the rest.
  const std::string line =
      compose_windows_command_line(command.program, command.arguments, command.raw_arguments);
  if (utf16_units(line) > kMaxCommandLineUnits) {
    return std::unexpected(std::make_error_code(std::errc::argument_list_too_long));
  }

  ChildProcess child;
  std::vector<std::string> arguments;
  std::vector<std::string> variables = child_environment(command);
  if (is_standin(*program, environment)) {
    auto status_file = make_status_file();
    if (!status_file) return std::unexpected(status_file.error());
    // Handed to `child` at once: on an early return below, its destructor removes the file because
    // pid_ is still -1.
    child.status_file_ = *status_file;
    arguments.push_back(program->string());
    variables.push_back(std::string(kCommandLineVariable) + "=" + line);
    variables.push_back(std::string(kExitStatusVariable) + "=" + status_file->string());
    if (command.elevated) variables.push_back(std::string(kElevatedVariable) + "=1");
  } else {
    arguments = split_windows_command_line(line);
  }

  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok())
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  // The child's ends close when this function returns. If the launcher kept the write end of an
  // output pipe open, its reads would not come to an end after the child had gone.
  FileHandle input_theirs;
  FileHandle output_theirs;
  FileHandle error_theirs;
  // The launcher's end of an input pipe is not handed out either; once it closes, the child reads
  // end of file.
  FileHandle input_ours;
  int failure = plan_stdio(actions, command.input, 0, input_ours, input_theirs, command.input_file);
  if (failure == 0) failure = plan_stdio(actions, command.output, 1, child.output_, output_theirs);
  if (failure == 0) failure = plan_stdio(actions, command.error, 2, child.error_, error_theirs);
  // File actions run in the order they were added. This one has to follow the three above, or it
  // would close the pipe ends and the input file before they are copied to 0, 1 and 2.
  if (failure == 0) failure = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (failure == 0 && command.working_folder) {
    failure = ::posix_spawn_file_actions_addchdir_np(actions.get(), command.working_folder->c_str());
  }
  sigset_t no_signals;
  sigset_t all_signals;
  ::sigemptyset(&no_signals);
  ::sigfillset(&all_signals);
  // Blocked and ignored signals pass through an exec, so the child is given an empty mask and
  // default handling instead of the launcher's.
  if (failure == 0) failure = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  if (failure == 0) failure = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  // A group of 0 makes the child lead a new group numbered like its pid, which terminate relies on
  // when it kills -pid_.
  if (failure == 0) failure = ::posix_spawnattr_setpgroup(attributes.get(), 0);
  if (failure == 0) {
    // The attributes set above have no effect unless their flags are set here.
    failure = ::posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  if (failure != 0) return std::unexpected(error_of(failure));

  std::vector<char*> argv;
  // The pointers lead into `arguments` and `variables`, which must stay unchanged until
  // posix_spawn returns.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // The error is the return value, not errno. No PATH search happens here, since find_program has
  // settled the path.
  failure = ::posix_spawn(&pid, program->c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (failure != 0) return std::unexpected(error_of(failure));
  child.pid_ = pid;
  return child;
}

std::expected<std::size_t, std::error_code> read_some(const FileHandle& file, std::span<char> buffer) {
  while (true) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    // May be less than the buffer holds; 0 means the end of the file, or an empty buffer.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(last_errno());
  }
}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace vakro::platform
