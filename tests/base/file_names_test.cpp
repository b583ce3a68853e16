/*
 * Checks, one table row per name, whether a file name is judged safe to use on Windows. Each row
 * becomes a parameterised test of its own, so a failure points at its case. The accepted rows come
 * first, and several sit close to a rule they nearly break.
 */
#include "base/file_names.h"

#include <string>

#include <gtest/gtest.h>

#include "support/named_rows.h"

namespace vakro {
namespace {

using rows::PrintTo;
using rows::row_name;

struct NameRow {
  std::string_view name;
  // Owned, because the row with a NUL byte is built from a temporary string that a view would
  // outlive.
  std::string file_name;
  bool safe;
};

class WindowsSafeFileName : public ::testing::TestWithParam<NameRow> {};

TEST_P(WindowsSafeFileName, Judges) {
  EXPECT_EQ(is_windows_safe_file_name(GetParam().file_name), GetParam().safe);
}

// Device names are matched in any letter case against the part before the first dot, without its
// trailing spaces: "LPT1.tar.gz" and "nul .txt" are refused, while "setup.con" and "com10.zip"
// pass. Some literals are split because a hex escape takes in every hex digit after it, and b is
// one.
const NameRow kRows[] = {
    {"Plain", "setup.msi", true},
    {"SpacesAndPunctuation", "My App (x64) v1,2 & more!.msi", true},
    {"NonAsciiLetters", "\xC3\xA9t\xC3\xA9-\xD8\xA8.msi", true},
    {"DotsInside", "a.b.c", true},
    {"DeviceNameAsAPrefix", "console.msi", true},
    {"PortNumberTen", "com10.zip", true},
    {"DeviceNameInside", "my-nul.txt", true},
    {"DeviceNameAfterADot", "setup.con", true},
    {"NarrowNoBreakSpaceAfterTheBidiControls", "a\u202Fb", true},
    {"Empty", "", false},
    {"NulWithExtension", "nul.msi", false},
    {"ComInMixedCase", "Com1.zip", false},
    {"AuxAlone", "aux", false},
    {"ConInCapitals", "CON", false},
    {"Prn", "prn.txt", false},
    {"Lpt9", "lpt9", false},
    {"Lpt1WithTwoExtensions", "LPT1.tar.gz", false},
    {"ComZero", "com0.zip", false},
    {"Lpt0InCapitalsAlone", "LPT0", false},
    {"Lpt0BeforeSpaces", "lpt0 .txt", false},
    {"ComWithSuperscriptOne", "com\u00B9.txt", false},
    {"DeviceNameBeforeSpaces", "nul .txt", false},
    {"TrailingDot", "setup.msi.", false},
    {"TrailingSpace", "setup.msi ", false},
    {"Dot", ".", false},
    {"DotDot", "..", false},
    {"LessThan", "a<b", false},
    {"GreaterThan", "a>b", false},
    {"Colon", "c:x", false},
    {"DoubleQuote", "a\"b", false},
    {"Slash", "a/b", false},
    {"Backslash", "a\\b", false},
    {"Pipe", "a|b", false},
    {"Question", "a?b", false},
    {"Star", "a*b", false},
    {"Tab", "a\tb", false},
    {"NulByte", std::string("a\0b", 3), false},
    {"Delete",
     "a\x7F"
     "b",
     false},
    {"C1Control",
     "a\xC2\x85"
     "b",
     false},
    {"RightToLeftOverride", "photo\u202Eisl.exe", false},
    {"LeftToRightEmbedding", "a\u202Ab", false},
    {"LeftToRightIsolate", "a\u2066b", false},
    {"PopDirectionalIsolate", "a\u2069b", false},
    {"IllFormedUtf8",
     "a\xC3"
     "b",
     false},
};

INSTANTIATE_TEST_SUITE_P(Rows, WindowsSafeFileName, ::testing::ValuesIn(kRows), row_name<NameRow>);

}  // namespace
}  // namespace vakro
