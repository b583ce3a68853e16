#pragma once
// A whole number edited by dragging or typing.

namespace vakro::ui {}  // namespace vakro::ui
