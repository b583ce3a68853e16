#pragma once
// The About page's values and its band's timing. Pure.

namespace vakro::ui::state {}  // namespace vakro::ui::state
