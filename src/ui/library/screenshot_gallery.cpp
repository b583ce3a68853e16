/*
 * Shows an app's screenshots in two places: a gallery with a lead picture, arrows and thumbnails,
 * and a lightbox over the whole window. Both look a picture up through shown_picture, which yields
 * a decoded image, a failure or neither, and both draw a placeholder when there is no image.
 * Neither changes the launcher's state: they take the stored index and return a PictureClick with
 * what should change, so the picture itself follows in the next pass. The lightbox also opens a
 * focus scope, which it closes again when its backdrop or close button is clicked.
 */
#include "ui/library/screenshot_gallery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "text/translate.h"
#include "ui/library/details_geometry.h"
#include "ui/widgets/area.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::library {
namespace {

constexpr float kArrowSide = 36.0f;
// Measured inwards from the lead picture's sides, as the gallery's arrows lie on the picture; the
// lightbox's arrows stand outside its box by the gap below.
constexpr float kArrowInset = 10.0f;
constexpr float kZoomArrowGap = 16.0f;
constexpr float kCloseSide = 34.0f;
constexpr float kCloseInset = 16.0f;
constexpr float kCaptionGap = 14.0f;
constexpr float kStripSpacing = 8.0f;
// Both sides together: the text is centred, so 16 stays free on the left and on the right.
constexpr float kTextMargin = 32.0f;

// Premultiplied whites over the lightbox's black.
constexpr Colour kLightboxBackdrop = Colour::black_alpha(232);
// With premultiplied alpha, four equal channels are white at that opacity: 40 of 255 is about 16
// percent, and the text's 190 about 75 percent.
constexpr Colour kLightboxOutline{40, 40, 40, 40};
constexpr Colour kLightboxText{190, 190, 190, 190};
constexpr Colour kLightboxFill{14, 14, 14, 14};

// What a picture's place shows: the decoded picture, or the placeholder
// with the failure when there is one.
struct Shown {
  // At most one of the two fields is set. Neither means that the picture is still on its way,
  // which the placeholder shows as loading.
  const ImageEntry* image = nullptr;  // Ready
  std::optional<std::string> failure;
};

// Works from the most advanced stage back: bytes that are there are judged by their decoding, then
// a recorded load error is looked for, then an arrival without usable bytes. What is left counts
// as loading.
Shown shown_picture(GuiContext& context, const state::LauncherApp& app, std::string_view product_id,
                    std::string_view name) {
  if (const std::optional<state::PictureSource> source = state::screenshot_uri(app, product_id, name)) {
    const ImageEntry* image = picture_image(context, *source);
    if (image == nullptr) return {nullptr, std::string("the picture is not a JPEG file")};
    if (image->state == ImageState::Ready) return {image, std::nullopt};
    if (image->state == ImageState::Failed) return {nullptr, image->error};
    // Bytes are present but decoding has neither finished nor failed, so a later pass asks again.
    return {};
  }
  if (std::optional<std::string> error = state::screenshot_error(app, product_id, name))
    return {nullptr, error};
  // Arrived without bytes: nothing will come to decode.
  const auto found = app.screenshots.find(state::ScreenshotKey{std::string(product_id), std::string(name)});
  if (found != app.screenshots.end() && std::holds_alternative<state::screenshots::Loaded>(found->second)) {
    return {nullptr, std::string("the picture arrived empty")};
  }
  return {};
}

void paint_picture(const Painter& painter, const ImageEntry& image, const Rect& box) {
  const Rect fitted = fit_picture({static_cast<float>(image.width), static_cast<float>(image.height)}, box);
  // The clip keeps the picture inside its box even if the fitted rectangle reaches beyond it.
  painter.with_clip_rect(box).image(image.texture, fitted, {{0, 0}, {1, 1}}, Colour::white());
}

// For rectangles the caller has placed itself: it takes no room in the layout, and the id is made
// from the Ui's own.
Response interact_as(Ui& ui, const Rect& rect, std::string_view id, Sense sense) {
  return ui.interact(rect, ui.context().claim_id(ui.make_id(id)), sense);
}

}  // namespace

