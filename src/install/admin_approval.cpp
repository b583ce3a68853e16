/*
 * Runs an msiexec command through a PowerShell helper that asks for administrator approval, and
 * waits for the outcome. A worker thread reads the helper's output and posts its approval and exit
 * code to a channel, which the calling thread polls together with the job's control value and a
 * time limit. Approval resumes the job's progress and ends the checks for cancelling and lateness;
 * from then on the helper's exit code is the result. Giving up earlier writes a cancel file, whose
 * path the script received at the start, and returns without waiting for the helper.
 */
#include "install/admin_approval.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/log.h"
#include "base/unicode.h"
#include "install/install_log.h"
#include "install/ps_quote.h"
#include "net/download.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text_file.h"
#include "vakro_elevation_source.h"

namespace vakro::install {
namespace fs = std::filesystem;
namespace {

// How long one round of the waiting loop lasts, and so about how late a cancel request or the time
// limit may be noticed.
constexpr auto kReceiveWait = std::chrono::milliseconds(100);

struct Approved {};
struct Exited {
  std::optional<std::int32_t> code;  // none: the wait for the helper failed
};
using HelperMessage = std::variant<Approved, Exited>;

// One sender (the waiter thread), one receiver (the job thread). The
// channel closes when the sender is gone; messages sent before stay.
class HelperChannel {
 public:
  void send(HelperMessage message) {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
    }
    // Notified after the lock is released, so the woken receiver does not at once block on the
    // mutex.
    arrived_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    arrived_.notify_all();
  }
  // A message; none when nothing came within `wait` (or, without a wait, at
  // once); a closed channel gives `closed`.
  std::optional<HelperMessage> receive(std::optional<std::chrono::milliseconds> wait, bool& closed) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a message or close that came before the wait
    // began.
    if (wait) arrived_.wait_for(lock, *wait, [&] { return !messages_.empty() || closed_; });
    closed = false;
    // Queued messages go out before the closed state is reported; otherwise an Exited sent just
    // before the channel closes would be lost.
    if (!messages_.empty()) {
      HelperMessage message = messages_.front();
      messages_.pop_front();
      return message;
    }
    closed = closed_;
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<HelperMessage> messages_;
  bool closed_ = false;
};

// Closes the channel when the waiter ends, however it ends.
struct Sender {
  std::shared_ptr<HelperChannel> channel;
  explicit Sender(std::shared_ptr<HelperChannel> to) : channel(std::move(to)) {}
  // Moving empties the source's pointer, so only the final holder closes the channel. Declaring
  // the move also rules out copies, which would close it too early.
  Sender(Sender&&) = default;
  ~Sender() {
    if (channel) channel->close();
  }
};

// Only the exact word "approved" changes the state of the request; other text is just logged. The
// exit is reported separately, from the process itself.
void handle_line(std::string_view raw, Sender& sender) {
  const std::string_view line = unicode::trim_white_space(raw);
  if (line.empty()) return;
  if (line == "approved") {
    sender.channel->send(Approved{});
  } else {
    log::info(kLogTarget, "administrator approval helper: {}", line);
  }
}

// Sets apart the cancel files of several requests made by one process.
std::atomic<std::uint32_t> request_counter{0};

void write_cancel_file(const fs::path& path) {
  (void)platform::write_file_atomically(path, "cancelled");
}

}  // namespace

// The waiter thread: reads the helper's lines, then waits for it.
void watch_approval_helper(platform::ChildProcess helper, platform::FileHandle output, Sender sender) {
  std::array<char, 8 * 1024> buffer;
  // Holds an unfinished line between reads: "appro" followed by "ved\r\n" still yields one
  // "approved".
  std::string pending;
  bool reading = true;
  while (reading) {
    const auto count = platform::read_some(output, buffer);
    if (!count || *count == 0) break;
    pending.append(buffer.data(), *count);
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!unicode::is_valid_utf8(line)) {
        // Invalid UTF-8 ends the reading for good, and the cleared flag also keeps the leftover
        // text from being handled below.
        reading = false;
        break;
      }
      handle_line(line, sender);
    }
  }
  // The output may end without a line break, so the rest counts as a last line.
  if (reading && !pending.empty() && unicode::is_valid_utf8(pending)) handle_line(pending, sender);
  // Let go of the pipe before waiting: after an early stop nobody drains it, and a helper blocked
  // on a full pipe would never exit.
  output = platform::FileHandle();
  const auto code = helper.wait();
  // Sent last, so an approval is received before the exit. Codes with the top bit set turn
  // negative: 0x80070005 becomes -2147024891.
  sender.channel->send(
      Exited{code ? std::optional<std::int32_t>(static_cast<std::int32_t>(*code)) : std::nullopt});
}

std::string approval_script(std::uint32_t process_id, std::string_view msiexec, std::string_view command_text,
                            std::string_view cancel_file) {
  std::string source(as_text(*elevation::find("vakro_elevation.cs")));
  // PowerShell ends a here-string only at a '@ that starts a line, so the source must end in a
  // line break.
  if (!source.ends_with('\n')) source += '\n';
  // The single-quoted here-string passes the C# source through without expanding "$". The three
  // texts are quoted by ps_quote as they become PowerShell arguments, and `exit` makes the result
  // of Run the helper's exit code.
  return fmt::format(
      "$ErrorActionPreference='Stop'\n"
      "Add-Type -TypeDefinition @'\n"
      "{}"
      "'@\n"
      "exit [VakroElevation]::Run({}, {}, {}, {})\n",
      source, process_id, ps_quote(msiexec), ps_quote(command_text), ps_quote(cancel_file));
}

