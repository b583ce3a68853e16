#include "ui/library/details_overlay.h"

#include <optional>
#include <string_view>

#include "catalog/catalog_lookup.h"
#include "text/format.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/library/details_drawer.h"
#include "ui/library/details_geometry.h"
#include "ui/library/screenshot_gallery.h"
#include "ui/state/details_view.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/containers.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui::library {
namespace {

constexpr std::string_view kSlide = "details-slide";
constexpr std::string_view kScrim = "details-scrim";
constexpr std::string_view kDrawer = "details-drawer";
constexpr float kSlideSeconds = 0.22f;
constexpr float kDrawerShadowDrop = 8;
constexpr float kDrawerShadowBlur = 24;

// Solid bars whose track shows only while the pointer is over the drawer.
constexpr ScrollBarLook kDrawerBars{.floating = false,
                                    .width = 6,
                                    .handle_min_length = 12,
                                    .inner_margin = 4,
                                    .outer_margin = 0,
                                    .track_opacity = {0.0f, 0.4f, 0.7f}};

state::DrawerKeys read_keys(GuiContext& context) {
  state::DrawerKeys keys;
  // Esc goes to the drawer or its lightbox only while one of them is the
  // top scope, so a review or dialog opened over them takes it first.
  const std::optional<Id> top = context.top_scope();
  if (!top) {
    keys.escape = context.consume_key(keys::kEscape);
  } else {
    keys.escape = context.consume_escape(*top);
  }
  keys.right = context.key_pressed(keys::kRight);
  keys.left = context.key_pressed(keys::kLeft);
  return keys;
}

// True when the scrim was clicked: the drawer closes.
bool draw_scrim(GuiContext& context, const Rect& rect, float drawer_left, float p,
                const ThemePalette& palette) {
  const Id id = Id::from(kScrim);
  const LayerId layer{LayerOrder::Middle, id};
  context.set_layer_area(layer, rect);
  Ui ui(context, layer, rect, Direction::TopDown, id);
  // The opaque drawer hides the scrim's part under it: no need to fill it.
  const Rect shown{rect.min, {std::min(rect.max.x, drawer_left), rect.max.y}};
  if (shown.is_positive())
    ui.painter().rect_filled(shown, 0, Colour::black_alpha(scrim_alpha(p, palette.dark)));
  const Response response = ui.interact(rect, id.with("press"), Sense::blocker());
  response.on_hover_cursor(CursorIcon::Default);
  response.widget_info(WidgetType::Button, std::string(text::tr("Close")));
  return response.clicked;
}

state::DrawerClick draw_drawer(GuiContext& context, const state::ViewContext& world, const Rect& rect,
                               bool open, const state::LauncherApp& app, std::uint64_t picture_index,
                               const state::AppRow& row, const catalog::ProductDetails& details) {
  const ThemePalette& palette = world.palette();
  const Id id = Id::from(kDrawer);
  const LayerId layer{LayerOrder::Foreground, id};
  const Rect screen = context.screen_rect();
  context.set_layer_area(layer, rect.intersect(screen));
  const Painter painter(context, layer, screen);
  // The shadow shows only round the drawer, whose opaque fill hides the
  // rest: painted in the strips where it shows, it costs no fill under it.
  const Shadow shadow{
      {0, kDrawerShadowDrop}, kDrawerShadowBlur, 0, Colour::black_alpha(shadow_alpha(palette.dark))};
  const float reach = kDrawerShadowBlur / 2;
  const Rect strips[] = {
      {{rect.min.x - reach, rect.min.y - reach},
       {rect.min.x, rect.max.y + kDrawerShadowDrop + reach}},                            // left
      {{rect.min.x, rect.min.y - reach}, {rect.max.x, rect.min.y}},                      // above
      {{rect.min.x, rect.max.y}, {rect.max.x, rect.max.y + kDrawerShadowDrop + reach}},  // below
  };
  for (const Rect& strip : strips) painter.with_clip_rect(strip).shadow(rect, Rounding{}, shadow);
  painter.rect_filled(rect, 0, palette.background);
  const float edge = rect.min.x + 0.5f;
  painter.line_segment({edge, rect.min.y}, {edge, rect.max.y}, Stroke{1, palette.border_strong});

  // Tab stays inside the drawer while it is open; closing, it takes no keys.
  if (open) context.open_scope(id);
  Ui ui(context, layer, rect, Direction::TopDown, id);
  ui.set_clip_rect(rect.intersect(screen));
  ui.set_focus_scope(id);
  ui.set_rtl(world.right_to_left);
  // Presses inside the drawer stop here, short of the scrim.
  const std::string_view name = row.product != nullptr ? std::string_view(row.product->display_name) : "";
  ui.interact(rect, id.with("frame"), Sense::blocker())
      .widget_info(WidgetType::Other, text::fill_placeholders(text::tr("{name} details"), {{"name", name}}));
  state::DrawerClick click;
  ScrollArea::vertical().id_source("details-drawer-scroll").bar_look(kDrawerBars).show(ui, [&](Ui& inner) {
    click = draw_details_drawer(inner, world, app, picture_index, row, details);
  });
  return click;
}

}  // namespace

