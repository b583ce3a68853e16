/*
 * Draws a product's display name as one label made of up to two text blocks. The name is split at
 * the suffix, both parts are laid out with the same size and letter spacing, and their joint
 * extent is reserved with a single allocate_widget call. Only then are they painted, relative to
 * the rectangle that call returned.
 */
#include "ui/widgets/app_name.h"

#include <algorithm>
#include <string>

#include "ui/widgets/area.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui {

// A display name that is nothing but the suffix gives an empty name part. The name part is a view
// into display_name, whose characters must outlive the result.
AppNameParts split_app_name(std::string_view display_name) {
  if (display_name.ends_with(kFamilySuffix)) {
    return {display_name.substr(0, display_name.size() - kFamilySuffix.size()), kFamilySuffix};
  }
  return {display_name, std::nullopt};
}

Colour app_suffix_colour(const catalog::KnownProduct& product, bool dark) {
  const catalog::RgbColour& shade = product.badge_colours[dark ? 1 : 0];
  return Colour::opaque(shade.red, shade.green, shade.blue);
}

float app_name_letter_spacing(float size) {
  return -0.03f * size;
}

Response app_name_job(Ui& ui, const catalog::KnownProduct& product, float size) {
  GuiContext& context = ui.context();
  const bool dark = context.dark_mode();
  static const FontFamily display = FontFamily::named("display");
  const float spacing = app_name_letter_spacing(size);
  const AppNameParts parts = split_app_name(product.display_name);
  const SharedTextBlock name = layout_text_block(context, parts.name, size, display, spacing);
  SharedTextBlock suffix;
  // One layout in two sections would put the letter spacing between them too.
  float suffix_x = 0;
  Vec2 extent = name->size;
  if (parts.suffix) {
    suffix = layout_text_block(context, *parts.suffix, size, display, spacing);
    // An empty name must not shift the suffix. Otherwise the negative spacing (-0.48 at size 16)
    // closes the seam as it does between letters.
    suffix_x = name->text.empty() ? 0.0f : name->size.x + spacing;
    extent = {suffix_x + suffix->size.x, std::max(name->size.y, suffix->size.y)};
  }
  const auto [rect, response] = allocate_widget(ui, extent, Sense::hover(), product.display_name);
  const Painter painter = ui.painter();
  if (!name->text.empty()) painter.text(rect.min, *name, dark ? Colour::white() : Colour{0, 0, 0, 255});
  if (suffix) painter.text({rect.min.x + suffix_x, rect.min.y}, *suffix, app_suffix_colour(product, dark));
  describe(response, WidgetType::Label, product.display_name, true);
  return response;
}

}  // namespace vakro::ui
