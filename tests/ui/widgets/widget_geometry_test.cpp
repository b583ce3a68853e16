// The widgets' sizes, colours and row breaking as pure functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/named_rows.h"
#include "ui/widgets/app_name.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui {
namespace {

using rows::PrintTo;
using rows::row_name;

// Stands for a paragraph with no width limit.
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- row breaking ----

BidiItem word(float width, bool rtl = false) {
  // The flags come first: whether the item is a space, then whether it runs right to left.
  return {false, rtl, width};
}
BidiItem space(bool rtl = false) {
  // Every space is 4 wide, which the sums in the rows below rely on.
  return {true, rtl, 4};
}

// One paragraph with its direction and width limit, and the rows it must break into.
struct BreakRow {
  std::string_view name;
  std::vector<BidiItem> items;
  bool rtl;
  float max_width;
  // Half-open index ranges into the items: {0, 2} holds items 0 and 1.
  std::vector<std::pair<std::size_t, std::size_t>> rows;
};

class Breaking : public ::testing::TestWithParam<BreakRow> {};

TEST_P(Breaking, RowsBreakAtSpacesOfTheParagraphsDirection) {
  const BreakRow& row = GetParam();
  // Copied into pairs so that the whole result can be compared with the row in one step.
  std::vector<std::pair<std::size_t, std::size_t>> got;
  for (const BidiRowRange range : break_bidi_rows(row.items, row.rtl, row.max_width)) {
    got.emplace_back(range.begin, range.end);
  }
  EXPECT_EQ(got, row.rows);
}

// A break falls after a space, which stays at the end of the row it closes: 40 + 4 + 57 = 101 is
// over 100, so the rows are {0, 2} and {2, 3}. A space against the paragraph's direction offers no
// break, so 80 + 4 + 80 = 164 stays whole. A 500 wide word overflows a row of its own instead of
// being split, and an empty paragraph still gives one row, {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Bidi, Breaking,
    ::testing::Values(
        BreakRow{"EmptyParagraphIsOneRow", {}, false, 100, {{0, 0}}},
        BreakRow{"UnlimitedIsOneRow", {word(50), space(), word(50)}, false, kInf, {{0, 3}}},
        // 40 + 4 + 56 = 100 exactly: not broken.
        BreakRow{"ExactlyTheLimitStays", {word(40), space(), word(56)}, false, 100, {{0, 3}}},
        BreakRow{"OverTheLimitBreaks", {word(40), space(), word(57)}, false, 100, {{0, 2}, {2, 3}}},
        // English words in an Arabic paragraph: their space is left-to-right.
        BreakRow{"OppositeSpaceIsNoBreak", {word(80), space(false), word(80)}, true, 100, {{0, 3}}},
        BreakRow{"WideWordGetsItsOwnRow",
                 {word(10), space(), word(500), space(), word(10)},
                 false,
                 100,
                 {{0, 2}, {2, 4}, {4, 5}}},
        BreakRow{"LeadingSpacesNeverMakeARow", {space(), space(), word(500)}, false, 100, {{0, 3}}}),
    row_name<BreakRow>);

TEST(Bidi, RowSpacesAtBothEndsDropped) {
  // Spaces at both ends and one in the middle. The middle one runs the other way and must stay,
  // since trimming works only inward from the ends.
  const std::vector<BidiItem> items{space(), word(5), space(true), word(5), space()};
  const BidiRowRange kept = trim_row_spaces(items, {0, 5});
  EXPECT_EQ(kept.begin, 1u);
  EXPECT_EQ(kept.end, 4u);
  // A row of nothing but spaces trims to an empty range. Only its length is checked, as where it
  // lies is left open.
  EXPECT_EQ(trim_row_spaces(items, {0, 1}).end - trim_row_spaces(items, {0, 1}).begin, 0u);
}

