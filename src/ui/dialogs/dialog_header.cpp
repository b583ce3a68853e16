/*
 * Supplies the dialogs' frame and draws their header row. The row's height must be known before it
 * is allocated, so the texts are measured first; the image box and a text column are then placed
 * inside the row using those sizes.
 */
#include "ui/dialogs/dialog_header.h"

#include <algorithm>

#include "ui/library/card_header.h"
#include "ui/widgets/area.h"
#include "ui/widgets/release_notes_text.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kTitleGap = 4;
constexpr float kShadowBlur = 24;
constexpr Vec2 kShadowOffset{0, 8};

}  // namespace

Frame dialog_frame(const ThemePalette& palette) {
  Frame frame;
  frame.inner_margin = Margin::same(kDialogMargin);
  frame.fill = palette.background;
  frame.stroke = Stroke{1, palette.border_strong};
  // The shadow is stronger on a dark theme, with an alpha of 140 against 36 of 255.
  frame.shadow = Shadow{kShadowOffset, kShadowBlur, 0, Colour::black_alpha(palette.dark ? 140 : 36)};
  return frame;
}

void dialog_header(Ui& ui, const catalog::BrandIcon* image, std::string_view title,
                   std::string_view subtitle) {
  GuiContext& context = ui.context();
  const ThemePalette& colours = palette(context);
  const float width = std::max(ui.available_size().x, 0.0f);
  // What stands before the text: 44 with an image, 4 without one.
  const float lead = (image != nullptr ? kHeaderImageSide : 0.0f) + kHeaderImageGap;
  // The text column's height, measured first so the row can centre it.
  float text_height = sized_label_size(context, title, kHeaderTitleSize, std::max(width - lead, 0.0f)).y;
  // An empty subtitle adds neither height nor gap, so the title is centred alone.
  if (!subtitle.empty()) text_height += kTitleGap + flat_text_button_size(context, subtitle).y;
  const float height =
      std::max({ui.style().spacing.interact_size.y, image != nullptr ? kHeaderImageSide : 0.0f, text_height});
  const bool rtl = prefers_rtl(ui);
  const auto [row_rect, row_response] = allocate_widget(ui, {width, height}, Sense::hover(), "dialog-header");
  (void)row_response;
  Ui row = ui.child(row_rect, rtl ? Direction::RightToLeft : Direction::LeftToRight, "dialog-header");
  // With an item spacing of 0, the distance between image and text is exactly kHeaderImageGap.
  row.set_layout({CrossAlign::Center, 0.0f});
  if (image != nullptr) {
    const auto [box, response] =
        row.allocate_exact_size({kHeaderImageSide, kHeaderImageSide}, Sense::hover());
    (void)response;
    library::paint_product_icon(row.painter(), *image, box);
  }
  row.add_space(kHeaderImageGap);

  // Takes exactly the measured height, so the row's centre alignment sets the text midway beside a
  // taller image.
  const auto [column_rect, column_response] = allocate_widget(
      row, {std::max(row.available_size().x, 0.0f), text_height}, Sense::hover(), "header-text");
  (void)column_response;
  Ui column = row.child(column_rect, Direction::TopDown, "header-text");
  // The spacing here must equal the gap counted in text_height, or the column would outgrow its
  // place.
  column.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, kTitleGap});
  (void)sized_label(column, title, kHeaderTitleSize, colours.text_strong);
  // The subtitle looks like a button but does nothing.
  if (!subtitle.empty()) (void)flat_text_button(column, subtitle, colours.text_faint);
  ui.add_space(kHeaderBelow);
}

}  // namespace vakro::ui::dialogs
