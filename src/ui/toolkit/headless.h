#pragma once
// Runs passes of a GUI context without a window: the atlas is built, time
// moves by a fixed frame time, input is whatever the caller queues. Tests
// read the draw lists and the accessibility record; benchmarks time it.
#include <functional>
#include <memory>
#include <vector>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

class HeadlessDriver {
 public:
  explicit HeadlessDriver(std::shared_ptr<GuiContext> context, Vec2 screen_size = {1120, 760},
                          float pixels_per_point = 1.0f, double frame_seconds = 1.0 / 60.0);

  GuiContext& context() const { return *context_; }
  // One pass: `events` join the queue first; `draw` gets the root area.
  ImDrawData& run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {});
  double time() const { return time_; }

 private:
  std::shared_ptr<GuiContext> context_;
  Rect screen_;
  float pixels_per_point_;
  double frame_seconds_;
  double time_ = 0;
};

}  // namespace vakro::ui
