/*
 * Reads the values out of a known PowerShell script and carries out the update it describes in
 * C++. match_template compares a script with a template character by character; read_update_helper
 * and read_restart_script turn the result into typed values or refuse the script.
 * run_update_helper builds a Helper for one call, which takes the lock, installs, releases the
 * lock and then either starts the launcher or shows why it failed. Failures inside the locked part
 * go through fail, whose stored reason the closing message box needs.
 */
#include "update_helper.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "base/ascii.h"
#include "instance/update_helper_template.h"
#include "platform/append_file.h"
#include "platform/descriptor_digest.h"
#include "platform/file_lock.h"
#include "platform/file_version.h"
#include "platform/text_file.h"
#include "powershell_script.h"

namespace vakro::standins {
namespace {

namespace fs = std::filesystem;

using instance::kHelperTemplate;

// Matched byte for byte, so one changed space makes a script unreadable here. The first @ of
// @('/i',@MSI@ is plain text: what lies between it and the next @ is not made of capital letters
// alone, so it is no placeholder.
constexpr std::string_view kMsiRestartTemplate =
    "try{Wait-Process -Id @PID@ -Timeout 60 -ErrorAction Stop}catch{}; Start-Process -FilePath (Join-Path "
    "$env:SystemRoot 'System32\\msiexec.exe') -ArgumentList "
    "@('/i',@MSI@,'/passive','/norestart','REINSTALLMODE=amus') "
    "-Wait; Remove-Item -LiteralPath @PACKAGE@ -Force -ErrorAction SilentlyContinue; Start-Process -FilePath "
    "@EXE@";

// @UNPACK@ and @ZIP@ occur more than once; a script matches only if each has the same value at
// every place.
constexpr std::string_view kPortableRestartTemplate =
    "try{Wait-Process -Id @PID@ -Timeout 60 -ErrorAction Stop}catch{}; Remove-Item -LiteralPath @UNPACK@ "
    "-Recurse "
    "-Force -ErrorAction SilentlyContinue; Expand-Archive -LiteralPath @ZIP@ -DestinationPath @UNPACK@ "
    "-Force; "
    "$top=Get-ChildItem -LiteralPath @UNPACK@ | Select-Object -First 1; Copy-Item -Path (Join-Path "
    "$top.FullName "
    "'*') -Destination @FOLDER@ -Recurse -Force; Remove-Item -LiteralPath @UNPACK@ -Recurse -Force "
    "-ErrorAction "
    "SilentlyContinue; Remove-Item -LiteralPath @ZIP@ -Force -ErrorAction SilentlyContinue; Start-Process "
    "-FilePath @EXE@";

bool is_tag_character(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == '_';
}

// The values of the template's placeholders when `script` is the template
// with each filled: a number, the bare tag, or a single-quoted literal.
std::optional<std::map<std::string, std::string, std::less<>>> match_template(std::string_view script,
                                                                              std::string_view pattern) {
  std::map<std::string, std::string, std::less<>> values;
  std::size_t at = 0;
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] == '@') {
      const std::size_t close = pattern.find('@', p + 1);
      const std::string_view name =
          close == std::string_view::npos ? "" : pattern.substr(p + 1, close - p - 1);
      if (!name.empty() && std::ranges::all_of(name, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        std::string value;
        if (name == "PID" || name == "SIZE" || name == "NOW") {
          const std::size_t start = at;
          while (at < script.size() && is_ascii_digit(script[at])) ++at;
          // At least one digit and at most 20, the length of the largest unsigned 64-bit number. A
          // 20-digit value can still be too large; decimal refuses that for the size and the
          // process id.
          if (start == at || at - start > 20) return std::nullopt;
          value = script.substr(start, at - start);
        } else if (name == "TAG") {
          // The scan takes as many characters as it can and does not back up, so the template's
          // text after @TAG@ has to start with a character outside the tag set.
          const std::size_t start = at;
          while (at < script.size() && is_tag_character(script[at])) ++at;
          value = script.substr(start, at - start);
        } else {
          auto literal = read_single_quoted(script.substr(at));
          if (!literal) return std::nullopt;
          value = std::move(literal->first);
          at += literal->second;
        }
        const auto [place, added] = values.try_emplace(std::string(name), value);
        if (!added && place->second != value) return std::nullopt;
        p = close + 1;
        continue;
      }
    }
    if (at >= script.size() || script[at] != pattern[p]) return std::nullopt;
    ++at;
    ++p;
  }
  // Text left over after the template, even a line end, means another script.
  if (at != script.size()) return std::nullopt;
  return values;
}

