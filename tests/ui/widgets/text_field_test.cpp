// The text field: its editing keys as a table on the pure editor, what
// enters from a paste, and the field in headless passes with focus, typing,
// the clipboard and the accessibility record.
#include <gtest/gtest.h>

#include <map>

#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui {
namespace {

// Modifier sets for the key events below. Modifiers left out of an initialiser are released, so
// kCtrl is Ctrl with no Shift.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};

// One row of the key table: a starting text and cursor, one key press, and the state it must leave
// behind. A TextCursor lists the caret first and the anchor second, so Shift+Home from {7, 7}
// gives {0, 7}: the caret moves and the anchor stays.
struct KeyCase {
  const char* name;
  std::u32string text;
  TextCursor cursor;
  int key;
  Modifiers modifiers;
  bool rtl;
  std::u32string expected;
  TextCursor expected_cursor;
  // What the key must have written to the clipboard. Every row is checked, so the empty default
  // also shows that the key copied nothing.
  std::string clipboard_after = "";
  std::size_t max_length = 2048;
};

TEST(TextEdit, EditingKeys) {
  const std::u32string abc = U"abc def";
  // Eight code points: five letters, a space and two letters. Caret 8 is therefore the end and
  // caret 6 the start of the second word.
  const std::u32string arabic = U"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643";  // "مرحبا بك"
  // Ctrl moves land on word starts: from 7 back to 4, and from 0 forward to 4, past the space. A
  // paste leaves the caret after what it inserted, 3 + 6 = 9. With rtl set the arrows swap: Left
  // raises the caret from 0 to 1 and Right lowers it from 3 to 2.
  const std::vector<KeyCase> cases = {
      {"ctrl left from the end", abc, {7, 7}, keys::kLeft, kCtrl, false, abc, {4, 4}},
      {"ctrl left twice in effect", abc, {4, 4}, keys::kLeft, kCtrl, false, abc, {0, 0}},
      {"ctrl right from the start", abc, {0, 0}, keys::kRight, kCtrl, false, abc, {4, 4}},
      {"shift home selects to the start", abc, {7, 7}, keys::kHome, kShift, false, abc, {0, 7}},
      {"shift end", abc, {2, 2}, keys::kEnd, kShift, false, abc, {7, 2}},
      {"home", abc, {5, 5}, keys::kHome, kNone, false, abc, {0, 0}},
      {"end", abc, {1, 1}, keys::kEnd, kNone, false, abc, {7, 7}},
      {"left collapses a selection to its start", abc, {5, 1}, keys::kLeft, kNone, false, abc, {1, 1}},
      {"shift left extends", abc, {3, 3}, keys::kLeft, kShift, false, abc, {2, 3}},
      {"ctrl shift left selects a word", abc, {7, 7}, keys::kLeft, kCtrlShift, false, abc, {4, 7}},
      {"left at the start stays", abc, {0, 0}, keys::kLeft, kNone, false, abc, {0, 0}},
      {"right at the end stays", abc, {7, 7}, keys::kRight, kNone, false, abc, {7, 7}},
      {"backspace", abc, {3, 3}, keys::kBackspace, kNone, false, U"ab def", {2, 2}},
      {"backspace at the start", abc, {0, 0}, keys::kBackspace, kNone, false, abc, {0, 0}},
      {"ctrl backspace takes the word", abc, {7, 7}, keys::kBackspace, kCtrl, false, U"abc ", {4, 4}},
      {"delete", abc, {3, 3}, keys::kDelete, kNone, false, U"abcdef", {3, 3}},
      {"delete at the end", abc, {7, 7}, keys::kDelete, kNone, false, abc, {7, 7}},
      {"delete takes the selection", abc, {1, 5}, keys::kDelete, kNone, false, U"aef", {1, 1}},
      {"ctrl a", abc, {3, 3}, keys::kA, kCtrl, false, abc, {7, 0}},
      {"ctrl c copies the selection", abc, {0, 3}, keys::kC, kCtrl, false, abc, {0, 3}, "abc"},
      {"ctrl x cuts everything", abc, {0, 7}, keys::kX, kCtrl, false, U"", {0, 0}, "abc def"},
      {"ctrl v pastes at the caret", abc, {3, 3}, keys::kV, kCtrl, false, U"abc[clip] def", {9, 9}},
      {"ctrl v over a selection", abc, {0, 7}, keys::kV, kCtrl, false, U"[clip]", {6, 6}},
      {"ctrl v cut at the maximum length", U"", {0, 0}, keys::kV, kCtrl, false, U"[cli", {4, 4}, "", 4},
      {"left reads forward right to left", arabic, {0, 0}, keys::kLeft, kNone, true, arabic, {1, 1}},
      {"right reads back right to left", arabic, {3, 3}, keys::kRight, kNone, true, arabic, {2, 2}},
      {"ctrl left by an arabic word", arabic, {8, 8}, keys::kRight, kCtrl, true, arabic, {6, 6}},
      {"arabic backspace", arabic, {8, 8}, keys::kBackspace, kNone, true, arabic.substr(0, 7), {7, 7}},
  };
  for (const KeyCase& c : cases) {
    std::string copied;
    // A new editor for each row, so neither the cursor nor the changed flag carries over from the
    // row before.
    TextEdit edit(c.text, c.cursor, c.max_length);
    // A clipboard of two functions: reading gives a fixed text, and writing is caught in a local
    // string, so the pure editor needs no GUI context.
    const EditClipboard clipboard{[] { return std::string("[clip]"); },
                                  [&copied](std::string_view text) { copied = text; }};
    // A key the editor knows answers true even when it has nothing to do, such as Left at the
    // start or Delete at the end.
    EXPECT_TRUE(edit.key(c.key, c.modifiers, c.rtl, clipboard)) << c.name;
    EXPECT_EQ(edit.text(), c.expected) << c.name;
    EXPECT_EQ(edit.cursor(), c.expected_cursor) << c.name;
    EXPECT_EQ(copied, c.clipboard_after) << c.name;
    // Only a different text counts as a change. Moving the caret, selecting and copying leave the
    // flag false.
    EXPECT_EQ(edit.changed(), c.expected != c.text) << c.name;
  }
  TextEdit other(abc, {0, 0}, 2048);
  // Keys the editor does not take answer false.
  EXPECT_FALSE(other.key(keys::kF, kCtrl, false, {}));
  EXPECT_FALSE(other.key(keys::kTab, kNone, false, {}));
}

TEST(TextEdit, WhatAPasteBrings) {
  struct Case {
    const char* name;
    std::string pasted;
    std::size_t max_length;
    std::u32string expected;
  };
  // Each invalid byte becomes its own U+FFFD, but a sequence cut short becomes one: E2 82 gives a
  // single mark. The NUL row passes its length of 5, because a string built from the bare literal
  // would end at the NUL.
  const std::vector<Case> cases = {
      {"the maximum length keeps the start", "abc def", 5, U"abc d"},
      {"invalid bytes enter as replacement characters", "a\xFF\xC0z", 20, U"a\uFFFD\uFFFDz"},
      {"a cut sequence at the end", "ab\xE2\x82", 20, U"ab\uFFFD"},
      {"line breaks and controls enter as nothing", "one\r\ntwo\tthree\x7F", 20, U"onetwothree"},
      {"a NUL enters as nothing and what follows it stays", std::string("ab\0cd", 5), 20, U"abcd"},
      {"arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 20, U"\u0645\u0631\u062D\u0628\u0627"},
  };
  for (const Case& c : cases) {
    TextEdit edit(U"", {}, c.max_length);
    edit.insert(c.pasted);
    EXPECT_EQ(edit.text(), c.expected) << c.name;
    // The caret counts code points, not bytes: the Arabic row pastes ten bytes and ends at 5.
    EXPECT_EQ(edit.cursor().caret, c.expected.size()) << c.name;
  }
  // A megabyte is cut at the maximum, and a full field takes nothing more.
  TextEdit big(U"", {}, 2048);
  big.insert(std::string(1 << 20, 'x'));
  EXPECT_EQ(big.text().size(), 2048u);
  big.insert("y");
  EXPECT_EQ(big.text().size(), 2048u);
  // The last character is still an x, so the refused y did not replace one.
  EXPECT_EQ(big.text().back(), U'x');
}

// Runs text fields in a context without a window. Each call of run is one pass, and state such as
// focus and the clipboard stays in the context between passes.
class TextFields : public ::testing::Test {
 protected:
  // Fonts go in before the first pass, and that pass draws no widgets, so each test starts from a
  // context that has already run once.
  TextFields() : context_(GuiContext::create()), driver_(context_) {
    install_fonts(*context_, nullptr);
    driver_.run({});
  }
  void run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {}) {
    driver_.run(draw, std::move(events));
  }
  // Returns a copy of the first record with this label, or nothing. The tests dereference the
  // result unchecked, so they may ask only for a label that the last pass drew.
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  static KeyEvent key(int code, Modifiers modifiers = {}) { return {code, true, false, modifiers}; }
  // Declared before the driver, which is built from it: members are initialised in the order of
  // their declaration.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

TEST_F(TextFields, TabWalksButtonsAndTheFieldWhichTakesSpaceAsText) {
  std::string query;
  std::map<std::string, int> clicks;
  // The query and the clicks are captured by reference, so what one pass changes is what the next
  // one draws.
  auto draw = [&](Ui& root) {
    for (const char* label : {"One", "Two", "Three"}) {
      if (bidi_button(root, label, false, BidiButtonKind::Standard).clicked) ++clicks[label];
    }
    text_field(root, query, "Search", {.hint = "Search apps"});
  };
  const auto focused = [&] {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.focused) return r.label;
    }
    return std::string();
  };
  // Each step sends its key in one pass and then runs another without events, so the focus is read
  // from a pass drawn after the key.
  run(draw, {key(keys::kTab)});
  run(draw);
  EXPECT_EQ(focused(), "One");
  run(draw, {key(keys::kTab, kShift)});
  run(draw);
  EXPECT_EQ(focused(), "Search");  // wrapped to the last
  run(draw, {key(keys::kTab)});
  run(draw);
  EXPECT_EQ(focused(), "One");
  run(draw, {key(keys::kEnter)});
  run(draw);
  EXPECT_EQ(clicks["One"], 1);
  run(draw, {key(keys::kTab, kShift)});  // the field
  // A typed space arrives as a key and as text. The field must end up with exactly one space, and
  // the click total must stay at the 1 from Enter.
  run(draw, {key(keys::kSpace), TextEvent{" "}});
  run(draw);
  EXPECT_EQ(query, " ");
  EXPECT_EQ(clicks["One"] + clicks["Two"] + clicks["Three"], 1);
  EXPECT_EQ(record("Search")->value, " ");
  EXPECT_EQ(record("Search")->type, WidgetType::TextEdit);
}