std::string encode_powershell_command(std::string_view script) {
  // PowerShell's -EncodedCommand takes Base64 over UTF-16LE text, which also spares the script any
  // command-line quoting.
  return base64_encode(platform::encode_utf16le(script));
}

// Blocks the calling thread. Once approved, it returns the helper's exit code whatever its value,
// or none if waiting for the helper failed; an error means that approval was never seen.
std::expected<ApprovalStatus, std::string> request_admin_approval(std::span<const std::string> arguments,
                                                                  backend::ElevationReason reason,
                                                                  const backend::InstallProgress& resume,
                                                                  const backend::JobControl& control,
                                                                  const ProgressSink& progress,
                                                                  const ApprovalOptions& options) {
  const std::uint32_t process_id = platform::current_process_id();
  const fs::path cancel_file = platform::temporary_folder() /
                               fmt::format("vezuzorari-approval-{}-{}.cancel", process_id, request_counter++);
  std::error_code ignored;
  // Process ids are reused, so an earlier run may have left a file of this name, which would look
  // like a cancel request.
  fs::remove(cancel_file, ignored);

  const fs::path msiexec = msiexec_path(options.context.environment);
  if (!unicode::is_valid_utf8(msiexec.native())) return std::unexpected("Invalid Windows Installer path");
  if (!unicode::is_valid_utf8(cancel_file.native())) return std::unexpected("Invalid temporary path");
  const auto command_text = msiexec_command_text(arguments);
  if (!command_text) return std::unexpected(command_text.error());

  const std::string_view reason_name = backend::elevation_reason_name(reason);
  const std::string script =
      approval_script(process_id, msiexec.native(), *command_text, cancel_file.native());
  log::info(kLogTarget, "asking for administrator approval ({}), owned by the launcher window: msiexec {}",
            reason_name, *command_text);
  auto helper =
      platform::start_process({.program = "powershell.exe",
                               .arguments = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                             "-EncodedCommand", encode_powershell_command(script)},
                               .input = platform::Stdio::Null,
                               .output = platform::Stdio::Pipe,
                               .error = platform::Stdio::Null},
                              options.context.environment);
  if (!helper) {
    return std::unexpected(
        fmt::format("Could not ask for administrator approval ({})", helper.error().message()));
  }
  // Shared with the waiter, which may still send after this function has given up and returned.
  auto channel = std::make_shared<HelperChannel>();
  // Taken out before `helper` is moved into the task below.
  platform::FileHandle output = helper->take_output();
  options.context.workers->spawn(
      [helper = std::move(*helper), output = std::move(output), sender = Sender(channel)]() mutable {
        watch_approval_helper(std::move(helper), std::move(output), std::move(sender));
      });
  if (progress) progress(backend::progress::AwaitingApproval{.reason = reason});

  const platform::Clock& clock = options.clock ? *options.clock->clock : platform::system_clock();
  const auto deadline = clock.monotonic() + kApprovalLimit;
  bool approved = false;
  while (true) {
    bool closed = false;
    // With a supplied clock the receive returns at once and the loop sleeps on that clock instead,
    // so real time plays no part in the pacing.
    std::optional<HelperMessage> message =
        channel->receive(options.clock ? std::nullopt : std::optional(kReceiveWait), closed);
    if (message) {
      if (std::holds_alternative<Approved>(*message)) {
        // A repeated "approved" line must not report the resumed progress again.
        if (!approved) {
          log::info(kLogTarget, "administrator approval given ({}); Windows Installer is running",
                    reason_name);
          if (progress) progress(resume);
        }
        approved = true;
        continue;
      }
      const Exited exited = std::get<Exited>(*message);
      if (approved) return exited.code;
      // Before approval, 1223 is treated as the user declining; other codes are named in the
      // error.
      if (exited.code == 1223) {
        log::warn(kLogTarget, "administrator approval declined ({})", reason_name);
        return std::unexpected("Administrator approval was not given");
      }
      return std::unexpected(fmt::format("Could not ask for administrator approval (error {})",
                                         exited.code ? fmt::to_string(*exited.code) : "unknown"));
    }
    // Reached only with the queue empty, so the waiter ended without reporting an exit.
    if (closed) return std::unexpected("The administrator approval helper stopped unexpectedly");
    // After approval neither the control value nor the deadline is looked at: the loop ends only
    // through the helper's exit or a closed channel.
    if (approved) {
      if (options.clock) options.clock->sleep(kReceiveWait);
      continue;
    }
    const std::uint8_t asked = control.load();
    // A pause counts as a cancel here, as the request is given up rather than held open.
    if (asked == net::kTransferPause || asked == net::kTransferCancel) {
      log::warn(kLogTarget, "administrator approval cancelled while waiting ({})", reason_name);
      write_cancel_file(cancel_file);
      return std::unexpected("Administrator approval was not given");
    }
    if (clock.monotonic() >= deadline) {
      log::warn(kLogTarget, "administrator approval not given within {} s ({})", kApprovalLimit.count(),
                reason_name);
      write_cancel_file(cancel_file);
      return std::unexpected("Administrator approval was not given");
    }
    if (options.clock) options.clock->sleep(kReceiveWait);
  }
}

void ProgressCell::forward(const backend::InstallProgress& progress) {
  // Held during the call, so reports through one cell come one at a time; without a reporter the
  // progress is dropped.
  std::lock_guard lock(mutex_);
  if (reporter_) reporter_(progress);
}

void forward_progress_in_cell(ProgressCell& cell, const backend::InstallProgress& progress) {
  cell.forward(progress);
}

}  // namespace vakro::install
