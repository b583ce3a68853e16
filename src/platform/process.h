#pragma once
// Child processes, as the launcher starts them on Windows. A command names
// its program and arguments; the layer composes the Windows command line
// from them (platform/windows_command_line.h) and:
// - hands a stand-in program (one in the stand-in Windows folder or its
//   System32 folder) that raw line, and a status file of its own in which
//   it reports its 32-bit exit code (platform/standin_process.h);
// - starts any other program with the argument list split back from the
//   line, so both see the same arguments.
// A program named without a folder is looked up as Windows looks it up for
// the launcher, and never in the current folder. Children keep only their
// three standard descriptors, get default signal handling, and run in a
// process group of their own, which `terminate` ends whole. Linux has no
// console windows, so none is ever created for a child.
//
// A ChildProcess is used by one thread at a time; the functions are
// callable from any thread as long as nothing changes the environment
// meanwhile.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/environment.h"
#include "platform/file_handle.h"

namespace vakro::platform {

// File: the command's `input_file`, read from its current offset (input only).
enum class Stdio : std::uint8_t { Inherit, Null, Pipe, File };

// Sets a variable in the child's environment, or removes it (no value).
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value{};
};

struct Command {
  std::string program{};                 // a path, or a name looked up (`find_program`)
  std::vector<std::string> arguments{};  // quoted by the standard rules
  std::string raw_arguments{};           // appended to the line unchanged
  std::vector<EnvironmentChange> environment{};
  std::optional<std::filesystem::path> working_folder{};  // none: the launcher's
  Stdio input = Stdio::Inherit;
  Stdio output = Stdio::Inherit;
  Stdio error = Stdio::Inherit;
  // With `input` File: an open descriptor the caller keeps until the start
  // has returned (a memory file, platform/memory_file.h).
  int input_file = -1;
  // Started with administrator rights. Linux grants none here: it is a mark
  // that only the stand-in programs read, and no child inherits it.
  bool elevated = false;
  // The program is a downloaded installer run as it is: the owner's execute
  // bit is set on it just before it starts, as Windows needs no such bit.
  bool owner_execute = false;
};

// Windows refuses longer command lines (in UTF-16 code units).
inline constexpr std::size_t kMaxCommandLineUnits = 32767;

// Where a program named without a folder is found, in this order: the
// folders of `child_path` (the child's PATH when the caller changed it), the
// launcher's own folder, the Windows system folder, the Windows folder, then
// the folders of the launcher's PATH. ".exe" is added to a name without an
// extension. PATH folders are separated by ":"; empty and relative ones are
// passed over, so the current folder is never searched. A program given
// with a folder is taken as it is. std::errc::no_such_file_or_directory
// when nothing is found.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> find_program(
    std::string_view program, const std::optional<std::string>& child_path,
    const EnvironmentLookup& environment);

// A Linux program on the PATH of `environment`, by its own name (no ".exe"),
// for the stand-ins that hand work to the desktop. Same folder rules.
[[nodiscard]] std::optional<std::filesystem::path> find_linux_program(std::string_view name,
                                                                      const EnvironmentLookup& environment);

class ChildProcess {
 public:
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes the pipes still held. A child not yet waited for stays a zombie
  // until the launcher ends: wait for every child.
  ~ChildProcess();

  [[nodiscard]] pid_t id() const { return pid_; }
  // The launcher's ends of the pipes asked for; each can be taken once.
  [[nodiscard]] FileHandle take_output() { return std::move(output_); }
  [[nodiscard]] FileHandle take_error() { return std::move(error_); }

  // The exit code once the child has ended, none while it runs. A stand-in
  // gives the 32-bit code it reported; another program its exit status, or
  // 128 plus the signal that ended it, as a shell reports it.
  [[nodiscard]] std::expected<std::optional<std::uint32_t>, std::error_code> try_wait();
  // Waits without a limit.
  [[nodiscard]] std::expected<std::uint32_t, std::error_code> wait();
  // Waits at most `limit`: the exit code as try_wait gives it, none while
  // the child still runs then.
  [[nodiscard]] std::expected<std::optional<std::uint32_t>, std::error_code> wait_at_most(
      std::chrono::nanoseconds limit);
  // Kills the child and its process group; a child already ended is left.
  std::error_code terminate();

 private:
  friend std::expected<ChildProcess, std::error_code> start_process(const Command& command,
                                                                    const EnvironmentLookup& environment);
  ChildProcess() = default;
  [[nodiscard]] std::uint32_t reaped(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  std::uint32_t code_ = 0;
  FileHandle output_;
  FileHandle error_;
  std::optional<std::filesystem::path> status_file_;
};

// Starts the command. `environment` is the launcher's environment as a
// Windows program sees it (windows_environment): it answers the lookup's
// folders. The child inherits the launcher's process environment with the
// command's changes. Fails with the system's error, or with
// std::errc::invalid_argument for a NUL in any text and
// std::errc::argument_list_too_long for a line Windows would refuse.
[[nodiscard]] std::expected<ChildProcess, std::error_code> start_process(
    const Command& command, const EnvironmentLookup& environment);

// Reads what is there, at most `buffer.size()` bytes; 0 at the end.
// Interrupted reads are repeated.
[[nodiscard]] std::expected<std::size_t, std::error_code> read_some(const FileHandle& file,
                                                                    std::span<char> buffer);

// This process's id.
[[nodiscard]] std::uint32_t current_process_id();

}  // namespace vakro::platform
