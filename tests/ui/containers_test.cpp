// Panels, areas, scroll areas, the table layout and the painter's shapes,
// driven headless and read back through their rectangles and draw lists.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/toolkit/containers.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/toolkit/table.h"

namespace vakro::ui {
namespace {

PointerButtonEvent button_event(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

class Containers : public ::testing::Test {
 protected:
  Containers() : context_(GuiContext::create()), driver_(context_, {1000, 600}) {}
  // Declared before driver_: members are built in this order, and the driver takes the context.
  // The screen is 1000 by 600 points, from which the expected rectangles below follow.
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

TEST_F(Containers, PanelsStackInTheOrderShownAndTheCentralPanelTakesTheRest) {
  // Declared outside the drawing function, so each pass overwrites them and the checks see the
  // last pass.
  Rect header, menu, side, footer, central;
  float grown_content = 4;
  auto draw = [&](Ui& root) {
    header = TopBottomPanel::top("header").exact_height(48).show(root, {});
    menu = TopBottomPanel::top("menu").show(root, [&](Ui& ui) {
      ui.allocate_exact_size({50, grown_content}, Sense::hover());
    });
    side = SidePanel::left("navigation").default_width(100).width_range(180, 360).show(root, {});
    footer = TopBottomPanel::bottom("footer").exact_height(34).show(root, {});
    central = central_panel(root, {});
  };
  driver_.run(draw);
  // The menu has no fixed height and follows its content, so a second pass lets the panels settle
  // on the measured size.
  driver_.run(draw);
  EXPECT_EQ(header, (Rect{{0, 0}, {1000, 48}}));
  EXPECT_EQ(menu.min.y, 48);
  EXPECT_EQ(menu.height(), 20);                        // the least height
  EXPECT_EQ(side, (Rect{{0, 68}, {180, 600}}));        // the default width kept within the range
  EXPECT_EQ(footer, (Rect{{180, 566}, {1000, 600}}));  // beside the pane
  // What the others leave over: right of the pane at 180, below the menu at 68 and above the
  // footer at 600 - 34 = 566.
  EXPECT_EQ(central, (Rect{{180, 68}, {1000, 566}}));
  // draw holds this by reference, so the same function now asks for a taller menu. Content of 60
  // no longer fits the least height, and the panel grows to it plus a margin above and below.
  grown_content = 60;
  driver_.run(draw);
  driver_.run(draw);
  EXPECT_EQ(menu.height(), 60 + 2 * context_->style().spacing.window_margin);
}

TEST_F(Containers, ASidePanelDraggedPastItsRangeStopsThereAndKeepsItsWidthById) {
  Rect side;
  auto draw = [&](Ui& root) {
    side = SidePanel::right("navigation").default_width(230).width_range(180, 360).show(root, {});
  };
  driver_.run(draw);
  ASSERT_EQ(side.min.x, 1000 - 230);
  // A panel on the right is resized by its left edge, so the pointer takes hold there, at x = 770.
  const Vec2 edge{side.min.x, 300};
  // The pointer moves onto the edge before the press, in the same pass.
  driver_.run(draw, {PointerMoved{edge}, button_event(edge, true)});
  driver_.run(draw, {PointerMoved{{900, 300}}});  // 100 wide: below the minimum
  driver_.run(draw, {button_event({900, 300}, false)});
  EXPECT_EQ(side.width(), 180);
  // The clamped width is stored, not the 100 points the drag asked for, so the panel does not jump
  // in a later pass.
  EXPECT_EQ(SidePanel::kept_width(*context_, "navigation"), 180);
  driver_.run(draw);
  EXPECT_EQ(side.width(), 180);
  // A new panel of another id starts at its own default.
  driver_.run([&](Ui& root) { side = SidePanel::right("other").default_width(230).show(root, {}); });
  EXPECT_EQ(side.width(), 230);
}

TEST_F(Containers, AnAreaAnchoredToACornerSitsThereOnceItsSizeIsKnown) {
  Rect area;
  auto draw = [&](Ui& root) {
    area = Area("toasts")
               .order(LayerOrder::Foreground)
               .anchor(Corner::BottomRight, {-20, -46})
               .show(root, [](Ui& ui) {
                 ui.allocate_exact_size({380, 50}, Sense::hover());
               });
  };
  // An area anchored at its bottom right corner needs its own size to find its top left. The first
  // pass measures it and the second puts it in place.
  driver_.run(draw);
  driver_.run(draw);
  // On the x axis 1000 - 20 - 380 = 600, and on the y axis 600 - 46 - 50 = 504.
  EXPECT_EQ(area, (Rect{{1000 - 20 - 380, 600 - 46 - 50}, {980, 554}}));
}

class Scrolling : public Containers {
 protected:
  // 512 rows of 40 points in a 400-point view.
  ScrollOutput rows(Ui& root) {
    // A child of fixed size gives the view its 400 points, whatever the size of the screen.
    Ui box = root.child(Rect::from_min_size({0, 0}, {300, 400}), Direction::TopDown, "box");
    return ScrollArea::vertical().show_rows(box, 40, 512, [&](Ui& row, std::size_t i) {
      // Never emptied, so the count is meaningful after the first pass; later passes add to it.
      drawn_.push_back(i);
      row.allocate_exact_size({100, 40}, Sense::hover());
      // Overwritten for each row, so after a pass it holds the last row drawn.
      last_row_ = row.max_rect();
      clip_ = row.clip_rect();
    });
  }
  // Negative points move toward the end of the content: a wheel of -20 raises the offset by 20.
  MouseWheel wheel(float points) { return {WheelUnit::Point, {0, points}, WheelPhase::Moving, {}}; }
  std::vector<std::size_t> drawn_;
  Rect last_row_;
  Rect clip_;
};

TEST(VisibleRows, PartlyShownRowsCount) {
  struct Case {
    float offset;
    float view;
    std::size_t first;
    std::size_t end;
  };
  // With rows of 40, an offset of 20 shows half of row 0 and half of row 10, so the end, which is
  // one past the last row, is 11. At 20080 the first row is 20080 / 40 = 502 and the end is 512.
  // An offset far past the content gives an empty range at 512 and no index beyond the rows, and a
  // view without height shows nothing.
  for (const Case& c : {Case{0, 400, 0, 10}, Case{20, 400, 0, 11}, Case{40, 400, 1, 11},
                        Case{20080, 400, 502, 512}, Case{1e9f, 400, 512, 512}, Case{0, 0, 0, 0}}) {
    EXPECT_EQ(visible_rows(c.offset, c.view, 40, 512), std::make_pair(c.first, c.end)) << c.offset;
  }
}

TEST_F(Scrolling, OnlyTheRowsThatShowAreDrawnAndTheEndMeetsTheViewsBottom) {
  ScrollOutput out;
  driver_.run([&](Ui& root) { out = rows(root); });
  EXPECT_EQ(out.first_row, 0u);
  EXPECT_EQ(out.end_row, 10u);
  EXPECT_EQ(drawn_.size(), 10u);
  EXPECT_EQ(out.content_size.y, 512 * 40);
  // The wheel goes to the area the pointer rested over in the last pass.
  driver_.run([&](Ui& root) { out = rows(root); }, {PointerMoved{{100, 100}}});
  driver_.run([&](Ui& root) { out = rows(root); }, {wheel(-20)});
  EXPECT_EQ(out.offset.y, 20);
  EXPECT_EQ(out.end_row, 11u);
  // Far more than there is to scroll: the offset must stop at 20480 - 400 = 20080, where the last
  // row meets the bottom of the view.
  driver_.run([&](Ui& root) { out = rows(root); }, {wheel(-1e6f)});
  EXPECT_EQ(out.end_row, 512u);
  EXPECT_EQ(last_row_.max.y, out.viewport.max.y);  // the last row's bottom meets the view's
  EXPECT_TRUE(out.viewport.contains(clip_));       // rows are clipped to the view
  // The same at the other end: scrolling back too far stops at 0, not below it.
  driver_.run([&](Ui& root) { out = rows(root); }, {wheel(1e6f)});
  EXPECT_EQ(out.offset.y, 0);
}

TEST_F(Scrolling, TheInnermostAreaUnderThePointerTakesTheWheel) {
  ScrollOutput outer, inner;
  auto draw = [&](Ui& root) {
    Ui box = root.child(Rect::from_min_size({0, 0}, {300, 400}), Direction::TopDown, "box");
    // Both areas could take the wheel here. The inner one has 1000 points of content in a view of
    // 200, and the outer one has more than its 400 too. An offset of 0 outside therefore means
    // that the wheel was not passed on, not that there was no room to move.
    outer = ScrollArea::vertical().id_source("outer").show(box, [&](Ui& ui) {
      inner = ScrollArea::vertical().id_source("inner").max_height(200).show(ui, [](Ui& list) {
        list.allocate_exact_size({100, 1000}, Sense::hover());
      });
      ui.allocate_exact_size({100, 1000}, Sense::hover());
    });
  };
  driver_.run(draw, {PointerMoved{{50, 50}}});
  // A pass with the pointer at rest lets the context find out which area lies beneath it before
  // the wheel turns.
  driver_.run(draw);
  driver_.run(draw, {wheel(-100)});
  EXPECT_EQ(inner.offset.y, 100);
  EXPECT_EQ(outer.offset.y, 0);
}

TEST_F(Scrolling, AShrinkingAreaFollowsItsContentUpToItsMaximum) {
  struct Case {
    float content;
    float view;  // from the second pass on
  };
  // Content below the maximum sets the height (120), content above it is cut to 300 and scrolls,
  // and an empty area closes up to 0.
  for (const Case& c : {Case{120, 120}, Case{1000, 300}, Case{0, 0}}) {
    ScrollOutput out;
    auto draw = [&](Ui& root) {
      Ui box = root.child(Rect::from_min_size({0, 0}, {300, 400}), Direction::TopDown, "box");
      out = ScrollArea::vertical().max_height(300).shrink_to_content().show(box, [&](Ui& ui) {
        if (c.content > 0) ui.allocate_exact_size({100, c.content}, Sense::hover());
      });
    };
    driver_.run(draw);
    // The size of the content is known after one pass, so the view fits it from the second.
    driver_.run(draw);
    EXPECT_EQ(out.viewport.height(), c.view) << c.content;
  }
}

TEST_F(Scrolling, TabBringsTheFocusedRowIntoView) {
  ScrollOutput out;
  std::vector<Rect> rects(512);
  std::vector<Id> ids(512);
  auto draw = [&](Ui& root) {
    Ui box = root.child(Rect::from_min_size({0, 0}, {300, 400}), Direction::TopDown, "box");
    // Uses show and not show_rows, because a row outside the view must still be laid out to have a
    // rectangle and take the focus.
    out = ScrollArea::vertical().show(box, [&](Ui& ui) {
      for (std::size_t i = 0; i < 512; ++i) {
        const auto [rect, response] =
            ui.allocate_exact_size({200, 37}, Sense::clicks(), "row " + std::to_string(i));
        rects[i] = rect;
        ids[i] = response.id;
      }
    });
  };
  driver_.run(draw);
  driver_.run(draw);
  // Row 299 lies far below the view, so Tab has to move to row 300 and scroll there as well.
  context_->request_focus(ids[299]);
  driver_.run(draw, {KeyEvent{keys::kTab, true, false, {}}});
  // The focus moves during one pass and the scrolling follows later, so more passes run before the
  // rectangles are read.
  driver_.run(draw);
  driver_.run(draw);
  EXPECT_GT(out.offset.y, 0);
  EXPECT_TRUE(out.viewport.contains(rects[300])) << rects[300].min.y << " " << rects[300].max.y;
}

TEST_F(Containers, ATableKeepsItsColumnWidthsById) {
  std::vector<float> widths;
  auto draw = [&](Ui& root) {
    // A new Table is made in each pass, so a dragged width lasts only because it is kept under the
    // id "apps".
    Table table(root, "apps", {{.width = 200, .min_width = 80}, {.width = 120}, {.remainder = true}});
    table.header(24, {});
    table.row("app-1", 30, {});
    widths = table.widths();
  };
  driver_.run(draw);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], 200);
  // The last column takes what is left of the width inside the margins after 200 + 120 = 320.
  EXPECT_EQ(widths[2], 1000 - 2 * context_->style().spacing.window_margin - 320);
  // The right edge of the first column, which is the handle for resizing it. The y position below
  // is 10 points into the header, which is 24 high.
  const float edge = context_->style().spacing.window_margin + 200;
  const float top = context_->style().spacing.window_margin + 10;
  driver_.run(draw, {PointerMoved{{edge, top}}, button_event({edge, top}, true)});
  // The drag asks for 200 - 180 = 20 points, less than the minimum of 80.
  driver_.run(draw, {PointerMoved{{edge - 180, top}}});
  driver_.run(draw, {button_event({edge - 180, top}, false)});
  driver_.run(draw);
  EXPECT_EQ(widths[0], 80);  // held at its minimum
}

// ---- the painter's shapes ----

std::vector<ImDrawVert> vertices(const ImDrawData& data) {
  std::vector<ImDrawVert> out;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    // Joins the vertices of all draw lists, since a shape can end up in any of them.
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) out.push_back(v);
  }
  return out;
}

