#pragma once
// A read-only text block whose text can be selected and copied.

namespace vakro::ui {}  // namespace vakro::ui
