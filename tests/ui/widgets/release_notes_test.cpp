// Release notes and text blocks: the parsers as tables of named inputs,
// the painters drawn headless and read back through the accessibility
// record, the draw lists' colours and the addresses they opened.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/language.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/theme.h"
#include "ui/widgets/area.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/release_notes_text.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui {
namespace {

using Kind = NoteLine::Kind;
using BlockKind = NoteBlock::Kind;

// The level is not kept: two and three hashes give equal lines.
NoteLine heading(std::string text) {
  return {Kind::Heading, std::move(text), std::nullopt};
}
// A bullet without an address has no link at all, which is not equal to an empty one.
NoteLine bullet(std::string text, std::optional<std::string> link = std::nullopt) {
  return {Kind::Bullet, std::move(text), std::move(link)};
}
// The text stays empty, since the painter supplies the wording. The link is set even when the
// notes give no address, and is then an empty string.
NoteLine changelog(std::string link) {
  return {Kind::Changelog, {}, std::move(link)};
}
NoteLine plain(std::string text) {
  return {Kind::Plain, std::move(text), std::nullopt};
}
// An empty line between others is kept as a line of its own.
NoteLine blank() {
  return {Kind::Blank, {}, std::nullopt};
}

// ---- notes ----

constexpr std::string_view kHeadingTwo = "## Fixes";
constexpr std::string_view kHeadingThree = "### Fixes";
// Counts as a heading with empty text, whereas a dash alone stays plain text.
constexpr std::string_view kHashAlone = "#";
constexpr std::string_view kDashBullet = "- a";
constexpr std::string_view kStarBullet = "* a";
// Without a space after the mark the line is no bullet, and the mark stays in the text.
constexpr std::string_view kDashGlued = "-a";
constexpr std::string_view kStarGlued = "*a";
constexpr std::string_view kDashAlone = "-";
// Spaces around the line are dropped before the mark is looked for, and none are left at the end
// of the text.
constexpr std::string_view kIndentedBullet = "   - a  ";
constexpr std::string_view kPullRequest = "* Fix in https://h/o/r/pull/42";
constexpr std::string_view kAddressEndsInSlash = "* Fix in https://h/o/r/pull/";
// An address must run to the end of the line without a space; otherwise the whole text is kept and
// no link is made.
constexpr std::string_view kSpaceAfterAddress = "* a in https://h/x y";
// Nothing is split off here, although the last address taken alone would do.
constexpr std::string_view kTwoMarkers = "* a in https://h/1 in https://h/2";
// The second space after the dash belongs to the marker before the address, which leaves an empty
// text and a link.
constexpr std::string_view kMarkerWithoutText = "-  in https://h/o/r/pull/7";
constexpr std::string_view kChangelog = "**Full Changelog**: https://h/o/r/compare/v1...v2";
// The colon makes it a changelog line even with no address after it.
constexpr std::string_view kChangelogWithoutAddress = "**Full Changelog**:";
constexpr std::string_view kChangelogWithoutColon = "**Full Changelog** https://h/o/r/compare/v1...v2";
// A space is needed between the colon and the address; without it the line is plain text, as it is
// without the colon.
constexpr std::string_view kChangelogGlued = "**Full Changelog**:https://h/";
// Inline marks are not interpreted; the line comes back character for character.
constexpr std::string_view kEmphasis = "Some **bold** and _slanted_ [link](https://h/)";
// Gives four lines, the blank one included. No carriage return is left in the texts, and the final
// line end adds no fifth line.
constexpr std::string_view kCrLf = "## A\r\n- b\r\n\r\nc\r\n";
// Notes of white space alone give an empty list, not a list of blank lines; the painter's test for
// blank notes uses this text too.
constexpr std::string_view kBlankNotes = " \n\t\r\n  ";
constexpr std::string_view kEmpty = "";

struct NotesCase {
  std::string_view name;
  std::string_view notes;
  std::vector<NoteLine> lines;
};

// Each line of the notes gives one NoteLine, so lines are not joined as they are in text blocks.
// The names in the table tell which case failed.
TEST(ReleaseNotesParse, LinesBecomeHeadingsBulletsLinksAndPlainText) {
  const std::vector<NotesCase> cases{
      {"heading two", kHeadingTwo, {heading("Fixes")}},
      {"heading three", kHeadingThree, {heading("Fixes")}},
      {"hash alone", kHashAlone, {heading("")}},
      {"dash bullet", kDashBullet, {bullet("a")}},
      {"star bullet", kStarBullet, {bullet("a")}},
      {"dash glued", kDashGlued, {plain("-a")}},
      {"star glued", kStarGlued, {plain("*a")}},
      {"dash alone", kDashAlone, {plain("-")}},
      {"indented bullet", kIndentedBullet, {bullet("a")}},
      {"pull request", kPullRequest, {bullet("Fix", "https://h/o/r/pull/42")}},
      {"address ends in slash", kAddressEndsInSlash, {bullet("Fix", "https://h/o/r/pull/")}},
      {"space after address", kSpaceAfterAddress, {bullet("a in https://h/x y")}},
      {"two markers", kTwoMarkers, {bullet("a in https://h/1 in https://h/2")}},
      {"marker without text", kMarkerWithoutText, {bullet("", "https://h/o/r/pull/7")}},
      {"changelog", kChangelog, {changelog("https://h/o/r/compare/v1...v2")}},
      {"changelog without address", kChangelogWithoutAddress, {changelog("")}},
      {"changelog without colon", kChangelogWithoutColon, {plain(std::string(kChangelogWithoutColon))}},
      {"changelog glued", kChangelogGlued, {plain(std::string(kChangelogGlued))}},
      {"emphasis as written", kEmphasis, {plain(std::string(kEmphasis))}},
      {"CR LF", kCrLf, {heading("A"), bullet("b"), blank(), plain("c")}},
      {"blank notes", kBlankNotes, {}},
      {"empty", kEmpty, {}},
  };
  for (const NotesCase& c : cases) {
    EXPECT_EQ(parse_release_notes(c.notes), c.lines) << c.name;
  }
}

TEST(ReleaseNotesParse, PullLinkLabelIsTheLastSegment) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"https://h/o/r/pull/42", "#42"},
      {"https://h/o/r/pull/", "#"},
      {"https://h", "#h"},
      {"", "#"},
  };
  for (const auto& [address, label] : cases) EXPECT_EQ(pull_link_label(address), label) << address;
}

