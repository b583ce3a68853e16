#pragma once
// Administrator approval: the launcher never elevates itself. It starts
// PowerShell with a script that shows Windows' elevation prompt for Windows
// Installer, owned by the launcher's window, starts Windows Installer
// elevated once the user approves, and reports its exit code. The job
// thread waits at most 600 s for the approval; a pause or cancel in that
// time writes the cancel file, which makes the helper stop a late approval's
// Windows Installer at once (1602).
//
// `request_admin_approval` runs on the job thread; a waiter thread of the
// context's registry reads what the helper prints.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backend/backend_shared.h"
#include "backend/messages.h"
#include "install/child_process.h"
#include "install/msiexec.h"
#include "platform/clock.h"

namespace vakro::install {

inline constexpr auto kApprovalLimit = std::chrono::seconds(600);

// The exit status of the elevated Windows Installer run (none: unknown).
using ApprovalStatus = std::optional<std::int32_t>;

struct ApprovalOptions {
  ChildContext context = default_child_context();
  // How the 600 s pass. None: the system clock, and the channel is waited
  // on directly so a message ends the wait at once; tests give a clock of
  // their own, which is slept on between looks at the channel.
  std::optional<platform::WaitClock> clock{};
};

// The whole script: the C# helper in a literal here-string, then
// "exit [VakroElevation]::Run(<pid>, '<msiexec>', '<args>', '<cancel>')".
[[nodiscard]] std::string approval_script(std::uint32_t process_id, std::string_view msiexec,
                                          std::string_view command_text, std::string_view cancel_file);
// For -EncodedCommand: UTF-16LE code units in standard base64.
[[nodiscard]] std::string encode_powershell_command(std::string_view script);

// "Invalid Windows Installer path", "Invalid temporary path", the argument
// check's text, "Could not ask for administrator approval (...)",
// "Administrator approval was not given", "The administrator approval
// helper stopped unexpectedly", or the elevated run's exit status.
[[nodiscard]] std::expected<ApprovalStatus, std::string> request_admin_approval(
    std::span<const std::string> arguments, backend::ElevationReason reason,
    const backend::InstallProgress& resume, const backend::JobControl& control, const ProgressSink& progress,
    const ApprovalOptions& options = {});

// Holds a job's reporter so that the installer steps can lend it to
// request_admin_approval: one user at a time.
class ProgressCell {
 public:
  explicit ProgressCell(ProgressSink reporter) : reporter_(std::move(reporter)) {}
  void forward(const backend::InstallProgress& progress);

 private:
  std::mutex mutex_;
  ProgressSink reporter_;
};

void forward_progress_in_cell(ProgressCell& cell, const backend::InstallProgress& progress);

}  // namespace vakro::install
