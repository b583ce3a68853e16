// The widgets drawn in headless passes, read back through the accessibility
// record, the draw lists' vertex colours and the text blocks they lay out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/unicode.h"
#include "catalog/brand.h"
#include "support/painted_text.h"
#include "text/bidi/arabic_shaping.h"
#include "text/bidi/bidi.h"
#include "text/language.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/theme.h"
#include "ui/widgets/app_name.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/progress_chips.h"
#include "ui/widgets/reading_direction.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui {
namespace {

constexpr std::string_view kHello = "\u0645\u0631\u062D\u0628\u0627";  // "مرحبا"
constexpr float kUncutWidth = std::numeric_limits<float>::infinity();

PointerButtonEvent primary_button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.button = PointerButton::Primary;
  event.pressed = pressed;
  return event;
}

std::u32string characters(const TextBlock& block) {
  std::u32string out;
  for (const PlacedGlyph& glyph : block.glyphs) out.push_back(glyph.character);
  return out;
}

class HeadlessWidgets : public ::testing::Test {
 protected:
  HeadlessWidgets() : context_(GuiContext::create()), driver_(context_) {
    install_fonts(*context_, nullptr);
    apply_theme(*context_, settings::ThemeChoice::Dark);
    // Tooltips at once; their delay has a test of its own.
    context_->edit_styles([](Style& dark, Style& light, ThemePreference&) {
      dark.tooltip_delay = 0;
      light.tooltip_delay = 0;
    });
    driver_.run({});  // builds the atlas
  }
  ~HeadlessWidgets() override { text::set_language(text::english()); }

  ImDrawData& run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {}) {
    return driver_.run(draw, std::move(events));
  }
  // Hover `at`, then run `draw` once more so the hover shows.
  ImDrawData& hovered(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}});
    return run(draw);
  }
  // Press and release on `at`; the click shows in the second pass.
  void click(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}, primary_button(at, true), primary_button(at, false)});
    run(draw);
  }
  // A copy: the record is replaced by the next pass.
  std::optional<WidgetRecord> record(std::string_view label, WidgetType type) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label && r.type == type) return r;
    }
    return std::nullopt;
  }
  static std::set<ImU32> vertex_colours(const ImDrawData& data) {
    std::set<ImU32> colours;
    for (int i = 0; i < data.CmdListsCount; ++i) {
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) colours.insert(v.col);
    }
    return colours;
  }
  static bool painted(const ImDrawData& data, Colour colour) {
    return vertex_colours(data).contains(colour_to_imgui(colour));
  }

  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

// ---- layout ----

TEST_F(HeadlessWidgets, LayoutOfEmptyTextAndTrailingLineFeed) {
  const FontId font{14, FontFamily::proportional()};
  float line = 0;
  BidiLayout empty;
  BidiLayout one;
  BidiLayout two;
  run([&](Ui& ui) {
    line = layout_text(ui.context(), " ", TextFormat::of(font)).size.y;
    empty = layout_bidi_text(ui.context(), "", true, font);
    one = layout_bidi_text(ui.context(), "abc", false, font);
    two = layout_bidi_text(ui.context(), "abc\n", false, font);
  });
  ASSERT_EQ(empty.rows.size(), 1u);
  EXPECT_EQ(empty.width, 0);
  EXPECT_FLOAT_EQ(empty.height, line + 2.0f);
  EXPECT_EQ(two.rows.size(), one.rows.size() + 1);
  EXPECT_FLOAT_EQ(two.height - one.height, line + 2.0f);
}

TEST_F(HeadlessWidgets, RunsBecomeTextBlocksInDisplayOrder) {
  const FontId font{14, FontFamily::proportional()};
  const std::string hello(kHello);
  BidiLayout brackets;
  BidiLayout digits;
  BidiLayout word;
  BidiLayout english;
  run([&](Ui& ui) {
    brackets = layout_bidi_text(ui.context(), "(" + hello + ")", true, font);
    digits = layout_bidi_text(ui.context(), "\u0661\u0662\u0663", true, font);
    word = layout_bidi_text(ui.context(), hello, true, font);
    english = layout_bidi_text(ui.context(), "Open file", true, font, 20);
  });
  // Each bracket is a run of its own, placed by the run order and mirrored.
  ASSERT_EQ(brackets.rows.size(), 1u);
  const auto& pieces = brackets.rows[0].pieces;
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces.front().first->text, "(");
  EXPECT_EQ(pieces.back().first->text, ")");
  EXPECT_LT(pieces.front().second, pieces[1].second);
  EXPECT_LT(pieces[1].second, pieces.back().second);
  // Arabic-Indic digits: one block each, left to right in logical order.
  ASSERT_EQ(digits.rows[0].pieces.size(), 3u);
  EXPECT_EQ(digits.rows[0].pieces[0].first->text, "\u0661");
  EXPECT_EQ(digits.rows[0].pieces[2].first->text, "\u0663");
  // The word's block holds its presentation forms, drawn left to right.
  ASSERT_EQ(word.rows[0].pieces.size(), 1u);
  EXPECT_EQ(characters(*word.rows[0].pieces[0].first),
            (std::u32string{0xFE8E, 0xFE92, 0xFEA3, 0xFEAE, 0xFEE3}));
  // Two English words in an Arabic paragraph do not break at their space.
  EXPECT_EQ(english.rows.size(), 1u);
}