// One id for the lightbox's layer, its focus scope and the overlay's test of which scope is on
// top. They must agree, or the drawer's keys would stop working while the lightbox is open.
Id lightbox_scope() {
  return Id::from("details-lightbox");
}

// Returns null for missing bytes and for bytes that don't look like a JPEG, so those never reach
// the decoder. Otherwise the result points at the image store's own entry, which may still be
// decoding: check its state before using the texture.
const ImageEntry* picture_image(GuiContext& context, const state::PictureSource& source) {
  if (source.bytes == nullptr || !state::looks_like_jpeg(*source.bytes)) return nullptr;
  // The decode size is in points, so it is scaled to the screen's pixels: at 2 pixels per point a
  // picture is decoded at twice the size.
  return &context.images().load(source.uri, source.bytes, kPictureDecodeSize * context.pixels_per_point(),
                                PictureOrigin::Outside);
}

// Only the presence of a failure matters here: it selects the message, and its own text is not
// shown.
Response draw_picture_placeholder(Ui& ui, const Rect& rect, std::string_view id,
                                  const std::optional<std::string>& failure, const ThemePalette& palette,
                                  PlaceholderForm form) {
  GuiContext& context = ui.context();
  const std::string_view text = failure
                                    ? text::tr("Pictures couldn't be loaded. Reopen this page to try again.")
                                    : text::tr("Loading pictures…");
  const bool lightbox = form == PlaceholderForm::Lightbox;
  const Painter painter = ui.painter();
  painter.rect_filled(rect, 0, lightbox ? kLightboxFill : palette.surface);
  TextFormat format = TextFormat::of({13.5f, FontFamily::proportional()});
  // Kept at 1 or more, since a narrow place would give a negative width: 320 wide leaves 288 for
  // the text, while 20 wide gives 1 and not -12.
  format.wrap_width = std::max(rect.width() - kTextMargin, 1.0f);
  const SharedTextBlock block = SharedTextBlocks(context).get(text, format);
  painter.with_clip_rect(rect).text(rect.center() - block->size * 0.5f, *block,
                                    lightbox ? kLightboxText : palette.text_faint);
  // Hover only: in the lightbox a click on it belongs to the backdrop.
  const Response response = interact_as(ui, rect, id, Sense::hover());
  describe(response, WidgetType::Label, std::string(text), true);
  return response;
}

// Draws an arrow on a given rectangle and returns whether it was clicked. The caller works out the
// new index, so the same button serves the gallery and the lightbox.
bool picture_arrow_button(Ui& ui, const Rect& rect, std::string_view id, bool points_left,
                          std::string_view tooltip, const ThemePalette& palette) {
  const Response response = interact_as(ui, rect, id, Sense::clicks());
  // A disabled arrow keeps its resting colours even under the pointer.
  const bool hovered = response.hovered && response.enabled;
  const Colour fill = hovered ? palette.primary_fill : palette.background.gamma_multiply(0.92f);
  const Colour arrow = hovered ? palette.on_primary : palette.text;
  const Painter painter = ui.painter();
  painter.rect_filled(rect, 0, fill);
  painter.rect_stroke(rect, 0, {1.0f, palette.border_strong});
  if (arrow.a != 0) {
    const Vec2 c = rect.center();
    // The sign turns the chevron round. Pointing left, tip is -3.5, so the two ends lie at c.x +
    // 3.5 and the middle point at c.x - 3.5.
    const float tip = points_left ? -3.5f : 3.5f;
    const std::array points{Vec2{c.x - tip, c.y - 6}, Vec2{c.x + tip, c.y}, Vec2{c.x - tip, c.y + 6}};
    painter.path(points, false, {1.75f, arrow});
  }
  describe(response, WidgetType::Button, std::string(tooltip), response.enabled);
  show_tooltip(response, tooltip);
  response.on_hover_cursor(CursorIcon::PointingHand);
  return response.clicked;
}

