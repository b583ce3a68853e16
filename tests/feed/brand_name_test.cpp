/*
 * Pins down how a raw product name becomes the text shown to users. Each row of one table runs as
 * its own parameterised test, which hands the row's input to brand_display_name and compares the
 * whole result. There is no failure result to expect: even empty or blank input yields the brand
 * followed by one blank.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "feed/brand_name.h"
#include "support/named_rows.h"

namespace vakro::feed {
namespace {

using rows::PrintTo;
using rows::row_name;

struct NameRow {
  std::string_view name;
  std::string_view input;
  std::string_view shown;
};

class BrandDisplayNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(BrandDisplayNameTest, ShowsNameUnderTheBrand) {
  EXPECT_EQ(brand_display_name(GetParam().input), GetParam().shown)
      << "input: \"" << GetParam().input << "\"";
}

// Unless the trimmed input already starts with the brand and a plain blank, one leading "Va" or
// "va" goes and the first letter is raised: "vakro photo" leaves "kro photo", shown as "Vakro Kro
// photo".
const NameRow kNameRows[] = {
    {"PlainWord", "Photo", "Vakro Photo"},
    {"WhiteSpaceAroundIsDropped", " \t\u3000Photo\u00A0\n", "Vakro Photo"},
    {"BrandedNameStays", "Vakro Photo", "Vakro Photo"},
    {"BrandedNameIsTrimmed", "  Vakro Photo  ", "Vakro Photo"},
    {"LeadingVaDropped", "VaPhoto", "Vakro Photo"},
    {"LeadingLowerVaDropped", "vaphoto", "Vakro Photo"},
    {"OtherSpellingsOfVaStay", "VAPhoto", "Vakro VAPhoto"},
    {"MixedSpellingVaStays", "vAPhoto", "Vakro VAPhoto"},
    // Built-in ids do not begin with "Va": only their first letter changes.
    {"LowerCaseId", "daduded", "Vakro Daduded"},
    {"MixedCaseId", "DaDuded", "Vakro DaDuded"},
    {"BrandWordWithoutBlankLosesVa", "Vakro", "Vakro Kro"},
    {"BrandWordInLowerCase", "vakro photo", "Vakro Kro photo"},
    {"BrandWordBeforeOtherWhiteSpace", "Vakro\u00A0Photo", "Vakro Kro\u00A0Photo"},
    {"FullUpperCaseMapping", "\u00DFeta", "Vakro SSeta"},
    {"NonLetterFirst", "3D", "Vakro 3D"},
    {"Empty", "", "Vakro "},
    {"WhiteSpaceOnly", " \t ", "Vakro "},
    {"VaAlone", "va", "Vakro "},
};

INSTANTIATE_TEST_SUITE_P(Rows, BrandDisplayNameTest, testing::ValuesIn(kNameRows), row_name<NameRow>);

}  // namespace
}  // namespace vakro::feed
