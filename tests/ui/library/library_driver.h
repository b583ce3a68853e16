#pragma once
// The app library drawn headless: a window state on the fakes beside a GUI
// context with its fonts, passes drawn with the real toolkit and read back
// through the accessibility record and the draw lists.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "ui/context/gui_frame_context.h"
#include "ui/state/library_click.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/widgets/area.h"

namespace vakro::ui::library::testing {

using namespace state::testing;
using state::AppRow;
using state::LauncherApp;
using state::RequirementVerdict;

// Every label of a pass's record, for a failure's message.
inline std::string labels_of(const std::vector<WidgetRecord>& records) {
  std::string all;
  for (const WidgetRecord& record : records) all += "[" + record.label + "] ";
  return all;
}

inline KeyEvent key(int code, Modifiers modifiers = {}) {
  return {code, true, false, modifiers};
}

inline PointerButtonEvent button(Vec2 at, bool pressed) {
  PointerButtonEvent event;
  event.position = at;
  event.pressed = pressed;
  return event;
}

// Carries out what a library painter returned, as the central panel does
// once the list is drawn.
inline void apply_returned(Ui& ui, const state::ViewContext& world, LauncherApp& app,
                           const state::LibraryPass& pass) {
  GuiFrameContext memory(ui.context());
  state::apply_library_pass(world, app, memory, pass);
}
inline void apply_returned(Ui& ui, const state::ViewContext& world, LauncherApp& app,
                           const state::LibraryClicked& click) {
  apply_returned(ui, world, app, state::LibraryPass{click, {}});
}

class LibraryDriver {
 public:
  explicit LibraryDriver(Vec2 screen = {1120, 760}) : gui_(GuiContext::create()), driver_(gui_, screen) {
    install_fonts(*gui_, nullptr);
    driver_.run([](Ui&) {});
  }
  GuiContext& gui() { return *gui_; }
  HeadlessDriver& driver() { return driver_; }
  // The context the painters are handed: `brand` in the interface language
  // set, with this context's palette.
  state::ViewContext world(const catalog::Brand& brand = catalog::current_brand()) const {
    return view_of(brand, &palette(*gui_));
  }
  state::ViewContext feed_world() const { return world(release_feed_record()); }

  ImDrawData& run(const std::function<void(Ui&)>& draw, std::vector<InputEvent> events = {}) {
    // As the frame does, from the language the test set.
    gui_->set_interface_rtl(world().right_to_left);
    return driver_.run(draw, std::move(events));
  }
  // Moves there, presses and releases: three passes.
  void click(Vec2 at, const std::function<void(Ui&)>& draw) {
    run(draw, {PointerMoved{at}});
    run(draw, {button(at, true)});
    run(draw, {button(at, false)});
  }
  // Clicks the middle of the widget labelled `label` as the last pass drew it.
  bool click(std::string_view label, const std::function<void(Ui&)>& draw,
             std::optional<WidgetType> type = std::nullopt) {
    const std::optional<WidgetRecord> found = record(label, type);
    if (!found) return false;
    click(found->rect.center(), draw);
    return true;
  }
  // One press of `code` and its release.
  void press(int code, const std::function<void(Ui&)>& draw, Modifiers modifiers = {}) {
    run(draw, {key(code, modifiers)});
    run(draw, {KeyEvent{code, false, false, modifiers}});
  }

  std::optional<WidgetRecord> record(std::string_view label,
                                     std::optional<WidgetType> type = std::nullopt) const {
    for (const WidgetRecord& r : gui_->accessibility()) {
      if (r.label == label && (!type || r.type == *type)) return r;
    }
    return std::nullopt;
  }
  std::vector<WidgetRecord> records(std::string_view label) const {
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& r : gui_->accessibility()) {
      if (r.label == label) found.push_back(r);
    }
    return found;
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

}  // namespace vakro::ui::library::testing