TEST(Bidi, AlignedLeftEdges) {
  // The rectangle is 100 wide and the text 40, which leaves 60 to share out: none before the text
  // on the left, 30 in the centre (10 + 30 = 40) and all of it on the right (10 + 60 = 70).
  const Rect rect{{10, 0}, {110, 20}};
  EXPECT_EQ(aligned_left(rect, 40, Align::Left), 10);
  EXPECT_EQ(aligned_left(rect, 40, Align::Center), 40);
  EXPECT_EQ(aligned_left(rect, 40, Align::Right), 70);
}

// ---- labels and buttons ----

TEST(BidiLabel, SizeFollowsTheWrapWidth) {
  // The wrap width never falls below 10, even when the space left over is negative.
  EXPECT_EQ(label_wrap_width(3), 10);
  EXPECT_EQ(label_wrap_width(-5), 10);
  EXPECT_EQ(label_wrap_width(250), 250);
  // Centred text takes the full wrap width, 200 for a text of 30, so that it has room to be
  // centred in. Other alignments take the text's own width, capped at the wrap width: 230 becomes
  // 200. The height is the text's own in each case.
  EXPECT_EQ(bidi_label_size({30, 18}, 200, Align::Center), (Vec2{200, 18}));
  EXPECT_EQ(bidi_label_size({30, 18}, 200, Align::Right), (Vec2{30, 18}));
  EXPECT_EQ(bidi_label_size({230, 36}, 200, Align::Left), (Vec2{200, 36}));
}

TEST(BidiButton, SizeAndAccentFill) {
  Spacing spacing;
  // Padding counts on both sides, so it adds 12 to the width and 6 to the height before the
  // minimums apply.
  spacing.button_padding = {6, 3};
  spacing.interact_size = {40, 24};
  // 30 + 12 = 42 wide. The height of 14 + 6 = 20 is raised to the interactive 24.
  EXPECT_EQ(bidi_button_size({30, 14}, spacing, 0, 0), (Vec2{42, 24}));
  // The last two arguments are the minimum width and height. 80 beats 42, while 20 + 6 = 26 is
  // already above 24.
  EXPECT_EQ(bidi_button_size({30, 20}, spacing, 80, 0), (Vec2{80, 26}));
  // A negative minimum has no effect, so the width stays 42; the minimum height of 40 wins over
  // 24.
  EXPECT_EQ(bidi_button_size({30, 14}, spacing, -50, 40), (Vec2{42, 40}));
  // An Arabic line taller than the family's is padded as any other: the
  // style's interactive height holds it, or the button grows with it.
  EXPECT_EQ(bidi_button_size({30, 16}, spacing, 0, 0), (Vec2{42, 24}));
  EXPECT_EQ(bidi_button_size({30, 26}, spacing, 0, 0), (Vec2{42, 32}));
  // The minimum height applies to the padded button, not to its text: 30 + 6 = 36 is already above
  // 30.
  EXPECT_EQ(bidi_button_size({30, 30}, spacing, 0, 30), (Vec2{42, 36}));
  EXPECT_EQ(accent_fill(true, true), (Colour{2, 112, 169, 217}));
  EXPECT_EQ(accent_fill(false, true), (Colour{14, 154, 223, 255}));
  EXPECT_EQ(accent_fill(false, false), (Colour{2, 132, 199, 255}));
}

TEST(MultilineLabel, LinesAndTheirDirections) {
  // Mixes CRLF and LF endings, a line holding only a space and an ideographic space, which counts
  // as blank, and lines that start with signs or digits before any letter.
  const std::string text = "Open\r\n\u0641\u062A\u062D\n \u3000\n\u05E9\u05DC\n-- 12 --\n(\u00E9) \u0641\n";
  const std::vector<LabelLine> english = label_lines(text, false);
  // An assertion that stops the test, because the lines below index up to 4.
  ASSERT_EQ(english.size(), 5u);  // the blank line takes no room; the final LF makes no line
  // The CR of a CRLF ending is not part of the line's text.
  EXPECT_EQ(english[0].text, "Open");
  EXPECT_FALSE(english[0].rtl);
  EXPECT_TRUE(english[1].rtl);   // Arabic
  EXPECT_TRUE(english[2].rtl);   // Hebrew, though its letters are left-to-right in the run order
  EXPECT_FALSE(english[3].rtl);  // no letters: the interface's
  EXPECT_FALSE(english[4].rtl);  // the first letter decides
  // The same line without letters turns right to left once the interface does.
  EXPECT_TRUE(label_lines(text, true)[3].rtl);
}

