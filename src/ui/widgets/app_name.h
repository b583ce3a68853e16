#pragma once
// A product's name in the display family, its family suffix "Vorn" in the
// product's accent shade for the theme. Window thread only.
#include <optional>
#include <string_view>

#include "catalog/brand.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

inline constexpr std::string_view kFamilySuffix = "Vorn";

struct AppNameParts {
  std::string_view name;
  std::optional<std::string_view> suffix;
  bool operator==(const AppNameParts&) const = default;
};
[[nodiscard]] AppNameParts split_app_name(std::string_view display_name);
// The suffix's colour: the light theme's shade or the dark theme's, opaque.
[[nodiscard]] Colour app_suffix_colour(const catalog::KnownProduct& product, bool dark);
[[nodiscard]] float app_name_letter_spacing(float size);

// Drawn as a label; callers use sizes 16 and 22.
Response app_name_job(Ui& ui, const catalog::KnownProduct& product, float size);

}  // namespace vakro::ui
