/*
 * Turns the text a failed update left behind into a report, and the report into texts for the
 * user. The parser goes line by line: the first line that is not blank is the reason, later ones
 * are told apart by their key, and the first without a key is the log path. The tag gives the
 * version for the short failure line, while the window's text is built from the reason and the
 * log.
 */
#include "backend/update_failure_report.h"

#include <charconv>

#include <fmt/format.h>

#include "catalog/va_version.h"

namespace vakro::backend {
namespace {

// The result is a view into `text` and must not outlive it. The early return is needed because
// substr throws when it starts at npos.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::optional<std::string> keyed_text(std::string_view rest) {
  const std::string_view value = trimmed(rest);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// A decimal 32-bit number with an optional sign; 0 counts as none.
std::optional<std::int32_t> keyed_code(std::string_view rest) {
  std::string_view digits = trimmed(rest);
  // from_chars takes a minus sign but no plus, so one plus is removed by hand: "+1603" reads as
  // 1603, "++1603" as none.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  std::int32_t code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  // The whole value must be used up: "1603x" stops early and gives none, as does 2147483648, which
  // is out of range.
  if (error != std::errc() || end != digits.data() + digits.size() || code == 0) return std::nullopt;
  return code;
}

}  // namespace

std::optional<UpdateFailureReport> parse_update_failure_report(std::string_view text) {
  std::optional<UpdateFailureReport> report;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // On the last line `end` may be npos, and substr then takes all that is left. Trimming also
    // removes the "\r" of a Windows line end.
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    // The first line is the reason even when it looks like a key, such as "code=5".
    if (!report) {
      report.emplace().reason = std::string(line);
    } else if (line.starts_with("code=")) {
      // The last line of a key wins, even when it does not read: "code=5" followed by "code=x"
      // leaves no code.
      report->code = keyed_code(line.substr(5));
    } else if (line.starts_with("tag=")) {
      report->tag = keyed_text(line.substr(4));
    } else if (line.starts_with("installer=")) {
      const std::optional<std::string> installer = keyed_text(line.substr(10));
      report->installer = installer ? std::optional<std::filesystem::path>(*installer) : std::nullopt;
    } else if (report->log.empty()) {
      report->log = std::string(line);
    }
  }
  return report;
}

std::optional<std::string> update_failure_version(const UpdateFailureReport& report) {
  if (!report.tag) return std::nullopt;
  std::string shown = catalog::display_build_version(*report.tag);
  // Skips the space but keeps the "r": a shown "1.2 r3" is found at 3 and cut from 4, giving "r3".
  if (const auto revision = shown.find(" r"); revision != std::string::npos)
    return shown.substr(revision + 1);
  return shown;
}

std::string format_update_failure(const UpdateFailureReport& report) {
  const std::optional<std::string> version = update_failure_version(report);
  // The leading space belongs to the optional part, so without a version the text is "Update
  // failed" with a single space.
  const std::string to = version ? " to " + *version : std::string();
  if (report.code) return fmt::format("Update{} failed (Windows Installer code {})", to, *report.code);
  return fmt::format("Update{} failed", to);
}

std::string update_failure_text(const UpdateFailureReport& report) {
  // The log path goes in twice, once per language. Braces in the reason or path are harmless,
  // since fmt does not read arguments as format text.
  return fmt::format(
      "The Vakro Launcher update did not finish: {}. Details: {} / لم يكتمل تحديث Vakro Launcher. "
      "التفاصيل في السجل: {}",
      report.reason, report.log, report.log);
}

}  // namespace vakro::backend
