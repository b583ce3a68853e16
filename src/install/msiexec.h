#pragma once
// What every Windows Installer run shares: where msiexec is, the argument
// lists for installing and removing, the check and quoting of its command
// line, the run itself, the exit-code tables, the process-wide slot that
// lets one run go at a time, and the dry-run switch.
//
// Everything runs on the calling job thread; failures are English texts.
// Log records go to kLogTarget.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend_shared.h"
#include "backend/messages.h"
#include "install/child_process.h"
#include "platform/environment.h"

namespace vakro::install {

// Receives a job's progress stages. Called on the job's thread.
using ProgressSink = std::function<void(const backend::InstallProgress&)>;

// "SystemRoot" (or "C:\Windows" without it) joined with System32 and
// msiexec.exe.
[[nodiscard]] std::filesystem::path msiexec_path(const platform::EnvironmentLookup& environment);

// "/i", the package, "/passive", "/norestart", "REINSTALLMODE=amus", then
// "ALLUSERS=2" "MSIINSTALLPERUSER=1" for this user or "ALLUSERS=1"
// "MSIINSTALLPERUSER=0" for all users.
[[nodiscard]] std::vector<std::string> msiexec_install_args(const std::filesystem::path& package,
                                                            bool per_user);
// The same, then "/l*v" and the log path.
[[nodiscard]] std::vector<std::string> msiexec_args_with_log(const std::filesystem::path& package,
                                                             bool per_user, const std::filesystem::path& log);
// "/x", the product code, "/passive", "/norestart"; "Invalid MSI product code".
[[nodiscard]] std::expected<std::vector<std::string>, std::string> msiexec_uninstall_args(
    std::string_view product_code);

// The canonical braced form: 38 bytes, "{", hyphens at 9, 14, 19 and 24,
// hexadecimal digits of either case elsewhere, "}".
[[nodiscard]] bool is_msi_product_code(std::string_view text);

// Always enclosed in double quotes: a run of n backslashes before a quote
// becomes 2n+1 and the quote; a run at the end becomes 2n.
[[nodiscard]] std::string quote_windows_arg(std::string_view argument);
// Unchanged when non-empty without space, tab or double quote; a property
// NAME=value whose NAME is A-Z, 0-9, "_" and "." and whose value has no
// double quote keeps "NAME=" bare and gets its value quoted; otherwise
// quoted whole.
[[nodiscard]] std::string quote_msiexec_arg(std::string_view argument);
// The arguments quoted and joined by spaces; "Invalid Windows Installer
// argument" for one that is not UTF-8 or holds a NUL, LF or CR.
[[nodiscard]] std::expected<std::string, std::string> msiexec_command_text(
    std::span<const std::string> arguments);

// Runs msiexec with the command text as its raw arguments, standard streams
// inherited, and waits for it without a limit: its exit code, "Could not
// start Windows Installer (<reason>)" or the argument check's text.
[[nodiscard]] std::expected<std::int32_t, std::string> run_msiexec(
    std::span<const std::string> arguments, const ChildContext& context = default_child_context());

// The verified road's reading of an exit code (none: interrupted).
[[nodiscard]] std::expected<void, std::string> msi_exit_result(std::optional<std::int32_t> code);
// The release-feed road's reading.
[[nodiscard]] std::expected<void, std::string> msiexec_exit_result(std::int32_t code);

// True exactly when VEZUZORARI_INSTALL_DRY_RUN is "1".
[[nodiscard]] bool install_dry_run_enabled(const platform::EnvironmentLookup& environment);

// Lets one Windows Installer run of the process go at a time. Any thread.
class InstallerSlot {
 public:
  class Held {
   public:
    Held(Held&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    Held& operator=(Held&&) = delete;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Gives the slot back and wakes every waiter.
    ~Held();

   private:
    friend class InstallerSlot;
    explicit Held(InstallerSlot& slot) : slot_(&slot) {}
    InstallerSlot* slot_;
  };

  // Takes the slot. While another run holds it: posts `Waiting` once, then
  // looks at `control` at least every 100 ms (a cancel ends the wait with
  // "cancelled"; a pause changes nothing) and, once the slot is taken,
  // posts `after_wait` (`Installing` or `Removing`). Progress is posted
  // outside the slot's lock.
  [[nodiscard]] std::expected<Held, std::string> take(const backend::JobControl& control,
                                                      const ProgressSink& progress,
                                                      const backend::InstallProgress& after_wait);

 private:
  void give_back();

  std::mutex mutex_;
  std::condition_variable freed_;
  bool busy_ = false;
};

// The launcher's one slot, for the whole process.
[[nodiscard]] InstallerSlot& installer_slot();

}  // namespace vakro::install
