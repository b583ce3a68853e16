/*
 * Prepares the text and controls of the repositories list, applies its edits and wraps words too
 * wide for it. A refresh line joins the UTC minute, or a translated "Never refreshed", to a status
 * label chosen by language code. Controls and edits share the rule that the first place is fixed,
 * so the two must change together. Word wrapping depends on the caller's measure function and
 * changes nothing but the line breaks it adds.
 */
#include "ui/state/repository_view.h"

#include "base/unicode.h"
#include "catalog/rfc3339.h"
#include "text/language.h"
#include "text/translate.h"

namespace vakro::ui::state {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// At least `width` digits, zeros in front.
std::string padded(std::uint64_t value, std::size_t width) {
  // A value that already has more digits than `width` is kept whole: 7 at width 2 gives "07",
  // 12345 at width 4 stays "12345".
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

struct StatusLabel {
  std::string_view english;
  std::string_view arabic;
};

// Both languages come from one case, so a new status needs its two texts here. The return after
// the switch serves a value that matches no case.
StatusLabel status_labels(model::RepositoryStatus status) {
  using enum model::RepositoryStatus;
  switch (status) {
    case Ok:
      return {"OK", "محدّث"};
    case OfflineCached:
      return {"Offline (cached)", "غير متصل (نسخة محفوظة)"};
    case SignatureInvalid:
      return {"Signature not valid", "التوقيع غير صالح"};
    case Expired:
      return {"Expired", "منتهي الصلاحية"};
    case Unsupported:
      return {"Not supported by this Vakro Launcher version", "غير مدعوم في هذا الإصدار من Vakro Launcher"};
    case Offline:
      return {"Offline", "غير متصل"};
    case Disabled:
      return {"Disabled", "معطّل"};
  }
  return {"Offline", "غير متصل"};
}

bool breaks_after(char32_t c) {
  return c == U'/' || c == U'.' || c == U'-' || c == U'?' || c == U'&' || c == U'=' || c == U'_';
}

// One word cut into rows no wider than `width`, joined by line breaks. A
// row's width is the sum of its code points' widths (rows are laid out
// without kerning), so each code point is measured once.
std::string break_word(std::string_view word, float width,
                       const std::function<float(std::string_view)>& measure) {
  std::string out;
  std::size_t row = 0;  // where the current row starts
  float row_width = 0;
  std::size_t last_break = std::string_view::npos;  // just after the row's last break character
  float width_at_break = 0;
  // Ends the current row at `cut` and forgets its break point, which lies in the row just written.
  // It leaves row_width alone, so each caller must set that to the width of what the new row
  // already holds.
  const auto cut_at = [&](std::size_t cut) {
    out.append(word.substr(row, cut - row));
    out.push_back('\n');
    row = cut;
    last_break = std::string_view::npos;
  };
  for (std::size_t at = 0; at < word.size();) {
    const std::size_t start = at;
    // Moves `at` past the code point, so `start` to `at` is exactly its bytes and a cut at either
    // end never splits a UTF-8 sequence.
    const char32_t c = unicode::next_code_point(word, at);
    const float advance = measure(word.substr(start, at - start));
    // A row that is still empty takes its code point even when that alone is too wide; otherwise
    // the cut would make an empty row.
    if (start > row && row_width + advance > width) {
      // After the last break character when the row has one; what follows
      // it opens the next row, unless that still overflows.
      if (last_break != std::string_view::npos) {
        // The part after the break moves to the next row and keeps its width. With width 4 and one
        // unit per character, "ab/cdef" overflows at 'd': the row is 4 wide, 3 of that up to the
        // slash, so "ab/" is written and "c" carries over with width 1.
        row_width -= width_at_break;
        cut_at(last_break);
      }
      // Tested again because the carried part may still leave no room. When the break lay right
      // before this code point, row equals start and no second cut follows.
      if (start > row && row_width + advance > width) {
        row_width = 0;
        cut_at(start);
      }
    }
    row_width += advance;
    if (breaks_after(c)) {
      // The break character stays at the end of its row, so its own width is part of
      // width_at_break.
      last_break = at;
      width_at_break = row_width;
    }
  }
  out.append(word.substr(row));
  return out;
}

}  // namespace

std::string utc_minute_text(std::int64_t unix_seconds) {
  // Floor division: one second before 1970 is the last minute of 1969.
  std::int64_t days = unix_seconds / kSecondsPerDay;
  std::int64_t second_of_day = unix_seconds % kSecondsPerDay;
  // Integer division rounds toward zero, so -1 gives day 0 and remainder -1. The correction makes
  // that day -1 and second 86399, printed as 1969-12-31 23:59.
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const catalog::CivilDate date = catalog::civil_from_days(days);
  // The year's magnitude fits: a 64-bit second count spans under 3e11 years.
  std::string text;
  if (date.year < 0) text.push_back('-');
  // The sign is written apart so that it does not count as a digit: year -5 becomes "-0005".
  text.append(padded(static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year), 4));
  text.push_back('-');
  text.append(padded(date.month, 2));
  text.push_back('-');
  text.append(padded(date.day, 2));
  text.push_back(' ');
  // Seconds within the minute are dropped, not rounded: 3725 gives "01:02".
  text.append(padded(static_cast<std::uint64_t>(second_of_day / 3600), 2));
  text.push_back(':');
  text.append(padded(static_cast<std::uint64_t>(second_of_day % 3600 / 60), 2));
  text.append(" UTC");
  return text;
}

