#pragma once

namespace vakro::ui::state {}  // namespace vakro::ui::state
