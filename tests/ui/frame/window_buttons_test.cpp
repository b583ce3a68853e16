// The window's own buttons, title-bar drag zone and border, headless: which
// press resizes, moves, closes, minimises or maximises, and what each shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/frame/frame_probe.h"
#include "ui/frame/window_buttons.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::ui::frame {
namespace {

using ui::testing::painted_bounds;

// The width puts the three 46 px buttons at x 982 to 1028, 1028 to 1074 and 1074 to 1120, which
// the positions in the tests below rely on.
constexpr Vec2 kButtonsScreen{1120, 760};
constexpr Rect kButtonsContent{{0, 0}, kButtonsScreen};

PointerButtonEvent pointer_button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

// A 48 px header holding the drag zone and the buttons, and the border.
class ButtonsWindow {
 public:
  // The first pass runs here so that `record` has widgets to find straight after construction. It
  // uses the default flags: a test that changes one must run another pass before it reads the
  // result.
  ButtonsWindow() : context_(GuiContext::create()), driver_(context_, kButtonsScreen) {
    install_fonts(*context_, nullptr);
    frame();
  }

  // Runs one pass with `events` and then collects what it asked for. Commands, resizes and close
  // requests add up over the window's life, while `cursor` holds only the last pass's value.
  const ImDrawData& frame(std::vector<InputEvent> events = {}) {
    const ImDrawData& data = driver_.run(
        [&](Ui& root) {
          // The window state is written into the viewport in each pass from the public flags.
          // Commands are only recorded and never applied to those flags, so a window stays
          // maximised after it has sent MaximizedOff.
          ViewportInfo viewport = root.context().viewport();
          viewport.maximized = maximized;
          viewport.fullscreen = fullscreen;
          root.context().set_viewport(viewport);
          Ui header = root.child(Rect{{0, 0}, {kButtonsScreen.x, 48}}, Direction::LeftToRight, "header");
          // The three parts overlap: the buttons lie within the header that the drag zone is
          // given, and the border's zones run over both. The tests expect a button to win over the
          // drag zone and an edge to win over either.
          title_bar_drag_zone(header);
          draw_window_buttons(header, 48);
          draw_window_border(root.context(), frame_style);
        },
        std::move(events));
    for (WindowCommand command : context_->take_window_commands()) commands.push_back(command);
    if (context_->close_requested()) ++close_requests;
    for (BeginResize resize : context_->requests().take_resizes()) resizes.push_back(resize.edge);
    cursor = context_->cursor();
    return data;
  }
  // Pointer move, press and release each get a pass of their own, so hover is settled before the
  // press arrives. The pointer stays at `at` afterwards, which lets a test read the cursor shown
  // there.
  void press_and_release(Vec2 at) {
    frame({PointerMoved{at}});
    frame({pointer_button(at, true)});
    frame({pointer_button(at, false)});
    frame();  // a close request arrives with the next pass
  }
  // Searches the widgets of the last pass and returns a copy of the first match, so a test can
  // keep the record while it runs further passes.
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  bool sent(WindowCommand command) const {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
  }
  GuiContext& context() { return *context_; }

  bool maximized = false;
  bool fullscreen = false;
  state::WindowFrame frame_style = state::WindowFrame::Own;
  std::vector<WindowCommand> commands;
  std::vector<ResizeEdge> resizes;
  // Close is counted here and sends no entry to `commands`, so tests check the two separately.
  int close_requests = 0;  // passes that saw the window's close asked for
  CursorIcon cursor = CursorIcon::Default;

