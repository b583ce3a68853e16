#pragma once
// A headless GUI context with the launcher's fonts, passes run on demand,
// pointer clicks by a widget's accessible name and look-ups in the
// accessibility record.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace vakro::ui::testing {

class HeadlessFixture : public ::testing::Test {
 protected:
  HeadlessFixture() : context_(GuiContext::create()), driver_(context_) { restart(); }

  // A fresh context: no focus, memory or layout kept from earlier passes.
  void restart() {
    context_ = GuiContext::create();
    driver_ = HeadlessDriver(context_);
    install_fonts(*context_, nullptr);
    driver_.run({});
  }

  ImDrawData& run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {}) {
    return driver_.run(draw, std::move(events));
  }
  void click_at(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}});
    run(draw, {PointerButtonEvent{at, PointerButton::Primary, true, {}}});
    run(draw, {PointerButtonEvent{at, PointerButton::Primary, false, {}}});
  }
  // Clicks the first widget of that name the last pass drew.
  void click(std::string_view label, const std::function<void(Ui&)>& draw) {
    const std::optional<WidgetRecord> found = record(label);
    ASSERT_TRUE(found) << label;
    click_at(found->rect.center(), draw);
  }
  void press_key(int key, const std::function<void(Ui&)>& draw) {
    run(draw, {KeyEvent{key, true, false, {}}});
    run(draw, {KeyEvent{key, false, false, {}}});
  }
  std::optional<WidgetRecord> record(std::string_view label) const {
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.label == label) return r;
    }
    return std::nullopt;
  }
  std::vector<WidgetRecord> records(WidgetType type) const {
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& r : context_->accessibility()) {
      if (r.type == type) found.push_back(r);
    }
    return found;
  }

  std::shared_ptr<GuiContext> context_;
  HeadlessDriver driver_;
};

}  // namespace vakro::ui::testing