// Returns the index of the thumbnail clicked in this pass, or nothing. It changes the row's item
// spacing and leaves it changed, so give it a Ui of its own.
std::optional<std::uint64_t> draw_thumbnail_strip(Ui& row, const state::ViewContext& world, float spacing,
                                                  std::string_view product_id,
                                                  std::span<const catalog::ScreenshotRef> pictures,
                                                  const state::LauncherApp& app, std::uint64_t picture_index,
                                                  float thumbnail_width, Colour selection) {
  const ThemePalette& palette = world.palette();
  GuiContext& context = row.context();
  AreaLayout layout = area_layout(row);
  layout.item_spacing = spacing;
  set_area_layout(row, layout);
  // The same 16:10 shape as the lead picture: 160 wide gives 100 high.
  const Vec2 size{thumbnail_width, 0.625f * thumbnail_width};
  std::optional<std::uint64_t> clicked;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const catalog::ScreenshotRef& picture = pictures[i];
    // The id comes from the picture's name, so names must differ within one strip.
    const auto [rect, response] = allocate_widget(row, size, Sense::clicks(), "thumbnail-" + picture.name);
    const Painter painter = row.painter();
    const Shown shown = shown_picture(context, app, product_id, picture.name);
    if (shown.image != nullptr) {
      paint_picture(painter, *shown.image, rect);
    } else {
      // Loading and failed thumbnails look alike: a plain surface without a message, as the lead's
      // placeholder already carries the text.
      painter.rect_filled(rect, 0, palette.surface);
    }
    // The stored index, not the lead's: an index past the list marks none.
    const bool marked = picture_index == i;
    if (marked) {
      painter.rect_stroke(rect, 0, {2.0f, selection});
    } else {
      // A veil of the background colour dims the pictures that are not selected; it thins under
      // the pointer, from 0.55 to 0.25, to show that the thumbnail can be clicked.
      painter.rect_filled(rect, 0, palette.background.gamma_multiply(response.hovered ? 0.25f : 0.55f));
      painter.rect_stroke(rect, 0, {1.0f, palette.border});
    }
    describe(response, WidgetType::Button, picture.caption, response.enabled, marked);
    show_tooltip(response, picture.caption);
    response.on_hover_cursor(CursorIcon::PointingHand);
    if (response.clicked) {
      clicked = i;
      context.request_repaint();
    }
  }
  return clicked;
}

