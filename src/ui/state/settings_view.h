#pragma once
// What the settings window shows and asks for. Pure.

namespace vakro::ui::state {}  // namespace vakro::ui::state
