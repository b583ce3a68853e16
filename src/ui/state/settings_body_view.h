#pragma once
// What the release feed's settings body shows and changes. Pure.

namespace vakro::ui::state {}  // namespace vakro::ui::state
