/*
 * Shows a tooltip once the pointer has rested on a widget: the text is wrapped, its box placed and
 * painted on the tooltip layer, and the text entered in the accessibility record. The two show
 * functions differ in layout and in where the reading direction comes from, and share the rest.
 * The hover timer and the stacking position live in the context's memory under fixed ids, so they
 * are common to all tooltips of that context. open_link() stands apart and logs an address the
 * context did not open.
 */
#include "ui/widgets/tooltip.h"

#include <algorithm>

#include "base/debug_quote.h"
#include "base/log.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/text_block.h"

namespace vakro::ui {
namespace {

constexpr Vec2 kPointerOffset{12, 16};
constexpr float kPadding = 6;
constexpr float kMaxTextWidth = 360;

struct TooltipStack {
  // Starts at -1, which no frame count equals, so the first tooltip sets the position.
  int frame = -1;
  float next_y = 0;
};

// When the pointer came to rest on the widget now hovered.
struct HoverSince {
  Id id;
  double since = 0;
  // The last pass that asked about this widget; a gap means the pointer had left.
  std::uint64_t pass = 0;
};

// Whether the widget was hovered for the style's delay; asks for the pass
// in which it will have been.
bool rested_long_enough(GuiContext& context, Id id) {
  auto& hover = context.memory<HoverSince>(Id::from("vakro-tooltip-hover"));
  const std::uint64_t pass = context.layers().pass();
  // Last asked in pass 10, the wait goes on in pass 11 but starts again in pass 12, as it does for
  // another widget.
  if (hover.id != id || hover.pass + 1 < pass) hover = {id, context.input_time(), pass};
  hover.pass = pass;
  const double waited = context.input_time() - hover.since;
  const double delay = context.style().tooltip_delay;
  if (waited >= delay) return true;
  // A resting pointer brings no input to cause another pass, so one is requested: after 0.2 of a
  // 0.5 second delay, it is due in 0.3.
  context.request_repaint_after(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay - waited)));
  return false;
}

// Where a tooltip of `size` goes: beside the pointer, below the tooltips
// already shown this pass, kept on the screen.
Rect place_tooltip(GuiContext& context, const Response& response, Vec2 size) {
  const Vec2 anchor = context.pointer().position.value_or(response.rect.max) + kPointerOffset;
  auto& stack = context.memory<TooltipStack>(Id::from("vakro-tooltip"));
  const int frame = ImGui::GetFrameCount();
  // The first tooltip of a frame starts at the pointer, and later ones continue from next_y: a box
  // at 100 with a height of 30 puts the next at 132.
  if (stack.frame != frame) stack = {frame, anchor.y};
  const Rect screen = context.screen_rect();
  // The inner max keeps the upper bound from falling below the lower, which std::clamp does not
  // allow: a box of 900 on a screen from 0 to 800 gets 0 for both and starts at the left edge.
  const Vec2 min{std::clamp(anchor.x, screen.min.x, std::max(screen.min.x, screen.max.x - size.x)),
                 std::clamp(stack.next_y, screen.min.y, std::max(screen.min.y, screen.max.y - size.y))};
  const Rect rect = Rect::from_min_size(min, size);
  stack.next_y = rect.max.y + 2;
  return rect;
}

Painter tooltip_box(GuiContext& context, const Rect& rect) {
  // Clipped to the screen and not to the widget's area, so the box may reach beyond the panel it
  // belongs to.
  const Painter painter(context, {LayerOrder::Tooltip, Id::from("vakro-tooltip")}, context.screen_rect());
  const Visuals& visuals = context.style().visuals;
  painter.rect_filled(rect, visuals.menu_rounding, visuals.window_fill);
  painter.rect_stroke(rect, visuals.menu_rounding, visuals.window_stroke);
  return painter;
}

void record_tooltip(GuiContext& context, const Response& response, std::string_view text, const Rect& rect) {
  context.record_widget(
      {WidgetType::Label, std::string(text), true, std::nullopt, rect, response.id.with("tooltip")});
}

}  // namespace

void show_tooltip(const Response& response, std::string_view text) {
  // Checked before the timer, so a response without a tooltip to show neither starts nor restarts
  // the wait.
  if (!response.hovered || response.context == nullptr || text.empty()) return;
  GuiContext& context = *response.context;
  if (!rested_long_enough(context, response.id)) return;
  const Style& style = context.style();
  TextFormat format = TextFormat::of(style.font(TextStyle::Body));
  format.wrap_width = kMaxTextWidth;
  const TextBlock block = layout_shaped_text(context, text, format);
  // The padding is added on both sides here and once in the text's position: a block of 100 by 20
  // gets a box of 112 by 32 with the text 6 in.
  const Rect rect = place_tooltip(context, response, block.size + Vec2{2 * kPadding, 2 * kPadding});
  tooltip_box(context, rect).text(rect.min + Vec2{kPadding, kPadding}, block, style.visuals.text_colour());
  record_tooltip(context, response, text, rect);
}

void show_bidi_tooltip(const Response& response, std::string_view text, bool rtl) {
  if (!response.hovered || response.context == nullptr || text.empty()) return;
  GuiContext& context = *response.context;
  if (!rested_long_enough(context, response.id)) return;
  const Style& style = context.style();
  const BidiLayout layout = layout_bidi_text(context, text, rtl, style.font(TextStyle::Body), kMaxTextWidth);
  const Rect rect =
      place_tooltip(context, response, Vec2{layout.width, layout.height} + Vec2{2 * kPadding, 2 * kPadding});
  // Shrinking the box by the padding gives back the layout's own size, within which the rows align
  // to the reading start.
  paint_bidi_layout(layout, tooltip_box(context, rect), rect.shrink(kPadding),
                    rtl ? Align::Right : Align::Left, style.visuals.text_colour());
  record_tooltip(context, response, text, rect);
}

bool open_link(GuiContext& context, std::string_view url) {
  if (context.open_url(url)) return true;
  log::warn(kWidgetsLogTarget, "not opening {}: only http and https addresses open in the browser",
            debug_quoted(url));
  return false;
}

}  // namespace vakro::ui
