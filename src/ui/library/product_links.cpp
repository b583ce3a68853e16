#include "ui/library/product_links.h"

namespace vakro::ui::library {

Response product_page_link(Ui&, std::string_view) {
  return {};
}

}  // namespace vakro::ui::library
