// powershell.exe stand-in: runs the scripts the launcher composes and
// nothing else. It takes -Command (the package identity and a product's
// assignment, through Windows Installer's automation object) and
// -EncodedCommand (the administrator-approval script), recognises each
// script by its fixed lines, reads the values back out of their
// single-quoted literals, and performs the script's steps natively: the
// identity from the package (libmsi) and the product records, printed as
// ConvertTo-Json -Compress prints it; the approval through VakroElevation's
// steps (elevation.h) with the prompt the scenario scripts. Any other
// script ends with exit code 1.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/base64.h"
#include "elevation.h"
#include "msi_database.h"
#include "platform/append_file.h"
#include "platform/environment.h"
#include "platform/process_wait.h"
#include "platform/registry.h"
#include "platform/standin_process.h"
#include "platform/system_registry.h"
#include "platform/windows_command_line.h"
#include "platform/windows_environment.h"
#include "powershell_script.h"
#include "product_records.h"
#include "scenario.h"
#include "update_helper.h"

namespace {
namespace fs = std::filesystem;
using namespace vakro;

// One-character strings, so that run_approval can join the hole marks to text with + when it
// builds its pattern.
const std::string kLiteral(1, standins::kLiteralHole);
const std::string kNumber(1, standins::kNumberHole);

// A JSON string as ConvertTo-Json writes it: besides the quotation mark,
// the reverse solidus and control characters, "<", ">", "&" and "'" are
// escaped too.
std::string json_string(const std::optional<std::string>& text) {
  // An absent value becomes the bare word null and an empty string becomes "", so the reader can
  // still tell a missing property from an empty one.
  if (!text) return "null";
  std::string out = "\"";
  for (const char c : *text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '<':
      case '>':
      case '&':
      case '\'':
        out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        break;
      default:
        // Without the cast, bytes of 0x80 and above could be negative where char is signed and
        // would be escaped as control characters. With it they reach the default path, so UTF-8
        // text passes through unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Since this never returns, callers may use an optional or expected value right after a failed
// check has called it, without an else branch.
[[noreturn]] void fail(std::string_view message, const platform::EnvironmentLookup& environment) {
  std::fputs(fmt::format("{}\n", message).c_str(), stderr);
  platform::standin_exit(1, environment);
}

// Collects the package's properties, its launch conditions and the installed products that share
// its upgrade code, then prints them as one JSON object and ends the process with exit code 0.
[[noreturn]] void answer_identity(const std::string& package,
                                  const platform::EnvironmentLookup& environment) {
  const auto database = standins::MsiDatabase::open(package);
  if (!database) {
    // Nothing has gone to stdout yet, so a package that cannot be opened leaves stdout empty and
    // only stderr carries the reason.
    fail(fmt::format("Exception calling \"InvokeMember\" with \"5\" argument(s): "
                     "\"OpenDatabase,DatabasePath,OpenMode\" "
                     "({})",
                     database.error()),
         environment);
  }
  const auto properties = database->properties();
  // A property the package lacks stays absent rather than empty, and json_string then prints null
  // for it. The explicit optional gives both arms of the conditional a common type.
  const auto property = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = properties.find(name);
    return found == properties.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  bool admin = false;
  // One matching condition is enough. The text is lowercased and searched for a substring, so
  // "Privileged OR Installed" sets the flag whatever its case. An empty row or a null cell counts
  // as empty text and matches nothing.
  for (const auto& row : database->rows("SELECT `Condition` FROM `LaunchCondition`")) {
    const std::string condition = ascii_lowercase(row.empty() ? "" : row[0].value_or(""));
    if (condition.find("privileged") != std::string::npos ||
        condition.find("adminuser") != std::string::npos) {
      admin = true;
    }
  }
  std::vector<std::string> related;
  const std::optional<std::string> upgrade = property("UpgradeCode");
  // Records without a stored upgrade code load with an empty one, so an empty code has to be kept
  // out here or it would relate the package to all of those.
  if (upgrade && !upgrade->empty()) {
    for (const standins::ProductRecord& record : standins::installed_products(platform::machine_registry())) {
      if (!equals_ignoring_ascii_case(record.upgrade_code, *upgrade)) continue;
      // The assignment is a JSON string, not a number: "1" for a per-machine product and "0" for a
      // per-user one, the same digits that answer_assignment prints.
      related.push_back(fmt::format("{{\"product_code\":{},\"assignment\":{}}}",
                                    json_string(record.product_code),
                                    json_string(record.per_machine ? "1" : "0")));
    }
  }
  // PowerShell unrolls a list of one into that one object.
  std::string related_json;
  // The field therefore has two shapes: no related product gives [], one gives {...} without
  // brackets, and two give [{...},{...}].
  if (related.size() == 1) {
    related_json = related.front();
  } else {
    related_json = "[";
    for (std::size_t index = 0; index < related.size(); ++index)
      related_json += (index ? "," : "") + related[index];
    related_json += "]";
  }
  // Doubled braces are how fmt writes a literal brace. A property that was not found appears as
  // null, while the launch condition flag is a bare true or false.
  std::fputs(fmt::format("{{\"product_code\":{},\"product_name\":{},\"upgrade_code\":{},\"all_users\":{},"
                         "\"install_per_user\":{},\"admin_launch_condition\":{},\"related\":{}}}\r\n",
                         json_string(property("ProductCode")), json_string(property("ProductName")),
                         json_string(upgrade), json_string(property("ALLUSERS")),
                         json_string(property("MSIINSTALLPERUSER")), admin ? "true" : "false", related_json)
                 .c_str(),
             stdout);
  platform::standin_exit(0, environment);
}

// Prints 1 for a per-machine product, 0 for a per-user one and an empty line for an unknown code.
// The exit code is 0 in all three cases, so only the printed line tells them apart. A product
// recorded in both places answers 0, because find_product meets the per-user record first.
[[noreturn]] void answer_assignment(const std::string& code, const platform::EnvironmentLookup& environment) {
  const auto record = standins::find_product(platform::machine_registry(), code);
  std::fputs(record ? (record->per_machine ? "1\r\n" : "0\r\n") : "\r\n", stdout);
  platform::standin_exit(0, environment);
}

// Looks for fixed fragments instead of comparing the whole source, so the C# text may change
// around them. Renaming a parameter of Run or changing the "approved" line makes the script
// unknown.
bool is_elevation_source(const std::vector<std::string>& lines) {
  std::string source;
  for (const std::string& line : lines) source += line + "\n";
  for (const std::string_view needed :
       {"public static class VakroElevation", "public static long Owner(int pid)",
        "public static int Run(int pid, string file, string arguments, string cancel)", "ShellExecuteExW",
        "\"runas\"", "File.Exists(cancel)", "Console.Out.WriteLine(\"approved\")"}) {
    if (source.find(needed) == std::string::npos) return false;
  }
  return true;
}

// Expects the error preference, an Add-Type here-string holding the C# source, its closing line
// and one final exit line. The values come from that last line alone; the source is only
// recognised, not compiled.
[[noreturn]] void run_approval(std::string_view script, const platform::EnvironmentLookup& environment) {
  const std::vector<std::string> lines = standins::script_lines(script);
  // The source starts at index 2, after the two fixed lines. If no closing line is found, the scan
  // runs off the end and the size check below refuses the script.
  std::size_t close = 2;
  while (close < lines.size() && lines[close] != "'@") ++close;
  // The size test must come first. It proves there are at least four lines, which makes the
  // indexes and the iterator range below valid. With the closing line at index 40, the script must
  // have exactly 42 lines.
  if (lines.size() != close + 2 || lines[0] != "$ErrorActionPreference='Stop'" ||
      lines[1] != "Add-Type -TypeDefinition @'" ||
      !is_elevation_source(
          std::vector<std::string>(lines.begin() + 2, lines.begin() + static_cast<long>(close)))) {
    fail("powershell: this script is not one the stand-in knows", environment);
  }
  // The values come back in the order of the holes: process id, file, arguments, cancel file. The
  // indexes below rely on that order.
  const auto values =
      standins::match_line(lines.back(), "exit [VakroElevation]::Run(" + kNumber + ", " + kLiteral + ", " +
                                             kLiteral + ", " + kLiteral + ")");
  if (!values) fail("powershell: this script is not one the stand-in knows", environment);
  // The conversion gets one to ten digits and nothing else, because match_line refuses any other
  // text for a number hole.
  const standins::RunArguments run{.process_id = static_cast<std::uint32_t>(std::stoul((*values)[0])),
                                   .file = (*values)[1],
                                   .arguments = (*values)[2],
                                   .cancel_file = (*values)[3]};
  // Loaded only after the script has been recognised, so an unknown script fails in the same way
  // whatever the scenario holds.
  const auto scenario = standins::load_scenario(environment);
  if (!scenario) fail(scenario.error(), environment);
  const standins::PromptScript prompt =
      standins::prompt_script(standins::rules_for(*scenario, "approval", {}));
  const platform::EnvironmentLookup windows = platform::windows_environment(environment);
  // Several of these lambdas hold references to locals of this function. That works because
  // run_elevation finishes before the function ends; the seams must not be kept longer.
  const standins::ElevationSeams seams{
      .wait = platform::system_wait_clock(),
      .owner_visible = [&] { return prompt.owner_window; },
      .start_elevated =
          [&](const standins::RunArguments& arguments) {
            // The program gets no standard streams of its own, so its output cannot mix with the
            // lines printed on this process's stdout. The argument string is handed over whole,
            // without being split.
            return platform::start_process({.program = arguments.file,
                                            .raw_arguments = arguments.arguments,
                                            .input = platform::Stdio::Null,
                                            .output = platform::Stdio::Null,
                                            .error = platform::Stdio::Null,
                                            .elevated = true},
                                           windows);
          },
      .take_cancel_file =
          [](const std::string& path) {
            // One call both tests for the cancel file and consumes it: remove returns true only if
            // it deleted something. With the error code, a failure reads as no cancellation
            // instead of throwing.
            std::error_code error;
            return fs::remove(path, error);
          },
      .print_line =
          [](std::string_view line) {
            std::fputs(fmt::format("{}\r\n", line).c_str(), stdout);
            std::fflush(stdout);
          },
      .released =
          [release = standins::scenario_release(environment)] {
            // The release path is worked out once, when the seam is built, but its existence is
            // tested on each call. With no release path the answer stays false.
            std::error_code error;
            return release && fs::exists(*release, error);
          },
  };
  // The result of the steps becomes the exit code, as the script's own exit line does with the
  // result of Run.
  platform::standin_exit(standins::run_elevation(run, prompt, seams), environment);
}

// The seams of the update helper on this machine: the launcher waited for
// through a pidfd, Windows Installer and the restarted launcher started
// through the process layer, the message box written to the scenario
// output.
standins::HelperSeams helper_seams(const platform::EnvironmentLookup& environment,
                                   const std::vector<standins::ScenarioRule>& rules) {
  // The lambdas below capture this by value because the returned seams outlive the function; a
  // reference would dangle.
  const platform::EnvironmentLookup windows = platform::windows_environment(environment);
  return {
      .own_pid = platform::current_process_id(),
      .launcher_wait = standins::helper_launcher_wait(rules),
      .wait_for_exit =
          [](std::uint32_t pid, std::chrono::milliseconds timeout) {
            return platform::wait_for_process_exit(pid, timeout);
          },
      .running = [](std::uint32_t pid) { return platform::process_running(pid); },
      .msiexec = [windows](const std::string& arguments,
                           bool elevated) -> std::expected<std::uint32_t, std::string> {
        // Blocks until Windows Installer has ended. Only a failure to start it or to wait for it
        // is an error; a nonzero exit code is returned as an ordinary value for the caller to
        // judge.
        const auto root = windows("SystemRoot");
        auto child = platform::start_process(
            {.program = (fs::path(root.value_or("")) / "System32" / "msiexec.exe").string(),
             .raw_arguments = arguments,
             .input = platform::Stdio::Null,
             .elevated = elevated},
            windows);
        if (!child) return std::unexpected(child.error().message());
        const auto code = child->wait();
        if (!code) return std::unexpected(code.error().message());
        return *code;
      },
      .start =
          [windows](const std::string& program) {
            // Not waited for, and given no standard streams, so the restarted program does not
            // hold this process's pipes open after the helper has ended.
            auto child = platform::start_process({.program = program,
                                                  .input = platform::Stdio::Null,
                                                  .output = platform::Stdio::Null,
                                                  .error = platform::Stdio::Null},
                                                 windows);
            (void)child;  // the helper ends; the launcher runs on
          },
      .message_box =
          [environment](std::string_view text) {
            const std::string shown = fmt::format("Vakro Launcher: {}\n", text);
            // Without a scenario output the text goes to stderr, which keeps stdout free of it.
            if (const auto output = standins::scenario_output(environment)) {
              (void)platform::append_to_file(*output, shown);
            } else {
              std::fputs(shown.c_str(), stderr);
            }
          },
      .local_time =
          [] {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // tm_year counts from 1900 and tm_mon from 0, so 130 and 0 print as 2030-01. The text
            // carries no time zone.
            return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
          },
  };
}

// The scenario's rules reach the helper through the seams, where they set the wait for the
// launcher. The exit code is whatever run_update_helper returns.
[[noreturn]] void run_helper(const standins::HelperValues& values,
                             const platform::EnvironmentLookup& environment) {
  const auto scenario = standins::load_scenario(environment);
  if (!scenario) fail(scenario.error(), environment);
  platform::standin_exit(standins::run_update_helper(values, helper_seams(environment, *scenario)),
                         environment);
}

// The release-feed road's restart: wait for the launcher (60 s), Windows
// Installer on the package, the package deleted, the launcher started. The
// portable archive's unpacking has no stand-in.
[[noreturn]] void run_restart(const standins::RestartValues& values,
                              const platform::EnvironmentLookup& environment) {
  // Checked before anything else happens, so a restart without a package ends with no wait, no
  // installation and no file touched.
  if (!values.package) fail("powershell: Expand-Archive has no stand-in", environment);
  // No scenario is read on this road, so the rules are empty. The results of the wait and of the
  // installation are dropped: after a timeout or a failed installation the remaining steps still
  // run and the launcher is started again.
  const standins::HelperSeams seams = helper_seams(environment, {});
  (void)seams.wait_for_exit(values.pid, std::chrono::seconds(60));
  (void)seams.msiexec(fmt::format("/i \"{}\" /passive /norestart REINSTALLMODE=amus", *values.package),
                      false);
  // The deletion has to follow the installer, which reads the package and has ended once the call
  // above returns. A package that cannot be deleted does not hold back the start.
  std::error_code ignored;
  fs::remove(*values.package, ignored);
  seams.start(values.exe);
  platform::standin_exit(0, environment);
}

}  // namespace

// Reads the options, then hands the script to the first reader that recognises it. The answering
// functions end the process, so control reaches the next test only when the previous one did not
// match.
int main(int argc, char** argv) {
  const platform::EnvironmentLookup environment = platform::process_environment();
  const std::vector<std::string> arguments =
      platform::split_windows_command_line(platform::standin_command_line(argc, argv, environment));
  std::optional<std::string> command;
  std::optional<std::string> encoded;
  // Index 0 is the program's own name.
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string option = ascii_lowercase(arguments[at]);
    // An option that needs a value but stands last falls through to the final branch and is
    // reported as unknown.
    const bool has_value = at + 1 < arguments.size();
    if (option == "-noprofile" || option == "-noninteractive" || option == "-nologo") continue;
    if ((option == "-executionpolicy" || option == "-windowstyle") && has_value) {
      ++at;
    } else if (option == "-command" && has_value) {
      // Everything after -Command belongs to the script, joined by single spaces, so the loop
      // stops here and later words are not taken for options.
      std::string joined;
      for (std::size_t rest = at + 1; rest < arguments.size(); ++rest)
        joined += (joined.empty() ? "" : " ") + arguments[rest];
      command = std::move(joined);
      break;
    } else if (option == "-encodedcommand" && has_value) {
      // Unlike -Command, this takes one argument, and options after it are still read.
      encoded = arguments[++at];
    } else {
      fail(fmt::format("powershell: unknown option {}", arguments[at]), environment);
    }
  }
  // When both kinds of script are given, the encoded one wins. It is only compared with the
  // approval script, and run_approval does not return.
  if (encoded) {
    const auto bytes = base64_decode(*encoded);
    // UTF-16 uses two bytes for each unit, so an odd number of bytes cannot be a whole text.
    if (!bytes || bytes->size() % 2 != 0)
      fail("powershell: the encoded command is not base64 of UTF-16LE", environment);
    run_approval(platform::decode_utf16le(*bytes), environment);
  }
  if (!command) fail("powershell: no script", environment);
  if (const auto package = standins::read_identity_script(*command)) answer_identity(*package, environment);
  if (const auto code = standins::read_assignment_script(*command)) answer_assignment(*code, environment);
  if (const auto values = standins::read_update_helper(*command)) run_helper(*values, environment);
  if (const auto values = standins::read_restart_script(*command)) run_restart(*values, environment);
  fail("powershell: this script is not one the stand-in knows", environment);
}
