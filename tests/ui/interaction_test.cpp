/*
 * Runs the toolkit without a window and checks what a pass leaves behind. A test hands the
 * headless driver a draw function and a list of input events; one run is one pass, after which the
 * test reads the responses, the context's state or the ImGui draw data. Draw functions capture the
 * test's variables by reference, so these hold the results of the latest pass. Many checks
 * therefore hang on the exact number and order of runs: a pass may be there just to lay widgets
 * out, to let a state settle, or to show that a result lasts no longer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/text_layout.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {
namespace {

// The root's first 100 × 30 widget covers (6, 6) to (106, 36), as the accessibility test below
// checks, so this point hits it. Widgets drawn further down the root lie below it.
constexpr Vec2 kInside{50, 20};  // inside the first widget of the root area

PointerButtonEvent button_event(Vec2 at, PointerButton button, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.button = button;
  event.pressed = pressed;
  return event;
}

TextFormat text_format(FontId font, float letter_spacing = 0) {
  return TextFormat::of(std::move(font), letter_spacing);
}

// Gives each test a fresh context and driver, so pointer, focus and clock state don't carry over
// from one test to the next.
class Headless : public ::testing::Test {
 protected:
  // The driver is built from the context, which works because context_ is declared first and
  // members are initialised in order of declaration.
  Headless() : context_(GuiContext::create()), driver_(context_) {}
  // One button of 100 × 30 at the root's cursor.
  std::function<void(Ui&)> button(Response& out, bool enabled = true) {
    // The returned function outlives this call, so `enabled` is copied, while the caller's
    // Response is held by reference and must live as long as the function is run.
    return [&out, enabled](Ui& ui) {
      // Set before the allocation, so that the response is already worked out under this state.
      ui.set_enabled(enabled);
      out = ui.allocate_exact_size({100, 30}, Sense::clicks(), "OK").second;
      out.widget_info(WidgetType::Button, "OK");
    };
  }
  // Must stay declared above driver_, whose construction reads it.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

// A quick tap can deliver both events between two passes. The press has to be seen as held for one
// pass before the release turns it into a click, or a widget would miss one of the two states.
TEST_F(Headless, PressAndReleaseInOnePassClickOverTwo) {
  Response response;
  driver_.run(button(response), {PointerMoved{kInside}});
  EXPECT_TRUE(response.hovered);
  driver_.run(button(response), {button_event(kInside, PointerButton::Primary, true),
                                 button_event(kInside, PointerButton::Primary, false)});
  EXPECT_TRUE(response.pressed);
  EXPECT_TRUE(response.held);
  EXPECT_FALSE(response.clicked);
  // The release waits for the next pass, which is asked for at once.
  ASSERT_TRUE(context_->repaint_deadline().has_value());
  // The deadline is a point in time, so one that isn't later than now means that the next pass is
  // already due.
  EXPECT_LE(*context_->repaint_deadline(), Clock::now());
  driver_.run(button(response));
  EXPECT_TRUE(response.clicked);
  EXPECT_FALSE(response.held);
  // A pass without input shows that the click is reported once and then gone.
  driver_.run(button(response));
  EXPECT_FALSE(response.clicked);
}

// What a click changes may be drawn already in its pass, and no further
// input need come: the click's pass asks for one more, and that one none.
TEST_F(Headless, AClickAsksForOneMorePass) {
  Response response;
  driver_.run(button(response), {button_event(kInside, PointerButton::Primary, true)});
  // This idle pass lets the press settle. Holding the button down asks for no repaint, so the
  // deadline found after the release comes from the click.
  driver_.run(button(response));
  EXPECT_FALSE(context_->repaint_deadline().has_value());
  driver_.run(button(response), {button_event(kInside, PointerButton::Primary, false)});
  ASSERT_TRUE(response.clicked);
  EXPECT_TRUE(context_->repaint_deadline().has_value());
  driver_.run(button(response));
  EXPECT_FALSE(context_->repaint_deadline().has_value());
}

// Two cases share one response: a press that leaves the widget before its release, and a full
// press and release on a disabled widget.
TEST_F(Headless, ReleaseOutsideOrOnADisabledWidgetIsNoClick) {
  Response response;
  driver_.run(button(response), {button_event(kInside, PointerButton::Primary, true)});
  driver_.run(button(response), {button_event({500, 500}, PointerButton::Primary, false)});
  EXPECT_FALSE(response.clicked);
  // The pointer is over the widget in both of these passes, so the missing hover below is due to
  // the disabled state and not to the position.
  driver_.run(button(response, false), {button_event(kInside, PointerButton::Primary, true)});
  driver_.run(button(response, false), {button_event(kInside, PointerButton::Primary, false)});
  EXPECT_FALSE(response.clicked);
  EXPECT_FALSE(response.hovered);
}

// The secondary button sets a flag of its own and leaves `clicked` alone, so code that checks
// `clicked` doesn't react to it.
TEST_F(Headless, SecondaryClick) {
  Response response;
  driver_.run(button(response), {button_event(kInside, PointerButton::Secondary, true)});
  driver_.run(button(response), {button_event(kInside, PointerButton::Secondary, false)});
  EXPECT_TRUE(response.secondary_clicked);
  EXPECT_FALSE(response.clicked);
}

// The popup's widget is only 10 × 10 and doesn't reach the pointer at (50, 20). What hides the
// lower button is the layer's area of 200 × 200, even where no widget of the popup lies.
TEST_F(Headless, HigherLayerCoversTheOneBelow) {
  Response below;
  Response above;
  auto draw = [&](Ui& root) {
    below = root.allocate_exact_size({100, 30}, Sense::clicks(), "below").second;
    const LayerId popup{LayerOrder::Foreground, Id::from("popup")};
    const Rect area{{0, 0}, {200, 200}};
    // The area is given to the context separately from the Ui built on it, since hit testing
    // between layers goes by this rectangle.
    context_->set_layer_area(popup, area);
    Ui ui(*context_, popup, area, Direction::TopDown, Id::from("popup"));
    above = ui.allocate_exact_size({10, 10}, Sense::clicks(), "above").second;
  };
  driver_.run(draw, {PointerMoved{kInside}});  // areas become known at the end of a pass
  driver_.run(draw);
  EXPECT_FALSE(below.hovered);
}

// ---- hit testing and ids ----

// Presses at `at` in one pass and releases there in the next two (the
// release waits for the pass after the press).
std::vector<InputEvent> press(Vec2 at) {
  // The move comes first, so the pointer is already at the place when the button goes down.
  return {PointerMoved{at}, button_event(at, PointerButton::Primary, true)};
}
std::vector<InputEvent> release(Vec2 at) {
  return {button_event(at, PointerButton::Primary, false)};
}

// With equal rectangles in one layer the drawing order decides: the widget drawn last takes both
// hover and click, and the other gets neither.
TEST_F(Headless, TheLaterOfTwoButtonsOnOneRectangleTakesHoverAndClick) {
  Response first;
  Response second;
  auto draw = [&](Ui& ui) {
    // Taken once, before either allocation can move the cursor, so both buttons get the same
    // rectangle.
    const Rect rect = Rect::from_min_size(ui.cursor(), {100, 30});
    first = ui.allocate_rect(rect, Sense::clicks(), "first");
    second = ui.allocate_rect(rect, Sense::clicks(), "second");
  };
  driver_.run(draw, {PointerMoved{kInside}});
  driver_.run(draw);
  EXPECT_TRUE(second.hovered);
  EXPECT_FALSE(first.hovered);
  driver_.run(draw, press(kInside));
  driver_.run(draw, release(kInside));
  EXPECT_TRUE(second.clicked);
  EXPECT_FALSE(first.clicked);
}

// The zone spans 400 × 48 and the button lies wholly within it. A press on the button must not
// start a drag, and a press beside it must not reach the button.
TEST_F(Headless, AButtonInsideADragZoneClicksAndAPressBesideItDrags) {
  Response zone;
  Response button;
  auto draw = [&](Ui& ui) {
    // The zone comes before the button, so the button counts as the later one where they overlap.
    // Swapping the two calls would let the zone cover it.
    zone = ui.interact({{0, 0}, {400, 48}}, ui.make_id("title-drag"), Sense::drags());
    button = ui.interact({{300, 8}, {332, 40}}, ui.make_id("close"), Sense::clicks());
  };
  const Vec2 on_button{310, 20};
  driver_.run(draw, {PointerMoved{on_button}});
  driver_.run(draw, press(on_button));
  EXPECT_TRUE(button.pressed);
  EXPECT_FALSE(zone.pressed);
  driver_.run(draw, release(on_button));
  EXPECT_TRUE(button.clicked);
  EXPECT_FALSE(zone.dragged);

  // Still inside the zone, but left of the button, which starts at x = 300.
  const Vec2 beside{100, 20};
  driver_.run(draw, press(beside));
  EXPECT_TRUE(zone.pressed);
  driver_.run(draw, {PointerMoved{beside + Vec2{3, 0}}});
  EXPECT_FALSE(zone.dragged);  // still within the click slop
  driver_.run(draw, {PointerMoved{beside + Vec2{30, 5}}});
  EXPECT_TRUE(zone.dragged);
  EXPECT_TRUE(zone.drag_started);
  // The delta counts from the pointer's last position and not from the press: from (+3, 0) to
  // (+30, 5) makes (27, 5).
  EXPECT_EQ(zone.drag_delta, (Vec2{27, 5}));
  driver_.run(draw, {PointerMoved{beside + Vec2{40, 5}}});
  EXPECT_FALSE(zone.drag_started);
  // From (+30, 5) to (+40, 5) makes (10, 0); `drag_started` held for the first pass of the drag
  // only.
  EXPECT_EQ(zone.drag_delta, (Vec2{10, 0}));
  driver_.run(draw, release(beside + Vec2{40, 5}));
  EXPECT_TRUE(zone.drag_stopped);
  EXPECT_FALSE(button.clicked);
  EXPECT_FALSE(button.pressed);
}

// The click belongs to the id that took the press, not to whatever lies under the pointer at the
// release. With an item spacing of s, the centre of "Install B" is at y = 6 + 30 + s + 15 = 51 +
// s. Once the 33 high banner is in, "Dismiss" covers 39 + s to 69 + s, so the release lands on
// "Dismiss" and still must not click it.
TEST_F(Headless, ABannerAppearingBetweenPressAndReleaseLeavesTheClickWithThePressedButton) {
  bool banner = false;
  std::map<std::string, bool> clicked;
  auto draw = [&](Ui& ui) {
    // Cleared on each pass, so a click from an earlier pass can't be taken for one of the latest.
    clicked.clear();
    if (banner) {
      ui.allocate_exact_size({300, 33}, Sense::hover());
      clicked["Dismiss"] = ui.allocate_exact_size({100, 30}, Sense::clicks(), "Dismiss").second.clicked;
    }
    for (const char* label : {"Install A", "Install B"}) {
      const Response response = ui.allocate_exact_size({100, 30}, Sense::clicks(), label).second;
      response.widget_info(WidgetType::Button, label);
      clicked[label] = response.clicked;
    }
  };
  driver_.run(draw);
  const auto& record = context_->accessibility();
  ASSERT_EQ(record.size(), 2u);
  // Copied out before the next run, because `record` refers to the context's own list, which is
  // renewed with each pass.
  const Vec2 on_b = record[1].rect.center();
  driver_.run(draw, press(on_b));
  banner = true;  // the layout moves everything down by two rows
  driver_.run(draw, release(on_b));
  EXPECT_TRUE(clicked["Install B"]);
  EXPECT_FALSE(clicked["Install A"]);
  EXPECT_FALSE(clicked["Dismiss"]);
}

// Equal labels in one area must not share an id, or state kept by id, such as a press, would be
// mixed up between them.
TEST_F(Headless, TwinLabelsInOneAreaHaveIdsOfTheirOwn) {
  std::vector<Id> ids;
  auto draw = [&](Ui& ui) {
    ids.clear();
    for (int i = 0; i < 3; ++i)
      ids.push_back(ui.allocate_exact_size({50, 20}, Sense::clicks(), "Open").second.id);
  };
  driver_.run(draw);
  // A copy, since the next pass clears and refills `ids`.
  const std::vector<Id> first = ids;
  driver_.run(draw);
  EXPECT_EQ(ids, first);  // stable from pass to pass
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
}

// The second click follows the first within a few passes and counts as two. After the pause the
// count starts again at 1 instead of going on to 3.
TEST_F(Headless, DoubleClickCountsTwoWithinItsTime) {
  Response response;
  const auto draw = button(response);
  driver_.run(draw, press(kInside));
  driver_.run(draw, release(kInside));
  EXPECT_EQ(response.click_count, 1);
  driver_.run(draw, press(kInside));
  driver_.run(draw, release(kInside));
  EXPECT_TRUE(response.double_clicked());
  // Time moves with the passes: thirty for half a second makes a sixtieth of a second each.
  for (int i = 0; i < 30; ++i) driver_.run(draw);  // half a second
  driver_.run(draw, press(kInside));
  driver_.run(draw, release(kInside));
  EXPECT_EQ(response.click_count, 1);
}

// The root area normally starts 6 points in, which is already beyond the far edge of a 1 × 1
// window. A plain difference of the edges would be negative, so the sizes have to stop at 0.
TEST(TinyWindow, OnePixelDrawsWithoutANegativeRectangle) {
  const auto context = GuiContext::create();
  HeadlessDriver driver(context, {1, 1});
  driver.run([](Ui& root) {
    EXPECT_GE(root.max_rect().width(), 0);
    EXPECT_GE(root.max_rect().height(), 0);
    EXPECT_GE(root.available_rect().width(), 0);
  });
}

TEST_F(Headless, AccessibilityRecordOfThePass) {
  Response response;
  driver_.run(button(response));
  const auto& record = context_->accessibility();
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].type, WidgetType::Button);
  EXPECT_EQ(record[0].label, "OK");
  EXPECT_TRUE(record[0].enabled);
  // The root's cursor starts at (6, 6), and the size of 100 × 30 gives the far corner (106, 36).
  EXPECT_EQ(record[0].rect, (Rect{{6, 6}, {106, 36}}));
  // An empty draw function makes a pass without widgets, which shows that the record is rebuilt
  // for each pass and not added to.
  driver_.run({});
  EXPECT_TRUE(context_->accessibility().empty());
}

// The children all get the same area, and each starts from the edge its direction calls for. The
// requested size is kept even when it doesn't fit.
TEST_F(Headless, ExactAllocationInEveryDirection) {
  driver_.run([](Ui& root) {
    const Rect area{{0, 0}, {300, 100}};
    Ui rtl = root.child(area, Direction::RightToLeft, "rtl");
    // Filled from the right edge: 300 − 50 = 250.
    EXPECT_EQ(rtl.allocate_exact_size({50, 20}, Sense::hover()).first, (Rect{{250, 0}, {300, 20}}));
    // The next item ends at 250 − 8 = 242 after the spacing, and 242 − 400 = −158. It runs out of
    // the area on the left instead of being shortened.
    EXPECT_EQ(rtl.allocate_exact_size({400, 20}, Sense::hover()).first, (Rect{{-158, 0}, {242, 20}}));
    Ui down = root.child(area, Direction::TopDown, "down");
    down.allocate_exact_size({10, 20}, Sense::hover());
    EXPECT_EQ(down.cursor().y, 20 + down.style().spacing.item_spacing.y);
    Ui up = root.child(area, Direction::BottomUp, "up");
    // Bottom up, the item sits on the lower edge, 100 − 20 = 80, and keeps to the left.
    EXPECT_EQ(up.allocate_exact_size({10, 20}, Sense::hover()).first, (Rect{{0, 80}, {10, 100}}));
  });
}

TEST_F(Headless, RawInputHookRewritesBeforeImGui) {
  context_->set_raw_input_hook([](GuiContext&, RawInput& raw) {
    for (auto& event : raw.events) {
      // get_if points into the event list itself, so the assignment changes the event in place.
      // The phase is carried over; unit and delta are replaced.
      if (auto* wheel = std::get_if<MouseWheel>(&event))
        *wheel = {WheelUnit::Point, {0, -4}, wheel->phase, {}};
    }
  });
  float imgui_wheel = 0;
  // Read while the pass is being drawn, when ImGui's input for that frame is in place.
  driver_.run([&](Ui&) { imgui_wheel = ImGui::GetIO().MouseWheel; },
              {MouseWheel{WheelUnit::Line, {0, -1}, WheelPhase::Moving, {}}});
  EXPECT_EQ(context_->pointer().scroll_delta, (Vec2{0, -4}));
  // ImGui counts the wheel in lines, so the −4 points are divided by the points of one line. An
  // unchanged event would have arrived as −1.
  EXPECT_FLOAT_EQ(imgui_wheel, -4.0f / context_->style().spacing.scroll_line);
}

TEST_F(Headless, WheelUnitsBecomePoints) {
  driver_.run({}, {MouseWheel{WheelUnit::Line, {0, 2}, WheelPhase::Moving, {}},
                   MouseWheel{WheelUnit::Page, {0, 1}, WheelPhase::Moving, {}},
                   MouseWheel{WheelUnit::Point, {3, 0}, WheelPhase::End, {}}});
  // Events of one pass add up across units: two lines of 40 points and a page of 760 make 840
  // down, and the 3 points sideways stay on their own axis.
  EXPECT_EQ(context_->pointer().scroll_delta, (Vec2{3, 2 * 40.0f + 760}));
}

TEST_F(Headless, CloseRequestIsAnInputEvent) {
  driver_.run({}, {CloseRequested{}});
  EXPECT_TRUE(context_->close_requested());
  // The request holds for the pass that received it, so a view has to act on it there.
  driver_.run({});
  EXPECT_FALSE(context_->close_requested());
}

TEST_F(Headless, AnimationIsInstantUnderReducedMotion) {
  const Id id = Id::from("fade");
  float value = -1;
  // The first call for an id takes the given state as its starting value, with no movement from
  // elsewhere.
  driver_.run([&](Ui&) { value = context_->animate_bool(id, false); });
  EXPECT_EQ(value, 0.0f);
  driver_.run([&](Ui&) { value = context_->animate_bool(id, true); });
  EXPECT_EQ(value, 0.0f);  // starts moving
  driver_.run([&](Ui&) { value = context_->animate_bool(id, true); });
  EXPECT_GT(value, 0.0f);
  EXPECT_LT(value, 1.0f);
  // A value on its way needs further passes, so the animation itself asks for the next one.
  EXPECT_TRUE(context_->repaint_deadline().has_value());
  context_->set_reduce_motion(true);
  // The value was between 0 and 1 here; with reduced motion it reaches the end in the same pass
  // that turns it back.
  driver_.run([&](Ui&) { value = context_->animate_bool(id, false); });
  EXPECT_EQ(value, 0.0f);
}

TEST_F(Headless, MemoryIsTypedPerId) {
  const Id id = Id::from("panel");
  // memory returns a reference to the stored value. The 3 is used only because nothing is stored
  // yet, and adding 1 in place leaves 4 for the next call.
  context_->memory<int>(id, 3) += 1;
  EXPECT_EQ(context_->memory<int>(id), 4);
  // The type is part of the key, so a string under the same id leaves the int alone.
  EXPECT_EQ(context_->memory<std::string>(id, "x"), "x");
  context_->forget<int>(id);
  // With the entry forgotten and no default given, a fresh int starts at 0.
  EXPECT_EQ(context_->memory<int>(id), 0);
}

TEST(OpenLink, OnlyAbsoluteWebAddresses) {
  const auto context = GuiContext::create();
  // Accepted are both web schemes in either case, with a path, a query or nothing after the host.
  for (const char* url :
       {"https://vakro.example/apps", "HTTP://vakro.example", "https://vakro.example?q=1"}) {
    EXPECT_TRUE(context->open_url(url)) << url;
  }
  // Refused are other schemes, a missing scheme or host, a space or line break inside, and
  // anything put before the scheme.
  for (const char* url :
       {"javascript:alert(1)", "file:///etc/passwd", "https://", "https:///x", "vakro.example",
        "https://a b.example", "https://x.example/\n--flag", "-https://x.example", "ftp://x"}) {
    EXPECT_FALSE(context->open_url(url)) << url;
  }
  // Only the three accepted addresses were noted down, and taking the list empties it.
  EXPECT_EQ(context->take_opened_urls().size(), 3u);
  EXPECT_TRUE(context->take_opened_urls().empty());
}

TEST(WindowThreadDeathTest, TouchingTheContextOffTheWindowThreadStops) {
#ifdef NDEBUG
  GTEST_SKIP() << "checked in builds with assertions";
#else
  const auto context = GuiContext::create();
  // EXPECT_DEATH runs its statement in a child process and matches the text against its error
  // output, so the context of this process lives on for the checks below.
  EXPECT_DEATH(std::thread([&] { context->memory<int>(Id::from("x")); }).join(), "off the window thread");
  // The scheduler is the part any thread may call.
  std::thread([&] { context->request_repaint(); }).join();
  EXPECT_TRUE(context->repaint_deadline());
#endif
}

TEST(Repaint, AnyThreadSetsTheDeadlineAndWakes) {
  const auto context = GuiContext::create();
  // The callbacks may run on whichever thread asks for the repaint, hence the atomic counter and
  // the lock around the list.
  std::atomic<int> wakes{0};
  std::vector<std::chrono::nanoseconds> delays;
  std::mutex mutex;
  context->scheduler().set_waker([&] { ++wakes; });
  context->set_repaint_callback([&](std::chrono::nanoseconds d) {
    const std::lock_guard lock(mutex);
    delays.push_back(d);
  });
  EXPECT_FALSE(context->repaint_deadline().has_value());
  std::thread([&] { context->request_repaint_after(std::chrono::seconds(60)); }).join();
  // Kept by value to compare with, since the next request moves the deadline.
  const auto later = context->repaint_deadline();
  ASSERT_TRUE(later.has_value());
  std::thread([&] { context->request_repaint(); }).join();
  EXPECT_LT(*context->repaint_deadline(), *later);
  context->request_repaint_after(std::chrono::seconds(120));  // a later request keeps the nearer deadline
  EXPECT_LE(*context->repaint_deadline(), Clock::now());
  // Each of the three requests wakes, even the last one, which left the deadline as it was.
  EXPECT_EQ(wakes.load(), 3);
  EXPECT_EQ(delays.front(), std::chrono::seconds(60));
}

// The base class is constructed first, so context_ already exists when the fonts are installed
// into it.
class TextBlocks : public Headless {
 protected:
  TextBlocks() { install_fonts(*context_, nullptr); }
};

TEST_F(TextBlocks, GlyphsStayInsideTheBlock) {
  const FontId display{22.0f, FontFamily::named("display")};
  // Declared outside the draw functions because its glyphs and size are compared with the draw
  // data after the pass.
  TextBlock block;
  driver_.run([&](Ui&) {
    block = layout_text(*context_, "Hamburgefonts", text_format(display));
  });  // builds the size
  ImDrawData* data = nullptr;
  data = &driver_.run([&](Ui& ui) {
    block = layout_text(*context_, "Hamburgefonts", text_format(display));
    ui.painter().text({10.3f, 20}, block, Colour::white());
  });
  ASSERT_EQ(block.glyphs.size(), 13u);
  EXPECT_GT(block.size.x, 100);
  EXPECT_EQ(block.size.y, std::ceil(block.size.y));
  ASSERT_GE(data->CmdListsCount, 1);
  const ImDrawList& list = *data->CmdLists[0];
  // Each glyph is one quad of four vertices, and nothing else is drawn: 13 letters make 52.
  ASSERT_EQ(list.VtxBuffer.Size, 4 * 13);
  // The text starts at x = 10.3 and is snapped to 10. The extra point on the right leaves room for
  // the fraction lost by snapping.
  const Rect placed{{10, 20}, {10 + block.size.x + 1, 20 + block.size.y}};
  for (const ImDrawVert& v : list.VtxBuffer) {
    EXPECT_TRUE(placed.expand(0.01f).contains(Vec2{v.pos.x, v.pos.y})) << v.pos.x << "," << v.pos.y;
    EXPECT_EQ(v.col, IM_COL32_WHITE);
  }
  EXPECT_EQ(list.VtxBuffer[0].pos.x, std::round(list.VtxBuffer[0].pos.x));  // snapped to pixels
}

// A stroke must not spread half its width beyond the rectangle, and a clip must reach ImGui as the
// clip of a draw command.
TEST_F(Headless, StrokesStayInsideTheirRectangleAndClipsHold) {
  const Rect rect{{10, 10}, {50, 40}};
  ImDrawData& data = driver_.run([&](Ui& ui) {
    ui.painter().rect_stroke(rect, 0, {4.0f, Colour::white()});
    ui.painter().with_clip_rect({{0, 0}, {20, 20}}).rect_filled({{0, 0}, {100, 100}}, 0, Colour::white());
  });
  const ImDrawList& list = *data.CmdLists[0];
  int clipped = 0;
  for (const ImDrawCmd& command : list.CmdBuffer) {
    if (command.ElemCount == 0) continue;
    // z and w are the right and lower edge of the clip. The fill's vertices aren't cut themselves
    // and reach up to 100, so this command is counted here and kept out of the position check
    // below.
    if (command.ClipRect.z == 20 && command.ClipRect.w == 20) {
      ++clipped;  // the fill, cut to its clip
      continue;
    }
    for (unsigned i = 0; i < command.ElemCount; ++i) {
      // Indices are followed from the command's own offset, so only vertices that this command
      // really draws are checked.
      const ImDrawVert& v = list.VtxBuffer[list.IdxBuffer[static_cast<int>(command.IdxOffset + i)]];
      if (((v.col >> IM_COL32_A_SHIFT) & 0xFF) == 0) continue;  // the transparent edge of the smoothing
      EXPECT_TRUE(rect.expand(0.001f).contains(Vec2{v.pos.x, v.pos.y})) << v.pos.x << "," << v.pos.y;
    }
  }
  EXPECT_EQ(clipped, 1);
}

TEST_F(TextBlocks, LetterSpacingAndEllipsis) {
  const FontId body{14.0f, FontFamily::proportional()};
  driver_.run([&](Ui&) {
    const TextBlock plain = layout_text(*context_, "Vakro", text_format(body));
    const TextBlock spaced = layout_text(*context_, "Vakro", text_format(body, 2.0f));
    // Spacing goes between letters and not after the last: five letters have four gaps, which
    // makes 8 more.
    EXPECT_FLOAT_EQ(spaced.size.x, plain.size.x + 4 * 2.0f);
    TextFormat cut = text_format(body);
    cut.single_row = true;
    cut.max_width = 60;
    const TextBlock elided = layout_text(*context_, "A long name that does not fit", cut);
    EXPECT_TRUE(elided.elided);
    // The limit includes the ellipsis, so letters have to give way until it fits as well.
    EXPECT_LE(elided.size.x, 60);
    EXPECT_EQ(elided.glyphs.back().character, U'…');
    EXPECT_EQ(elided.rows.size(), 1u);
    TextFormat wrapped = text_format(body);
    wrapped.wrap_width = 80;
    const TextBlock rows = layout_text(*context_, "one two three four five", wrapped);
    EXPECT_GT(rows.rows.size(), 1u);
    for (const Rect& row : rows.rows) EXPECT_LE(row.width(), 80);
    // A carriage return with its line feed is one break; counting both would give three rows.
    EXPECT_EQ(layout_text(*context_, "a\r\nb", text_format(body)).rows.size(), 2u);
    TextFormat one = text_format(body);
    one.single_row = true;
    // A single row can't break, so the line feed at index 1 becomes a space.
    EXPECT_EQ(layout_text(*context_, "a\nb", one).glyphs[1].character, U' ');
  });
}

// ---- keyboard focus ----

KeyEvent key(int code, Modifiers modifiers = {}) {
  return {code, true, false, modifiers};
}

// Adds three focusable buttons to the headless setup and reads the focus back from the
// accessibility record.
class Focus : public Headless {
 protected:
  // Buttons "A", "B", "C" down the root area; `clicks` counts each one's clicks.
  std::function<void(Ui&)> buttons(std::map<std::string, int>& clicks, bool draw_b = true) {
    return [&clicks, draw_b](Ui& ui) {
      for (const char* label : {"A", "B", "C"}) {
        // Compared as a string_view, since == on the bare pointers would compare addresses.
        if (!draw_b && std::string_view(label) == "B") continue;
        const Response r = ui.allocate_exact_size({80, 24}, Sense::clicks(), label).second;
        r.widget_info(WidgetType::Button, label);
        // Adds up over all passes and is never reset, so a test can check totals after several
        // runs.
        if (r.clicked) ++clicks[label];
      }
    };
  }
  // Answers from the record of the last finished pass, so a focus move made by a key needs one
  // more pass before it shows here. Empty if no recorded widget has the focus.
  std::optional<std::string> focused_label() const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.focused) return r.label;
    }
    return std::nullopt;
  }
};

// From no focus Tab takes A, goes on to B and C and wraps to A; Shift+Tab then wraps back to C and
// on to B.
TEST_F(Focus, TabAndShiftTabWalkTheDrawingOrderAndWrap) {
  std::map<std::string, int> clicks;
  const auto draw = buttons(clicks);
  struct Step {
    KeyEvent press;
    const char* focused;
  };
  const Modifiers shift{.shift = true};
  const std::vector<Step> steps = {{key(keys::kTab), "A"},        {key(keys::kTab), "B"},
                                   {key(keys::kTab), "C"},        {key(keys::kTab), "A"},
                                   {key(keys::kTab, shift), "C"}, {key(keys::kTab, shift), "B"}};
  driver_.run(draw);
  for (const Step& step : steps) {
    driver_.run(draw, {step.press});
    driver_.run(draw);  // the record of the pass after the move
    EXPECT_EQ(focused_label(), step.focused);
  }
  // Shift+Tab from nothing takes the last.
  context_->focus().surrender_focus(*context_->focused());
  driver_.run(draw, {key(keys::kTab, shift)});
  driver_.run(draw);
  EXPECT_EQ(focused_label(), "C");
}

TEST_F(Focus, EnterAndSpaceActivateTheFocusedButtonOnce) {
  std::map<std::string, int> clicks;
  const auto draw = buttons(clicks);
  driver_.run(draw, {key(keys::kTab), key(keys::kTab)});  // one pass takes both: B
  for (const int code : {keys::kEnter, keys::kSpace, keys::kKeypadEnter}) {
    driver_.run(draw, {key(code)});
  }
  // One more pass without keys, so that a click reported a pass late is still counted, and a
  // repeated one would spoil the total of 3.
  driver_.run(draw);
  EXPECT_EQ(clicks["B"], 3);
  EXPECT_EQ(clicks["A"] + clicks["C"], 0);
}

TEST_F(Focus, ConsumedKeysReachNothingElse) {
  std::map<std::string, int> clicks;
  const auto draw_buttons = buttons(clicks);
  // Puts the focus on A, which Enter would click if the key got through to it.
  driver_.run(draw_buttons, {key(keys::kTab)});
  int seen = 0;
  driver_.run(
      [&](Ui& ui) {
        // A view's shortcut taken before the widgets are drawn.
        if (ui.context().consume_key(keys::kEnter)) ++seen;
        // The first call took the key out of the pass, so asking again finds nothing.
        EXPECT_FALSE(ui.context().consume_key(keys::kEnter));
        EXPECT_FALSE(ui.context().consume_key(keys::kR, {.ctrl = true}));  // never pressed
        draw_buttons(ui);
      },
      {key(keys::kEnter)});
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(clicks["A"], 0);
}

// The ring is found by counting vertices: whatever is drawn on top of the plain pass raises the
// sum over all draw lists.
TEST_F(Focus, TheRingShowsOnlyAfterTheKeyboardWasUsed) {
  std::map<std::string, int> clicks;
  const auto draw = buttons(clicks);
  const auto vertex_count = [](const ImDrawData& data) {
    int count = 0;
    for (int i = 0; i < data.CmdListsCount; ++i) count += data.CmdLists[i]->VtxBuffer.Size;
    return count;
  };
  // The baseline, taken before anything has the focus.
  const int plain = vertex_count(driver_.run(draw));
  const Vec2 on_a = context_->accessibility()[0].rect.center();
  driver_.run(draw, press(on_a));
  driver_.run(draw, release(on_a));
  EXPECT_EQ(context_->focused(), context_->accessibility()[0].id);  // a press focuses
  EXPECT_FALSE(context_->focus().focus_visible());
  // A has the focus through the pointer, yet nothing more is drawn than before.
  EXPECT_EQ(vertex_count(driver_.run(draw)), plain);
  driver_.run(draw, {key(keys::kTab)});
  EXPECT_TRUE(context_->focus().focus_visible());
  EXPECT_GT(vertex_count(driver_.run(draw)), plain);
  // A press outside every focusable widget drops the focus.
  driver_.run(draw, press({900, 700}));
  EXPECT_FALSE(context_->focused());
}

// A widget may be left out for one pass, as when a view is rebuilt, without losing the focus. Two
// passes in a row without it drop the focus.
TEST_F(Focus, FocusSurvivesOnePassWithoutItsWidgetOnly) {
  std::map<std::string, int> clicks;
  driver_.run(buttons(clicks));
  // Records follow the drawing order, so index 1 is B.
  const Id b = context_->accessibility()[1].id;
  context_->request_focus(b);
  driver_.run(buttons(clicks, false));
  EXPECT_EQ(context_->focused(), b);
  driver_.run(buttons(clicks));
  EXPECT_EQ(context_->focused(), b);  // it came back
  driver_.run(buttons(clicks, false));
  driver_.run(buttons(clicks, false));
  EXPECT_FALSE(context_->focused());
}
}  // namespace
}  // namespace vakro::ui
