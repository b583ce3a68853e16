#pragma once
// The scripts that finish a self-update after the launcher has exited. The
// update helper is composed from one fixed PowerShell template whose
// placeholders are filled in a single pass, so a value is never read again
// as a placeholder. Values go in as single-quoted literals (ps_quote), only
// the filtered tag and the numbers bare. The release-feed road's two short
// scripts start through schedule_restart_script.
//
// Pure functions but schedule_restart_script, which starts PowerShell; any
// thread. Failures are English texts.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "install/child_process.h"
#include "platform/clock.h"

namespace vakro::instance {

// The files the helper reads and writes, from the user folders.
struct SelfUpdatePaths {
  std::filesystem::path marker;      // data/"self-update.txt"
  std::filesystem::path lock;        // data/"self-update.lock"
  std::filesystem::path failure;     // data/"self-update-failed.txt"
  std::filesystem::path log;         // self_update_log_path
  std::filesystem::path msi_log;     // self_update_msi_log_path
  std::filesystem::path downloaded;  // the installer in the download cache
};

// What the channel entry vouches for.
struct PublishedFile {
  std::optional<std::string> sha256;
  std::uint64_t size = 0;
};

// The tag with everything but ASCII letters, digits, "+", "-", "." and "_"
// removed.
[[nodiscard]] std::string filtered_tag(std::string_view tag);

// The update helper: "Missing MSI SHA-256", "Missing MSI size", "Invalid
// target file version", "Invalid <label> path", or the Windows Installer
// argument check's text.
[[nodiscard]] std::expected<std::string, std::string> compose_update_script(
    std::uint32_t process_id, const std::filesystem::path& kept_installer,
    const std::filesystem::path& executable, const PublishedFile& entry, std::string_view tag,
    std::string_view target_file_version, const SelfUpdatePaths& paths,
    const platform::Clock& clock = platform::system_clock());

// The path's text as a single-quoted literal, any of the five quotes
// PowerShell ends a literal at doubled. Bytes that are not UTF-8 show as
// U+FFFD.
[[nodiscard]] std::string ps_literal_of_path(const std::filesystem::path& path);
// The same literal wrapped in double quotes inside it, so the program it is
// passed to sees one double-quoted argument.
[[nodiscard]] std::string ps_quoted_msi_path(const std::filesystem::path& path);

// The release-feed road's commands: Windows Installer on the downloaded
// package, then the package deleted; and the portable archive unpacked
// over the launcher's folder.
[[nodiscard]] std::string msi_restart_command(const std::filesystem::path& package);
[[nodiscard]] std::string portable_restart_command(const std::filesystem::path& archive,
                                                   const std::filesystem::path& unpack_folder,
                                                   const std::filesystem::path& launcher_folder);

// The script that waits up to 60 s for the launcher, runs `command` and
// starts the launcher again.
[[nodiscard]] std::string restart_script(std::uint32_t process_id, std::string_view command,
                                         const std::filesystem::path& executable);
// Starts it hidden through PowerShell, detached; "couldn't schedule the
// update (<error>)".
[[nodiscard]] std::expected<void, std::string> schedule_restart_script(
    std::uint32_t process_id, std::string_view command, const std::filesystem::path& executable,
    const install::ChildContext& context = install::default_child_context());

// PowerShell's arguments before the script, for the helper and the restart
// script; both leave out BRUSVORN_LAUNCHER_PRETEND_VERSION, the helper also
// PSModulePath.
[[nodiscard]] platform::Command helper_command(std::string script);

}  // namespace vakro::instance
