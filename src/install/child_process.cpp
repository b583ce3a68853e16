/*
 * Starts child processes and turns how they end into a result or an English error text. Captured
 * runs hand both output pipes to reader threads, poll the child, then collect the text through
 * futures; detached runs hand the child itself to a reaper thread. Those threads belong to the
 * context's worker registry, so a call can return while they still run. The functions further down
 * choose a program and its arguments for an installed app or an Explorer window, then go through
 * these runners.
 */
#include "install/child_process.h"

#include <algorithm>
#include <array>
#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/unicode.h"
#include "catalog/catalog_lookup.h"
#include "platform/windows_environment.h"
#include "store/installed_manifest.h"
#include "store/user_dirs.h"

namespace vakro::install {
namespace fs = std::filesystem;
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(15);

// Valid text is copied whole; otherwise it is rebuilt one code point at a time. The loop has no
// step of its own because next_code_point moves `at` past what it read.
std::string decode_lossy(std::string_view bytes) {
  if (unicode::is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();)
    unicode::append_utf8(text, unicode::next_code_point(bytes, at));
  return text;
}

// Windows status codes with bit 31 set are usually written in hexadecimal: 3221225477 becomes
// "0xc0000005", while 1603 stays decimal.
std::string exit_code_text(std::uint32_t code) {
  if ((code & 0x80000000u) != 0) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", code);
}

// The reader's bytes, or none when it ended abnormally (or never started).
std::string take_output(std::future<std::string>& output) {
  try {
    return output.valid() ? output.get() : std::string();
  } catch (...) {
    return {};
  }
}

std::future<std::string> start_reader(platform::FileHandle pipe, const ChildContext& context) {
  std::promise<std::string> promise;
  std::future<std::string> future = promise.get_future();
  // The promise moves into the thread's function, so if that is destroyed before set_value, the
  // promise breaks and take_output returns instead of waiting forever. A future from a promise
  // also doesn't block when destroyed, unlike one from std::async, so callers may drop it unread.
  context.workers->spawn([pipe = std::move(pipe), promise = std::move(promise)]() mutable {
    promise.set_value(read_pipe_capped(std::move(pipe)));
  });
  return future;
}

bool metadata_readable(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  // A missing path sets the error too, so this doubles as an existence test. Folders pass as well
  // as files.
  return !error;
}

}  // namespace

ChildContext default_child_context() {
  return {.environment = platform::windows_environment(platform::process_environment()),
          .workers = &backend::process_workers()};
}

std::string read_pipe_capped(platform::FileHandle pipe) {
  std::string kept;
  std::array<char, 64 * 1024> buffer;
  while (true) {
    const auto count = platform::read_some(pipe, buffer);
    if (!count || *count == 0) break;
    // Can't wrap below zero: at most `room` bytes are added each time, so `kept` never exceeds the
    // cap. Once it is full, room is 0 and the loop goes on reading without keeping anything.
    const std::size_t room = kMaxCapturedBytes - kept.size();
    kept.append(buffer.data(), std::min(*count, room));
  }
  return kept;
}

