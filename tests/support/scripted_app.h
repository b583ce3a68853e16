#pragma once
// The window tests' app, scripted by pass number. Either one function draws
// and decides (false closes the window), or `logic` runs in every pass, drawn
// or not (false closes the window), and `draw` only in passes that draw.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "settings/persisted_state.h"
#include "settings/settings.h"
#include "ui/toolkit/window_host.h"

namespace vakro::test_support {

class ScriptedApp final : public ui::WindowAppInterface {
 public:
  using Pass = std::function<bool(int pass, ui::Ui& root)>;
  using Logic = std::function<bool(int pass, ui::GuiContext& context)>;
  using Draw = std::function<void(int pass, ui::Ui& root)>;
  // `settings`: the text saved under the settings key when the host stores
  // the app's settings; none stores nothing.
  explicit ScriptedApp(Pass pass, std::optional<std::string> settings = std::nullopt)
      : pass_(std::move(pass)), settings_(std::move(settings)) {}
  explicit ScriptedApp(Logic logic, Draw draw = {}, std::optional<std::string> settings = std::nullopt)
      : logic_(std::move(logic)), draw_(std::move(draw)), settings_(std::move(settings)) {}

  void pass_logic(ui::GuiContext& context) override {
    if (logic_ && !logic_(number_++, context)) context.send_window_command(ui::WindowCommand::Close);
  }
  void draw_pass(ui::Ui& root) override {
    if (draw_) draw_(number_ - 1, root);
    if (pass_ && !pass_(number_++, root)) root.context().send_window_command(ui::WindowCommand::Close);
  }
  void store_settings(settings::TextStore& storage) override {
    if (settings_) storage.set_text(settings::kSettingsKey, *settings_);
  }

 private:
  Pass pass_;
  Logic logic_;
  Draw draw_;
  std::optional<std::string> settings_;
  int number_ = 0;
};

}  // namespace vakro::test_support