std::string_view repository_status_label(model::RepositoryStatus status, std::string_view language_code) {
  const StatusLabel label = status_labels(status);
  return text::is_arabic_code(language_code) ? label.arabic : label.english;
}

// The result points into `repository`, so it must not be kept longer than that entry; the status
// labels are literals and have no such limit.
std::string_view repository_name(const model::RepositoryConfig& repository, std::string_view language_code) {
  return text::is_arabic_code(language_code) ? std::string_view(repository.name.ar)
                                             : std::string_view(repository.name.en);
}

std::string repository_refresh_line(const model::RepositoryConfig& repository,
                                    std::string_view language_code) {
  std::string line = repository.last_refresh ? utc_minute_text(*repository.last_refresh)
                                             : std::string(text::tr("Never refreshed"));
  line += " \u00B7 ";
  line += repository_status_label(repository.status, language_code);
  return line;
}

std::string repository_app_count(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  return text::fill_placeholders(text::tr("{count} apps"), {{"count", digits}});
}

RepositoryControls repository_controls(const model::RepositoryConfig& repository, std::size_t index,
                                       std::size_t length) {
  if (repository.core) return {};
  // In a list of three, index 1 can only move down, as going up would take the core's place, and
  // index 2 can only move up.
  return {.toggle = true, .up = index >= 2, .down = index + 1 < length, .remove = true};
}

void apply_repository_edits(std::vector<model::RepositoryConfig>& list, const RepositoryEdits& edits) {
  // Erasing comes first, so the move's indexes are read against the shortened list: with four
  // entries and one removed, only 1 and 2 are accepted.
  if (edits.removal && *edits.removal < list.size()) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*edits.removal));
  }
  if (edits.move) {
    const auto [from, to] = *edits.move;
    // The two entries trade places and those between them stay put, so moving 1 to 3 leaves 2
    // where it was.
    if (from < list.size() && to < list.size() && from != 0 && to != 0) std::swap(list[from], list[to]);
  }
}

std::string break_long_words(std::string_view text, float width,
                             const std::function<float(std::string_view)>& measure) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // Only spaces and newlines end a word, and each is copied back as found, so runs of spaces and
    // existing line breaks survive.
    const std::size_t end = text.find_first_of(" \n", at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? text.npos : end - at);
    if (!word.empty() && measure(word) > width) {
      out += break_word(word, width, measure);
    } else {
      out += word;
    }
    if (end == std::string_view::npos) break;
    out.push_back(text[end]);
    at = end + 1;
  }
  return out;
}

}  // namespace vakro::ui::state
