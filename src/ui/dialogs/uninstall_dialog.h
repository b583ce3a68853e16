#pragma once
// The confirmation every removal passes through.
#include <optional>

#include "ui/state/uninstall_view.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kUninstallWidth = 420;

using UninstallClicked = std::optional<state::UninstallClick>;

// One frame inside the dialog frame; returns the user's choice.
[[nodiscard]] UninstallClicked uninstall_dialog(Ui& ui, const state::ViewContext& world,
                                                const state::UninstallView& view);

// The row of "Uninstall" and "Cancel" at the right edge, "Uninstall" rightmost.
[[nodiscard]] UninstallClicked uninstall_buttons(Ui& ui);

}  // namespace vakro::ui::dialogs