TEST(ReleaseNotesParse, NotesOfOneMebibyteAreReadWhole) {
  // Four lines in 70 bytes: a bullet with a link, a heading, a blank and plain text, with both
  // kinds of line end.
  const std::string_view pattern =
      "* Fix number one in https://h/o/r/pull/1\r\n## Heading\n\nplain text line\n";
  std::string notes;
  while (notes.size() < (1u << 20)) notes += pattern;
  const std::vector<NoteLine> lines = parse_release_notes(notes);
  // The notes are whole copies of the pattern, so the division is exact: 14980 copies pass one
  // mebibyte and make 59920 lines.
  ASSERT_EQ(lines.size(), notes.size() / pattern.size() * 4);
  EXPECT_EQ(lines.front(), bullet("Fix number one", "https://h/o/r/pull/1"));
  // The last line shows that the end of the text was read, not merely counted.
  EXPECT_EQ(lines.back(), plain("plain text line"));
}

// ---- text blocks ----

NoteBlock block(BlockKind kind, std::string text) {
  // Unlike a NoteLine, a block carries no link.
  return {kind, std::move(text)};
}

constexpr std::string_view kThreeLines = "one\ntwo\nthree";
constexpr std::string_view kBlankBetween = "one\n\ntwo";
// Any run of blank lines ends a paragraph once; no empty blocks appear.
constexpr std::string_view kManyBlanks = "A\n\n\n\nB";
// A star makes a bullet in release notes, but here only the dash does.
constexpr std::string_view kStarLine = "* x";
// Headings have two levels here, so three hashes stay in the text.
constexpr std::string_view kThreeHashes = "### x";
// The line after the bullet starts a paragraph of its own; it does not continue the bullet.
constexpr std::string_view kEveryKind = "# Title\n## Part\n- point\nrest";
constexpr std::string_view kHeadingEndsParagraph = "text\n# Title\nmore";
// Each line is trimmed before it is joined, so a and b end up with a single space between them.
constexpr std::string_view kCrLfBlocks = "a \r\n b\r\n\r\n- c \r\n";
// No mark is followed by a space, so the three lines count as text and join into one paragraph.
constexpr std::string_view kGluedMarks = "##x\n-x\n#x";
constexpr std::string_view kOnlyBlanks = " \n\r\n\t";

struct BlocksCase {
  std::string_view name;
  std::string_view text;
  std::vector<NoteBlock> blocks;
};

