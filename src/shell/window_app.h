#pragma once
// The window app: what the window host drives for each opened window. Each
// pass it runs the tray pump, carries out the window actions and decides
// what the close button means (hide to the tray, the first time with a
// notice, or quit). Main thread.
#include <memory>

#include "settings/settings.h"
#include "shell/launcher_state.h"
#include "shell/tray.h"
#include "ui/toolkit/window_host.h"

namespace vakro::shell {

class WindowApp final : public ui::WindowAppInterface {
 public:
  WindowApp(LauncherState& state, bool can_hide, bool visible)
      : state_(state), can_hide_(can_hide), visible_(visible), stored_(state.app.settings) {}

  void pass_logic(ui::GuiContext& context) override;
  void draw_pass(ui::Ui& root) override;
  void store_settings(settings::TextStore& storage) override;
  bool settings_changed() const override;
  std::array<float, 4> background_colour(const ui::Visuals& visuals) const override;
  void rewrite_input(ui::GuiContext& context, ui::RawInput& input) override;

  [[nodiscard]] bool visible() const { return visible_; }
  [[nodiscard]] bool quitting() const { return quitting_; }
  [[nodiscard]] bool notice_pending() const { return notice_pending_; }

 private:
  void quit_from_window(ui::GuiContext& context);
  void hide(ui::GuiContext& context);  // hide, or close to reach the tray
  void show(ui::GuiContext& context);

  LauncherState& state_;
  bool can_hide_;
  bool visible_;
  bool quitting_ = false;
  bool notice_pending_ = false;
  // The settings as the host last stored them, or as they were loaded.
  settings::Settings stored_;
};

// Tells the GUI context what the window's first frame shows: the
// interface's texts in the language `settings` choose, and the names and
// taglines of the catalogue in force in that language. Every font of the
// next atlas holds their characters.
void expect_first_frame(ui::GuiContext& gui, const settings::Settings& settings);

// The creator handed to the window host on every opening of the window.
[[nodiscard]] ui::AppCreator create_window_app(LauncherState& state, std::shared_ptr<ContextSlot> slot,
                                               bool hidden);

}  // namespace vakro::shell
