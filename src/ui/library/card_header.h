#pragma once
// The top block of an app's card: the icon on a soft shadow that rises as
// the pointer hovers the card, and beside it the app's name over its
// tagline (the category on the release-feed catalogue, with its "New" pill).
// Window thread only.
#include <span>

#include "catalog/brand.h"
#include "ui/state/view_context.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui::library {

inline constexpr float kCardIconSide = 56;
inline constexpr float kCardTitleGap = 4;
// The name line and the tagline of the release-feed catalogue.
inline const FontId kCardTitleFont{22.0f, FontFamily::named("display")};
inline const FontId kCardSubtitleFont{13.5f, FontFamily::proportional()};

// One line of each font in turn, 4 px apart; the last one Arabic's, taller
// and deeper, with `arabic_last`.
[[nodiscard]] float text_stack_height(GuiContext& context, std::span<const FontId> fonts, bool arabic_last);
// What the header takes in the card: its icon cell's height, or its name
// and tagline's where an Arabic tagline needs more.
[[nodiscard]] float card_header_height(GuiContext& context, const state::ViewContext& world);

// Fills `row`, a horizontal area as wide as the card body. `hover` runs from 0 to 1.
void draw_card_header(Ui& row, const state::ViewContext& world, const catalog::KnownProduct& product,
                      float hover);
void draw_card_title_column(Ui& block, const state::ViewContext& world, float line_gap,
                            const catalog::KnownProduct& product, const FontId& subtitle_font);
void draw_card_name_row(Ui& row, const state::ViewContext& world, const catalog::KnownProduct& product);

// The product's icon in `brand`, or null.
[[nodiscard]] const catalog::BrandIcon* product_icon(const catalog::Brand& brand, std::string_view id);
// The icon's picture for a square of `side` points: drawn at its physical
// size; nothing while it decodes or when it did not decode.
void paint_product_icon(const Painter& painter, const catalog::BrandIcon& icon, const Rect& rect);

}  // namespace vakro::ui::library
