// Modals, menus, combo boxes, tooltips and the toggles, driven headless:
// what blocks the pointer, where Esc goes, what the arrow keys focus and
// what the accessibility record says.
#include <gtest/gtest.h>

#include <map>

#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/popup.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/toggles.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui {
namespace {

// Leaves the button field at its default. A click needs two of these, one pressed and one
// released.
PointerButtonEvent button_event(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

KeyEvent key(int code, Modifiers modifiers = {}) {
  return {code, true, false, modifiers};
}

// Each run is one pass over the interface with the events given. Tests find widgets by label in
// the accessibility record of the latest pass, and since a click or key may change what the next
// pass draws, many of them run an extra pass before they look.
class Popups : public ::testing::Test {
 protected:
  Popups() : context_(GuiContext::create()), driver_(context_) {
    install_fonts(*context_, nullptr);
    // An empty pass first, so that the font atlas exists before a test draws or measures.
    driver_.run({});
  }
  void run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {}) {
    driver_.run(draw, std::move(events));
  }
  // Move, press and release take a pass each, so the widget is under the pointer before the press,
  // and state changed by the press already holds when the release arrives.
  void click(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}});
    run(draw, {button_event(at, true)});
    run(draw, {button_event(at, false)});
  }
  // Gives a copy of the first match, which stays usable after later passes, or nullopt when the
  // latest pass drew no such label.
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  // Declared before the driver, which is constructed from it.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

// The button is drawn before the modal in the same pass, yet must not react while the modal is
// open.
TEST_F(Popups, AModalBlocksThePointerBelowAndEscClosesOnlyIt) {
  bool open = true;
  int below_clicks = 0;
  int view_escapes = 0;
  auto draw = [&](Ui& root) {
    if (bidi_button(root, "Below", false, BidiButtonKind::Standard).clicked) ++below_clicks;
    if (open) {
      const ModalResponse modal = show_modal(root, "dialog", [](Ui& ui) {
        ui.allocate_exact_size({200, 100}, Sense::hover());
      });
      // The modal only reports that it should close; the caller stops drawing it.
      if (modal.should_close) open = false;
    }
    // The view below reads Esc after the modal had its turn.
    if (root.context().consume_key(keys::kEscape)) ++view_escapes;
  };
  run(draw);
  const Vec2 below = record("Below")->rect.center();
  // The press closes the modal, so the release comes in a pass where Below lies uncovered. It
  // still counts no click, because the press did not land on the button.
  click(below, draw);
  EXPECT_EQ(below_clicks, 0);
  EXPECT_FALSE(open);  // the press fell on the backdrop
  open = true;
  run(draw);
  run(draw, {key(keys::kEscape)});
  EXPECT_FALSE(open);
  // The first Esc was used up by the modal; the second finds no modal and reaches the view.
  EXPECT_EQ(view_escapes, 0);
  run(draw, {key(keys::kEscape)});
  EXPECT_EQ(view_escapes, 1);
  click(below, draw);
  EXPECT_EQ(below_clicks, 1);
}

TEST_F(Popups, APressOnTheBackdropClosesTheModalAndOneInsideDoesNot) {
  bool open = true;
  auto draw = [&](Ui& root) {
    if (!open) return;
    if (show_modal(root, "dialog", [](Ui& ui) {
          ui.allocate_exact_size({200, 100}, Sense::hover());
        }).should_close) {
      open = false;
    }
  };
  run(draw);
  run(draw);
  // The 200 by 100 content covers the screen's centre, while the point 5, 5 further down lies on
  // the backdrop.
  click(context_->screen_rect().center(), draw);
  EXPECT_TRUE(open);
  click({5, 5}, draw);
  EXPECT_FALSE(open);
}

// File with three entries; `picked` names the entry clicked.
std::function<void(Ui&)> file_menu(std::string& picked) {
  // Holds `picked` by reference, so the string must outlive the returned function.
  return [&picked](Ui& root) {
    menu_bar(root, [&](Ui& bar) {
      menu_button(bar, "File", [&](Ui& menu) {
        for (const char* entry : {"Refresh", "Open folder", "Quit"}) {
          if (bidi_button(menu, entry, menu.rtl(), BidiButtonKind::Standard).clicked) {
            picked = entry;
            close_menu(menu);
          }
        }
      });
      // A second menu gives the hover test something to switch to.
      menu_button(bar, "View", [](Ui& menu) { bidi_button(menu, "Theme", false, BidiButtonKind::Standard); });
    });
  };
}

