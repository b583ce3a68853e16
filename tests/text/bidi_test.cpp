#include <gtest/gtest.h>

#include "base/unicode.h"
#include "support/named_rows.h"
#include "text/bidi/arabic_shaping.h"
#include "text/bidi/bidi.h"

namespace vakro::text {
namespace {

using rows::PrintTo;
using rows::row_name;

// "مرحبا", and each of its letters.
constexpr std::string_view kHello = "\u0645\u0631\u062D\u0628\u0627";
constexpr std::string_view kBeh = "\u0628";
constexpr std::string_view kTeh = "\u062A";

struct RunsRow {
  std::string_view name;
  std::string text;
  bool rtl;
  std::vector<BidiRun> runs;
  std::string display;
};

class Runs : public ::testing::TestWithParam<RunsRow> {};

TEST_P(Runs, CutAndOrdered) {
  const RunsRow& row = GetParam();
  EXPECT_EQ(bidi_runs(row.text, row.rtl), row.runs);
  EXPECT_EQ(to_display_order(row.text, row.rtl), row.display);
}

const std::string kHelloText(kHello);
// "تعذّر فتح" (could not open) and "لا يوجد" (there is no), word by word.
const std::string kCouldNot = "\u062A\u0639\u0630\u0651\u0631";
const std::string kOpenWord = "\u0641\u062A\u062D";
const std::string kCouldNotOpen = kCouldNot + " " + kOpenWord;
const std::string kNoWord = "\u0644\u0627";
const std::string kThereIs = "\u064A\u0648\u062C\u062F";
const std::string kNoProgram = kNoWord + " " + kThereIs;

INSTANTIATE_TEST_SUITE_P(
    Bidi, Runs,
    ::testing::Values(
        RunsRow{"Empty", "", true, {}, ""},
        // The space between opposite directions takes the paragraph's.
        RunsRow{"WordSpaceNumberRtl",
                kHelloText + " 123",
                true,
                {{kHelloText, true, false}, {" ", true, true}, {"123", false, false}},
                "123 " + kHelloText},
        // "%" between a number and the paragraph's end is right-to-left.
        RunsRow{"PercentAtTheEndRtl", "50%", true, {{"50", false, false}, {"%", true, false}}, "%50"},
        RunsRow{"PercentAtTheEndLtr", "50%", false, {{"50%", false, false}}, "50%"},
        // A mark of direction is neutral; between Arabic letters it is a run of its own.
        RunsRow{"RightToLeftMarkBetweenArabic",
                std::string(kBeh) + "\u200F" + std::string(kTeh),
                false,
                {{std::string(kBeh), true, false}, {"\u200F", true, false}, {std::string(kTeh), true, false}},
                std::string(kTeh) + "\u200F" + std::string(kBeh)},
        RunsRow{"HebrewIsLeftToRight",
                "\u05E9\u05DC\u05D5\u05DD",
                true,
                {{"\u05E9\u05DC\u05D5\u05DD", false, false}},
                "\u05E9\u05DC\u05D5\u05DD"},
        // Arabic-Indic digits are strong left-to-right and stay in order.
        RunsRow{"ArabicIndicDigits",
                "\u0661\u0662\u0663",
                true,
                {{"\u0661\u0662\u0663", false, false}},
                "\u0661\u0662\u0663"},
        // Brackets inside Arabic text are runs of their own.
        RunsRow{"BracketsAroundArabicRtl",
                "(" + kHelloText + ")",
                true,
                {{"(", true, false}, {kHelloText, true, false}, {")", true, false}},
                ")" + kHelloText + "("},
        RunsRow{"EnglishWordsInRtl",
                "Open file",
                true,
                {{"Open", false, false}, {" ", false, true}, {"file", false, false}},
                "Open file"},
        RunsRow{"ArabicInLtr",
                "Open " + kHelloText + " now",
                false,
                {{"Open", false, false},
                 {" ", false, true},
                 {kHelloText, true, false},
                 {" ", false, true},
                 {"now", false, false}},
                "Open " + kHelloText + " now"},
        // Two Arabic words in an English paragraph read right to left as a phrase.
        RunsRow{"ArabicPhraseInLtr",
                "a " + std::string(kBeh) + " " + std::string(kTeh) + " z",
                false,
                {{"a", false, false},
                 {" ", false, true},
                 {std::string(kBeh), true, false},
                 {" ", true, true},
                 {std::string(kTeh), true, false},
                 {" ", false, true},
                 {"z", false, false}},
                "a " + std::string(kTeh) + " " + std::string(kBeh) + " z"},
        RunsRow{"LatinAccentsAreLetters",
                "\u00E9t\u00E9",
                true,
                {{"\u00E9t\u00E9", false, false}},
                "\u00E9t\u00E9"},
        // An address inside Arabic keeps its inner neutrals; the "/" and ":"
        // after it lie between Latin and Arabic, so they take the paragraph's
        // direction and stand to the address's left, as N1 and N2 have it.
        RunsRow{"AddressBeforeArabicRtl",
                kCouldNotOpen + " https://127.0.0.1:47480/raded/: " + kNoProgram,
                true,
                {{kCouldNot, true, false},
                 {" ", true, true},
                 {kOpenWord, true, false},
                 {" ", true, true},
                 {"https://127.0.0.1:47480/raded", false, false},
                 {"/:", true, false},
                 {" ", true, true},
                 {kNoWord, true, false},
                 {" ", true, true},
                 {kThereIs, true, false}},
                kThereIs + " " + kNoWord + " /:https://127.0.0.1:47480/raded " + kOpenWord + " " + kCouldNot},
        // Followed by Latin, they lie between Latin on both sides and stay with it.
        RunsRow{"AddressBeforeLatinRtl",
                kCouldNotOpen + " https://127.0.0.1:47480/raded/: no browser",
                true,
                {{kCouldNot, true, false},
                 {" ", true, true},
                 {kOpenWord, true, false},
                 {" ", true, true},
                 {"https://127.0.0.1:47480/raded/:", false, false},
                 {" ", false, true},
                 {"no", false, false},
                 {" ", false, true},
                 {"browser", false, false}},
                "https://127.0.0.1:47480/raded/: no browser " + kOpenWord + " " + kCouldNot},
        // Every ill-formed byte reads as U+FFFD; nothing is cut inside a character.
        RunsRow{"InvalidUtf8", "a\xFF\xC3", false, {{"a\uFFFD\uFFFD", false, false}}, "a\uFFFD\uFFFD"}),
    row_name<RunsRow>);

TEST(Bidi, Classes) {
  EXPECT_EQ(bidi_class(U'7'), BidiClass::Ltr);
  EXPECT_EQ(bidi_class(0x06F5), BidiClass::Ltr);
  EXPECT_EQ(bidi_class(0x066B), BidiClass::Neutral);
  EXPECT_EQ(bidi_class(0x066C), BidiClass::Neutral);
  EXPECT_EQ(bidi_class(0x060C), BidiClass::Rtl);  // Arabic comma
  EXPECT_EQ(bidi_class(0xFEE3), BidiClass::Rtl);
  EXPECT_EQ(bidi_class(0x0710), BidiClass::Ltr);  // Syriac
  EXPECT_EQ(bidi_class(0x4E2D), BidiClass::Ltr);
  EXPECT_EQ(bidi_class(0x00AA), BidiClass::Ltr);
  EXPECT_EQ(bidi_class(0x00A9), BidiClass::Neutral);
  EXPECT_EQ(bidi_class(0x0301), BidiClass::Neutral);  // a mark outside the Arabic ranges
  EXPECT_EQ(bidi_class(0x200E), BidiClass::Neutral);
  EXPECT_EQ(mirrored(U'\u00AB'), U'\u00BB');
  EXPECT_EQ(mirrored(U'}'), U'{');
  EXPECT_EQ(mirrored(U'/'), U'/');
}

TEST(Bidi, VisualOrderByLevels) {
  auto runs = [](std::initializer_list<bool> rtl) {
    std::vector<BidiRun> list;
    for (const bool r : rtl) list.push_back({"x", r, false});
    return list;
  };
  EXPECT_TRUE(visual_run_order({}, true).empty());
  EXPECT_EQ(visual_run_order(runs({false, false, false}), false), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(visual_run_order(runs({true, true, true}), false), (std::vector<std::size_t>{2, 1, 0}));
  // Left-to-right runs inside a right-to-left paragraph keep their own order.
  EXPECT_EQ(visual_run_order(runs({true, false, false, true}), true), (std::vector<std::size_t>{3, 1, 2, 0}));
  EXPECT_EQ(visual_run_order(runs({false, true, true, false}), false),
            (std::vector<std::size_t>{0, 2, 1, 3}));
  // Any stretch of a run list.
  const auto list = runs({true, false, false, true});
  EXPECT_EQ(visual_run_order(std::span(list).subspan(1, 2), true), (std::vector<std::size_t>{0, 1}));
}

std::u32string display(std::string_view text) {
  return arabic_display_form(unicode::decode_utf8(text));
}

TEST(ArabicShaping, JoiningFormsDrawnRightToLeft) {
  EXPECT_EQ(shape_arabic(unicode::decode_utf8(kHello)),
            (std::u32string{0xFEE3, 0xFEAE, 0xFEA3, 0xFE92, 0xFE8E}));
  EXPECT_EQ(display(kHello), (std::u32string{0xFE8E, 0xFE92, 0xFEA3, 0xFEAE, 0xFEE3}));
  // Lam and alef become one ligature; "سلام" is seen, ligature, meem-final... right to left.
  EXPECT_EQ(display("\u0633\u0644\u0627\u0645"), (std::u32string{0xFEE1, 0xFEFC, 0xFEB3}));
  // A mark stays with its letter; the letters still join across it.
  EXPECT_EQ(display("\u0628\u064E\u062A"), (std::u32string{0xFE96, 0xFE91, 0x064E}));
}

TEST(ArabicShaping, OnlyArabicStretchesTurn) {
  EXPECT_EQ(display("ab \u0628\u062A 12 \u0661\u0662"),
            (std::u32string{U'a', U'b', U' ', 0xFE96, 0xFE91, U' ', U'1', U'2', U' ', 0x0661, 0x0662}));
  // Marks of direction and joiners draw nothing.
  EXPECT_EQ(display("\u200Fa\u200E\uFEFF"), U"a");
  // A zero-width non-joiner keeps the letters apart.
  EXPECT_EQ(display("\u0628\u200C\u062A"), (std::u32string{0xFE95, 0xFE8F}));
  EXPECT_EQ(display(""), U"");
}

// One line as a left-to-right layout draws it: the runs in the order the
// paragraph reads them, each Arabic run shaped and turned, brackets among
// Arabic mirrored, digits and Latin in their own order.
TEST(BidiDisplayForm, PutsTheRunsInReadingOrder) {
  const std::u32string beh_teh = display("\u0628\u062A");  // "بت" as drawn
  struct Case {
    const char* name;
    std::string_view text;
    bool rtl;
    std::u32string drawn;
  };
  const Case cases[] = {
      {"ArabicThenNumber", "\u0628\u062A 12", true, U"12 " + beh_teh},
      {"TheSameLeftToRight", "\u0628\u062A 12", false, beh_teh + U" 12"},
      {"TwoWordsSwap", "\u0628\u062A \u0645\u0631\u062D\u0628\u0627", true, display(kHello) + U" " + beh_teh},
      {"BracketsMirrored", "(\u0628\u062A)", true, U"(" + beh_teh + U")"},
      {"PercentAtTheEndGoesLeft", "50%", true, U"%50"},
      {"QuestionMarkOfALatinNameGoesLeft", "\u0628\u062A Vakro Photo\u061F", true,
       U"\u061FVakro Photo " + beh_teh},
      {"LatinAloneKeepsItsOrder", "Vakro Photo 1.0", true, U"Vakro Photo 1.0"},
      {"MarksOfDirectionDrawNothing", "\u200F\u0628\u062A", true, beh_teh},
      {"Empty", "", true, U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bidi_display_form(unicode::decode_utf8(c.text), c.rtl), c.drawn);
  }
}

}  // namespace
}  // namespace vakro::text
