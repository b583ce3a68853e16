#pragma once
// The report the update helper leaves when it fails: the reason, the
// Windows Installer log, "code=", "tag=" and "installer=" lines. Pure
// functions, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vakro::instance {

struct UpdateFailureReport {
  std::string reason;
  std::string log_path;
  std::optional<std::int32_t> code{};
  std::optional<std::string> tag{};
  std::optional<std::string> installer{};

  bool operator==(const UpdateFailureReport&) const = default;
};

// Lines split at LF (a CR before it dropped), trimmed, empty ones skipped:
// the first is the reason, the next that is no "key=" line the log path.
// None without a reason.
[[nodiscard]] std::optional<UpdateFailureReport> parse_update_failure_report(std::string_view text);

// "Update to 0.5.0 failed", "Update failed (Windows Installer code 1603)".
[[nodiscard]] std::string format_update_failure(const UpdateFailureReport& report);

}  // namespace vakro::instance
