#pragma once
// The About page's animated band.

namespace vakro::ui::dialogs {}  // namespace vakro::ui::dialogs
