#pragma once
// Which toolkit window each dialog lives in: every dialog and every feed
// alert gets its own id, so its toolkit memory (scroll offsets, its size)
// is its own. Pure.
#include <string>
#include <string_view>

#include "ui/state/launcher_app.h"

namespace vakro::ui::state {

// "notes", "uninstall", "settings", "vakro-about" or "launcher-update".
[[nodiscard]] std::string_view dialog_word(const OpenDialog& dialog);
// The app id, the release's tag, or empty.
[[nodiscard]] std::string_view dialog_payload(const OpenDialog& dialog);
// "dialog" with the word and the payload; two dialogs share a key only when
// both agree.
[[nodiscard]] std::string dialog_window_key(const OpenDialog& dialog);
// "feed_alert" with the alert's key.
[[nodiscard]] std::string feed_alert_window_key(std::string_view alert_key);

}  // namespace vakro::ui::state
