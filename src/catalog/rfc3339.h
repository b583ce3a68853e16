#pragma once
// The one reader of date-time text: RFC 3339 times as the release feed
// writes them, to signed Unix seconds. Pure, callable from any thread.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vakro::catalog {

// None for any text that does not read; never an error text.
[[nodiscard]] std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// Days since 1970-01-01 in the proleptic Gregorian calendar.
[[nodiscard]] std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1-12
  unsigned day;    // 1-31
};

// The date `days` after 1970-01-01 (negative: before it); any 64-bit count.
[[nodiscard]] CivilDate civil_from_days(std::int64_t days);

}  // namespace vakro::catalog
