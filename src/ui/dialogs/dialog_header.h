#pragma once
// What every dialog window shares: its frame and the header row at the top
// of the uninstall, launcher update and feed-road notes dialogs.
#include <string_view>

#include "catalog/brand.h"
#include "ui/toolkit/containers.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::dialogs {

inline constexpr float kDialogMargin = 24;
inline constexpr float kHeaderImageSide = 40;
inline constexpr float kHeaderImageGap = 4;
inline constexpr float kHeaderTitleSize = 22;
inline constexpr float kHeaderBelow = 14;

// Background fill, a 1 px strong border, square corners, the toasts' shadow.
[[nodiscard]] Frame dialog_frame(const ThemePalette& palette);

// The image (none: only its gap), the title and, when not empty, the
// subtitle; runs right to left when `ui` reads right to left.
void dialog_header(Ui& ui, const catalog::BrandIcon* image, std::string_view title,
                   std::string_view subtitle);

}  // namespace vakro::ui::dialogs