TEST_F(Containers, AShadowFadesOutOverItsBlurAroundTheMovedShape) {
  const Rect rect{{100, 100}, {200, 150}};
  // Moved down by 8, with a blur of 24, no spread and black at an alpha of 140.
  const Shadow shadow{{0, 8}, 24, 0, {0, 0, 0, 140}};
  const auto drawn =
      vertices(driver_.run([&](Ui& ui) { ui.painter().shadow(rect, Rounding::same(4), shadow); }));
  ASSERT_FALSE(drawn.empty());
  // Half of the blur falls outside the shape: the rectangle moves to y 108 to 158 and grows by 12
  // on each side, giving x 88 to 212 and y 96 to 170.
  const Rect bounds = rect.translate({0, 8}).expand(12);
  bool solid = false, clear = false;
  for (const ImDrawVert& v : drawn) {
    // The slack of about one point allows for soft edges.
    EXPECT_TRUE(bounds.expand(1.01f).contains(Vec2{v.pos.x, v.pos.y})) << v.pos.x << "," << v.pos.y;
    // Vertex colours are packed into one integer, and the alpha is cut out by its shift.
    const auto alpha = (v.col >> IM_COL32_A_SHIFT) & 0xFF;
    solid |= alpha == 140;
    clear |= alpha == 0;
  }
  // Both ends of the fade must be there: the full alpha inside and fully clear vertices at the
  // rim.
  EXPECT_TRUE(solid && clear);
}

