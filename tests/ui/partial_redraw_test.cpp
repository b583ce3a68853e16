// The arithmetic of a pass that redraws a rectangle: the pixels it covers,
// and commands narrowed so that the OpenGL 3 back-end's scissor of each is
// its old one within them, whatever the clip rectangles' fractions.
#include "ui/toolkit/partial_redraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace vakro::ui {
namespace {

TEST(PixelBox, EveryPixelTheRectangleTouchesWithinTheFramebuffer) {
  struct Case {
    const char* name;
    Rect rect;
    float scale;
    PixelBox box;
  };
  const Case cases[] = {
      {"whole pixels", {{270, 120}, {850, 270}}, 1, {270, 120, 850, 270}},
      {"fractions round outward", {{270.5f, 120.25f}, {850.5f, 269.75f}}, 1, {270, 120, 851, 270}},
      {"at a scale", {{10.3f, 5}, {20, 10.1f}}, 1.5f, {15, 7, 30, 16}},
      {"past the edges", {{-40, -3}, {2000, 900}}, 1, {0, 0, 1120, 760}},
      {"wholly outside", {{1200, 10}, {1300, 20}}, 1, {1120, 10, 1120, 20}},
      {"empty", {{10, 10}, {10, 40}}, 1, {}},
      {"not finite", {{NAN, 0}, {10, 10}}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelBox box = pixel_box(c.rect, c.scale, 1120, 760);
    EXPECT_EQ(box, c.box);
  }
}

// One list whose commands carry the clip rectangles given.
struct Frame {
  ImDrawList list{nullptr};
  ImDrawData data;
  ImDrawList* lists[1] = {&list};

  Frame(Vec2 size, float scale, const std::vector<ImVec4>& clips) {
    list.CmdBuffer.clear();
    for (const ImVec4& clip : clips) {
      ImDrawCmd command;
      command.ClipRect = clip;
      command.ElemCount = 3;
      list.CmdBuffer.push_back(command);
    }
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplayPos = {0, 0};
    data.DisplaySize = {size.x, size.y};
    data.FramebufferScale = {scale, scale};
  }
};

TEST(ClipDrawData, EachScissorBecomesItsOwnWithinTheBox) {
  const std::vector<ImVec4> clips = {
      {0, 0, 1120, 760},                 // the whole window
      {270.5f, 120.5f, 850.5f, 270.5f},  // half pixels, as a centred page gives
      {300.3f, 100.7f, 400.9f, 130.2f},  // across the box's top edge
      {-20, -20, 40000, 40000},          // far past the window
      {10, 10, 200, 90},                 // wholly outside the box
      {500, 200, 500, 300},              // empty already
      {860.25f, 130, 900.75f, 260},      // right of the box
  };
  for (const float scale : {1.0f, 1.25f, 2.0f}) {
    SCOPED_TRACE(scale);
    const Vec2 size{1120 / scale, 760 / scale};
    Frame frame(size, scale, clips);
    const PixelBox box = pixel_box({{270.5f, 120}, {850.5f, 270}}, scale, 1120, 760);
    std::vector<PixelBox> wanted;
    for (const ImVec4& clip : clips) wanted.push_back(renderer_scissor(frame.data, clip).intersect(box));
    clip_draw_data(frame.data, box);
    for (std::size_t i = 0; i < clips.size(); ++i) {
      SCOPED_TRACE(i);
      const PixelBox scissor =
          renderer_scissor(frame.data, frame.list.CmdBuffer[static_cast<int>(i)].ClipRect);
      if (wanted[i].empty()) {
        EXPECT_TRUE(scissor.empty());
      } else {
        EXPECT_EQ(scissor, wanted[i]);
      }
    }
  }
}

// What the back-end does with a clip rectangle, worked by hand: its
// truncations make a box that is not the floor of each edge.
TEST(ClipDrawData, TheBackEndsScissorKeepsItsOwnRounding) {
  Frame frame({100, 100}, 1, {});
  EXPECT_EQ(renderer_scissor(frame.data, {0.5f, 0, 2.2f, 10}), (PixelBox{0, 0, 1, 10}));
  EXPECT_EQ(renderer_scissor(frame.data, {0, 0.5f, 10, 2.2f}), (PixelBox{0, 2, 10, 3}));
  EXPECT_TRUE(renderer_scissor(frame.data, {5, 5, 5, 9}).empty());
}

}  // namespace
}  // namespace vakro::ui