TEST(EllipsizedLabel, PiecesDroppedFromTheLeft) {
  // 10 + 20 = 30 fits the limit exactly. The ellipsis width of 5 is not counted while nothing is
  // cut.
  EXPECT_FALSE(ellipsize_from_left({10, 20}, 5, 30).cut);
  // 60 is over 56. Without the first piece, and with the ellipsis, it is 20 + 30 + 5 = 55, which
  // fits.
  const Ellipsized one = ellipsize_from_left({10, 20, 30}, 5, 56);
  EXPECT_TRUE(one.cut);
  EXPECT_EQ(one.dropped, 1u);
  // 55 no longer fits in 52, so a second piece goes and 30 + 5 = 35 remains.
  EXPECT_EQ(ellipsize_from_left({10, 20, 30}, 5, 52).dropped, 2u);
  // Narrower than the ellipsis itself: every piece is dropped, and the count stops at the number
  // of pieces.
  EXPECT_EQ(ellipsize_from_left({10, 20, 30}, 5, 2).dropped, 3u);
}

// ---- the widget family ----

struct LookRow {
  // One state of a button, given by kind, palette, enabled and hovered, followed by the three
  // colours it must be drawn in.
  std::string_view name;
  ButtonKind kind;
  bool dark;
  bool enabled;
  bool hovered;
  Colour fill;
  // Empty means that no outline is drawn, as for every filled button in the table.
  std::optional<Colour> outline;
  Colour text;
};

class PrimaryButtonLook : public ::testing::TestWithParam<LookRow> {};

TEST_P(PrimaryButtonLook, Colours) {
  const LookRow& row = GetParam();
  const ButtonLook look =
      primary_button_look(row.kind, row.enabled, row.hovered, row.dark ? kDarkPalette : kLightPalette);
  EXPECT_EQ(look, (ButtonLook{row.fill, row.outline, row.text}));
}

// A hovered fill is drawn at 0.8 strength, so an alpha of 255 becomes 204, while its text keeps
// full strength. A disabled button has fill, outline and text all at 0.5, where 127.5 rounds to
// 128. PrimaryDisabledDark is also hovered, which shows that disabled is decided first.
INSTANTIATE_TEST_SUITE_P(Widgets, PrimaryButtonLook,
                         ::testing::Values(LookRow{"PrimaryHoveredDark",
                                                   ButtonKind::Primary,
                                                   true,
                                                   true,
                                                   true,
                                                   {204, 204, 204, 204},
                                                   {},
                                                   kDarkPalette.on_primary},
                                           LookRow{"PrimaryHoveredLight",
                                                   ButtonKind::Primary,
                                                   false,
                                                   true,
                                                   true,
                                                   Colour::premultiplied(0x0D0D10, 204),
                                                   {},
                                                   kLightPalette.on_primary},
                                           LookRow{"DangerHoveredDark",
                                                   ButtonKind::Danger,
                                                   true,
                                                   true,
                                                   true,
                                                   Colour::premultiplied(0xCC4E47, 204),
                                                   {},
                                                   Colour::white()},
                                           LookRow{"DangerHoveredLight",
                                                   ButtonKind::Danger,
                                                   false,
                                                   true,
                                                   true,
                                                   Colour::premultiplied(0x8F1E18, 204),
                                                   {},
                                                   Colour::white()},
                                           // Disabled: half strength, and hovering changes nothing.
                                           LookRow{"PrimaryDisabledDark",
                                                   ButtonKind::Primary,
                                                   true,
                                                   false,
                                                   true,
                                                   {128, 128, 128, 128},
                                                   {},
                                                   scale_colour(kDarkPalette.on_primary, 0.5)},
                                           LookRow{"PrimaryDisabledLight",
                                                   ButtonKind::Primary,
                                                   false,
                                                   false,
                                                   false,
                                                   Colour::premultiplied(0x08080A, 128),
                                                   {},
                                                   scale_colour(kLightPalette.on_primary, 0.5)},
                                           LookRow{"SecondaryResting", ButtonKind::Secondary, true, true,
                                                   false, kDarkPalette.background, kDarkPalette.border_strong,
                                                   kDarkPalette.text},
                                           LookRow{"SecondaryDisabled", ButtonKind::Secondary, false, false,
                                                   false, scale_colour(kLightPalette.background, 0.5),
                                                   scale_colour(kLightPalette.border_strong, 0.5),
                                                   scale_colour(kLightPalette.text, 0.5)},
                                           // A hovered Secondary is a resting Primary.
                                           LookRow{"SecondaryHovered",
                                                   ButtonKind::Secondary,
                                                   true,
                                                   true,
                                                   true,
                                                   kDarkPalette.primary_fill,
                                                   {},
                                                   kDarkPalette.on_primary}),
                         row_name<LookRow>);

