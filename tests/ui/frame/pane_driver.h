#pragma once
// A headless GUI context beside a window state on the fakes: passes drawn
// with the real toolkit, read back through the accessibility record.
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
#include "ui/widgets/area.h"

namespace vakro::ui::frame::testing {

using namespace state::testing;
using state::AppRow;
using state::LauncherApp;
using state::ReleaseSource;
using state::RequirementVerdict;

inline PointerButtonEvent button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

class PaneDriver {
 public:
  PaneDriver() : gui_(GuiContext::create()), driver_(gui_) {
    expect_interface(*gui_, text::current_language(), {});
    install_fonts(*gui_, nullptr);
    driver_.run([](Ui&) {});
  }
  GuiContext& gui() { return *gui_; }
  HeadlessDriver& driver() { return driver_; }

  void run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {}) {
    // As the frame does, from the language the test set.
    gui_->set_interface_rtl(text::current_language().code == "ar");
    driver_.run(draw, std::move(events));
  }
  void click(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}});
    run(draw, {button(at, true)});
    run(draw, {button(at, false)});
  }

  std::optional<WidgetRecord> record(std::string_view label,
                                     std::optional<WidgetType> type = std::nullopt) const {
    for (const WidgetRecord& r : gui_->accessibility()) {
      if (r.label == label && (!type || r.type == *type)) return r;
    }
    return std::nullopt;
  }
  std::vector<WidgetRecord> records(WidgetType type) const {
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& r : gui_->accessibility()) {
      if (r.type == type) found.push_back(r);
    }
    return found;
  }

 private:
  std::shared_ptr<GuiContext> gui_;
  HeadlessDriver driver_;
};

// The built-in record with its signed-channel flag clear: the release-feed road.
// The whole frame builds its context from the record in force, so its
// cases on that road install it.
inline void install_release_feed_record() {
  catalog::install_brand(release_feed_record());
  ASSERT_FALSE(catalog::current_brand().runtime_catalog);
}

}  // namespace vakro::ui::frame::testing