TEST_F(TextFields, APressFocusesTheFieldAndTheClipboardRoundTrips) {
  std::string text = "abc def";
  // Overwritten in every pass, so it tells only about the latest one.
  bool changed = false;
  std::size_t max_length = 2048;
  auto draw = [&](Ui& root) {
    changed = text_field(root, text, "Address", {.max_length = max_length}).changed;
  };
  // The field needs one pass before it has a rectangle to press.
  run(draw);
  const Vec2 at = record("Address")->rect.center();
  PointerButtonEvent down;
  down.position = at;
  down.pressed = true;
  PointerButtonEvent up = down;
  up.pressed = false;
  run(draw, {PointerMoved{at}, down});
  run(draw, {up});
  EXPECT_EQ(context_->focused(), record("Address")->id);
  // Three keys in one pass, taken in order: End puts the caret at 7, Shift+Home selects back to 0,
  // and Ctrl+X cuts all of it.
  run(draw, {key(keys::kEnd), key(keys::kHome, kShift), key(keys::kX, kCtrl)});
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(changed);
  EXPECT_EQ(context_->clipboard_text(), "abc def");
  // The drawing function reads the limit by reference, so the next pass already applies it.
  max_length = 5;
  run(draw, {key(keys::kV, kCtrl)});
  EXPECT_EQ(text, "abc d");  // the maximum length
  run(draw, {TextEvent{"\xD9\x85\xFF"}});
  EXPECT_EQ(text, "abc d");  // full
  // Two backspaces leave "abc". The letter and the mark for the invalid byte then fill the field
  // to its limit of 5.
  run(draw, {key(keys::kBackspace), key(keys::kBackspace), TextEvent{"\xD9\x85\xFF"}});
  EXPECT_EQ(text, "abc\xD9\x85\xEF\xBF\xBD");
  // Five code points, although the UTF-8 string holds 3 + 2 + 3 = 8 bytes.
  EXPECT_EQ(text_field_cursor(*context_, record("Address")->id).caret, 5u);
}