std::optional<std::uint64_t> decimal(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What PowerShell reports when a step of the install block throws.
class UnexpectedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Helper {
 public:
  // Both arguments are kept as references and must outlive the object.
  Helper(const HelperValues& values, const HelperSeams& seams) : values_(values), seams_(seams) {}

  std::uint32_t run() {
    // A helper that finds the lock taken leaves with 1 before it touches the failure file or shows
    // a box.
    auto lock = platform::FileLock::try_acquire(values_.lock);
    if (!lock) {
      note("another update helper is running");
      return 1;
    }
    std::uint32_t result = 1;
    // Steps that throw, such as a missing installer or a marker that cannot be written, are
    // recorded like other failures, and the lock file is still cleaned up below.
    try {
      result = install();
    } catch (const std::exception& error) {
      fail(std::string("unexpected error: ") + error.what());
      result = 1;
    }
    { [[maybe_unused]] auto released = std::move(*lock); }
    // The lock file goes after the lock is released and before the launcher starts or the box
    // opens, so neither happens while this helper holds it.
    std::error_code ignored;
    fs::remove(values_.lock, ignored);
    if (result == 0) {
      note("starting the updated launcher");
      seams_.start(values_.exe);
      return 0;
    }
    // install calls fail before each nonzero return, and so does the handler above, so reason_ is
    // filled here.
    seams_.message_box(
        fmt::format("The Vakro Launcher update did not finish: {}\r\n\r\nDetails: {}\r\n\r\n{}", reason_,
                    values_.msi_log, "لم يكتمل تحديث Vakro Launcher. التفاصيل في السجل أعلاه."));
    return result;
  }

 private:
  std::uint32_t install() {
    note(fmt::format("started for {}; waiting for launcher {} to exit", values_.tag, values_.pid));
    (void)seams_.wait_for_exit(values_.pid, seams_.launcher_wait);
    // The wait's result is dropped and the process looked up again, so a launcher that ends right
    // at the timeout still counts as gone.
    if (seams_.running(values_.pid)) {
      fail("the launcher did not exit within 120 seconds");
      return 1;
    }
    if (const auto problem = check_installer()) {
      fail(*problem);
      return 1;
    }
    note("installer verified; running Windows Installer");
    std::uint32_t code = run_msiexec(values_.user, false);
    // These codes lead to one elevated attempt with the all-users command. Others, such as 1602
    // for a cancelled install, are final, so a user who said no is not asked again.
    if (code == 1925 || code == 1303 || code == 1603 || code == 740) {
      note("retrying with administrator permission");
      // The file may have changed while the first attempt ran, so it is checked again before the
      // elevated one.
      if (check_installer()) {
        fail("the downloaded installer changed on disk");
        return 1;
      }
      code = run_msiexec(values_.system, true);
    }
    // 3010 and 1641 mean the work is done but needs a restart, so 1603 followed by an elevated
    // 3010 goes on to the version check.
    if (code != 0 && code != 3010 && code != 1641) {
      fail(fmt::format("Windows Installer stopped with error {}", code), code);
      return code;
    }
    if (!fs::exists(values_.exe)) {
      throw UnexpectedError(fmt::format("Cannot find path '{}' because it does not exist.", values_.exe));
    }
    const std::string found = platform::read_file_version(values_.exe);
    if (found != values_.target) {
      fail(fmt::format("the installed program is version {}, not {}", found, values_.target));
      return 1;
    }
    note("installed program file version " + found);
    // The marker is written only once the version is confirmed, and an older failure file is
    // removed only after that. If the write fails, run records a new failure instead.
    if (auto written =
            platform::write_file_atomically(values_.marker, values_.tag + "\r\n" + values_.now + "\r\n");
        !written) {
      throw UnexpectedError(written.error());
    }
    std::error_code ignored;
    fs::remove(values_.failure, ignored);
    return 0;
  }

  // A nonzero exit code is returned for install to judge, but a program that could not start
  // throws, which skips the elevated attempt.
  std::uint32_t run_msiexec(const std::string& arguments, bool elevated) {
    const auto code = seams_.msiexec(arguments, elevated);
    if (!code) throw UnexpectedError(code.error());
    note(fmt::format("Windows Installer exit code {}", *code));
    return *code;
  }

  // Why the kept installer is not the one checked, or none.
  std::optional<std::string> check_installer() const {
    std::error_code error;
    // symlink_status looks at the link itself, so a link in the installer's place is refused below
    // instead of being followed.
    const fs::file_status own = fs::symlink_status(values_.file, error);
    if (error || !fs::exists(own)) {
      throw UnexpectedError(fmt::format("Cannot find path '{}' because it does not exist.", values_.file));
    }
    if (fs::is_symlink(own) || !fs::is_regular_file(own) ||
        fs::file_size(values_.file, error) != values_.size || error) {
      return "the downloaded installer changed on disk";
    }
    const auto digest = platform::file_sha256(values_.file);
    if (!digest) throw UnexpectedError(digest.error().message());
    if (!equals_ignoring_ascii_case(*digest, values_.sha))
      return "the downloaded installer failed its SHA-256 check";
    return std::nullopt;
  }

  void note(std::string_view text) const {
    (void)platform::append_to_file(
        values_.log, fmt::format("{} helper {}: {}\r\n", seams_.local_time(), seams_.own_pid, text));
  }

  // Records the failure but does not stop the run; the caller has to return. A code of 0 leaves
  // the Windows Installer part out of the log line, while 1603 adds "(Windows Installer code
  // 1603)" and puts code=1603 in the file.
  void fail(std::string reason, std::uint32_t code = 0) {
    reason_ = std::move(reason);
    note(code != 0 ? fmt::format("FAILED: {} (Windows Installer code {})", reason_, code)
                   : "FAILED: " + reason_);
    (void)platform::write_file_atomically(
        values_.failure, fmt::format("{}\r\n{}\r\ncode={}\r\ntag={}\r\ninstaller={}\r\n", reason_,
                                     values_.msi_log, code, values_.tag, values_.installer));
  }

  const HelperValues& values_;
  const HelperSeams& seams_;
  std::string reason_;
};

}  // namespace

