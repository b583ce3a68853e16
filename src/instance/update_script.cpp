/*
 * Builds the PowerShell text that finishes a self-update and starts the short restart scripts.
 * compose_update_script checks the published facts first, then turns paths, commands and numbers
 * into named values and has fill_template put them into the helper template. The other road is
 * assembled from parts: msi_restart_command or portable_restart_command gives a command,
 * restart_script wraps it between waiting for the launcher and starting it again, and
 * schedule_restart_script runs the result detached. Both roads share the powershell helper, which
 * gives the child no input or output.
 */
#include "instance/update_script.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/split.h"
#include "base/unicode.h"
#include "install/msiexec.h"
#include "install/ps_quote.h"
#include "instance/update_helper_template.h"

namespace vakro::instance {
namespace {

namespace fs = std::filesystem;

using Values = std::vector<std::pair<std::string_view, std::string>>;

// Each placeholder is replaced where the template holds it; what is put in
// is never scanned again.
std::string fill_template(std::string_view text, const Values& values) {
  // A placeholder is a name between two "@". With PID set to 42, "@PID@" puts out "42" and moves
  // on by 5, the name's 3 characters and both signs. An "@" that opens no known placeholder is
  // copied as ordinary text.
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '@') {
      bool replaced = false;
      for (const auto& [name, value] : values) {
        const std::string_view rest = text.substr(at + 1);
        // The closing "@" must follow at once, so LOG does not match the start of a longer name
        // such as "@LOGS@". starts_with runs first, which keeps substr within the text.
        if (rest.starts_with(name) && rest.substr(name.size()).starts_with('@')) {
          out += value;
          at += name.size() + 2;
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out += text[at++];
  }
  return out;
}

bool is_sha256_text(const std::optional<std::string>& text) {
  return text && text->size() == 64 && std::ranges::all_of(*text, is_ascii_hex_digit);
}

bool is_file_version(std::string_view text) {
  // Empty parts are kept so that "1..2" and "1.2." are refused. "1.10.0" passes; neither the
  // number of parts nor their size is limited here.
  for (const std::string_view part : split_keep_empty(text, '.')) {
    if (part.empty() || !std::ranges::all_of(part, is_ascii_digit)) return false;
  }
  return true;
}

std::expected<std::string, std::string> command_text(const fs::path& kept, bool per_user,
                                                     const fs::path& log) {
  // The arguments are built first and rendered as one command line second; a failure of the
  // rendering goes back to the caller as text.
  const std::vector<std::string> arguments = install::msiexec_args_with_log(kept, per_user, log);
  return install::msiexec_command_text(arguments);
}

// `removed` holds names without values: the variables the child is started without.
platform::Command powershell(std::vector<std::string> arguments,
                             std::vector<platform::EnvironmentChange> removed) {
  return {.program = "powershell.exe",
          .arguments = std::move(arguments),
          .environment = std::move(removed),
          .input = platform::Stdio::Null,
          .output = platform::Stdio::Null,
          .error = platform::Stdio::Null};
}

}  // namespace

// The tag goes into the template without quotes, so quotes, spaces, "$" and "@" must not survive:
// "v1.2 b/3" becomes "v1.2b3". The result can be empty.
std::string filtered_tag(std::string_view tag) {
  std::string out;
  for (const char c : tag) {
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == '_') out += c;
  }
  return out;
}

// Nothing is composed until the hash, size and version have passed, and the first check that fails
// decides the error text.
std::expected<std::string, std::string> compose_update_script(
    std::uint32_t process_id, const fs::path& kept_installer, const fs::path& executable,
    const PublishedFile& entry, std::string_view tag, std::string_view target_file_version,
    const SelfUpdatePaths& paths, const platform::Clock& clock) {
  if (!is_sha256_text(entry.sha256)) return std::unexpected("Missing MSI SHA-256");
  // 0 is the default of PublishedFile::size, so it counts as not given.
  if (entry.size == 0) return std::unexpected("Missing MSI size");
  if (!is_file_version(target_file_version)) return std::unexpected("Invalid target file version");
  // Both forms of the command go into the script, per user and for all users; the choice between
  // them is not made here.
  const auto per_user = command_text(kept_installer, true, paths.msi_log);
  if (!per_user) return std::unexpected(per_user.error());
  const auto all_users = command_text(kept_installer, false, paths.msi_log);
  if (!all_users) return std::unexpected(all_users.error());

  Values values;
  // Placeholder name, path, and the label passed along for the error text.
  const std::array<std::tuple<std::string_view, const fs::path*, std::string_view>, 8> quoted_paths{{
      {"LOG", &paths.log, "log"},
      {"FAILURE", &paths.failure, "failure report"},
      {"MSILOG", &paths.msi_log, "Windows Installer log"},
      {"INSTALLER", &paths.downloaded, "downloaded installer"},
      {"LOCK", &paths.lock, "update lock"},
      {"MARKER", &paths.marker, "update marker"},
      {"FILE", &kept_installer, "MSI"},
      {"EXE", &executable, "launcher executable"},
  }};
  for (const auto& [name, path, label] : quoted_paths) {
    auto literal = install::ps_quote_path(*path, label);
    // Unlike ps_literal_of_path, which substitutes characters, a path that cannot be quoted ends
    // the composing here.
    if (!literal) return std::unexpected(literal.error());
    values.emplace_back(name, std::move(*literal));
  }
  // The whole command line becomes one literal, so the quotes inside it are escaped for
  // PowerShell.
  values.emplace_back("USER", install::ps_quote(*per_user));
  values.emplace_back("SYSTEM", install::ps_quote(*all_users));
  values.emplace_back("SHA", install::ps_quote(*entry.sha256));
  values.emplace_back("TARGET", install::ps_quote(target_file_version));
  values.emplace_back("TAG", filtered_tag(tag));
  values.emplace_back("SIZE", std::to_string(entry.size));
  values.emplace_back("PID", std::to_string(process_id));
  // The time of composing, not the time the helper runs.
  values.emplace_back("NOW", std::to_string(clock.unix_seconds()));
  return fill_template(kHelperTemplate, values);
}

std::string ps_literal_of_path(const fs::path& path) {
  const std::string& native = path.native();
  // Valid text is quoted as it is. Otherwise it is rebuilt one code point at a time, with
  // next_code_point moving `at` forward, which is what ends the loop.
  if (unicode::is_valid_utf8(native)) return install::ps_quote(native);
  std::string shown;
  for (std::size_t at = 0; at < native.size();)
    unicode::append_utf8(shown, unicode::next_code_point(native, at));
  return install::ps_quote(shown);
}

std::string ps_quoted_msi_path(const fs::path& path) {
  const std::string literal = ps_literal_of_path(path);
  // Takes off the outer single quotes and puts them back around a double-quoted text: 'a b.msi'
  // becomes '"a b.msi"'. Quotes already doubled inside stay doubled. Start-Process joins its
  // arguments with spaces without quoting them, so a path with a space would otherwise fall apart.
  return "'\"" + literal.substr(1, literal.size() - 2) + "\"'";
}

std::string msi_restart_command(const fs::path& package) {
  // -Wait holds back Remove-Item until the installer has finished with the package. The path
  // appears in two forms: with inner double quotes as an argument, and as a plain literal for
  // -LiteralPath.
  return fmt::format(
      "Start-Process -FilePath (Join-Path $env:SystemRoot 'System32\\msiexec.exe') -ArgumentList "
      "@('/i',{},'/passive','/norestart','REINSTALLMODE=amus') -Wait; Remove-Item -LiteralPath {} -Force "
      "-ErrorAction SilentlyContinue",
      ps_quoted_msi_path(package), ps_literal_of_path(package));
}

std::string portable_restart_command(const fs::path& archive, const fs::path& unpack_folder,
                                     const fs::path& launcher_folder) {
  const std::string unpack = ps_literal_of_path(unpack_folder);
  const std::string zip = ps_literal_of_path(archive);
  // The unpack folder is emptied first, so that the first entry found in it after unpacking comes
  // from this archive. The contents of that entry, not the entry itself, are copied over the
  // launcher's folder, which suits an archive with a single top folder.
  return fmt::format(
      "Remove-Item -LiteralPath {0} -Recurse -Force -ErrorAction SilentlyContinue; Expand-Archive "
      "-LiteralPath {1} "
      "-DestinationPath {0} -Force; $top=Get-ChildItem -LiteralPath {0} | Select-Object -First 1; Copy-Item "
      "-Path "
      "(Join-Path $top.FullName '*') -Destination {2} -Recurse -Force; Remove-Item -LiteralPath {0} -Recurse "
      "-Force -ErrorAction SilentlyContinue; Remove-Item -LiteralPath {1} -Force -ErrorAction "
      "SilentlyContinue",
      unpack, zip, ps_literal_of_path(launcher_folder));
}

std::string restart_script(std::uint32_t process_id, std::string_view command, const fs::path& executable) {
  // Wait-Process fails both when the process is already gone and when the time runs out; the empty
  // catch lets the script go on in either case. `command` is inserted unquoted and must be
  // complete PowerShell statements.
  return fmt::format(
      "try{{Wait-Process -Id {} -Timeout 60 -ErrorAction Stop}}catch{{}}; {}; Start-Process -FilePath {}",
      process_id, command, ps_literal_of_path(executable));
}

std::expected<void, std::string> schedule_restart_script(std::uint32_t process_id, std::string_view command,
                                                         const fs::path& executable,
                                                         const install::ChildContext& context) {
  platform::Command start =
      powershell({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden",
                  "-Command", restart_script(process_id, command, executable)},
                 {{.name = "BRUSVORN_LAUNCHER_PRETEND_VERSION"}});
  // Success means that PowerShell was started; how the script itself ends is not seen here.
  if (auto started = install::spawn_detached(std::move(start), context); !started) {
    return std::unexpected(fmt::format("couldn't schedule the update ({})", started.error()));
  }
  return {};
}

platform::Command helper_command(std::string script) {
  // The script comes last because -Command takes everything after it as the command.
  return powershell(
      {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", std::move(script)},
      {{.name = "BRUSVORN_LAUNCHER_PRETEND_VERSION"}, {.name = "PSModulePath"}});
}

}  // namespace vakro::instance
