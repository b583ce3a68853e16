/*
 * Reads date-time text by fixed column positions: each field is cut out and range-checked, the
 * rest is read as a zone, and the day count, time of day and zone shift are added up. The two
 * calendar functions undo each other; both start the year in March, so a leap day comes last and
 * does not shift the months before it.
 */
#include "catalog/rfc3339.h"

#include "base/ascii.h"
#include "base/unicode.h"

namespace vakro::catalog {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

// A run of ASCII digits within [min, max]; none for anything else.
std::optional<unsigned> read_field(std::string_view digits, unsigned min, unsigned max) {
  // Callers pass two or four digits, so the value cannot overflow; a longer run would need a
  // check.
  unsigned value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

// Two characters of a signed decimal: "07", "+7" or "-7".
std::optional<std::int64_t> read_signed_pair(std::string_view two) {
  // Both characters are indexed unchecked; the six-character test in read_zone guarantees them.
  if (is_ascii_digit(two[0]) && is_ascii_digit(two[1])) return (two[0] - '0') * 10 + (two[1] - '0');
  if ((two[0] == '+' || two[0] == '-') && is_ascii_digit(two[1])) {
    const std::int64_t digit = two[1] - '0';
    return two[0] == '-' ? -digit : digit;
  }
  return std::nullopt;
}

// Seconds to add to a local time to get UTC; none when the zone does not read.
std::optional<std::int64_t> read_zone(std::string_view zone) {
  // A fraction is skipped, not rounded, so "59.999Z" gives second 59.
  if (zone.starts_with('.')) {
    std::size_t end = 1;
    while (end < zone.size() && is_ascii_digit(zone[end])) ++end;
    zone.remove_prefix(end);
  }
  if (zone.empty() || zone == "Z" || zone == "z") return 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
  const auto hours = read_signed_pair(zone.substr(1, 2));
  const auto minutes = read_signed_pair(zone.substr(4, 2));
  if (!hours || !minutes) return std::nullopt;
  const std::int64_t offset = *hours * 3600 + *minutes * 60;
  // The sign flips because a zone ahead of UTC must be subtracted: "+05:30" makes 19800 and
  // returns -19800.
  return zone[0] == '+' ? -offset : offset;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and year 399 within it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months count from March as 0, and the formula gives the days before each: April 155 / 5 = 31,
  // May 308 / 5 = 61.
  const std::int64_t doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  // The last term matters on the final day of an era: 146096 - 100 + 4 - 1 = 145999 gives year
  // 399, where 146000 would give 400.
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  text = unicode::trim_white_space(text);
  // The length test comes first, since the indexing and every substr below rely on 19 characters.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  const auto year = read_field(text.substr(0, 4), 0, 9999);
  const auto month = read_field(text.substr(5, 2), 1, 12);
  const auto day = read_field(text.substr(8, 2), 1, 31);
  const auto hour = read_field(text.substr(11, 2), 0, 23);
  const auto minute = read_field(text.substr(14, 2), 0, 59);
  // Second 60 admits a leap second, which lands on the first second of the next minute.
  const auto second = read_field(text.substr(17, 2), 0, 60);
  const auto zone = read_zone(text.substr(19));
  if (!year || !month || !day || !hour || !minute || !second || !zone) return std::nullopt;
  const std::int64_t local =
      days_from_civil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
  return local + *zone;
}

}  // namespace vakro::catalog
