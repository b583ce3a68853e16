#pragma once
// The signed form's settings sections.

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
