#pragma once
// What the This computer section shows. Pure.

namespace vakro::ui::state {}  // namespace vakro::ui::state
