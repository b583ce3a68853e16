/*
 * Reads the update helper's failure report into a struct and words that struct as one sentence,
 * which uses only the tag and the code.
 */
#include "instance/update_failure.h"

#include <charconv>

#include <fmt/format.h>

#include "base/split.h"
#include "base/unicode.h"
#include "catalog/va_version.h"

namespace vakro::instance {

std::optional<UpdateFailureReport> parse_update_failure_report(std::string_view text) {
  std::optional<UpdateFailureReport> report;
  bool log_seen = false;
  for (std::string_view line : split_keep_empty(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = unicode::trim_white_space(line);
    if (line.empty()) continue;
    // Tested before the keys, so the first non-empty line is the reason even if it looks like
    // "code=5".
    if (!report) {
      report = UpdateFailureReport{.reason = std::string(line), .log_path = {}};
    } else if (line.starts_with("code=")) {
      std::int32_t code = 0;
      const std::string_view digits = line.substr(5);
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
      // The whole rest must be a number that fits: "code=1603" is kept, "code=16x" is ignored.
      if (error == std::errc() && end == digits.data() + digits.size()) report->code = code;
    } else if (line.starts_with("tag=")) {
      report->tag = std::string(line.substr(4));
    } else if (line.starts_with("installer=")) {
      report->installer = std::string(line.substr(10));
    } else if (!log_seen) {
      report->log_path = std::string(line);
      log_seen = true;
    }
  }
  return report;
}

std::string format_update_failure(const UpdateFailureReport& report) {
  std::string target;
  if (report.tag && !report.tag->empty()) {
    const auto version = catalog::parse_version_tag(*report.tag);
    // A tag that doesn't parse is shown as it stands.
    target = " to " + (version ? version->to_string() : *report.tag);
  }
  // The helper writes "code=0" for failures without an installer code, so zero is left out.
  if (report.code && *report.code != 0) {
    return fmt::format("Update{} failed (Windows Installer code {})", target, *report.code);
  }
  return fmt::format("Update{} failed", target);
}

}  // namespace vakro::instance