std::expected<std::string, std::string> run_captured(std::string_view program,
                                                     std::span<const std::string> arguments,
                                                     std::chrono::nanoseconds timeout,
                                                     const ChildContext& context) {
  platform::Command command{.program = std::string(program),
                            .arguments = {arguments.begin(), arguments.end()},
                            .input = platform::Stdio::Null,
                            .output = platform::Stdio::Pipe,
                            .error = platform::Stdio::Pipe};
  auto child = platform::start_process(command, context.environment);
  if (!child) return std::unexpected(fmt::format("couldn't start {} ({})", program, child.error().message()));

  // Both readers start before the wait. A child that fills a pipe nobody reads would block on its
  // write and run into the timeout.
  std::future<std::string> output = start_reader(child->take_output(), context);
  std::future<std::string> error = start_reader(child->take_error(), context);

  const auto start = std::chrono::steady_clock::now();
  std::optional<std::uint32_t> code;
  while (true) {
    // The inner value is empty while the child runs. The end is looked at before the clock, so a
    // child that finished during the last sleep still counts, and a zero timeout still gets one
    // look.
    const auto ended = child->try_wait();
    if (!ended) break;
    if (*ended) {
      code = **ended;
      break;
    }
    if (std::chrono::steady_clock::now() - start >= timeout) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!code) {
    child->terminate();
    (void)child->wait();
    // The readers end by themselves once the pipes close.
    return std::unexpected(fmt::format("{} didn't finish within {} seconds", program,
                                       std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
  }

  const std::string standard_output = decode_lossy(take_output(output));
  const std::string standard_error = decode_lossy(take_output(error));
  if (*code == 0) return standard_output;
  // A view into standard_error, so it is copied before it is returned. If nothing but blanks is
  // there, the generic text is used, such as "tasklist failed (exit code: 1)".
  const std::string_view trimmed = unicode::trim_white_space(standard_error);
  if (!trimmed.empty()) return std::unexpected(std::string(trimmed));
  return std::unexpected(fmt::format("{} failed ({})", program, exit_code_text(*code)));
}

Outcome spawn_detached(platform::Command command, const ChildContext& context) {
  command.input = platform::Stdio::Null;
  command.output = platform::Stdio::Null;
  command.error = platform::Stdio::Null;
  auto child = platform::start_process(command, context.environment);
  if (!child) return std::unexpected(fmt::format("couldn't start it ({})", child.error().message()));
  // The reaper owns the child from here on; success tells that it started, not that it went on to
  // work.
  context.workers->spawn([child = std::move(*child)]() mutable { reap_child(std::move(child)); });
  return {};
}

void reap_child(platform::ChildProcess child) {
  (void)child.wait();
}

Outcome run_or_leave_running(platform::Command command, std::chrono::nanoseconds limit,
                             const ChildContext& context) {
  command.input = platform::Stdio::Null;
  command.output = platform::Stdio::Null;
  command.error = platform::Stdio::Pipe;
  // Set before the start, so starting counts against the limit: if it takes 1 s of a 5 s limit,
  // the wait gets 4 s.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto child = platform::start_process(command, context.environment);
  if (!child) return std::unexpected(fmt::format("couldn't start it ({})", child.error().message()));
  std::future<std::string> error = start_reader(child->take_error(), context);
  const auto code = child->wait_at_most(deadline - std::chrono::steady_clock::now());
  if (!code)
    return std::unexpected(fmt::format("couldn't wait for {} ({})", command.program, code.error().message()));
  // The outer value was the wait itself; this inner one is empty when the limit passed first. The
  // unread error future is dropped without blocking.
  if (!*code) {
    // Still running: taken as started. The reader ends once the child does.
    context.workers->spawn([child = std::move(*child)]() mutable { reap_child(std::move(child)); });
    return {};
  }
  if (**code == 0) return {};
  // A child of its own may still hold standard error: its text counts only
  // while the limit lasts.
  const std::string standard_error =
      error.wait_until(deadline) == std::future_status::ready ? decode_lossy(take_output(error)) : "";
  const std::string_view trimmed = unicode::trim_white_space(standard_error);
  if (!trimmed.empty()) return std::unexpected(std::string(trimmed));
  return std::unexpected(fmt::format("{} failed ({})", command.program, exit_code_text(**code)));
}

bool in_flatpak_sandbox(const ChildContext& context) {
  return context.environment("FLATPAK_ID").has_value() || metadata_readable("/.flatpak-info");
}

Outcome launch_program(const fs::path& path, std::span<const std::string> arguments,
                       const ChildContext& context) {
  platform::Command command;
  if (in_flatpak_sandbox(context)) {
    command.program = "flatpak-spawn";
    // Here the app is an argument of flatpak-spawn, and the caller's arguments follow it:
    // "flatpak-spawn --host /opt/app/run -x".
    command.arguments = {"--host", path.string()};
  } else {
    command.program = path.string();
  }
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  if (path.has_parent_path()) command.working_folder = path.parent_path();
  return spawn_detached(std::move(command), context);
}

bool is_app_running(const fs::path& path, const ChildContext& context) {
  const std::string name = path.filename().string();
  if (name.empty() || !unicode::is_valid_utf8(name)) return false;
  // tasklist exits with 0 even when nothing matches the filter and prints a notice instead, hence
  // the search of the text below. CSV keeps long image names whole, where the table layout cuts
  // them.
  const std::vector<std::string> arguments{"/FI", fmt::format("IMAGENAME eq {}", name), "/NH", "/FO", "CSV"};
  const auto output = run_captured("tasklist", arguments, std::chrono::seconds(5), context);
  if (!output) return false;
  return ascii_lowercase(*output).find(ascii_lowercase(name)) != std::string::npos;
}

Outcome launch_recorded_app(const catalog::KnownProduct& product, const store::Record& record,
                            std::span<const std::string> arguments, const ChildContext& context) {
  if (!store::is_safe_product_id(product.id)) return std::unexpected("Unsafe product identifier");
  if (!metadata_readable(record.path)) {
    return std::unexpected(fmt::format("{} is no longer installed", product.display_name));
  }
  if (record.kind == model::PackageKind::Dmg) {
    platform::Command command{.program = "/usr/bin/open", .arguments = {record.path.string()}};
    if (!arguments.empty()) {
      // Without --args, open would take what follows as files to open.
      command.arguments.emplace_back("--args");
      command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    }
    return spawn_detached(std::move(command), context);
  }
  return launch_program(record.path, arguments, context);
}

Outcome open_installed_app(const catalog::KnownProduct& product, const backend::DetectedInstall& installed,
                           const store::UserDirs& dirs, const ChildContext& context) {
  const bool signed_road = catalog::current_brand().runtime_catalog;
  if (signed_road && product.id == "vuzidoz") {
    return spawn_detached(platform::Command{.program = installed.location}, context);
  }
  if (signed_road) {
    const store::Manifest records = store::load_installed_manifest(store::installed_manifest_path(dirs));
    if (const auto found = records.find(product.id); found != records.end()) {
      // Final either way: a record whose program is gone reports that and doesn't fall back to the
      // detected copy.
      return launch_recorded_app(product, found->second, {}, context);
    }
  }
  Outcome started;
  switch (installed.source) {
    case backend::InstallOrigin::ApplicationsFolder:
      started = spawn_detached(platform::Command{.program = "explorer", .arguments = {installed.location}},
                               context);
      break;
    case backend::InstallOrigin::Flatpak: {
      platform::Command command{.program = "flatpak", .arguments = {"run", catalog::product_app_id(product)}};
      if (in_flatpak_sandbox(context)) {
        command.program = "flatpak-spawn";
        // Turns "flatpak run ID" into "flatpak-spawn --host flatpak run ID": the former program
        // name has to become an argument.
        command.arguments.insert(command.arguments.begin(), {"--host", "flatpak"});
      }
      started = spawn_detached(std::move(command), context);
      break;
    }
    default:
      if (!metadata_readable(installed.location)) {
        return std::unexpected(
            fmt::format("{} isn't where it was installed ({})", product.display_name, installed.location));
      }
      started = launch_program(installed.location, {}, context);
      break;
  }
  if (!started)
    return std::unexpected(fmt::format("Couldn't open {}: {}", product.display_name, started.error()));
  return {};
}

// For C:/a b/c.txt the result is /select,"C:\a b\c.txt".
std::string explorer_select_argument(std::string_view path) {
  std::string argument = "/select,\"";
  for (const char c : path) argument += c == '/' ? '\\' : c;
  argument += '"';
  return argument;
}

Outcome reveal_in_explorer(const fs::path& path, const ChildContext& context) {
  const std::string& text = path.native();
  // A double quote would end the quoted path early and let the rest be read as further arguments.
  if (!unicode::is_valid_utf8(text) || text.find('"') != std::string::npos) {
    return std::unexpected(fmt::format("{} isn't a usable path", decode_lossy(text)));
  }
  // Passed raw because the quotes belong after the comma; standard quoting would wrap the whole
  // argument and escape the inner ones.
  return spawn_detached(
      platform::Command{.program = "explorer", .raw_arguments = explorer_select_argument(text)}, context);
}

}  // namespace vakro::install