TEST(Widgets, ColourScalingRoundsHalfUp) {
  EXPECT_EQ(scale_colour({255, 1, 3, 0}, 0.5), (Colour{128, 1, 2, 0}));  // 127.5 → 128, 0.5 → 1, 1.5 → 2
  // The alpha is scaled along with the colour channels, as premultiplied colours require: 255 ×
  // 0.8 = 204 in all four.
  EXPECT_EQ(scale_colour({255, 255, 255, 255}, 0.8), (Colour{204, 204, 204, 204}));
  EXPECT_EQ(scale_colour(kDarkPalette.on_primary, 0.6), (Colour{7, 7, 7, 153}));
  EXPECT_EQ(scale_colour(kLightPalette.on_primary, 0.6), Colour::premultiplied(0x91918F, 153));
  // A factor above 1 is held at the top of the range: 200 × 2 = 400 becomes 255, and so does the
  // alpha.
  EXPECT_EQ(scale_colour({200, 0, 0, 255}, 2.0), (Colour{255, 0, 0, 255}));
}

TEST(Widgets, PrimaryButtonSize) {
  // With no text, what remains is the padding of 32 in the width and the button's height of 34.
  EXPECT_EQ(primary_button_size({0, 0}, 0), (Vec2{32, 34}));
  EXPECT_EQ(primary_button_size({50, 14}, 60), (Vec2{82, 34}));  // a minimum below the text has no effect
  // The minimum covers the whole button, padding included: 110 replaces 50 + 32 = 82.
  EXPECT_EQ(primary_button_size({50, 14}, 110), (Vec2{110, 34}));
  // A minimum that is not a number counts as none. Every ordered comparison with NaN is false, so
  // the order of the operands in a maximum decides whether it would spread into the size.
  EXPECT_EQ(primary_button_size({50, 14}, std::nanf("")), (Vec2{82, 34}));
}

TEST(Widgets, IconAndToolbarButtonLooks) {
  const ThemePalette& p = kDarkPalette;
  // Busy: spinner, no fill even while hovered.
  EXPECT_EQ(glyph_icon_button_look(true, true, p), (IconButtonLook{{}, {}, p.text_muted, true}));
  // Not busy but hovered: the filled look, with the icon in the colour meant for that fill.
  EXPECT_EQ(glyph_icon_button_look(true, false, p),
            (IconButtonLook{p.primary_fill, {}, p.on_primary, false}));
  // At rest this button has an outline and no fill.
  EXPECT_EQ(square_icon_button_look(false, p), (IconButtonLook{{}, p.border, p.text_muted, false}));
  EXPECT_EQ(toolbar_text_button_look(false, true, p), (ToolbarButtonLook{p.primary_fill, p.on_primary}));
  EXPECT_EQ(toolbar_text_button_look(false, false, p), (ToolbarButtonLook{{}, p.text_muted}));
  // The box is centred in the rectangle, around (50, 15), and adds 6 at each side of the text and
  // 3 above and below: 40 + 12 = 52 wide and 14 + 6 = 20 high.
  EXPECT_EQ(toolbar_box({{0, 0}, {100, 30}}, {40, 14}), (Rect{{24, 5}, {76, 25}}));
  // Two bars, each 2.5 wide and 10 high, mirrored about the centre with 3.5 between them: 48.25 to
  // 51.75.
  const auto [left, right] = pause_bars({50, 50});
  EXPECT_EQ(left, (Rect{{45.75f, 45}, {48.25f, 55}}));
  EXPECT_EQ(right, (Rect{{51.75f, 45}, {54.25f, 55}}));
}