TEST_F(Popups, AMenuOpenedByKeyboardFocusesItsFirstEntryAndTheArrowsWalkIt) {
  std::string picked;
  const auto draw = file_menu(picked);
  run(draw, {key(keys::kTab)});  // the File button
  run(draw, {key(keys::kEnter)});
  run(draw);
  ASSERT_TRUE(record("Refresh"));
  EXPECT_TRUE(record("Refresh")->focused);
  // Two steps down from Refresh pass Open folder and reach Quit.
  run(draw, {key(keys::kDown)});
  run(draw, {key(keys::kDown)});
  run(draw, {key(keys::kEnter)});
  EXPECT_EQ(picked, "Quit");
  run(draw);
  EXPECT_FALSE(record("Refresh"));  // closed

  picked.clear();
  // With nothing focused this Enter opens no menu; the Tab after it starts at the File button
  // again.
  run(draw, {key(keys::kEnter)});  // the focus went back to nothing: Tab again
  run(draw, {key(keys::kTab)});
  run(draw, {key(keys::kEnter)});
  run(draw);
  run(draw, {key(keys::kUp)});  // wraps to the last entry
  run(draw);
  EXPECT_TRUE(record("Quit")->focused);
  run(draw, {key(keys::kEscape)});
  run(draw);
  EXPECT_FALSE(record("Quit"));
  // Cleared before the second round, so Esc is seen to close the menu without picking the focused
  // Quit.
  EXPECT_TRUE(picked.empty());
}

TEST_F(Popups, AMenuClosesOnAPressOutsideAndTheBarSwitchesMenusOnHover) {
  std::string picked;
  const auto draw = file_menu(picked);
  run(draw);
  const Vec2 file = record("File")->rect.center();
  const Vec2 view = record("View")->rect.center();
  click(file, draw);
  run(draw);
  ASSERT_TRUE(record("Refresh"));
  // A move without a press is enough to switch, because a menu of the bar is already open.
  run(draw, {PointerMoved{view}});
  run(draw);
  run(draw);
  EXPECT_FALSE(record("Refresh"));
  EXPECT_TRUE(record("Theme"));
  // A point away from both the bar and the open menu.
  click({900, 700}, draw);
  run(draw);
  EXPECT_FALSE(record("Theme"));
  EXPECT_TRUE(picked.empty());
}

TEST_F(Popups, ASubmenuOpensBesideItsEntryAndAPickClosesTheWholeMenu) {
  std::string language = "en";
  auto draw = [&](Ui& root) {
    menu_bar(root, [&](Ui& bar) {
      menu_button(bar, "View", [&](Ui& menu) {
        submenu_button(menu, "Language", [&](Ui& sub) {
          for (const char* code : {"en", "ar"}) {
            if (bidi_button(sub, code, false, BidiButtonKind::Standard).clicked) {
              language = code;
              close_menu(sub);
            }
          }
        });
      });
    });
  };
  run(draw);
  click(record("View")->rect.center(), draw);
  run(draw);
  const Rect entry = record("Language")->rect;
  // Hovering the entry opens the submenu; no click is sent.
  run(draw, {PointerMoved{entry.center()}});
  run(draw);
  run(draw);
  ASSERT_TRUE(record("ar"));
  // The submenu starts at or beyond the right edge of its entry, so it does not cover it.
  EXPECT_GE(record("ar")->rect.min.x, entry.max.x);
  click(record("ar")->rect.center(), draw);
  run(draw);
  EXPECT_EQ(language, "ar");
  // close_menu was called with the submenu's Ui, yet the parent menu has to go as well.
  EXPECT_FALSE(record("Language"));
}

TEST_F(Popups, AComboBoxOpensItsListAndAPickSetsTheValueAndClosesIt) {
  int theme = 0;
  auto draw = [&](Ui& root) {
    const char* names[] = {"System", "Dark", "Light"};
    // The box is recorded under the label theme, with the chosen name as its value. The name is
    // looked up in each pass, so a pick of index 2 shows as Light in the pass after it.
    combo_box(root, "theme", names[theme], 160, [&](Ui& list) {
      for (int i = 0; i < 3; ++i) selectable_value(list, theme, i, names[i]);
    });
  };
  run(draw);
  const auto combo = record("theme");
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->type, WidgetType::ComboBox);
  EXPECT_EQ(combo->value, "System");
  click(combo->rect.center(), draw);
  run(draw);
  ASSERT_TRUE(record("Light"));
  // The list is at least as wide as the box: 160 less the menu margin on both sides.
  EXPECT_GE(record("Light")->rect.width(), 160 - 2 * context_->style().spacing.menu_margin);
  click(record("Light")->rect.center(), draw);
  run(draw);
  EXPECT_EQ(theme, 2);
  EXPECT_EQ(record("theme")->value, "Light");
  EXPECT_FALSE(record("Dark"));
}

