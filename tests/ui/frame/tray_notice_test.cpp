// The close-to-tray notice: each way of answering it, by pointer and by
// keyboard, and its right-to-left layout in Arabic.
#include "ui/frame/tray_notice.h"

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/frame/notice_and_banner_fixture.h"

namespace vakro::ui::frame {
namespace {

constexpr std::string_view kStop = "Don't keep running in the tray";

class TrayNotice : public testing::HeadlessFixture {
 protected:
  TrayNotice() {
    draw_ = [this](Ui& root) { last_ = show_tray_notice(root, state::testing::current_view()); };
    run(draw_);
    run(draw_);  // the modal knows its size from the first pass
  }
  std::function<void(Ui&)> draw_;
  TrayNoticeChoice last_ = TrayNoticeChoice::Undecided;
};

TEST_F(TrayNotice, StaysUndecidedUntilAnswered) {
  run(draw_, {PointerMoved{{10, 10}}});
  EXPECT_EQ(last_, TrayNoticeChoice::Undecided);
  // A press inside the notice, off its buttons, answers nothing.
  const Rect message = record(text::tr("Vakro Launcher is still running in the tray. Right-click the tray "
                                       "icon and choose Exit to quit completely."))
                           ->rect;
  click_at(message.center(), draw_);
  EXPECT_EQ(last_, TrayNoticeChoice::Undecided);
}

TEST_F(TrayNotice, EachAnswerGivesItsChoice) {
  struct Answer {
    std::string name;
    std::function<void()> act;
    TrayNoticeChoice expected;
  };
  const std::vector<Answer> answers{
      {"OK", [&] { click("OK", draw_); }, TrayNoticeChoice::Acknowledged},
      {"stop", [&] { click(kStop, draw_); }, TrayNoticeChoice::StopKeepingInTray},
      {"Esc",
       [&] {
         run(draw_, {KeyEvent{keys::kEscape, true, false, {}}});
       },
       TrayNoticeChoice::Acknowledged},
      {"backdrop",
       [&] {
         click_at({8, 8}, draw_);
       },
       TrayNoticeChoice::Acknowledged},
      {"Tab, Enter", [&] { press_key(keys::kTab, draw_), press_key(keys::kEnter, draw_); },
       TrayNoticeChoice::Acknowledged},
      {"Tab, Tab, Space",
       [&] { press_key(keys::kTab, draw_), press_key(keys::kTab, draw_), press_key(keys::kSpace, draw_); },
       TrayNoticeChoice::StopKeepingInTray},
  };
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.name);
    restart();  // no focus kept from the answer before
    std::optional<TrayNoticeChoice> answered;
    draw_ = [&](Ui& root) {
      const TrayNoticeChoice choice = show_tray_notice(root, state::testing::current_view());
      if (choice != TrayNoticeChoice::Undecided && !answered) answered = choice;
    };
    run(draw_);
    run(draw_);
    answer.act();
    EXPECT_EQ(answered, answer.expected);
  }
}

TEST_F(TrayNotice, IsTheLaunchersNameOverTheMessageAtItsFullSize) {
  const auto title = record("Vakro Launcher");
  const auto message =
      record(text::tr("Vakro Launcher is still running in the tray. Right-click the tray icon "
                      "and choose Exit to quit completely."));
  const auto ok = record("OK");
  const auto stop = record(kStop);
  ASSERT_TRUE(title && message && ok && stop);
  EXPECT_LT(title->rect.max.y, message->rect.min.y);
  EXPECT_LT(message->rect.max.y, ok->rect.min.y);
  // 14 px text wraps at 440 px onto at least two lines.
  EXPECT_GE(message->rect.height(), 2 * 14.0f);
  EXPECT_LE(message->rect.width(), kTrayNoticeWidth);
  EXPECT_GE(ok->rect.width(), 90.0f);
  EXPECT_GE(ok->rect.height(), 32.0f);
  EXPECT_GE(stop->rect.height(), 32.0f);
  // Left to right: the message at the left edge, OK first.
  EXPECT_FLOAT_EQ(message->rect.min.x, ok->rect.min.x);
  EXPECT_LT(ok->rect.max.x, stop->rect.min.x);
}

// Where the glyph of `c` at 14 px starts on the screen, or none.
std::optional<float> glyph_left(GuiContext& context, ImDrawData& data, char32_t c) {
  const ImFontGlyph* glyph = context.font({14.0f, FontFamily::proportional()})->FindGlyphNoFallback(c);
  if (glyph == nullptr) return std::nullopt;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& vertex : data.CmdLists[l]->VtxBuffer) {
      if (vertex.uv.x == glyph->U0 && vertex.uv.y == glyph->V0) return vertex.pos.x;
    }
  }
  return std::nullopt;
}

TEST_F(TrayNotice, InArabicReadsRightToLeftAlignedRight) {
  text::set_language(*text::language_by_code("ar"));
  run(draw_);
  run(draw_);
  ImDrawData& data = run(draw_);
  const std::string_view text = text::tr(
      "Vakro Launcher is still running in the tray. Right-click the tray icon and choose Exit to quit "
      "completely.");
  const auto message = record(text);
  const auto title = record("Vakro Launcher");
  const auto ok = record(text::tr("OK"));
  const auto stop = record(text::tr(kStop));
  ASSERT_TRUE(message && title && ok && stop);
  // The right edges line up and OK is the rightmost button.
  EXPECT_FLOAT_EQ(message->rect.max.x, ok->rect.max.x);
  EXPECT_FLOAT_EQ(title->rect.max.x, ok->rect.max.x);
  EXPECT_GT(stop->rect.max.x - stop->rect.min.x, 0);
  EXPECT_LT(stop->rect.max.x, ok->rect.min.x);
  EXPECT_GE(message->rect.height(), 2 * 14.0f);
  // The message begins with Arabic words: read right to left, the Latin
  // name that follows them stands in the right half of the first line.
  const std::optional<float> v = glyph_left(*context_, data, U'V');
  ASSERT_TRUE(v);
  EXPECT_GT(*v, message->rect.center().x);
  EXPECT_LT(*v, message->rect.max.x);
}

}  // namespace
}  // namespace vakro::ui::frame