bool drawer_keys_live(GuiContext& context, const state::LauncherApp& app) {
  if (!app.selected_app || app.open_dialog) return false;
  GuiFrameContext memory(context);
  if (state::memory_page_open(memory)) return false;
  const std::optional<Id> top = context.top_scope();
  return !top || *top == Id::from(kDrawer) || *top == lightbox_scope();
}

state::DetailsPass draw_details_overlay(Ui& root, const state::ViewContext& world,
                                        const state::LauncherApp& app) {
  GuiContext& context = root.context();
  const ThemePalette& palette = world.palette();
  // The pass works on a copy, so its keys and clicks show in this pass; it
  // goes back only when changed.
  const state::DrawerState before = state::drawer_state(app);
  state::DrawerState drawer = before;
  state::LibraryClicked action;
  const auto pass = [&] {
    return state::DetailsPass{drawer == before ? std::nullopt : std::optional(drawer), std::move(action)};
  };
  const bool open = drawer.selected_app.has_value();
  // Every frame, closed ones too: the first call of an id jumps to its target.
  const float p = state::ease_out_cubic(
      context.animate_value(Id::from(kSlide), open ? 1.0f : 0.0f, app.motion_reduced ? 0.0f : kSlideSeconds));

  if (!drawer.details_shown) return pass();
  const catalog::ProductDetails* details = catalog::product_details(world.record(), *drawer.details_shown);
  if (details == nullptr) {
    drawer.selected_app.reset();
    drawer.details_shown.reset();
    return pass();
  }
  if (p <= 0 && !open) {
    drawer.details_shown.reset();
    return pass();
  }
  const state::AppRow* found = app.find_row(*drawer.details_shown);
  if (found == nullptr) return pass();
  const state::AppRow row = state::clone_app_row(*found);

  if (!open) drawer.lightbox_open = false;
  if (open && drawer_keys_live(context, app)) {
    // A text field takes typed keys wherever it is, even focused by a click.
    state::apply_drawer_keys(drawer, *details, read_keys(context),
                             text_field_focused(context) || context.keyboard_focus());
  }

  const DrawerPlace place = drawer_place(context.screen_rect(), p);
  if (draw_scrim(context, place.scrim, place.drawer.min.x, p, palette)) drawer.selected_app.reset();
  state::DrawerClick click = draw_drawer(context, world, place.drawer, drawer.selected_app.has_value(), app,
                                         drawer.picture_index, row, *details);
  state::apply_drawer_click(drawer, click);
  action = std::move(click.action);
  if (drawer.selected_app && drawer.lightbox_open) {
    state::apply_picture_click(drawer, draw_lightbox(root, world, app, drawer.picture_index, *details));
  }
  return pass();
}

}  // namespace vakro::ui::library