// ---- progress bar and chips ----

struct FillRow {
  // One state of the progress bar and the pieces that must be filled. Pieces are listed in the
  // order they are returned, so a wrapped sweep names its right end first.
  std::string_view name;
  // Empty means that the progress is unknown; the phase then places a moving sweep.
  std::optional<float> fraction;
  double phase;
  std::vector<std::pair<float, float>> pieces;  // x spans on a track from 100 to 300
};

class ProgressFill : public ::testing::TestWithParam<FillRow> {};

TEST_P(ProgressFill, Pieces) {
  const FillRow& row = GetParam();
  std::vector<std::pair<float, float>> got;
  // The track is 200 wide, so a fraction of 0.5 ends at 100 + 100 = 200.
  for (const Rect& r : progress_fill({{100, 30}, {300, 34}}, row.fraction, row.phase)) {
    // Each piece keeps the full height of the track; only the x span varies.
    EXPECT_EQ(r.min.y, 30);
    EXPECT_EQ(r.max.y, 34);
    got.emplace_back(r.min.x, r.max.x);
  }
  // Stops here on a different count, since the loop below indexes both lists together.
  ASSERT_EQ(got.size(), row.pieces.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, row.pieces[i].first, 1e-3);
    EXPECT_NEAR(got[i].second, row.pieces[i].second, 1e-3);
  }
}

// The sweep is 0.3 of the track, 60 wide, and starts at the phase. At 0.25 it runs from 150 to
// 210. At 0.9 it would run from 280 to 340, so the 40 past the end come back at the start as 100
// to 140. Known fractions are held between 0 and 1, and one that is not a number fills nothing.
INSTANTIATE_TEST_SUITE_P(Widgets, ProgressFill,
                         ::testing::Values(FillRow{"BelowZeroFillsNothing", -1.0f, 0, {}},
                                           FillRow{"AboveOneFillsAll", 2.0f, 0, {{100, 300}}},
                                           FillRow{"Half", 0.5f, 0, {{100, 200}}},
                                           FillRow{"NotANumberFillsNothing", std::nanf(""), 0, {}},
                                           // The last 0.1 of the width and the first 0.2.
                                           FillRow{"SweepWraps", std::nullopt, 0.9, {{280, 300}, {100, 140}}},
                                           FillRow{"SweepInside", std::nullopt, 0.25, {{150, 210}}}),
                         row_name<FillRow>);

TEST(Widgets, SweepPhase) {
  EXPECT_NEAR(sweep_phase(0), 0, 1e-9);
  EXPECT_NEAR(sweep_phase(1.25), 0, 1e-9);  // one sweep takes 1.25 s
  // 2.0 / 1.25 = 1.6 sweeps, of which only the part after the last whole one counts.
  EXPECT_NEAR(sweep_phase(2.0), 0.6, 1e-9);
}

