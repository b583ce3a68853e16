#pragma once
// An icon of the catalogue record asked of the image cache: one built into
// the program decodes as ours, one from a repository as a picture from
// outside, within its limits. Window thread only.
#include "catalog/brand.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/image_cache.h"

namespace vakro::ui {

inline const ImageEntry& load_brand_icon(GuiContext& context, const catalog::BrandIcon& icon, Vec2 size) {
  return context.images().load(icon.uri, icon.bytes, size,
                               icon.built_in ? PictureOrigin::Ours : PictureOrigin::Outside);
}

}  // namespace vakro::ui