 private:
  // Must be declared before `driver_`, which is constructed from it; members are initialised in
  // declaration order.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

TEST(WindowBorder, TheResizeZoneIsTheFirstEdgeOrCornerThatHolds) {
  struct Case {
    Rect content;
    Vec2 pointer;
    std::optional<ResizeEdge> zone;
  };
  // Thinner than two edge bands, so the pointer lies in opposite bands at once: North is expected
  // to win over South here, and West over East in the narrow one below.
  const Rect thin{{0, 0}, {100, 4}};
  const Rect narrow{{0, 0}, {4, 100}};
  // A corner reaches further along an edge than the edge is deep: at y 2, x 14 is still NorthWest
  // while x 20 is plain North. The point at y 770 lies below the 760 px content and has no zone.
  const std::vector<Case> cases{
      {kButtonsContent, {2, 2}, ResizeEdge::NorthWest},
      {kButtonsContent, {14, 2}, ResizeEdge::NorthWest},
      {kButtonsContent, {2, 14}, ResizeEdge::NorthWest},
      {kButtonsContent, {1110, 2}, ResizeEdge::NorthEast},
      {kButtonsContent, {1117, 14}, ResizeEdge::NorthEast},
      {kButtonsContent, {2, 750}, ResizeEdge::SouthWest},
      {kButtonsContent, {10, 757}, ResizeEdge::SouthWest},
      {kButtonsContent, {1117, 750}, ResizeEdge::SouthEast},
      {kButtonsContent, {1110, 757}, ResizeEdge::SouthEast},
      {kButtonsContent, {500, 757}, ResizeEdge::South},
      {kButtonsContent, {1117, 400}, ResizeEdge::East},
      {kButtonsContent, {500, 2}, ResizeEdge::North},
      {kButtonsContent, {20, 2}, ResizeEdge::North},
      {kButtonsContent, {2, 400}, ResizeEdge::West},
      {kButtonsContent, {500, 400}, std::nullopt},
      {kButtonsContent, {500, 770}, std::nullopt},
      {thin, {50, 2}, ResizeEdge::North},
      {narrow, {2, 50}, ResizeEdge::West},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pointer.x << ", " << c.pointer.y);
    EXPECT_EQ(resize_zone(c.content, c.pointer), c.zone);
  }
}

// Each press must cause exactly one effect: the checks also require the other two kinds of request
// to stay empty, so a press on the top edge over Minimize resizes without minimising.
TEST(WindowButtons, APressNearTheTopRightResizesOrActsByWhereItLands) {
  struct Case {
    const char* name;
    Vec2 at;
    std::optional<ResizeEdge> resize;
    std::optional<WindowCommand> command;
    bool close = false;
  };
  // Centres of the buttons, counted from the right in 46 px steps: 1120 - 138 + 23 = 1005 for
  // Minimize and 1051 for Maximize.
  const float minimize = kButtonsScreen.x - 3 * 46 + 23;
  const float maximize = kButtonsScreen.x - 2 * 46 + 23;
  const std::vector<Case> cases{
      {"top edge beside the corner", {kButtonsScreen.x - 10, 2}, ResizeEdge::NorthEast, std::nullopt},
      {"top edge over Minimize", {minimize, 2}, ResizeEdge::North, std::nullopt},
      {"inside Close", {kButtonsScreen.x - 8, 8}, std::nullopt, std::nullopt, true},
      {"inside Maximize", {maximize, 24}, std::nullopt, WindowCommand::MaximizedOn},
      {"inside Minimize", {minimize, 24}, std::nullopt, WindowCommand::MinimizedOn},
  };
  // A new window for each case, as the recorded requests are never cleared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonsWindow window;
    window.press_and_release(c.at);
    if (c.resize) {
      EXPECT_EQ(window.resizes, std::vector<ResizeEdge>{*c.resize});
    } else {
      EXPECT_TRUE(window.resizes.empty());
    }
    EXPECT_EQ(window.commands,
              c.command ? std::vector<WindowCommand>{*c.command} : std::vector<WindowCommand>{});
    EXPECT_EQ(window.close_requests, c.close ? 1 : 0);
  }
}

