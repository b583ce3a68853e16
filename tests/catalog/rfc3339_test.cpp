#include "catalog/rfc3339.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace vakro::catalog {
namespace {

constexpr std::int64_t kLeapDayNoon = 1'709'208'000;           // 2024-02-29T12:00:00Z
constexpr std::int64_t kNewYearsMidnight2024 = 1'704'067'200;  // 2024-01-01T00:00:00Z

TEST(DaysFromCivil, CountsFromTheEpochBothWays) {
  struct Case {
    std::int64_t year;
    unsigned month, day;
    std::int64_t days;
  };
  const Case cases[] = {
      {1970, 1, 1, 0},      {1969, 12, 31, -1},    {2024, 2, 29, 19'782}, {2024, 3, 1, 19'783},
      {2000, 3, 1, 11'017}, {1900, 3, 1, -25'508}, {0, 1, 1, -719'528},   {9999, 12, 31, 2'932'896},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(ParseRfc3339, ReadsTimes) {
  struct Case {
    std::string_view text;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00", 0},  // no zone: UTC
      {"1969-12-31T23:59:59Z", -1},
      {"2024-02-29T12:00:00Z", kLeapDayNoon},
      {"2024-02-29t12:00:00z", kLeapDayNoon},
      {"2024-02-29 12:00:00Z", kLeapDayNoon},
      {" \t\n2024-02-29T12:00:00Z\u3000", kLeapDayNoon},  // Unicode white space around
      {"2024-01-01T00:00:00+01:00", kNewYearsMidnight2024 - 3600},
      {"2024-01-01T00:00:00-01:30", kNewYearsMidnight2024 + 5400},
      {"2024-01-01T00:00:00.123456Z", kNewYearsMidnight2024},
      {"2024-01-01T00:00:00.Z", kNewYearsMidnight2024},
      {"2024-01-01T00:00:00.5+01:00", kNewYearsMidnight2024 - 3600},
      {"2024-01-01T00:00:00.999", kNewYearsMidnight2024},  // the fraction is dropped, not rounded
      {"2023-12-31T23:59:60Z", kNewYearsMidnight2024},     // a leap second is the next minute's 0
      {"2024-01-01T00-00-00Z", kNewYearsMidnight2024},     // time separators are not compared
      {"2024-01-01T00:00:00+99x99", kNewYearsMidnight2024 - 99 * 3600 - 99 * 60},
      {"2024-01-01T00:00:00+-1:+5", kNewYearsMidnight2024 + 3600 - 300},  // each piece is signed on its own
      {"0000-01-01T00:00:00Z", -719'528LL * 86'400},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.seconds) << c.text;
}

TEST(ParseRfc3339, DayIsNotCheckedAgainstItsMonth) {
  EXPECT_EQ(parse_rfc3339("2023-02-31T00:00:00Z"), parse_rfc3339("2023-03-03T00:00:00Z"));
  EXPECT_TRUE(parse_rfc3339("2023-02-31T00:00:00Z").has_value());
}

TEST(ParseRfc3339, RefusesWhatDoesNotRead) {
  const std::string_view kRefused[] = {
      "",
      "2024-01-01",                  // a date alone
      "2024-01-01T00:00:0",          // 18 bytes
      "2024/01/01T00:00:00Z",        // date separators are compared
      "2024-01-01X00:00:00Z",        // neither T, t nor space
      "2024-13-01T00:00:00Z",        // month 13
      "2024-00-01T00:00:00Z",        // month 0
      "2024-01-00T00:00:00Z",        // day 0
      "2024-01-32T00:00:00Z",        // day 32
      "2024-01-01T24:00:00Z",        // hour 24
      "2024-01-01T00:60:00Z",        // minute 60
      "2024-01-01T00:00:61Z",        // second 61
      "+024-01-01T00:00:00Z",        // a sign in a field
      "2024-0a-01T00:00:00Z",        // a letter in a field
      "2024-01-01T00:00:00+0100",    // offset without its separator
      "2024-01-01T00:00:00+01",      // offset too short
      "2024-01-01T00:00:00+01:000",  // offset too long
      "2024-01-01T00:00:00 Z",       // space before the zone
      "2024-01-01T00:00:00UTC",      // a zone name
      "2024-01-01T00:00:00ZZ",       // two zone letters
      "2024-01-01T00:00:00+1a:00",   // offset hours not a number
      "2024-01-01T00:00:00+01:0",    // offset minutes one character
      "2024-01-01T00:00:00.1.2Z",    // second fraction
      "2024-01-01T00\u00b700:00Z",   // a two-byte character in place of ":"
  };
  for (std::string_view text : kRefused) EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
}

}  // namespace
}  // namespace vakro::catalog
