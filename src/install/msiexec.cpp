/*
 * Builds msiexec command lines, runs them and reads their exit codes. An argument list goes to
 * run_msiexec, which checks and quotes it into one string, starts the process and returns the bare
 * code; the caller then picks one of the two exit tables. run_msiexec doesn't take the installer
 * slot itself, so a caller that needs runs kept apart must hold a Held until the run has ended.
 * The slot's busy flag is shared between threads under its mutex.
 */
#include "install/msiexec.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/log.h"
#include "base/unicode.h"
#include "install/install_log.h"
#include "net/download.h"

namespace vakro::install {
namespace fs = std::filesystem;
namespace {

bool is_property_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '_' || c == '.';
  });
}

}  // namespace

fs::path msiexec_path(const platform::EnvironmentLookup& environment) {
  return fs::path(environment("SystemRoot").value_or("C:\\Windows")) / "System32" / "msiexec.exe";
}

std::vector<std::string> msiexec_install_args(const fs::path& package, bool per_user) {
  std::vector<std::string> arguments{"/i", package.string(), "/passive", "/norestart", "REINSTALLMODE=amus"};
  if (per_user) {
    // Windows Installer reads these two together: ALLUSERS=2 leaves the scope open, and
    // MSIINSTALLPERUSER=1 settles it for this user.
    arguments.insert(arguments.end(), {"ALLUSERS=2", "MSIINSTALLPERUSER=1"});
  } else {
    arguments.insert(arguments.end(), {"ALLUSERS=1", "MSIINSTALLPERUSER=0"});
  }
  return arguments;
}

std::vector<std::string> msiexec_args_with_log(const fs::path& package, bool per_user, const fs::path& log) {
  std::vector<std::string> arguments = msiexec_install_args(package, per_user);
  arguments.insert(arguments.end(), {"/l*v", log.string()});
  return arguments;
}

bool is_msi_product_code(std::string_view text) {
  // The length test comes first, so front(), back() and the fixed indexes below are valid even for
  // empty text.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t at = 1; at < 37; ++at) {
    // Groups of 8-4-4-4-12 digits after the brace: 1+8=9, then 14, 19 and 24, and the last twelve
    // end at 36.
    const bool hyphen = at == 9 || at == 14 || at == 19 || at == 24;
    if (hyphen ? text[at] != '-' : !is_ascii_hex_digit(text[at])) return false;
  }
  return true;
}

std::expected<std::vector<std::string>, std::string> msiexec_uninstall_args(std::string_view product_code) {
  // "/x" also accepts a package path, so anything but a braced code stops here.
  if (!is_msi_product_code(product_code)) return std::unexpected("Invalid MSI product code");
  return std::vector<std::string>{"/x", std::string(product_code), "/passive", "/norestart"};
}

std::string quote_windows_arg(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether they count: a\b keeps its
    // one, while one before a quote becomes three.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string quote_msiexec_arg(std::string_view argument) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
    return std::string(argument);
  if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
    const std::string_view name = argument.substr(0, equals);
    const std::string_view value = argument.substr(equals + 1);
    // INSTALLDIR=C:\My App becomes INSTALLDIR="C:\My App", the form Windows Installer expects for
    // a property. Lower-case names fall through and are quoted whole.
    if (is_property_name(name) && value.find('"') == std::string_view::npos) {
      return fmt::format("{}={}", name, quote_windows_arg(value));
    }
  }
  return quote_windows_arg(argument);
}

std::expected<std::string, std::string> msiexec_command_text(std::span<const std::string> arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    // The explicit length 3 is needed because the set starts with NUL, which would otherwise end
    // the literal and leave nothing to search for.
    if (!unicode::is_valid_utf8(argument) ||
        argument.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos) {
      return std::unexpected("Invalid Windows Installer argument");
    }
    if (!text.empty()) text += ' ';
    text += quote_msiexec_arg(argument);
  }
  return text;
}

std::expected<std::int32_t, std::string> run_msiexec(std::span<const std::string> arguments,
                                                     const ChildContext& context) {
  const auto text = msiexec_command_text(arguments);
  if (!text) return std::unexpected(text.error());
  log::info(kLogTarget, "Windows Installer: msiexec {}", *text);
  // The text is passed raw because it is already quoted; quoting it again would break the
  // NAME="value" form.
  auto child = platform::start_process(
      platform::Command{.program = msiexec_path(context.environment).string(), .raw_arguments = *text},
      context.environment);
  if (!child)
    return std::unexpected(fmt::format("Could not start Windows Installer ({})", child.error().message()));
  const auto code = child->wait();
  if (!code)
    return std::unexpected(fmt::format("Could not start Windows Installer ({})", code.error().message()));
  return static_cast<std::int32_t>(*code);
}

std::expected<void, std::string> msi_exit_result(std::optional<std::int32_t> code) {
  if (!code) return std::unexpected("Windows Installer was interrupted");
  switch (*code) {
    case 0:
    // 1641 and 3010 report success with a restart begun or still needed, so both count as
    // installed.
    case 1641:
    case 3010:
      return {};
    case 1602:
      return std::unexpected("cancelled");
    case 1618:
      return std::unexpected("Another Windows installation is in progress");
    default:
      return std::unexpected(fmt::format("Windows Installer stopped with error {}", *code));
  }
}

std::expected<void, std::string> msiexec_exit_result(std::int32_t code) {
  switch (code) {
    case 0:
    case 1641:
    case 3010:
      return {};
    // Unlike msi_exit_result, this table gives refused permission its own text.
    case 1303:
    case 1925:
      return std::unexpected("Windows didn't allow the install (administrator permission is needed)");
    case 1602:
      return std::unexpected("cancelled");
    case 1618:
      return std::unexpected("another installation is in progress. Wait for it to finish, then try again.");
    default:
      return std::unexpected(fmt::format("the Windows Installer stopped with error {}", code));
  }
}

bool install_dry_run_enabled(const platform::EnvironmentLookup& environment) {
  return environment("VEZUZORARI_INSTALL_DRY_RUN") == "1";
}

InstallerSlot::Held::~Held() {
  // A moved-from Held has a null slot, so the slot is given back once.
  if (slot_ != nullptr) slot_->give_back();
}

void InstallerSlot::give_back() {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  freed_.notify_all();
}

std::expected<InstallerSlot::Held, std::string> InstallerSlot::take(
    const backend::JobControl& control, const ProgressSink& progress,
    const backend::InstallProgress& after_wait) {
  std::unique_lock lock(mutex_);
  if (!busy_) {
    busy_ = true;
    return Held(*this);
  }
  lock.unlock();
  if (progress) progress(backend::progress::Waiting{});
  lock.lock();
  // Waiters have no order: another thread may take the slot between the wake-up and this check, so
  // the flag is tested again.
  while (busy_) {
    if (control.load() == net::kTransferCancel) return std::unexpected("cancelled");
    // Nothing here signals freed_ on a cancel, so the timeout is what gets `control` looked at.
    freed_.wait_for(lock, std::chrono::milliseconds(100));
  }
  busy_ = true;
  lock.unlock();
  if (progress) progress(after_wait);
  return Held(*this);
}

InstallerSlot& installer_slot() {
  static InstallerSlot slot;
  return slot;
}

}  // namespace vakro::install