TEST_F(HeadlessWidgets, InvalidUtf8DrawsReplacementCharacters) {
  BidiLayout layout;
  run([&](Ui& ui) {
    layout = layout_bidi_text(ui.context(), "a\xFF\xD9", false, {14, FontFamily::proportional()});
  });
  ASSERT_EQ(layout.rows[0].pieces.size(), 1u);
  EXPECT_EQ(characters(*layout.rows[0].pieces[0].first), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
}

TEST_F(HeadlessWidgets, SharedBlocksLastWhileUsedAndNotPastAnAtlasRebuild) {
  const auto block = [&](float size) {
    SharedTextBlock out;
    run([&](Ui& ui) {
      out = layout_text_block(ui.context(), "Vakro", size, FontFamily::named("display"), 0);
    });
    return out;
  };
  static_cast<void>(block(14));  // builds the size
  const SharedTextBlock first = block(14);
  EXPECT_EQ(block(14), first);  // handed out again in the next pass
  // A size not built yet stands in with the nearest one until the atlas
  // is rebuilt; after that the block is laid out afresh.
  const SharedTextBlock stand_in = block(37);
  const SharedTextBlock rebuilt = block(37);
  EXPECT_NE(rebuilt, stand_in);
  EXPECT_NE(rebuilt->size, stand_in->size);
  EXPECT_EQ(block(37), rebuilt);
}

// ---- the ordinary text road ----

// The glyph reaching furthest right, and the one furthest left.
char32_t rightmost(const TextBlock& block) {
  const PlacedGlyph* found = nullptr;
  for (const PlacedGlyph& glyph : block.glyphs) {
    if (glyph.visible && (found == nullptr || glyph.rect.max.x > found->rect.max.x)) found = &glyph;
  }
  return found == nullptr ? 0 : found->character;
}
char32_t leftmost(const TextBlock& block) {
  const PlacedGlyph* found = nullptr;
  for (const PlacedGlyph& glyph : block.glyphs) {
    if (glyph.visible && (found == nullptr || glyph.rect.min.x < found->rect.min.x)) found = &glyph;
  }
  return found == nullptr ? 0 : found->character;
}

// The faces the widget family, the captions and the titles draw with.
struct Face {
  const char* family;
  float size;
  float letter_spacing;
};
constexpr Face kFaces[] = {{"mono", 11, 1.65f},
                           {"mono-bold", 11, 1.32f},
                           {"display", 22, -0.44f},
                           {"medium", 13.5f, 0},
                           {nullptr, 14, 0}};

FontFamily family_of(const Face& face) {
  return face.family == nullptr ? FontFamily::proportional() : FontFamily::named(face.family);
}

// Texts that every widget on the ordinary road draws in the Arabic
// interface: in every face the runs stand in the bidi order, the first
// letter rightmost, what ends the text (a time, a Latin name, "؟") at the
// left.
TEST_F(HeadlessWidgets, ArabicTextsReadFromTheRightInEveryFace) {
  struct Case {
    const char* text;
    char32_t left;
  };
  // صفحة المنتج, إزالة التثبيت, آخر تحقق 04:40, التثبيت لـ Windows x64,
  // إزالة تثبيت Vakro Photo؟ and إعادة المحاولة.
  const Case cases[] = {
      {"\u0635\u0641\u062D\u0629 \u0627\u0644\u0645\u0646\u062A\u062C", 0},
      {"\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A", 0},
      {"\u0622\u062E\u0631 \u062A\u062D\u0642\u0642 04:40", U'0'},
      {"\u0627\u0644\u062A\u062B\u0628\u064A\u062A \u0644\u0640 Windows x64", U'W'},
      {"\u0625\u0632\u0627\u0644\u0629 \u062A\u062B\u0628\u064A\u062A Vakro Photo\u061F", U'\u061F'},
      {"\u0625\u0639\u0627\u062F\u0629 \u0627\u0644\u0645\u062D\u0627\u0648\u0644\u0629", 0},
  };
  context_->set_interface_rtl(true);
  for (const Face& face : kFaces) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(face.family == nullptr ? "proportional" : face.family) + " " + c.text);
      SharedTextBlock block;
      run([&](Ui& ui) {
        block = layout_text_block(ui.context(), c.text, face.size, family_of(face), face.letter_spacing);
      });
      EXPECT_EQ(characters(*block), text::bidi_display_form(unicode::decode_utf8(c.text), true));
      EXPECT_EQ(rightmost(*block), test_support::first_letter_form(c.text));
      if (c.left != 0) {
        EXPECT_EQ(leftmost(*block), c.left);
      }
    }
  }
}