// Lines of text join with a space until a blank line, a heading or a bullet ends the paragraph.
TEST(TextBlocksParse, LinesBecomeParagraphsHeadingsAndBullets) {
  const std::vector<BlocksCase> cases{
      {"three lines", kThreeLines, {block(BlockKind::Paragraph, "one two three")}},
      {"blank between",
       kBlankBetween,
       {block(BlockKind::Paragraph, "one"), block(BlockKind::Paragraph, "two")}},
      {"many blanks", kManyBlanks, {block(BlockKind::Paragraph, "A"), block(BlockKind::Paragraph, "B")}},
      {"star line", kStarLine, {block(BlockKind::Paragraph, "* x")}},
      {"three hashes", kThreeHashes, {block(BlockKind::Paragraph, "### x")}},
      {"every kind",
       kEveryKind,
       {block(BlockKind::Heading1, "Title"), block(BlockKind::Heading2, "Part"),
        block(BlockKind::Bullet, "point"), block(BlockKind::Paragraph, "rest")}},
      {"heading ends paragraph",
       kHeadingEndsParagraph,
       {block(BlockKind::Paragraph, "text"), block(BlockKind::Heading1, "Title"),
        block(BlockKind::Paragraph, "more")}},
      {"CR LF", kCrLfBlocks, {block(BlockKind::Paragraph, "a b"), block(BlockKind::Bullet, "c")}},
      {"glued marks", kGluedMarks, {block(BlockKind::Paragraph, "##x -x #x")}},
      {"only blanks", kOnlyBlanks, {}},
      {"empty", kEmpty, {}},
  };
  for (const BlocksCase& c : cases) {
    EXPECT_EQ(parse_text_blocks(c.text), c.blocks) << c.name;
  }
}

// ---- painters ----

PointerButtonEvent button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.button = PointerButton::Primary;
  event.pressed = pressed;
  return event;
}

// Makes presses and releases alike; a keystroke in these tests sends both in one pass.
KeyEvent key(int code, bool pressed) {
  KeyEvent event;
  event.key = code;
  event.pressed = pressed;
  return event;
}

// Tests draw through run, then check where widgets lie and what they say in the accessibility
// record, colours in the draw data, and addresses in the context's list of opened ones.
class NotesPainters : public ::testing::Test {
 protected:
  NotesPainters() : context_(GuiContext::create()), driver_(context_) {
    install_fonts(*context_, nullptr);
    // The colour checks compare with the dark palette, so the theme is fixed here.
    apply_theme(*context_, settings::ThemeChoice::Dark);
    driver_.run({});  // builds the atlas
  }
  // The language is set outside the fixture's own members and would carry over to the next test,
  // so it goes back to English.
  ~NotesPainters() override { text::set_language(text::english()); }

  // Twice: the second pass draws with the fonts the first asked for.
  ImDrawData& run(const std::function<void(Ui&)>& draw) {
    driver_.run(draw);
    return driver_.run(draw);
  }
  // Takes a position read from an earlier pass, so `draw` must lay the widget out in the same
  // place again. Move, press and release all arrive in one pass, and a second pass follows.
  void click(Vec2 at, const std::function<void(Ui&)>& draw) {
    driver_.run(draw, {PointerMoved{at}, button(at, true), button(at, false)});
    driver_.run(draw);
  }
  // Asks for the type as well as the label, so text that merely reads like a link is not taken for
  // one.
  std::optional<WidgetRecord> record(std::string_view label, WidgetType type) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label && r.type == type) return r;
    }
    return std::nullopt;
  }
  std::vector<WidgetRecord> records(WidgetType type) const {
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.type == type) found.push_back(r);
    }
    return found;
  }
  // Looks through the vertices of every draw list for an exact match. It shows that the colour was
  // used somewhere, not which widget used it.
  static bool painted(const ImDrawData& data, Colour colour) {
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
        if (v.col == colour_to_imgui(colour)) return true;
      }
    }
    return false;
  }

  // Must come before the driver, since members are constructed in the order of declaration.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

constexpr Vec2 kNotesCorner{20, 20};

// Notes drawn in an area of `width` from kNotesCorner.
std::function<void(Ui&)> notes_in(std::string_view notes, float width = 600) {
  // Keeps a view of the notes, not a copy, so their text must live as long as the returned
  // function is used.
  return [notes, width](Ui& ui) {
    Ui area = ui.child(Rect::from_min_size(kNotesCorner, {width, 700}), Direction::TopDown, "notes");
    draw_release_notes(area, notes);
  };
}

constexpr std::string_view kSampleNotes =
    "## Fixes\n"
    "* Fix crash in https://h.example/o/r/pull/42\n"
    "Plain line\n"
    "**Full Changelog**: https://h.example/o/r/compare/v1...v2\n";