TEST(Widgets, ChipLooks) {
  const ThemePalette& p = kDarkPalette;
  // The base chip that the others are copied from. It has a count of 0 and a count_tone of 1,
  // which draws a count above zero in the chip's own colour, given last.
  const SegmentChip counted{1, "Updates", "", 0, 1, Colour{1, 2, 3, 255}};
  EXPECT_EQ(chip_look(counted, false, false, p), (ChipLook{{}, p.text_muted, p.text_faint}));  // zero: faint
  SegmentChip three = counted;
  three.count = 3;
  // Hovered but not selected: a surface fill, stronger text and the count in its own colour.
  EXPECT_EQ(chip_look(three, false, true, p), (ChipLook{p.surface, p.text_strong, Colour{1, 2, 3, 255}}));
  // Selected wins over hovered, and the count gives up its own colour for the text colour at 0.6
  // strength, the same {7, 7, 7, 153} as in the scaling test.
  EXPECT_EQ(chip_look(three, true, true, p), (ChipLook{p.primary_fill, p.on_primary, Colour{7, 7, 7, 153}}));
  SegmentChip plain = three;
  // Tone 0 draws the count faint, even when it is not zero.
  plain.count_tone = 0;
  EXPECT_EQ(chip_look(plain, false, false, p).count, p.text_faint);
  SegmentChip none = three;
  // Tone 2 shows no count at all, though the chip still holds 3. The accessibility label below
  // leaves it out too, so what is read aloud matches what is drawn.
  none.count_tone = 2;
  EXPECT_EQ(chip_look(none, true, false, p).count, std::nullopt);
  EXPECT_EQ(chip_accessibility_label(three), "Updates 3");
  EXPECT_EQ(chip_accessibility_label(none), "Updates");
  // 40 + 24 of padding = 64. A count adds its own width and a gap of 8: 64 + 10 + 8 = 82.
  EXPECT_EQ(chip_width(40, std::nullopt), 64);
  EXPECT_EQ(chip_width(40, 10.0f), 82);
}

TEST(Widgets, SocialIconsByExactName) {
  for (const std::string_view name : {"X", "Instagram", "YouTube", "LinkedIn", "TikTok"}) {
    const auto icon = social_icon(name);
    // Stops the test on a missing icon, because the lines below dereference it.
    ASSERT_TRUE(icon.has_value()) << name;
    EXPECT_TRUE(icon->uri.starts_with("bytes://../../../assets/social/"));
    EXPECT_TRUE(as_text(icon->bytes).find("#ffffff") != std::string_view::npos) << name;
  }
  // The match is exact in case too, and an unknown name gives no icon instead of a substitute.
  EXPECT_FALSE(social_icon("youtube").has_value());
  EXPECT_FALSE(social_icon("Mastodon").has_value());
}

// ---- rows of facts and product names ----

TEST(ReadingDirection, FactsSplitKeepingEmptyPieces) {
  EXPECT_EQ(split_facts("2.1.0"), (std::vector<std::string_view>{"2.1.0"}));
  // The separator is the middle dot with a space on each side. One at the very end still leaves an
  // empty last piece, so there is one more piece than there are separators.
  EXPECT_EQ(split_facts("a \u00B7 b \u00B7 "), (std::vector<std::string_view>{"a", "b", ""}));
  // An empty string is one empty piece, not an empty list.
  EXPECT_EQ(split_facts(""), (std::vector<std::string_view>{""}));
}

TEST(AppName, SuffixInTheThemesShade) {
  EXPECT_EQ(split_app_name("PhotoVorn"), (AppNameParts{"Photo", "Vorn"}));
  // Only a name that ends in the suffix is split; any other comes back whole with no second part.
  EXPECT_EQ(split_app_name("Vakro Photo"), (AppNameParts{"Vakro Photo", std::nullopt}));
  // A name that is nothing but the suffix has an empty first part.
  EXPECT_EQ(split_app_name("Vorn"), (AppNameParts{"", "Vorn"}));
  catalog::KnownProduct product;
  // Two shades as red, green and blue bytes. The flag below picks the first when false and the
  // second when true, and the alpha is always filled in as 255.
  product.badge_colours = {{{0x19, 0x4B, 0x82}, {0x82, 0xBE, 0xFF}}};
  EXPECT_EQ(app_suffix_colour(product, false), (Colour{0x19, 0x4B, 0x82, 255}));
  EXPECT_EQ(app_suffix_colour(product, true), (Colour{0x82, 0xBE, 0xFF, 255}));
  // The spacing follows the font size at -0.03 of it: 22 × -0.03 = -0.66, which draws the letters
  // closer together.
  EXPECT_FLOAT_EQ(app_name_letter_spacing(22), -0.66f);
}

}  // namespace
}  // namespace vakro::ui