// Draws from top to bottom: lead picture, arrows over it, caption with position, thumbnail strip.
// With no pictures it draws nothing and returns an empty click.
state::PictureClick draw_picture_gallery(Ui& ui, const state::ViewContext& world,
                                         const state::LauncherApp& app, std::uint64_t picture_index,
                                         const catalog::ProductDetails& details, Colour accent) {
  const ThemePalette& palette = world.palette();
  const std::vector<catalog::ScreenshotRef>& pictures = details.screenshots;
  const std::size_t n = pictures.size();
  state::PictureClick click;
  if (n == 0) return click;
  GuiContext& context = ui.context();
  // At least 1, so the sizes derived from it stay positive when there is no room left.
  const float width = std::max(ui.available_size().x, 1.0f);

  // The stored index may lie past the end of the list; lead_index gives one that can be used on
  // it.
  const std::size_t lead = state::lead_index(picture_index, n);
  const Shown shown = shown_picture(context, app, details.id, pictures[lead].name);
  // Reserves the place with hover only. The button that enlarges is laid over it just when the
  // picture is ready, so a placeholder can't open the lightbox.
  const auto [rect, space] =
      allocate_widget(ui, {width, 0.625f * width}, Sense::hover(), "lead-picture-space");
  (void)space;
  if (shown.image != nullptr) {
    paint_picture(ui.painter(), *shown.image, rect);
    const Response response = interact_as(ui, rect, "lead-picture", Sense::clicks());
    describe(response, WidgetType::Button, std::string(text::tr("Enlarge picture")), response.enabled);
    show_tooltip(response, text::tr("Click to enlarge"));
    response.on_hover_cursor(CursorIcon::ZoomIn);
    if (response.clicked) {
      click.lightbox_open = true;
      context.request_repaint();
    }
  } else {
    (void)draw_picture_placeholder(ui, rect, "lead-placeholder", shown.failure, palette,
                                   PlaceholderForm::Drawer);
  }
  ui.painter().rect_stroke(rect, 0, {1.0f, palette.border});

  // A single picture has nothing to step through: its caption stands alone, without position,
  // arrows or strip.
  if (n < 2) {
    (void)flat_text_button(ui, pictures[lead].caption, palette.text_faint);
    return click;
  }
  const float middle = rect.center().y - kArrowSide / 2;
  // For a lead picture 400 by 250 at the origin, the arrows' top is at 125 - 18 = 107, the left
  // one spans 10 to 46 and the right one 354 to 390.
  const Rect previous = Rect::from_min_size({rect.min.x + kArrowInset, middle}, {kArrowSide, kArrowSide});
  const Rect next =
      Rect::from_min_size({rect.max.x - kArrowInset - kArrowSide, middle}, {kArrowSide, kArrowSide});
  // Starts from the stored index and not the lead, so the comparison below finds a change only
  // when an arrow was clicked.
  std::uint64_t index = picture_index;
  if (picture_arrow_button(ui, previous, "shot-prev", true, text::tr("Previous picture (←)"), palette)) {
    index = state::previous_picture(index, n);
  }
  if (picture_arrow_button(ui, next, "shot-next", false, text::tr("Next picture (→)"), palette)) {
    index = state::next_picture(index, n);
  }
  // The lead above was painted before the arrows acted: the next pass shows the new one.
  if (index != picture_index) {
    // Set only on a change; left empty, it means that the stored index stays as it is.
    click.picture_index = index;
    context.request_repaint();
  }

  // The caption is the lead's, so it changes with the picture in the next
  // pass; the position already counts this pass's arrows.
  (void)flat_text_button(ui, state::picture_counter(pictures[lead].caption, state::lead_index(index, n), n),
                         palette.text_faint);

  // Derived from the full width, the count and the spacing, so the strip's height must be worked
  // out after it.
  const float thumbnail = thumbnail_width(width, n, kStripSpacing);
  const auto [strip_rect, strip_space] =
      allocate_widget(ui, {width, 0.625f * thumbnail}, Sense::hover(), "thumbnail-strip-space");
  (void)strip_space;
  Ui strip = ui.child(strip_rect, Direction::LeftToRight, "thumbnail-strip");
  // Takes the parent's clip, so a selected thumbnail's 2 px outline may reach past the strip's own
  // rectangle.
  strip.set_clip_rect(ui.clip_rect());
  // The strip gets the index after the arrows, so its mark moves in this pass, ahead of the lead
  // picture. A thumbnail click is applied last and replaces an arrow's choice.
  if (const std::optional<std::uint64_t> chosen = draw_thumbnail_strip(
          strip, world, kStripSpacing, details.id, pictures, app, index, thumbnail, accent))
    click.picture_index = chosen;
  return click;
}