TEST_F(Popups, TogglesReportThemselvesAndChangeOnClickAndKeys) {
  bool checked = false;
  bool on = true;
  int choice = 0;
  std::map<std::string, bool> changed;
  auto draw = [&](Ui& root) {
    // Overwritten in each pass, so after a click the map holds the answers of the release pass,
    // the one in which the widget changed.
    changed["box"] = check_box(root, checked, "Start with the system").changed;
    changed["switch"] = toggle_switch(root, on, "Reduce motion").changed;
    changed["a"] = radio_value(root, choice, 0, "Cards").changed;
    changed["b"] = radio_value(root, choice, 1, "Table").changed;
  };
  run(draw);
  const auto box = record("Start with the system");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->type, WidgetType::CheckBox);
  EXPECT_EQ(box->selected, false);
  EXPECT_EQ(record("Reduce motion")->type, WidgetType::ToggleSwitch);
  EXPECT_EQ(record("Reduce motion")->value, "on");
  EXPECT_EQ(record("Table")->selected, false);
  click(box->rect.center(), draw);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(changed["box"]);
  click(record("Table")->rect.center(), draw);
  EXPECT_EQ(choice, 1);
  EXPECT_TRUE(changed["b"]);
  run(draw);
  EXPECT_EQ(record("Table")->selected, true);
  EXPECT_EQ(record("Cards")->selected, false);
  // Space on the focused switch turns it off.
  run(draw, {key(keys::kTab), key(keys::kTab)});
  // The two Tabs went past the box, which is drawn first, to the switch.
  run(draw, {key(keys::kSpace)});
  EXPECT_FALSE(on);
  EXPECT_TRUE(changed["switch"]);
  // A disabled box takes no click and says so.
  run([&](Ui& root) {
    // Disabling the parent Ui is enough; check_box gets no flag of its own.
    root.set_enabled(false);
    check_box(root, checked, "Start with the system");
  });
  EXPECT_FALSE(record("Start with the system")->enabled);
}

TEST_F(Popups, ATooltipShowsOnlyAfterThePointerRestedForTheDelay) {
  auto draw = [&](Ui& root) {
    const Response r = bidi_button(root, "Pause", false, BidiButtonKind::Standard);
    show_tooltip(r, "Pause all downloads");
  };
  run(draw);
  const Vec2 at = record("Pause")->rect.center();
  // This pass only starts the wait, so the next one must not show the tooltip yet.
  run(draw, {PointerMoved{at}});
  run(draw);
  EXPECT_FALSE(record("Pause all downloads"));
  ASSERT_TRUE(context_->repaint_deadline());  // asked for the pass in which it shows
  // Reckons sixty passes to a second, and one more because the cast drops a fraction: a delay of
  // 0.5 would give 31.
  const int passes = static_cast<int>(context_->style().tooltip_delay * 60) + 1;
  for (int i = 0; i < passes; ++i) run(draw);
  EXPECT_TRUE(record("Pause all downloads"));
  run(draw, {PointerMoved{{900, 700}}});
  // Back on the button for one pass; time rested before the pointer left must not count.
  run(draw, {PointerMoved{at}});
  EXPECT_FALSE(record("Pause all downloads"));  // the wait starts again
}

// below_or_above returns the y of the menu's top edge, which is the anchor's bottom when it opens
// downward and the anchor's top less the height when it opens upward.
TEST(PopupPlace, AMenuOpensUpwardOnlyWhenItDoesNotFitBelowAndThereIsMoreRoomAbove) {
  const Rect screen{{0, 0}, {800, 600}};
  struct Case {
    const char* name;
    Rect anchor;
    float height;
    float top;
  };
  // On a screen 600 high, 400 + 200 = 600 still fits below, but 534 + 200 = 734 does not, so the
  // menu starts at 500 - 200 = 300. A menu of 500 fits on neither side of the last two anchors:
  // 366 below beats 200 above, then 400 above beats 166 below. The last top, 400 - 500 = -100, is
  // not clamped to the screen.
  const Case cases[] = {
      {"fits below", {{10, 100}, {60, 134}}, 200, 134},
      {"exactly fits below", {{10, 366}, {60, 400}}, 200, 400},
      {"no room below", {{10, 500}, {60, 534}}, 200, 300},
      {"too tall for both, more room below", {{10, 200}, {60, 234}}, 500, 234},
      {"too tall for both, more room above", {{10, 400}, {60, 434}}, 500, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(below_or_above(c.anchor, c.height, screen), c.top);
  }
}

}  // namespace
}  // namespace vakro::ui
