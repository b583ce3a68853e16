#pragma once
// The window tests' app: its passes are one function of the pass number, and
// it closes the window when that function returns false.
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
  // `settings`: the text saved under the settings key when the host stores
  // the app's settings; none stores nothing.
  explicit ScriptedApp(Pass pass, std::optional<std::string> settings = std::nullopt)
      : pass_(std::move(pass)), settings_(std::move(settings)) {}
  void pass_logic(ui::GuiContext&) override {}
  void draw_pass(ui::Ui& root) override {
    if (!pass_(number_++, root)) root.context().send_window_command(ui::WindowCommand::Close);
  }
  void store_settings(settings::TextStore& storage) override {
    if (settings_) storage.set_text(settings::kSettingsKey, *settings_);
  }

 private:
  Pass pass_;
  std::optional<std::string> settings_;
  int number_ = 0;
};

}  // namespace vakro::test_support
