#pragma once
// The report a failed launcher update leaves behind ("self-update-failed.txt",
// written by the update script: the reason, the Windows Installer log path,
// "code=", "tag=" and "installer=" lines) and the texts made from it. The
// file comes from a script: anything may stand in it, so nothing here fails.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vakro::backend {

struct UpdateFailureReport {
  std::string reason;
  std::string log;  // the Windows Installer log path; may be empty
  std::optional<std::string> tag;
  std::optional<std::filesystem::path> installer;
  std::optional<std::int32_t> code;  // none for 0 or a value that does not read

  bool operator==(const UpdateFailureReport&) const = default;
};

// None when the text holds nothing but blank lines.
[[nodiscard]] std::optional<UpdateFailureReport> parse_update_failure_report(std::string_view text);

// The version the update was for: "r3" for the build "0.4.203", the shown
// build version when it has no revision; none without a tag.
[[nodiscard]] std::optional<std::string> update_failure_version(const UpdateFailureReport& report);

// "Update to r3 failed (Windows Installer code 1603)", each part only when known.
[[nodiscard]] std::string format_update_failure(const UpdateFailureReport& report);

// The bilingual text the window shows.
[[nodiscard]] std::string update_failure_text(const UpdateFailureReport& report);

}  // namespace vakro::backend
