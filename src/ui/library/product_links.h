#pragma once
// The link-styled "Product page" button of an app.
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

// Opens the app's page in the interface language.
Response product_page_link(Ui& ui, std::string_view app_id);

}  // namespace vakro::ui::library