// A text whose first letter is Latin reads from the right only in an
// interface that does, as the context says, whatever the process's language.
TEST_F(HeadlessWidgets, ALatinFirstTextTakesTheContextsInterfaceDirection) {
  const std::string text = "Vakro \u2014 " + std::string(kHello);
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    text::set_language(*text::language_by_code(rtl ? "en" : "ar"));
    context_->set_interface_rtl(rtl);
    SharedTextBlock block;
    run([&](Ui& ui) { block = layout_text_block(ui.context(), text, 14, FontFamily::proportional(), 0); });
    // From the right "Vakro" comes first; from the left it stands at the start.
    EXPECT_EQ(rightmost(*block), rtl ? U'o' : test_support::first_letter_form(kHello));
    EXPECT_EQ(leftmost(*block) == U'V', !rtl);
  }
}

// Letter spacing goes after every character but never between two of one
// Arabic run, whose letters it would pull apart.
TEST_F(HeadlessWidgets, LetterSpacingStopsAtTheJoinsOfArabicRuns) {
  // "ab", a space and "مرحبا": three gaps outside the Arabic run, four inside.
  const std::string text = "ab " + std::string(kHello);
  for (const Face& face : kFaces) {
    if (face.letter_spacing == 0) continue;
    SCOPED_TRACE(face.family);
    SharedTextBlock spaced;
    SharedTextBlock tight;
    run([&](Ui& ui) {
      spaced = layout_text_block(ui.context(), text, face.size, family_of(face), face.letter_spacing);
      tight = layout_text_block(ui.context(), text, face.size, family_of(face), 0);
    });
    EXPECT_NEAR(spaced->size.x - tight->size.x, 3 * face.letter_spacing, 0.01f);
  }
}

// A title too wide for its area wraps where it is read: its first words on
// the first row, at the block's right edge; a single row cut short keeps
// the text's start and puts "…" at the left.
TEST_F(HeadlessWidgets, RightToLeftRowsBreakAndEndWhereTheTextIsRead) {
  context_->set_interface_rtl(true);
  const std::string title = "\u0625\u0632\u0627\u0644\u0629 \u062A\u062B\u0628\u064A\u062A Vakro Photo\u061F";
  const FontId display{22, FontFamily::named("display")};
  TextFormat wrapped = TextFormat::of(display);
  wrapped.wrap_width = 120;
  TextFormat cut = TextFormat::of(display);
  cut.single_row = true;
  cut.max_width = 120;
  SharedTextBlock rows;
  SharedTextBlock row;
  run([&](Ui& ui) {
    rows = SharedTextBlocks(ui.context()).get(title, wrapped);
    row = SharedTextBlocks(ui.context()).get(title, cut);
  });
  ASSERT_GE(rows->rows.size(), 2u);
  EXPECT_FLOAT_EQ(rows->rows[0].max.x, rows->size.x);
  EXPECT_FLOAT_EQ(rows->rows[1].max.x, rows->size.x);
  const char32_t first = test_support::first_letter_form(title);
  for (const PlacedGlyph& glyph : rows->glyphs) {
    if (glyph.character == first) {
      EXPECT_LT(glyph.rect.min.y, rows->rows[0].max.y);  // on the first row
    } else if (glyph.character == U'\u061F') {
      EXPECT_GE(glyph.rect.min.y, rows->rows[0].max.y);
    }
  }
  EXPECT_TRUE(row->elided);
  EXPECT_LE(row->size.x, 120);
  EXPECT_EQ(leftmost(*row), U'\u2026');
  EXPECT_EQ(rightmost(*row), first);
}