// Draws the enlarged picture on a layer of its own and reports arrows and closing through the
// returned click. The caller runs it only while the lightbox is open, and must apply lightbox_open
// = false to end it. Esc is not handled here: the overlay reads it with the drawer's other keys.
state::PictureClick draw_lightbox(Ui& root, const state::ViewContext& world, const state::LauncherApp& app,
                                  std::uint64_t picture_index, const catalog::ProductDetails& details) {
  const ThemePalette& palette = world.palette();
  const std::vector<catalog::ScreenshotRef>& pictures = details.screenshots;
  const std::size_t n = pictures.size();
  state::PictureClick click;
  if (n == 0) {
    // With nothing to show, it asks to be closed before it opens a scope, so none is left behind
    // to hold the keys.
    click.lightbox_open = false;
    return click;
  }
  GuiContext& context = root.context();
  const Id id = lightbox_scope();
  // Above the drawer and the toasts too: the picture takes the whole window.
  const LayerId layer{LayerOrder::Tooltip, id};
  const Rect screen = context.screen_rect();
  context.set_layer_area(layer, screen);
  // Opened in each pass that draws the lightbox, which puts it above the drawer's scope; the
  // overlay then offers Esc to this one.
  context.open_scope(id);
  Ui base(context, layer, screen, Direction::TopDown, id);
  base.set_focus_scope(id);
  // This Ui is built from the context and not as a child of the root, so the reading direction has
  // to be carried over.
  base.set_rtl(root.rtl());
  const Painter painter = base.painter();
  painter.rect_filled(screen, 0, kLightboxBackdrop);
  // Not a Tab stop: the pointer's way out.
  const Response backdrop = base.interact(screen, context.claim_id(id.with("backdrop")), Sense::blocker());

  const Rect box = lightbox_box(screen);
  const std::size_t lead = state::lead_index(picture_index, n);
  const Shown shown = shown_picture(context, app, details.id, pictures[lead].name);
  if (shown.image != nullptr) {
    paint_picture(painter, *shown.image, box);
  } else {
    (void)draw_picture_placeholder(base, box, "lightbox-placeholder", shown.failure, palette,
                                   PlaceholderForm::Lightbox);
  }
  // One unit larger than the box on each side, so the outline runs round the picture and not over
  // its edge.
  painter.rect_stroke(box.expand(1), 0, {1.0f, kLightboxOutline});

  if (n >= 2) {
    const float middle = box.center().y - kArrowSide / 2;
    // For a box from x = 100 to 900, the left arrow spans 48 to 84 and the right one 916 to 952,
    // both clear of the picture.
    const Rect previous =
        Rect::from_min_size({box.min.x - kZoomArrowGap - kArrowSide, middle}, {kArrowSide, kArrowSide});
    const Rect next = Rect::from_min_size({box.max.x + kZoomArrowGap, middle}, {kArrowSide, kArrowSide});
    std::uint64_t index = picture_index;
    if (picture_arrow_button(base, previous, "zoom-prev", true, text::tr("Previous picture (←)"), palette)) {
      index = state::previous_picture(index, n);
    }
    if (picture_arrow_button(base, next, "zoom-next", false, text::tr("Next picture (→)"), palette)) {
      index = state::next_picture(index, n);
    }
    if (index != picture_index) {
      // The picture was painted above with the old index, so the repaint requested here is what
      // brings the new one up.
      click.picture_index = index;
      context.request_repaint();
    }
  }

  // The picture's own caption and position: an arrow of this pass shows in the next.
  const std::string caption = state::picture_counter(pictures[lead].caption, lead, n);
  // An empty caption gets neither text nor a widget, so assistive technology meets no nameless
  // label.
  if (!caption.empty()) {
    const SharedTextBlock block =
        layout_text_block(context, caption, 11.0f, FontFamily::named("mono"), 1.65f);
    // Centred under the box by the measured text, so the block must be laid out first.
    const Rect place =
        Rect::from_min_size({box.center().x - block->size.x / 2, box.max.y + kCaptionGap}, block->size);
    painter.text(place.min, *block, kLightboxText);
    describe(base.interact(place, id.with("caption"), Sense::hover()), WidgetType::Label, caption, true);
  }

  // The top right corner in both reading directions: in a window 1280 wide at the origin it spans
  // x from 1230 to 1264 and y from 16 to 50.
  const Rect close_rect = Rect::from_min_size(
      {screen.max.x - kCloseInset - kCloseSide, screen.min.y + kCloseInset}, {kCloseSide, kCloseSide});
  Ui close_area = base.child(close_rect, Direction::LeftToRight, "lightbox-close");
  const Response close = square_icon_button(close_area, true, text::tr("Close (Esc)"));

  // Tested after everything is drawn, so the closing pass still shows a complete lightbox.
  if (backdrop.clicked || close.clicked) {
    click.lightbox_open = false;
    // Closed at once, because the next pass no longer calls this function once the caller has
    // applied the click.
    context.close_scope(id);
    context.request_repaint();
  }
  return click;
}

}  // namespace vakro::ui::library