TEST(WindowButtons, AMaximisedWindowOffersRestoreAndHasNoBorder) {
  ButtonsWindow window;
  window.maximized = true;
  // The constructor's pass drew the window unmaximised, so another is needed before Restore can be
  // found.
  window.frame();
  const auto restore = window.record("Restore");
  ASSERT_TRUE(restore.has_value());
  EXPECT_FALSE(window.record("Maximize").has_value());
  window.press_and_release(restore->rect.center());
  EXPECT_EQ(window.commands, std::vector<WindowCommand>{WindowCommand::MaximizedOff});
  // The bottom edge, where a windowed window would start a South resize; the window still counts
  // as maximised here.
  window.press_and_release({500, kButtonsScreen.y - 2});
  EXPECT_TRUE(window.resizes.empty());
  // The region starts at y 50, below the 48 px header, because the dark theme's hover fill on the
  // buttons has the same colour as the border line.
  EXPECT_FALSE(painted_bounds(window.frame(), Colour{0x24, 0x24, 0x23, 0x26}, Rect{{0, 50}, kButtonsScreen}));
}

TEST(WindowBorder, OnlyAnOwnFrameOfAWindowedWindowHasABorderAndZones) {
  struct Case {
    state::WindowFrame style;
    bool maximized;
    bool fullscreen;
    bool border;
  };
  // Only the first row has a border; each other row changes one condition from it, so a failure
  // points at the condition that was ignored.
  for (const Case c : {Case{state::WindowFrame::Own, false, false, true},
                       Case{state::WindowFrame::System, false, false, false},
                       Case{state::WindowFrame::OwnSystemButtons, false, false, false},
                       Case{state::WindowFrame::Own, true, false, false},
                       Case{state::WindowFrame::Own, false, true, false}}) {
    SCOPED_TRACE(::testing::Message() << int(c.style) << c.maximized << c.fullscreen);
    ButtonsWindow window;
    window.frame_style = c.style;
    window.maximized = c.maximized;
    window.fullscreen = c.fullscreen;
    window.press_and_release({500, kButtonsScreen.y - 2});
    EXPECT_EQ(!window.resizes.empty(), c.border);
    // Reads the cursor from the last pass of the press, with the pointer still resting on the
    // bottom edge.
    EXPECT_EQ(window.cursor == CursorIcon::ResizeVertical, c.border);
    // The 1 px line down the left edge, below the header.
    const auto line =
        painted_bounds(window.frame(), Colour{0x24, 0x24, 0x23, 0x26}, Rect{{0, 50}, {10, kButtonsScreen.y}});
    EXPECT_EQ(line.has_value(), c.border);
  }
}

