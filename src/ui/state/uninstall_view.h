#pragma once
// Pure presenter: texts, buttons and what each click does.

namespace vakro::ui::state {}  // namespace vakro::ui::state