TEST_F(TextFields, AnArabicFieldDrawsItsTextAndStaysQuietWhenIdle) {
  std::string text = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 abc";
  auto draw = [&](Ui& root) {
    root.set_rtl(true);
    text_field(root, text, "Name");
  };
  run(draw);
  run(draw);
  context_->request_focus(record("Name")->id);
  run(draw);
  run(draw);
  // A steady caret: nothing asks for another pass.
  EXPECT_FALSE(context_->repaint_deadline());
  // The text has 5 + 1 + 3 = 9 code points. End already stands at 9 and Left has nowhere further
  // to go; if it read backward here, the caret would be 8.
  run(draw, {key(keys::kEnd), key(keys::kLeft)});  // right to left: Left reads forward
  EXPECT_EQ(text_field_cursor(*context_, record("Name")->id).caret, 9u);
}

// Its hint and its text in Arabic, whose letters reach above and below the
// Latin line the field was sized by: the field holds them.
TEST_F(TextFields, AnArabicFieldHoldsItsTallestAndDeepestLetters) {
  std::string empty;
  std::string filled = "\u0622\u062E\u0631 \u0641\u064A";  // "آخر في"
  auto draw = [&](Ui& root) {
    root.set_rtl(true);
    text_field(root, empty, "Hint", {.hint = "\u0623\u0625\u0644\u0649 \u062C\u064A\u0628"});
    text_field(root, filled, "Text");
  };
  // Switched on before the passes, since the glyph rectangles checked below come from this record.
  context_->record_painted_text(true);
  for (int pass = 0; pass < 3; ++pass) run(draw);
  for (const char* label : {"Hint", "Text"}) {
    SCOPED_TRACE(label);
    const Rect field = record(label)->rect;
    int inside = 0;
    for (const PaintedText& painted : context_->pass_record().painted_text()) {
      for (const Rect& glyph : painted.glyphs) {
        // A glyph belongs to the field that holds its centre. Asking for the whole glyph instead
        // would skip the very ones that stick out.
        if (!field.contains(glyph.center())) continue;
        ++inside;
        EXPECT_GE(glyph.min.y, field.min.y);
        EXPECT_LE(glyph.max.y, field.max.y);
      }
    }
    // Without this count the test would pass with no glyph found, because the checks above would
    // never run.
    EXPECT_GT(inside, 3);
  }
}

}  // namespace
}  // namespace vakro::ui