// Arabic rises above the Latin ascent (hamza on alef, lam-alef, a madda)
// and reaches below its descent (yeh, jeem, ain): a wrapped Arabic text's
// rows hold both, one height apart whether a row holds Arabic or only
// Latin, so no row's letters touch the next's; Latin and Arabic side by
// side stand on one baseline. The rows grew below only, and the tops rose
// into the row above.
TEST_F(HeadlessWidgets, ArabicRowsHoldTheirTallestAndDeepestLettersEvenlyApart) {
  const std::string text =
      "\u0641\u064A \u0623\u0647\u0644\u0627 Vakro \u0622\u062E\u0631 \u0625\u0644\u0649 "
      "\u062C\u0645\u064A\u0639 \u0644\u0623\u0646";
  const FontId font{14, FontFamily::proportional()};
  TextFormat wrapped = TextFormat::of(font);
  wrapped.wrap_width = 10;
  constexpr float kApart = 1000;  // the second layout is painted that far down
  BidiLayout rows;
  BidiLayout side_by_side;
  SharedTextBlock block;
  context_->record_painted_text(true);
  const auto draw = [&](Ui& ui) {
    rows = layout_bidi_text(ui.context(), text, true, font, 10);
    side_by_side = layout_bidi_text(ui.context(), "Vakro \u0623\u0647\u0644\u0627", true, font);
    block = SharedTextBlocks(ui.context()).get(text, wrapped);
    paint_bidi_layout(rows, ui.painter(), Rect::from_min_size({0, 0}, {300, rows.height}), Align::Right,
                      Colour::white());
    paint_bidi_layout(side_by_side, ui.painter(), Rect::from_min_size({0, kApart}, {300, 100}), Align::Right,
                      Colour::white());
  };
  for (int pass = 0; pass < 3; ++pass) run(draw);

  ASSERT_EQ(rows.rows.size(), 7u);
  for (const BidiRow& row : rows.rows) EXPECT_FLOAT_EQ(row.height, rows.rows.front().height);
  // The painted ink row by row, top down: each row's below the one above.
  std::map<float, std::pair<float, float>> ink;  // by baseline: top and bottom
  std::set<float> side_by_side_baselines;
  for (const PaintedText& painted : context_->pass_record().painted_text()) {
    for (std::size_t i = 0; i < painted.glyphs.size(); ++i) {
      if (painted.baselines[i] >= kApart) {
        side_by_side_baselines.insert(painted.baselines[i]);
        continue;
      }
      auto [at, fresh] =
          ink.try_emplace(painted.baselines[i], painted.glyphs[i].min.y, painted.glyphs[i].max.y);
      at->second = {std::min(at->second.first, painted.glyphs[i].min.y),
                    std::max(at->second.second, painted.glyphs[i].max.y)};
    }
  }
  ASSERT_EQ(ink.size(), rows.rows.size());
  for (auto above = ink.begin(), below = std::next(above); below != ink.end(); ++above, ++below)
    EXPECT_LE(above->second.second, below->second.first)
        << "rows at " << above->first << " and " << below->first;

  // One text block of several rows: every glyph inside its row.
  ASSERT_GE(block->rows.size(), 7u);
  for (const PlacedGlyph& glyph : block->glyphs) {
    if (!glyph.visible) continue;
    const auto row = std::find_if(block->rows.begin(), block->rows.end(), [&](const Rect& r) {
      return glyph.rect.center().y >= r.min.y && glyph.rect.center().y < r.max.y;
    });
    ASSERT_NE(row, block->rows.end());
    EXPECT_GE(glyph.rect.min.y, row->min.y) << static_cast<std::uint32_t>(glyph.character);
    EXPECT_LE(glyph.rect.max.y, row->max.y) << static_cast<std::uint32_t>(glyph.character);
  }

  ASSERT_EQ(side_by_side.rows.size(), 1u);
  EXPECT_EQ(side_by_side.rows.front().pieces.size(), 2u);
  EXPECT_EQ(side_by_side_baselines.size(), 1u);
}

// ---- labels and buttons ----

TEST_F(HeadlessWidgets, BidiLabelWrapsAtTenAndCentredTakesTheWidth) {
  const FontId font{14, FontFamily::proportional()};
  run([&](Ui& ui) {
    Ui narrow = ui.child(Rect::from_min_size({10, 10}, {4, 300}), Direction::TopDown, "narrow");
    bidi_label(narrow, "ab cd ef", false, font, LabelTone::Normal, Align::Left);
    Ui wide = ui.child(Rect::from_min_size({100, 10}, {300, 300}), Direction::TopDown, "wide");
    bidi_label(wide, "centred", false, font, LabelTone::Normal, Align::Center);
  });
  const auto narrow = record("ab cd ef", WidgetType::Label);
  ASSERT_TRUE(narrow);
  EXPECT_LE(narrow->rect.width(), 10);
  run([&](Ui& ui) { bidi_label(ui, "ab", false, font, LabelTone::Normal, Align::Left); });
  const auto one_row = record("ab", WidgetType::Label);
  ASSERT_TRUE(one_row);
  EXPECT_NEAR(narrow->rect.height(), 3 * one_row->rect.height(), 0.01);  // a row per word
  run([&](Ui& ui) {
    Ui wide = ui.child(Rect::from_min_size({100, 10}, {300, 300}), Direction::TopDown, "wide");
    bidi_label(wide, "centred", false, font, LabelTone::Normal, Align::Center);
  });
  EXPECT_EQ(record("centred", WidgetType::Label)->rect.width(), 300);
}

