#pragma once
// The "Product page" button of an app: a plain framed button, at least
// 28 px high, reading right to left in Arabic.
#include <string_view>

#include "ui/state/view_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// Opens the app's page in the interface language.
Response product_page_link(Ui& ui, const state::ViewContext& world, std::string_view app_id);

}  // namespace vakro::ui::library
