/*
 * Draws a button that opens an app's product page when clicked and hands the button's response
 * back.
 */
#include "ui/library/product_links.h"

#include "text/format.h"
#include "text/translate.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

constexpr float kLinkHeight = 28;

}  // namespace

Response product_page_link(Ui& ui, const state::ViewContext& world, std::string_view app_id) {
  const Response response = bidi_button(ui, text::tr("Product page"), world.right_to_left,
                                        BidiButtonKind::Standard, 0, kLinkHeight);
  // The page is opened before the response is returned, so a caller that sees the click must not
  // open it again.
  if (response.clicked) open_link(ui.context(), text::product_page_url(app_id, world.code()));
  return response;
}

}  // namespace vakro::ui::library