TEST_F(HeadlessWidgets, AccentButtonHeldWhileHovered) {
  const auto draw = [](Ui& ui) { bidi_button(ui, "Install", false, BidiButtonKind::Accent, 100, 30); };
  run(draw);
  const Vec2 centre = record("Install", WidgetType::Button)->rect.center();
  EXPECT_TRUE(painted(run(draw), {2, 132, 199, 255}));
  EXPECT_TRUE(painted(hovered(centre, draw), {14, 154, 223, 255}));
  const ImDrawData& held = run(draw, {primary_button(centre, true)});
  EXPECT_TRUE(painted(held, {2, 112, 169, 217}));
  EXPECT_FALSE(painted(held, {14, 154, 223, 255}));
}

// A button in the Arabic interface is its text's layout plus twice the
// padding, as an English one is. In the launcher's style that stays within
// the interactive height: Arabic and English buttons stand equally tall,
// every letter inside the frame. Where a style lets buttons be lower, the
// Arabic's deeper line makes its buttons taller, not squeezed into the
// English one's height.
TEST_F(HeadlessWidgets, ButtonsAreTheirLayoutPlusPaddingInEitherScript) {
  if (!arabic_fallback_font()) GTEST_SKIP() << "no Arabic font on this machine";
  constexpr std::string_view kEnglish = "Uninstall";
  const std::vector<std::string> arabic_interface{
      "Install", "\u062A\u062B\u0628\u064A\u062A",
      "\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A",  // "إزالة التثبيت"
      "\u0623\u064A \u062C\u064A\u0628\u061F"};                                     // "أي جيب؟"
  context_->record_painted_text(true);
  for (const float interactive : {34.0f, 0.0f}) {
    SCOPED_TRACE(::testing::Message() << "interactive height " << interactive);
    context_->edit_styles([&](Style& dark, Style& light, ThemePreference&) {
      dark.spacing.interact_size.y = interactive;
      light.spacing.interact_size.y = interactive;
    });
    std::map<std::string, float> layout_heights;
    const auto draw = [&](Ui& ui) {
      Ui english = ui.child(Rect::from_min_size({10, 10}, {300, 60}), Direction::TopDown, "english");
      bidi_button(english, kEnglish, false, BidiButtonKind::Standard, 0, 0);
      Ui arabic = ui.child(Rect::from_min_size({10, 80}, {300, 400}), Direction::TopDown, "arabic");
      arabic.set_rtl(true);
      for (const std::string& text : arabic_interface) {
        layout_heights[text] = layout_bidi_text(ui.context(), text, true, ui.style().font(TextStyle::Button),
                                                kUnlimitedWidth, true)
                                   .height;
        bidi_button(arabic, text, true, BidiButtonKind::Standard, 0, 0);
      }
    };
    for (int pass = 0; pass < 3; ++pass) run(draw);  // the Arabic glyphs come with a later atlas
    const float padding = context_->style().spacing.button_padding.y;
    const auto english = record(kEnglish, WidgetType::Button);
    ASSERT_TRUE(english);
    for (const std::string& text : arabic_interface) {
      SCOPED_TRACE(text);
      const auto button = record(text, WidgetType::Button);
      ASSERT_TRUE(button);
      EXPECT_FLOAT_EQ(button->rect.height(), std::max(layout_heights[text] + 2 * padding, interactive));
      if (interactive > 0) {
        EXPECT_EQ(button->rect.height(), english->rect.height());
      } else {
        EXPECT_GT(button->rect.height(), english->rect.height());
      }
      int inside = 0;
      for (const PaintedText& painted : context_->pass_record().painted_text()) {
        for (const Rect& glyph : painted.glyphs) {
          if (!button->rect.contains(glyph.center())) continue;
          ++inside;
          EXPECT_GE(glyph.min.y, button->rect.min.y + 1);
          EXPECT_LE(glyph.max.y, button->rect.max.y - 1);
        }
      }
      EXPECT_GE(inside, 5);
    }
  }
}

TEST_F(HeadlessWidgets, MultilineLabelOneLabelPerLineAlignedByInterface) {
  const FontId font{14, FontFamily::proportional()};
  const std::string arabic = std::string(kHello) + " 123";
  const std::string text = "English line\n \n" + arabic;
  run([&](Ui& ui) { multiline_bidi_label(ui, text, font, LabelTone::Normal); });
  const auto english = record("English line", WidgetType::Label);
  const auto second = record(arabic, WidgetType::Label);
  ASSERT_TRUE(english);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->rect.min.x, english->rect.min.x);  // left-aligned in English
  // The blank line takes no room: the next label follows at the item spacing.
  EXPECT_NEAR(second->rect.min.y - english->rect.max.y, context_->style().spacing.item_spacing.y, 0.01);
}

