/*
 * Plays the host's role for a GuiContext, running each pass from queued input to draw data on a
 * clock of its own.
 */
#include "ui/toolkit/headless.h"

namespace vakro::ui {

HeadlessDriver::HeadlessDriver(std::shared_ptr<GuiContext> context, Vec2 screen_size, float pixels_per_point,
                               double frame_seconds)
    : context_(std::move(context)),
      screen_({{0, 0}, screen_size}),
      pixels_per_point_(pixels_per_point),
      frame_seconds_(frame_seconds) {
  context_->font_store().set_passes_wait_for_fonts(true);
}

ImDrawData& HeadlessDriver::run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events) {
  // Queued before begin_pass, so this pass can take them.
  for (auto& event : events) context_->push_input(std::move(event));
  RawInput input;
  input.screen_rect = screen_;
  input.time = time_;
  input.pixels_per_point = pixels_per_point_;
  context_->set_viewport({screen_, true, true, false});
  context_->begin_pass(input, frame_seconds_);
  Ui root = root_ui(*context_);
  if (draw) draw(root);
  ImDrawData& data = context_->end_pass();
  // Advances after the pass, so the first runs at time 0 and the second at one frame time.
  time_ += frame_seconds_;
  return data;
}

}  // namespace vakro::ui