TEST(RoundedOutline, EachCornerHasItsOwnRadiusWithinHalfTheSide) {
  const Rect rect{{0, 0}, {100, 40}};
  // The radii run top left, top right, bottom left, bottom right.
  const auto points = rounded_outline(rect, {0, 10, 50, 0});
  ASSERT_FALSE(points.empty());
  for (const Vec2& p : points) EXPECT_TRUE(rect.expand(0.001f).contains(p));
  // The square top-left corner is a point of the outline; the rounded
  // top-right corner is not.
  EXPECT_NE(std::find(points.begin(), points.end(), Vec2{0, 0}), points.end());
  EXPECT_EQ(std::find(points.begin(), points.end(), Vec2{100, 0}), points.end());
  // The bottom-left radius is cut to half the height.
  const bool cut = std::any_of(points.begin(), points.end(), [](Vec2 p) {
    // With the radius cut from 50 to 40 / 2 = 20, the arc meets the bottom edge at x = 20. An
    // uncut radius would put that point at x = 50.
    return std::abs(p.x - 20) < 0.01f && std::abs(p.y - 40) < 0.01f;
  });
  EXPECT_TRUE(cut);
}

// Repeated points at a square corner made a translucent frame's fill show
// its diagonal twice as dark.
TEST(RoundedOutline, ASquareCornerIsASinglePoint) {
  const Rect rect{{0, 0}, {100, 40}};
  const auto square = rounded_outline(rect, {0, 0, 0, 0});
  EXPECT_EQ(square, (std::vector<Vec2>{{0, 0}, {100, 0}, {100, 40}, {0, 40}}));
  const auto mixed = rounded_outline(rect, {0, 10, 50, 0});
  // adjacent_find returns the end when no two neighbours are equal, so this also covers outlines
  // that mix square and round corners.
  EXPECT_EQ(std::adjacent_find(mixed.begin(), mixed.end()), mixed.end());
}

}  // namespace
}  // namespace vakro::ui
