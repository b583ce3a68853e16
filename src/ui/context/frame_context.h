#pragma once
// What the window state needs of the GUI toolkit, as one seam: the frame's
// input time, the toolkit's typed per-id memory (what the state stores
// under an id as a T is what a view reads there as a T), repaint requests,
// window requests, the viewport's focus and the installation of the fonts.
// The toolkit's implementation for the window is GuiFrameContext, beside it
// (ui/context/gui_frame_context.h); the shell's for the tray-only loop sends
// the window requests through its show request, so they also reopen a
// window that was closed to the tray. This header is a library of its own
// without ImGui, so the window state links no toolkit. Main thread only.
#include <any>
#include <optional>
#include <string_view>
#include <typeindex>
#include <utility>

#include "text/language.h"

namespace vakro::ui::state {

class FrameContext {
 public:
  virtual ~FrameContext() = default;

  // The toolkit's input time of this frame, in seconds.
  [[nodiscard]] virtual double input_time() const = 0;

  // The T stored under `id`, else null. The pointer lives until the entry
  // is replaced or removed.
  template <typename T>
  [[nodiscard]] T* get(std::string_view id) {
    return std::any_cast<T>(memory_slot(id, typeid(T)));
  }
  // Replaces the T kept under `id`.
  template <typename T>
  void put(std::string_view id, T value) {
    memory_store(id, typeid(T), std::any(std::move(value)));
  }
  // Removes everything kept under `id`.
  virtual void remove(std::string_view id) = 0;

  // Asks for another frame within `seconds`.
  virtual void request_repaint_after(double seconds) = 0;

  // The window requests, made in this order to bring the window forward.
  virtual void request_visible() = 0;
  virtual void request_unminimised() = 0;
  virtual void request_focus() = 0;

  // Whether the window's viewport has the input focus; none when the
  // toolkit cannot tell.
  [[nodiscard]] virtual std::optional<bool> viewport_focused() const = 0;

  // Installs the fonts and image loaders of an interface in `language`,
  // used from the next frame: every font holds the characters of the
  // language's texts, and a Chinese or Japanese language also gets that
  // script's system fallback font. False when that fallback font was asked
  // for and not found (the fonts are then installed for English).
  virtual bool install_fonts(const text::Language& language) = 0;
  // Whether the system fallback font of a Chinese or Japanese language can
  // be added; without it the window shows English.
  [[nodiscard]] virtual bool script_font_found(const text::Language& language) = 0;

 protected:
  // The entry of `id` and `type`, or null; the any holds a `type`.
  [[nodiscard]] virtual std::any* memory_slot(std::string_view id, std::type_index type) = 0;
  virtual void memory_store(std::string_view id, std::type_index type, std::any value) = 0;
};

}  // namespace vakro::ui::state