// ---- the ellipsized caption ----

TEST_F(HeadlessWidgets, CaptionInCapitalsAndLinksNeverCutInEnglish) {
  SharedTextBlock capitals;
  run([&](Ui& ui) {
    capitals = layout_text_block(ui.context(), "STRASSE", 11, FontFamily::named("mono"), 1.65f);
    ellipsized_bidi_label(ui, "stra\u00DFe", false, kDarkPalette.text, kUncutWidth);
    ellipsized_bidi_label(ui, "a very long link text", false, kDarkPalette.text, 30, "https://example.org/");
  });
  EXPECT_FLOAT_EQ(record("stra\u00DFe", WidgetType::Label)->rect.width(), capitals->size.x);
  EXPECT_GT(record("a very long link text", WidgetType::Link)->rect.width(), 30);
}

TEST_F(HeadlessWidgets, ArabicCaptionCutAtTheLeftWithTheFullTextAsTooltip) {
  context_->set_interface_rtl(true);
  context_->record_painted_text(true);
  std::string text(kHello);
  for (int i = 0; i < 4; ++i) text += " " + std::string(kHello);
  float full = 0;
  const auto draw = [&](Ui& ui) { ellipsized_bidi_label(ui, text, true, kDarkPalette.text, 60); };
  run([&](Ui& ui) {
    full = ellipsized_bidi_label(ui, text, true, kDarkPalette.text, kUncutWidth).rect.width();
  });
  ASSERT_GT(full, 60);
  run(draw);
  const auto cut = record(text, WidgetType::Label);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->rect.width(), 60);
  EXPECT_EQ(test_support::leftmost_character(*context_, cut->rect), U'\u2026');
  EXPECT_EQ(test_support::rightmost_character(*context_, cut->rect), test_support::first_letter_form(text));
  hovered(cut->rect.center(), draw);
  int tooltips = 0;
  for (const WidgetRecord& r : context_->accessibility()) tooltips += r.label == text ? 1 : 0;
  EXPECT_EQ(tooltips, 2);  // the label and its tooltip
}

// The caption's Arabic mode is the interface's, whatever the direction of
// the area it sits in: an Arabic caption in a row laid out from the left
// is cut at its end, on the left; an English one in a right-to-left area
// is cut at its end, on the right.
TEST_F(HeadlessWidgets, TheCaptionsArabicModeFollowsTheInterfaceNotTheArea) {
  struct Case {
    const char* name;
    bool arabic;
    bool area_rtl;
    const char* text;
    char32_t left;
    char32_t right;
  };
  const std::string last_check = "\u0622\u062E\u0631 \u062A\u062D\u0642\u0642 04:40";  // آخر تحقق 04:40
  const Case cases[] = {
      {"ArabicInARowFromTheLeft", true, false, last_check.c_str(), U'\u2026',
       test_support::first_letter_form(last_check)},
      {"EnglishInARightToLeftArea", false, true, "Last check 04:40 and more", U'L', U'\u2026'},
  };
  context_->record_painted_text(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The process's language is the other one: the caller's word decides.
    text::set_language(*text::language_by_code(c.arabic ? "en" : "ar"));
    context_->set_interface_rtl(c.arabic);
    const auto draw = [&](Ui& ui) {
      Ui row = ui.child(Rect::from_min_size({20, 20}, {400, 40}),
                        c.area_rtl ? Direction::RightToLeft : Direction::LeftToRight, "caption-row");
      row.set_rtl(c.area_rtl);
      ellipsized_bidi_label(row, c.text, c.arabic, kDarkPalette.text, 60);
    };
    run(draw);
    run(draw);
    const auto label = record(c.text, WidgetType::Label);
    ASSERT_TRUE(label);
    EXPECT_EQ(test_support::leftmost_character(*context_, label->rect), c.left);
    EXPECT_EQ(test_support::rightmost_character(*context_, label->rect), c.right);
  }
}

TEST_F(HeadlessWidgets, HoveredLinkInTheLightThemeIsBlackAndOpensOnlyWebAddresses) {
  apply_theme(*context_, settings::ThemeChoice::Light);
  const Colour grey{100, 100, 100, 255};
  for (const std::string_view target :
       {"https://example.org/notes", "file:///etc/passwd", "javascript:alert(1)"}) {
    const auto draw = [&](Ui& ui) { ellipsized_bidi_label(ui, "Notes", false, grey, kUncutWidth, target); };
    run(draw);
    const Vec2 centre = record("Notes", WidgetType::Link)->rect.center();
    const ImDrawData& hover = hovered(centre, draw);
    EXPECT_TRUE(painted(hover, {0, 0, 0, 255}));
    EXPECT_FALSE(painted(hover, grey));
    EXPECT_TRUE(record(target, WidgetType::Label));  // the target as tooltip
    context_->take_opened_urls();
    click(centre, draw);
    const std::vector<std::string> opened = context_->take_opened_urls();
    if (target.starts_with("https:")) {
      EXPECT_EQ(opened, std::vector<std::string>{std::string(target)});
    } else {
      EXPECT_TRUE(opened.empty()) << target;
    }
  }
}

