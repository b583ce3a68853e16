/*
 * Carries the window state's requests over to the toolkit: string ids become toolkit ids, and
 * typed entries live in the toolkit's own memory under id and type.
 */
#include "ui/context/gui_frame_context.h"

#include <algorithm>
#include <chrono>

#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"

namespace vakro::ui {

GuiFrameContext::GuiFrameContext(GuiContext& gui, CjkFontFinder find_cjk_font)
    : gui_(gui),
      find_cjk_font_(find_cjk_font ? std::move(find_cjk_font) : CjkFontFinder(add_cjk_fallback_font)) {}

void GuiFrameContext::remove(std::string_view id) {
  gui_.forget_all(Id::from(id));
}

void GuiFrameContext::request_repaint_after(double seconds) {
  // Keeps the nanosecond count within 64 bits: 1e9 seconds is 1e18 ns, below the limit of about
  // 9.2e18. A negative delay becomes 0.
  const double bounded = std::clamp(seconds, 0.0, 1.0e9);
  gui_.request_repaint_after(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(bounded)));
}

bool GuiFrameContext::install_fonts(const text::Language& language) {
  const bool cjk = language.cjk_script != text::CjkScript::None;
  // A language whose fallback font is missing shows in English, and gets no such font either.
  const bool found = !cjk || script_font_found(language);
  ui::expect_interface(gui_, found ? language : text::english(), {});
  // With the fallback font missing, the set without it is still installed, and `&& found` then
  // turns the result false.
  return ui::install_fonts(gui_, cjk && found ? &language : nullptr) && found;
}

std::any* GuiFrameContext::memory_slot(std::string_view id, std::type_index type) {
  std::any* slot = gui_.find_memory_slot(Id::from(id), type);
  // An empty any counts as no entry; any_cast on the null pointer gives get() its null.
  return slot != nullptr && slot->has_value() ? slot : nullptr;
}

void GuiFrameContext::memory_store(std::string_view id, std::type_index type, std::any value) {
  gui_.memory_slot(Id::from(id), type) = std::move(value);
}

}  // namespace vakro::ui