std::optional<HelperValues> read_update_helper(std::string_view script) {
  auto found = match_template(script, kHelperTemplate);
  if (!found) return std::nullopt;
  auto& v = *found;
  const auto size = decimal(v["SIZE"]);
  const auto pid = decimal(v["PID"]);
  // The id has to fit 32 bits before the cast below, which would otherwise turn 4294967297 into 1.
  if (!size || !pid || *pid > 0xffffffffu) return std::nullopt;
  return HelperValues{.log = v["LOG"],
                      .failure = v["FAILURE"],
                      .msi_log = v["MSILOG"],
                      .installer = v["INSTALLER"],
                      .lock = v["LOCK"],
                      .marker = v["MARKER"],
                      .file = v["FILE"],
                      .exe = v["EXE"],
                      .user = v["USER"],
                      .system = v["SYSTEM"],
                      .sha = v["SHA"],
                      .target = v["TARGET"],
                      .tag = v["TAG"],
                      .size = *size,
                      .pid = static_cast<std::uint32_t>(*pid),
                      .now = v["NOW"]};
}

std::optional<RestartValues> read_restart_script(std::string_view script) {
  auto found = match_template(script, kMsiRestartTemplate);
  const bool msi = found.has_value();
  // Both templates begin alike, so only a full match tells them apart. The portable one leaves
  // package unset.
  if (!found) found = match_template(script, kPortableRestartTemplate);
  if (!found) return std::nullopt;
  auto& v = *found;
  const auto pid = decimal(v["PID"]);
  if (!pid || *pid > 0xffffffffu) return std::nullopt;
  RestartValues values{.pid = static_cast<std::uint32_t>(*pid), .exe = v["EXE"]};
  if (msi) {
    // The package goes to msiexec as one double-quoted argument.
    const std::string& quoted = v["MSI"];
    // The installed and the deleted package must be the same path: "C:\a b.msi" with its quotes
    // goes with C:\a b.msi. The size test keeps a lone quote, which is both first and last
    // character, from passing.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' ||
        quoted.substr(1, quoted.size() - 2) != v["PACKAGE"]) {
      return std::nullopt;
    }
    values.package = v["PACKAGE"];
  }
  return values;
}

std::uint32_t run_update_helper(const HelperValues& values, const HelperSeams& seams) {
  return Helper(values, seams).run();
}

std::chrono::milliseconds helper_launcher_wait(const std::vector<ScenarioRule>& rules) {
  // No facts are given, so a helper rule with a condition does not apply; of those left, the first
  // wait wins.
  for (const ScenarioRule& rule : rules_for(rules, "helper", {})) {
    if (rule.action == "wait" && rule.number) return std::chrono::milliseconds(*rule.number);
  }
  return std::chrono::milliseconds(120'000);
}

}  // namespace vakro::standins
