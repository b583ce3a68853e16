#pragma once
// The window state on the fakes, drawn headless in a top strip of the
// screen as the frame's header and menu panels are; clicks and keys go
// through the toolkit's input as a user's would.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "ui/frame/frame_keys.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::ui::frame::testing {

using namespace state::testing;

// A shell whose frame style the test chooses.
class StyleShell final : public state::ShellHooks {
 public:
  explicit StyleShell(state::WindowFrame style) : style_(style) {}
  state::WindowFrame own_window_frame() const override { return style_; }
  void show_notification(std::string_view, std::string_view) override {}
  bool system_reduce_motion() const override { return false; }
  void request_quit() override { ++quits; }
  int quits = 0;

 private:
  state::WindowFrame style_;
};

class HeaderDriver {
 public:
  explicit HeaderDriver(Vec2 screen = {1120, 760})
      : context_(GuiContext::create()), driver_(context_, screen) {
    install_fonts(*context_, nullptr);
    driver_.run({});
  }

  // `draw` gets a strip as wide as the screen and `height` high at its top.
  const ImDrawData& run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {},
                        float height = 48) {
    // As the frame does, from the language the test set.
    context_->set_interface_rtl(text::current_language().code == "ar");
    return driver_.run(
        [&](Ui& root) {
          const Rect screen = root.context().screen_rect();
          Ui strip = root.child(Rect::from_min_size(screen.min, {screen.width(), height}), Direction::TopDown,
                                "vakro-test-strip");
          draw(strip);
        },
        std::move(events));
  }
  void click(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}});
    run(draw, {PointerButtonEvent{at, PointerButton::Primary, true, {}}});
    run(draw, {PointerButtonEvent{at, PointerButton::Primary, false, {}}});
  }
  // Clicks the widget named `label` as the last pass drew it.
  void click(std::string_view label, const std::function<void(Ui&)>& draw) {
    const std::optional<WidgetRecord> found = record(label);
    ASSERT_TRUE(found) << label;
    click(found->rect.center(), draw);
  }
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  GuiContext& context() const { return *context_; }

 private:
  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

}  // namespace vakro::ui::frame::testing