TEST_F(NotesPainters, NotesDrawEveryLineInItsPaletteColour) {
  const ImDrawData& data = run(notes_in(kSampleNotes));
  const auto fixes = record("Fixes", WidgetType::Label);
  const auto dot = record("\u2022", WidgetType::Label);
  const auto text = record("Fix crash", WidgetType::Label);
  const auto pull = record("#42", WidgetType::Link);
  const auto line = record("Plain line", WidgetType::Label);
  const auto full = record("Full changelog", WidgetType::Link);
  // All six must be there before their rectangles are read below.
  ASSERT_TRUE(fixes && dot && text && pull && line && full);
  // One row: the bullet, its text and the link side by side.
  EXPECT_LT(dot->rect.max.x, text->rect.min.x);
  EXPECT_LT(text->rect.max.x, pull->rect.min.x);
  // The link's top lies above the text's bottom, so the two overlap in height and the link has not
  // slipped to the next row.
  EXPECT_LT(pull->rect.min.y, text->rect.max.y);
  // Heading above bullet, and below it the plain line above the changelog: the rows keep the order
  // of the notes.
  EXPECT_LT(fixes->rect.max.y, text->rect.min.y);
  EXPECT_LT(line->rect.max.y, full->rect.min.y);
  const ThemePalette& p = kDarkPalette;
  for (const Colour colour : {p.text_strong, p.text_faint, p.text, p.text_muted, p.link}) {
    EXPECT_TRUE(painted(data, colour));
  }
}

TEST_F(NotesPainters, HeadingsOfEveryLevelAreSixteenPointDisplayText) {
  run(notes_in("## Fixes\n### Fixes\n#"));
  std::vector<WidgetRecord> headings;
  for (const WidgetRecord& r : records(WidgetType::Label)) {
    if (r.label == "Fixes") headings.push_back(r);
  }
  ASSERT_EQ(headings.size(), 2u);
  // The expected size is measured by laying out the same word in the display font at 16 points
  // with tightened letter spacing, not written as a number that would change with the font.
  const SharedTextBlock sixteen =
      layout_text_block(*context_, "Fixes", 16, FontFamily::named("display"), -0.32f);
  const SharedTextBlock body = layout_text_block(*context_, "Fixes", 14, FontFamily::proportional(), 0);
  // If 16 point display text and 14 point body text measured the same, the comparison below could
  // not tell them apart.
  ASSERT_NE(sixteen->size, body->size);
  for (const WidgetRecord& r : headings) EXPECT_EQ(r.rect.size(), sixteen->size);
  EXPECT_TRUE(record("", WidgetType::Label));  // the heading of "#" alone
}

TEST_F(NotesPainters, BlankNotesSayNoneWerePublished) {
  run(notes_in(kBlankNotes));
  const auto sentence = record("No notes were published with this release.", WidgetType::Label);
  ASSERT_TRUE(sentence);
  // The sentence is the one thing recorded, so no empty rows or links were drawn beside it.
  EXPECT_EQ(context_->accessibility().size(), 1u);
}

TEST_F(NotesPainters, ALongBulletWrapsInsideTheAreaAndPutsItsLinkBelow) {
  const std::string notes =
      "* A rather long line of text that cannot fit on one row of a narrow area at all in "
      "https://h.example/o/r/pull/42";
  // At 200 wide the sentence cannot stay on one row.
  run(notes_in(notes, 200));
  const auto pull = record("#42", WidgetType::Link);
  ASSERT_TRUE(pull);
  // Wrapping does not split the record: one label holds the full sentence, without the marker
  // before the address.
  const auto text = record("A rather long line of text that cannot fit on one row of a narrow area at all",
                           WidgetType::Label);
  ASSERT_TRUE(text);
  EXPECT_GE(text->rect.min.x, kNotesCorner.x);
  EXPECT_LE(text->rect.max.x, kNotesCorner.x + 200);
  // The link is one row high, so more than twice its height means several rows.
  EXPECT_GT(text->rect.height(), pull->rect.height() * 2);  // wrapped
  EXPECT_GE(pull->rect.min.y, text->rect.max.y);
}