// Close sits rightmost, so laying the row out from the right must not put it
// first under Tab, where Tab and Enter would end the launcher.
TEST(WindowButtons, TabMeetsThemLeftToRight) {
  ButtonsWindow window;
  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) {
    window.frame({KeyEvent{keys::kTab, true, false, {}}});
    // Focus is read after a further pass without input, once the Tab has taken effect. Exactly one
    // focused widget per Tab is expected, since the final list must have three entries.
    window.frame();
    for (const WidgetRecord& r : window.context().accessibility()) {
      if (r.focused) order.push_back(r.label);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Minimize", "Maximize", "Close"}));
}

TEST(WindowButtons, EnterOrSpaceOnAFocusedButtonActs) {
  struct Case {
    const char* label;
    int key;
    std::optional<WindowCommand> command;  // none: the window's close is asked for
  };
  for (const Case c :
       {Case{"Minimize", keys::kEnter, WindowCommand::MinimizedOn}, Case{"Close", keys::kSpace, std::nullopt},
        Case{"Maximize", keys::kEnter, WindowCommand::MaximizedOn}}) {
    SCOPED_TRACE(c.label);
    ButtonsWindow window;
    const auto target = window.record(c.label);
    ASSERT_TRUE(target.has_value());
    window.context().request_focus(target->id);
    window.frame();
    // Only the key press is sent, with no release, so the button has to act on the press itself.
    // The pass after it lets a close request arrive.
    window.frame({KeyEvent{c.key, true, false, {}}});
    window.frame();
    EXPECT_EQ(window.commands,
              c.command ? std::vector<WindowCommand>{*c.command} : std::vector<WindowCommand>{});
    EXPECT_EQ(window.close_requests, c.command ? 0 : 1);
  }
}

TEST(TitleBarDragZone, ADragMovesADoubleClickTogglesAndAPlainClickDoesNothing) {
  const Vec2 at{300, 24};
  {
    ButtonsWindow window;
    window.frame({PointerMoved{at}});
    window.frame({pointer_button(at, true)});
    window.frame({PointerMoved{at + Vec2{40, 10}}});
    // A second move with the button still held: the drag must send StartMove once, not once per
    // move.
    window.frame({PointerMoved{at + Vec2{80, 10}}});
    EXPECT_EQ(window.commands, std::vector<WindowCommand>{WindowCommand::StartMove});
  }
  {
    ButtonsWindow window;
    window.press_and_release(at);
    EXPECT_TRUE(window.commands.empty());
  }
  for (const bool maximized : {false, true}) {
    ButtonsWindow window;
    window.maximized = maximized;
    window.press_and_release(at);
    // With the click before it at the same place, this makes a double click. The exact comparison
    // below also proves that the first click sent nothing of its own.
    window.frame({pointer_button(at, true)});
    window.frame({pointer_button(at, false)});
    EXPECT_EQ(window.commands, std::vector<WindowCommand>{maximized ? WindowCommand::MaximizedOff
                                                                    : WindowCommand::MaximizedOn});
  }
  {
    // Within 5 px of the left edge the border's zone acts, not the drag zone.
    ButtonsWindow window;
    const Vec2 edge{2, 24};
    window.frame({PointerMoved{edge}});
    window.frame({pointer_button(edge, true)});
    window.frame({PointerMoved{edge + Vec2{40, 0}}});
    EXPECT_TRUE(window.commands.empty());
    EXPECT_EQ(window.resizes, std::vector<ResizeEdge>{ResizeEdge::West});
  }
}

TEST(WindowButtons, HoverFillsAndGlyphsFollowTheTheme) {
  struct Case {
    settings::ThemeChoice theme;
    const char* label;
    Colour fill;
    Colour glyph;
  };
  const Colour white = Colour::white();
  const std::vector<Case> cases{
      {settings::ThemeChoice::Dark, "Close", Colour{0xc4, 0x2b, 0x1c, 0xff}, white},
      {settings::ThemeChoice::Light, "Close", Colour{0xc4, 0x2b, 0x1c, 0xff}, white},
      {settings::ThemeChoice::Dark, "Minimize", Colour{0x24, 0x24, 0x23, 0x26}, white},
      {settings::ThemeChoice::Light, "Minimize", Colour{0x03, 0x03, 0x03, 0x29}, Colour{0, 0, 0, 0xff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.label << int(c.theme));
    ButtonsWindow window;
    apply_theme(window.context(), c.theme);
    // Draws once in the new theme before the pointer arrives, so the hover pass below is the only
    // one that can show the fill.
    window.frame();
    const auto target = window.record(c.label);
    ASSERT_TRUE(target.has_value());
    // The record holds the part that takes the pointer; the fill covers the whole 46 × 48.
    const Rect rect = target->rect;
    const ImDrawData& data = window.frame({PointerMoved{rect.center()}});
    // Rebuilt from the record's left edge, with the full header height and button width. For Close
    // that is x 1074 to 1120, including the strips along the top and right where the border takes
    // the pointer.
    const Rect whole{{rect.min.x, 0}, {rect.min.x + 46, 48}};
    EXPECT_EQ(painted_bounds(data, c.fill, whole), whole);
    // The search is limited to this button because its neighbours' glyphs can share the colour and
    // would widen the bounds. The glyph's centre may be off by 1 px in each direction.
    const auto glyph = painted_bounds(data, c.glyph, whole);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_LE(std::abs(glyph->center().x - whole.center().x), 1.0f);
    EXPECT_LE(std::abs(glyph->center().y - whole.center().y), 1.0f);
  }
}

}  // namespace
}  // namespace vakro::ui::frame
