#pragma once
// Starting other programs: a command-line tool run to its end and its output
// captured (`run_captured`), a program left to run on its own
// (`spawn_detached`) or waited for a while and then left to run
// (`run_or_leave_running`), the test whether an app is running, and the
// opening of installed apps and of folders in Explorer. Every child is
// started through the process layer (platform/process.h): no console
// window, arguments with the standard Windows quoting, no lookup in the
// current folder.
//
// Everything runs on the calling thread (a job worker or the dispatcher),
// plus reader and reaper threads that the context's worker registry owns.
// Failures are English texts; nothing here logs.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/messages.h"
#include "backend/worker_registry.h"
#include "catalog/brand.h"
#include "platform/environment.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "store/stored_records.h"
#include "store/user_dirs.h"

namespace vakro::install {

// What a child is started with: the environment as a Windows program sees
// it, and the owner of the threads that outlive a call.
struct ChildContext {
  platform::EnvironmentLookup environment;
  backend::WorkerRegistry* workers = nullptr;
};

// The process's environment through the Windows view, and process_workers().
[[nodiscard]] ChildContext default_child_context();

using Outcome = std::expected<void, std::string>;

// Each stream of a captured run keeps at most this much.
inline constexpr std::size_t kMaxCapturedBytes = 8 * 1024 * 1024;

// Runs `program` with `arguments` and standard input from the null device,
// polling every 15 ms until it ends or `timeout` has passed (then it is
// killed and waited for). Exit code 0: its standard output, decoded as UTF-8
// with U+FFFD for invalid sequences. Otherwise the trimmed standard error,
// or "<program> failed (exit code: N)" (N in hexadecimal with "0x" when bit
// 31 is set); "<program> didn't finish within N seconds"; "couldn't start
// <program> (<reason>)".
[[nodiscard]] std::expected<std::string, std::string> run_captured(
    std::string_view program, std::span<const std::string> arguments, std::chrono::nanoseconds timeout,
    const ChildContext& context = default_child_context());

// Reads the pipe to its end and keeps its first kMaxCapturedBytes bytes: the
// rest is read and dropped, so the child never blocks on a full pipe. A read
// error ends the reading with what was kept.
[[nodiscard]] std::string read_pipe_capped(platform::FileHandle pipe);

// Starts the command with its standard streams on the null device and
// returns at once; a thread of the context's registry waits for the child
// (`reap_child`). "couldn't start it (<reason>)".
[[nodiscard]] Outcome spawn_detached(platform::Command command,
                                     const ChildContext& context = default_child_context());

// Waits for the child, ignoring its exit status and any failure of the wait.
void reap_child(platform::ChildProcess child);

// Runs the command with its standard input and output on the null device
// and waits at most `limit` for its end. Success on exit code 0, and also
// when it still runs at the limit: it is left running then, and a thread of
// the context's registry waits for it (`reap_child`). A failure within the
// limit: its trimmed standard error, or "<program> failed (exit code: N)"
// as run_captured says it; "couldn't start it (<reason>)".
[[nodiscard]] Outcome run_or_leave_running(platform::Command command, std::chrono::nanoseconds limit,
                                           const ChildContext& context = default_child_context());

// True when FLATPAK_ID is set (even empty) or "/.flatpak-info" exists.
[[nodiscard]] bool in_flatpak_sandbox(const ChildContext& context = default_child_context());

// Starts the program detached in its own folder, through "flatpak-spawn
// --host" inside a Flatpak sandbox.
[[nodiscard]] Outcome launch_program(const std::filesystem::path& path,
                                     std::span<const std::string> arguments,
                                     const ChildContext& context = default_child_context());

// Whether a process runs whose image name is the file name of `path`, in any
// letter case, as "tasklist" tells; false on any failure, and without
// starting tasklist for a path without a UTF-8 file name.
[[nodiscard]] bool is_app_running(const std::filesystem::path& path,
                                  const ChildContext& context = default_child_context());

// Starts the app that the install record names.
[[nodiscard]] Outcome launch_recorded_app(const catalog::KnownProduct& product, const store::Record& record,
                                          std::span<const std::string> arguments,
                                          const ChildContext& context = default_child_context());

// The user's "Open" on an installed app: the record in installed.json when
// the signed road is in force and there is one, else the detected copy.
[[nodiscard]] Outcome open_installed_app(const catalog::KnownProduct& product,
                                         const backend::DetectedInstall& installed,
                                         const store::UserDirs& dirs,
                                         const ChildContext& context = default_child_context());

// Shows the file in Explorer: "explorer" with the raw argument
// `explorer_select_argument`. "<path> isn't a usable path" for a path that
// is not UTF-8 or holds a double quote; nothing is started then.
[[nodiscard]] Outcome reveal_in_explorer(const std::filesystem::path& path,
                                         const ChildContext& context = default_child_context());

// "/select," and the path in double quotes, each "/" turned into "\".
[[nodiscard]] std::string explorer_select_argument(std::string_view path);

}  // namespace vakro::install
