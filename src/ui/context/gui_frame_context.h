#pragma once
// The frame context the window state gets from the toolkit (the interface
// is ui/context/frame_context.h): one typed memory shared with the widgets
// (what the state stores under an id is what a view reads there), the
// input time, repaint requests and the fonts.
#include <functional>
#include <optional>
#include <string_view>

#include "text/language.h"
#include "ui/context/frame_context.h"
#include "ui/toolkit/font_record.h"
#include "ui/toolkit/gui_context.h"

namespace vakro::ui {

// The window state's requests reach the window as show actions, so they
// also reopen a window closed to the tray.
class GuiFrameContext final : public state::FrameContext {
 public:
  // Finds a Chinese or Japanese language's fallback font; the default asks
  // the machine, once per language.
  using CjkFontFinder = std::function<std::optional<FontRecord>(const text::Language&)>;
  explicit GuiFrameContext(GuiContext& gui, CjkFontFinder find_cjk_font = {});
  [[nodiscard]] double input_time() const override { return gui_.input_time(); }
  void remove(std::string_view id) override;
  void request_repaint_after(double seconds) override;
  void request_visible() override { show_requested_ = true; }
  void request_unminimised() override { show_requested_ = true; }
  void request_focus() override { show_requested_ = true; }
  [[nodiscard]] std::optional<bool> viewport_focused() const override { return gui_.viewport().focused; }
  bool install_fonts(const text::Language& language) override;
  [[nodiscard]] bool script_font_found(const text::Language& language) override {
    return find_cjk_font_(language).has_value();
  }
  [[nodiscard]] bool show_requested() const { return show_requested_; }

 protected:
  [[nodiscard]] std::any* memory_slot(std::string_view id, std::type_index type) override;
  void memory_store(std::string_view id, std::type_index type, std::any value) override;

 private:
  GuiContext& gui_;
  CjkFontFinder find_cjk_font_;
  bool show_requested_ = false;
};

}  // namespace vakro::ui