// ---- the widget family ----

TEST_F(HeadlessWidgets, PrimaryButtonSizeHoverAndDisabled) {
  run([](Ui& ui) { primary_button(ui, "", ButtonKind::Primary, 0); });
  const auto empty = record("", WidgetType::Button);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->rect.size(), (Vec2{32, 34}));

  const auto enabled = [](Ui& ui) { primary_button(ui, "OK", ButtonKind::Primary, 80); };
  run(enabled);
  const Vec2 centre = record("OK", WidgetType::Button)->rect.center();
  EXPECT_TRUE(painted(hovered(centre, enabled), {204, 204, 204, 204}));
  EXPECT_EQ(context_->cursor(), CursorIcon::PointingHand);

  const auto disabled = [](Ui& ui) {
    ui.set_enabled(false);
    primary_button(ui, "OK", ButtonKind::Primary, 80);
  };
  const ImDrawData& data = hovered(centre, disabled);
  EXPECT_TRUE(painted(data, {128, 128, 128, 128}));
  EXPECT_NE(context_->cursor(), CursorIcon::PointingHand);
  EXPECT_FALSE(record("OK", WidgetType::Button)->enabled);
}

TEST_F(HeadlessWidgets, BusyGlyphButtonTakesNoClick) {
  Response response;
  const auto draw = [&](Ui& ui) {
    response = glyph_icon_button(ui, "\u27F3", "Check for updates", 34, true);
  };
  run(draw);
  const Vec2 centre = record("Check for updates", WidgetType::Button)->rect.center();
  const ImDrawData& data = hovered(centre, draw);
  EXPECT_FALSE(painted(data, kDarkPalette.primary_fill));
  EXPECT_TRUE(painted(data, kDarkPalette.text_muted));  // the spinner
  EXPECT_NE(context_->cursor(), CursorIcon::PointingHand);
  EXPECT_FALSE(record("Check for updates", WidgetType::Button)->enabled);
  click(centre, draw);
  EXPECT_FALSE(response.clicked);
}

TEST_F(HeadlessWidgets, ActiveToolbarButtonShowsItsBoxUnhovered) {
  const ImDrawData& data = run([](Ui& ui) { toolbar_text_button(ui, "LIBRARY", "Library", 34, true); });
  EXPECT_TRUE(painted(data, kDarkPalette.primary_fill));
  EXPECT_EQ(record("LIBRARY", WidgetType::Button)->selected, true);
}

TEST_F(HeadlessWidgets, LinkButtonOpensItsAddress) {
  const auto draw = [](Ui& ui) { link_button(ui, "Website", "https://example.org/"); };
  run(draw);
  const auto link = record("Website", WidgetType::Link);
  ASSERT_TRUE(link);
  context_->take_opened_urls();
  click(link->rect.center(), draw);
  EXPECT_EQ(context_->take_opened_urls(), std::vector<std::string>{"https://example.org/"});
}

// ---- progress bar, social links, chips ----

TEST_F(HeadlessWidgets, OnlyASweepingProgressBarAsksForRepaints) {
  const auto determinate = [](Ui& ui) { progress_bar(ui, 0.5f, "Downloading", kDarkPalette.accent, 220); };
  run(determinate);  // builds the label's font size
  run(determinate);
  EXPECT_FALSE(context_->repaint_deadline().has_value());
  EXPECT_TRUE(record("Downloading", WidgetType::Other));
  run([](Ui& ui) { progress_bar(ui, std::nullopt, "Downloading", kDarkPalette.accent, 220); });
  EXPECT_TRUE(context_->repaint_deadline().has_value());
}

TEST_F(HeadlessWidgets, SocialLinksWithoutAnIconAreSkipped) {
  const std::vector<catalog::SocialLink> links{{"X", "https://x.example/vakro"},
                                               {"youtube", "https://y.example/"},
                                               {"TikTok", "https://t.example/vakro"}};
  const auto draw = [&](Ui& ui) {
    Ui row = ui.child(ui.available_rect(), Direction::RightToLeft, "social");
    social_links_row(row, 16, links);
  };
  run(draw);
  std::vector<WidgetRecord> drawn;
  for (const WidgetRecord& r : context_->accessibility()) {
    if (r.type == WidgetType::Link) drawn.push_back(r);
  }
  ASSERT_EQ(drawn.size(), 2u);
  const auto x = record("X", WidgetType::Link);
  const auto tiktok = record("TikTok", WidgetType::Link);
  ASSERT_TRUE(x);
  ASSERT_TRUE(tiktok);
  EXPECT_EQ(x->rect.size(), (Vec2{24, 24}));
  EXPECT_LT(x->rect.min.x, tiktok->rect.min.x);  // list order from left to right, even right to left
  context_->take_opened_urls();
  click(tiktok->rect.center(), draw);
  EXPECT_EQ(context_->take_opened_urls(), std::vector<std::string>{"https://t.example/vakro"});
}