// A link is drawn for every case, but a click opens only the https addresses; other schemes and an
// empty address open nothing.
TEST_F(NotesPainters, LinksOpenOnlyWebAddressesAndAreDrawnWhatever) {
  struct LinkCase {
    std::string_view name;
    std::string_view notes;
    std::string_view label;
    std::vector<std::string> opened;
  };
  const std::vector<LinkCase> cases{
      {"pull request", kPullRequest, "#42", {"https://h/o/r/pull/42"}},
      {"changelog", kChangelog, "Full changelog", {"https://h/o/r/compare/v1...v2"}},
      {"local file", "**Full Changelog**: file:///etc/passwd", "Full changelog", {}},
      {"script", "**Full Changelog**: javascript:alert(1)", "Full changelog", {}},
      {"no address", kChangelogWithoutAddress, "Full changelog", {}},
  };
  for (const LinkCase& c : cases) {
    const auto draw = notes_in(c.notes);
    run(draw);
    const auto link = record(c.label, WidgetType::Link);
    ASSERT_TRUE(link) << c.name;
    // Taking the list empties it. The context is shared by all cases, so without this an address
    // opened earlier could be counted for the wrong one.
    context_->take_opened_urls();
    click(link->rect.center(), draw);
    EXPECT_EQ(context_->take_opened_urls(), c.opened) << c.name;
  }
}

TEST_F(NotesPainters, ALinkTakesTabFocusAndOpensOnEnter) {
  const auto draw = notes_in(kPullRequest);
  run(draw);
  context_->take_opened_urls();
  // One Tab is enough, because the bullet and its text are labels and the link is the first to
  // take focus.
  driver_.run(draw, {key(keys::kTab, true), key(keys::kTab, false)});
  // Enter goes in a later pass, when the link already has the focus.
  driver_.run(draw, {key(keys::kEnter, true), key(keys::kEnter, false)});
  driver_.run(draw);
  EXPECT_EQ(context_->take_opened_urls(), std::vector<std::string>{"https://h/o/r/pull/42"});
}

TEST_F(NotesPainters, OtherNotesInTheNextPassAreReadAfresh) {
  run(notes_in("first notes"));
  ASSERT_TRUE(record("first notes", WidgetType::Label));
  // Drawn under the same area name and in the same place, so lines kept from the first text would
  // show up here.
  run(notes_in("second notes"));
  EXPECT_TRUE(record("second notes", WidgetType::Label));
  EXPECT_FALSE(record("first notes", WidgetType::Label));
}

// Blocks through the reading-direction block, in an area of 600 from x = 100.
constexpr std::string_view kArabicBlocks =
    "# \u0639\u0646\u0648\u0627\u0646\n"
    "## \u0641\u0631\u0639\n"
    "\u0641\u0642\u0631\u0629 \u0623\u0648\u0644\u0649\n"
    "- \u0628\u0646\u062F\n";

// The Arabic text is the same in both rounds and only the Ui's direction changes, so the edge must
// follow that flag and not the script.
TEST_F(NotesPainters, TextBlocksSitAtTheReadingDirectionsEdge) {
  for (const bool arabic : {true, false}) {
    // Spans x from 100 to 700, so blocks must end at exactly 700 when read from the right and
    // start at exactly 100 otherwise.
    const Rect area = Rect::from_min_size({100, 10}, {600, 600});
    run([&](Ui& ui) {
      Ui inner = ui.child(area, Direction::TopDown, "blocks");
      inner.set_rtl(arabic);
      reading_direction_block(inner, kArabicBlocks);
    });
    // Title, part, paragraph and the bullet's dot touch the edge. The item's text is left out,
    // since the dot stands between it and the edge.
    const std::vector<std::string> labels{"\u0639\u0646\u0648\u0627\u0646", "\u0641\u0631\u0639",
                                          "\u0641\u0642\u0631\u0629 \u0623\u0648\u0644\u0649", "\u2022"};
    for (const std::string& label : labels) {
      const auto r = record(label, WidgetType::Label);
      ASSERT_TRUE(r) << label;
      if (arabic) {
        EXPECT_FLOAT_EQ(r->rect.max.x, area.max.x) << label;
      } else {
        EXPECT_FLOAT_EQ(r->rect.min.x, area.min.x) << label;
      }
    }
    const auto title = record(labels[0], WidgetType::Label);
    const auto part = record(labels[1], WidgetType::Label);
    const auto item = record("\u0628\u0646\u062F", WidgetType::Label);
    const auto dot = record("\u2022", WidgetType::Label);
    ASSERT_TRUE(item);
    EXPECT_GT(title->rect.height(), part->rect.height());  // 20 over 17 points
    // The bullet leads the item in the reading direction.
    if (arabic) {
      EXPECT_LT(item->rect.max.x, dot->rect.min.x);
    } else {
      EXPECT_GT(item->rect.min.x, dot->rect.max.x);
    }
  }
}

}  // namespace
}  // namespace vakro::ui
