#pragma once
// Modals and popups. A modal lies on the modal layer, centred above a
// backdrop that takes every press below it; a press on the backdrop, or Esc
// without modifiers while it is the topmost modal or popup, asks it to
// close, unless it is one only its own buttons close. Popups (menus,
// submenus, a combo box's list) open below or beside their anchor (above
// it when there is no room below), one on top of the other, and close on a press outside all of them or on
// Esc while on top; opened by keyboard, their first widget takes the focus and Up and Down move it. Keys
// reach only the topmost modal or popup. Window thread only.
#include <functional>
#include <optional>
#include <string_view>

#include "ui/toolkit/containers.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

struct ModalOptions {
  Colour backdrop{0, 0, 0, 100};
  std::optional<Frame> frame;  // none: Frame::modal
  // False: the backdrop and Esc never ask it to close, and Esc stays unconsumed.
  bool closable = true;
};

struct ModalResponse {
  Rect rect;
  // A press on the backdrop or Esc asked it to close.
  bool should_close = false;
};

ModalResponse show_modal(Ui& parent, std::string_view id_source, const std::function<void(Ui&)>& content,
                         const ModalOptions& options = {});

enum class PopupPlacement : std::uint8_t { Below, Beside };

[[nodiscard]] bool popup_open(GuiContext& context, Id popup);
// Opens `popup` on top of the popup it is opened from (`parent`, none for
// a menu of its own), closing the others opened from that one. Opened by
// keyboard, its first widget takes the focus.
void open_popup(GuiContext& context, Id popup, std::optional<Id> parent, bool by_keyboard);
// Closes `popup` and those opened from it.
void close_popup(GuiContext& context, Id popup);
void close_all_popups(GuiContext& context);
// The popup on top, if any is open.
[[nodiscard]] std::optional<Id> top_popup(GuiContext& context);

struct PopupOptions {
  PopupPlacement placement = PopupPlacement::Below;
  float min_width = 0;
  std::optional<Frame> frame;  // none: the popup frame
};

// The top of a popup `height` tall opened below `anchor`: above it instead
// when it does not fit below and there is more room above.
[[nodiscard]] float below_or_above(const Rect& anchor, float height, const Rect& screen);

// While `popup` is open, shows it at `anchor` with `content` and handles
// its closing and arrow keys; false when it is closed.
bool show_popup(Ui& parent, Id popup, const Rect& anchor, const std::function<void(Ui&)>& content,
                const PopupOptions& options = {});

}  // namespace vakro::ui