TEST_F(HeadlessWidgets, ChipsReadInListOrderAndTheSelectedOneTakesNoClick) {
  const std::vector<SegmentChip> chips{{0, "All", "All apps", 12, 0, {}},
                                       {1, "Updates", "Apps with updates", 0, 1, Colour{1, 2, 3, 255}},
                                       {2, "Hidden", "Hidden apps", 0, 2, {}}};
  std::uint8_t selected = 0;
  bool changed = false;
  const auto draw = [&](Ui& ui) {
    Ui row = ui.child(ui.available_rect(), Direction::RightToLeft, "chips");
    segmented_chips(row, chips, selected, changed);
  };
  const ImDrawData& data = run(draw);
  const auto all = record("All 12", WidgetType::Button);
  const auto updates = record("Updates 0", WidgetType::Button);
  const auto hidden = record("Hidden", WidgetType::Button);
  ASSERT_TRUE(all && updates && hidden);
  EXPECT_EQ(all->rect.max.x, updates->rect.min.x);
  EXPECT_EQ(updates->rect.max.x, hidden->rect.min.x);
  EXPECT_EQ(all->selected, true);
  EXPECT_TRUE(painted(data, kDarkPalette.text_faint));  // "0" of tone 1
  EXPECT_TRUE(painted(data, Colour{7, 7, 7, 153}));     // the selected count
  EXPECT_FALSE(painted(data, Colour{1, 2, 3, 255}));

  const Vec2 all_centre = all->rect.center();
  const Vec2 hidden_centre = hidden->rect.center();
  click(all_centre, draw);
  EXPECT_FALSE(changed);
  click(hidden_centre, draw);
  EXPECT_TRUE(changed);
  EXPECT_EQ(selected, 2);
}

TEST_F(HeadlessWidgets, ReadingDirectionRowRunsInTheAreasDirection) {
  // Both directions in one pass: the direction is the area's, handed to
  // the areas inside it, not the process's language.
  run([](Ui& ui) {
    Ui arabic = ui.child(Rect::from_min_size(ui.cursor(), {600, 100}), Direction::TopDown, "arabic");
    arabic.set_rtl(true);
    Ui inner = arabic.child(arabic.max_rect(), Direction::TopDown, "inner");
    reading_direction_row(inner, "first \u00B7 second \u00B7 ");
    Ui english =
        ui.child(Rect::from_min_size(ui.cursor() + Vec2{0, 200}, {600, 100}), Direction::TopDown, "english");
    reading_direction_row(english, "one \u00B7 two");
  });
  const auto first = record("first", WidgetType::Label);
  const auto second = record("second", WidgetType::Label);
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->rect.min.x, second->rect.min.x);  // the first fact at the right edge
  int dots = 0;
  for (const WidgetRecord& r : context_->accessibility()) dots += r.label == "\u00B7" ? 1 : 0;
  EXPECT_EQ(dots, 3);
  EXPECT_TRUE(record("", WidgetType::Label));  // the empty last fact
  const auto one = record("one", WidgetType::Label);
  const auto two = record("two", WidgetType::Label);
  ASSERT_TRUE(one && two);
  EXPECT_LT(one->rect.min.x, two->rect.min.x);
}

TEST_F(HeadlessWidgets, AppNameSuffixInTheThemesShade) {
  catalog::KnownProduct product;
  product.display_name = "PhotoVorn";
  product.badge_colours = {{{0x19, 0x4B, 0x82}, {0x82, 0xBE, 0xFF}}};
  EXPECT_TRUE(painted(run([&](Ui& ui) { app_name_job(ui, product, 22); }), Colour{0x82, 0xBE, 0xFF, 255}));
  EXPECT_TRUE(record("PhotoVorn", WidgetType::Label));
  apply_theme(*context_, settings::ThemeChoice::Light);
  const ImDrawData& light = run([&](Ui& ui) { app_name_job(ui, product, 16); });
  EXPECT_TRUE(painted(light, Colour{0x19, 0x4B, 0x82, 255}));
  EXPECT_TRUE(painted(light, Colour{0, 0, 0, 255}));
}

}  // namespace
}  // namespace vakro::ui
