/*
 * Checks how times, dates, sizes, version labels and product texts turn into the strings a user
 * reads. Times go in as seconds since 1970, and the expected text follows the current language,
 * which the tests switch through set_language. Since that setting outlives a single test, the
 * fixture puts English back after each one. The local time test also depends on the TZ variable
 * and on tzset being called after every change to it.
 */
#include <gtest/gtest.h>

#include <time.h>

#include "catalog/brand.h"
#include "catalog/code_host_release.h"
#include "support/scoped_environment.h"
#include "text/format.h"
#include "text/language.h"

namespace vakro::text {
namespace {

// Several tests leave German or Arabic selected, so without this reset a later test expecting
// English would depend on the order of the run.
class Format : public ::testing::Test {
 protected:
  void TearDown() override { set_language(english()); }
};

TEST_F(Format, RelativeTimeBoundaries) {
  constexpr std::int64_t then = 1000000000;  // Sep 9, 2001
  // Each row is a number of elapsed seconds on one side of a limit. 3599 / 60 gives 59 minutes and
  // 172800 / 86400 gives 2 days, while 2592000 is 30 full days, from where the date of the event
  // itself is shown. A time in the future (-5) counts as "just now".
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {-5, "just now"},       {59, "just now"},         {60, "1 min ago"},        {3599, "59 min ago"},
      {3600, "1 h ago"},      {86399, "23 h ago"},      {86400, "yesterday"},     {172799, "yesterday"},
      {172800, "2 days ago"}, {2591999, "29 days ago"}, {2592000, "Sep 9, 2001"},
  };
  for (const auto& [elapsed, text] : cases) {
    SCOPED_TRACE(elapsed);
    EXPECT_EQ(format_relative_time(then, then + elapsed), text);
  }
  // The distance between these two does not fit in 64 signed bits, so a plain subtraction would
  // overflow. The date is expected, as for any long distance.
  EXPECT_EQ(format_relative_time(INT64_MIN, INT64_MAX), format_date(INT64_MIN));
}

TEST_F(Format, RelativeTimeInGerman) {
  set_language(*language_by_code("de"));
  EXPECT_EQ(format_relative_time(0, 172800), "vor 2 Tagen");
  EXPECT_EQ(format_relative_time(0, 30), "gerade eben");
}

TEST_F(Format, Dates) {
  EXPECT_EQ(format_date(0), "Jan 1, 1970");
  // One second before 1970 belongs to the previous day, so the day number must round down.
  // Rounding toward zero would give Jan 1, 1970.
  EXPECT_EQ(format_date(-1), "Dec 31, 1969");
  EXPECT_EQ(format_date(951782400), "Feb 29, 2000");
  // Years count through zero: this is the start of year 0, and the next value is 365 days earlier,
  // the start of year -1.
  EXPECT_EQ(format_date(-62167219200), "Jan 1, 0");
  EXPECT_EQ(format_date(-62198755200), "Jan 1, -1");
  set_language(*language_by_code("de"));
  // German abbreviates April with a dot but writes März in full, without one.
  EXPECT_EQ(format_date(954547200), "1. Apr. 2000");
  EXPECT_EQ(format_date(952041600), "3. März 2000");
}

TEST_F(Format, LocalTimeUsesTheSystemZoneWithinItsRange) {
  test_support::Environment environment;
  // POSIX zone strings count hours west of Greenwich, so "XYZ-2" is two hours ahead of UTC and
  // time 0 reads 02:00.
  environment.set("TZ", "XYZ-2");
  // The C library rereads TZ here; changing the variable alone need not reach the zone in use.
  tzset();
  EXPECT_EQ(format_local_time(0), "02:00");
  EXPECT_EQ(format_local_time(-1), "01:59");
  // This is 22:00:01 UTC on Dec 30, 9999. The zone would say 00:00, so the result shows the change
  // to UTC past the upper end of the range.
  EXPECT_EQ(format_local_time(253402207201), "22:00");
  EXPECT_EQ(format_local_time(-377705023202), "01:59");  // UTC: the zone would say 03:59
  environment.set("TZ", "UTC0");
  tzset();
  EXPECT_EQ(format_local_time(-1), "23:59");
}

TEST_F(Format, Sizes) {
  EXPECT_EQ(format_size(0, false), "0.0 KB");
  EXPECT_EQ(format_size(500, false), "0.5 KB");
  // The unit is picked before rounding: 999999 is below a million, so it stays in KB and rounds up
  // to 1000.0.
  EXPECT_EQ(format_size(999999, false), "1000.0 KB");
  EXPECT_EQ(format_size(1000000, false), "1.0 MB");
  EXPECT_EQ(format_size(2345000000, true), "2.3 غ.ب");
  // Unlike format_size, this one counts plain bytes below 1000, and it takes the language as an
  // argument instead of reading the current one.
  EXPECT_EQ(format_size_localized(999, "en"), "999 B");
  EXPECT_EQ(format_size_localized(1000, "en"), "1.0 KB");
  EXPECT_EQ(format_size_localized(999, "ar"), "999 بايت");
  EXPECT_EQ(format_size_localized(1500000, "ar"), "1.5 م.ب");
  EXPECT_EQ(format_size_localized(1000000000, "de"), "1.0 GB");
}

TEST_F(Format, ShortVersionLabel) {
  catalog::KnownProduct photo;
  photo.display_name = "Vakro Photo";
  catalog::Release release;
  release.tag = "v2.1.0";
  release.name = "Vakro Photo 2.1.0";
  EXPECT_EQ(short_version_label(photo, release), "2.1.0");
  // With the product name cut off nothing is left, so the label has to come from the release's
  // version text. The check against "" keeps two empty strings from passing as equal.
  release.name = "Vakro Photo ";
  EXPECT_NE(short_version_label(photo, release), "");
  EXPECT_EQ(short_version_label(photo, release), catalog::version_text(release));
}

TEST_F(Format, ProductKeysPagesAndTexts) {
  EXPECT_EQ(qualified_app_key("daduded"), "vakro:daduded");
  EXPECT_EQ(qualified_app_key("nothing-here"), "vakro:nothing-here");
  const std::string website = catalog::current_brand().website;
  // A key without a page of its own leads to the vezuzorari page, and Arabic puts /ar before the
  // path.
  EXPECT_EQ(product_page_url("nothing-here", "en"), website + "/products/vezuzorari/");
  EXPECT_EQ(product_page_url("nothing-here", "ar"), website + "/ar/products/vezuzorari/");
  EXPECT_EQ(product_page_url("daduded", "ar"), website + "/ar/products/daduded/");

  // A known product's own category beats the one passed in; the argument counts for unknown keys.
  // The second half of the pair is the translated one, as the German check below shows.
  EXPECT_EQ(app_category_label("dozar", "ignored"),
            (std::pair<std::string, std::string>{"Engineering", "Engineering"}));
  EXPECT_EQ(app_category_label("nothing-here", "Security"),
            (std::pair<std::string, std::string>{"Security", "Security"}));
  set_language(*language_by_code("de"));
  EXPECT_EQ(app_category_label("dozar", "ignored").second, "Technik");
  EXPECT_EQ(localize_product_text("dozar", "Model parts and draft technical drawings."),
            "Bauteile modellieren und technische Zeichnungen erstellen.");
  // A text that has no translation for the product comes back unchanged.
  EXPECT_EQ(localize_product_text("dozar", "Something else"), "Something else");
  set_language(*language_by_code("ar"));
  EXPECT_EQ(localize_product_text("dozar", "Engineering"), "الهندسة");
  EXPECT_EQ(app_category_label("nothing-here", "Security").second, "الأمان");
}

}  // namespace
}  // namespace vakro::text
