/*
 * Draws the About page and the settings button that leads to it. On each pass draw_about_page
 * copies the page state out of the toolkit's memory, draws either the licences view or the band
 * with its text, and stores the copy again. A click only changes that copy or raises `close`, so a
 * switch of view shows from the next pass. Centred rows are measured before they are drawn,
 * because their leading space has to be placed ahead of the items.
 */
#include "ui/dialogs/about_page.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/dialogs/about_band.h"
#include "ui/dialogs/content_column.h"
#include "ui/dialogs/licences_list.h"
#include "ui/state/about_state.h"
#include "ui/state/about_view.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/tooltip.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kEntrySpace = 14;
constexpr float kButtonHeight = 28;
// About 60 frames a second while the band is moving.
constexpr auto kBandFrame = std::chrono::milliseconds(16);
const FontId kTitleFont{30.0f, FontFamily::proportional()};
const FontId kDetailFont{14.0f, FontFamily::proportional()};
const FontId kTaglineFont{16.0f, FontFamily::proportional()};
const FontId kNoticeFont{12.0f, FontFamily::proportional()};

Align start_edge(bool rtl) {
  return rtl ? Align::Right : Align::Left;
}

// Read out as the launcher's mark. The part of it on screen.
Rect draw_band(Ui& column, const state::BandValues& values, std::string_view name) {
  const float width = std::max(column.available_rect().width(), 0.0f);
  const auto [rect, response] =
      column.allocate_exact_size({width, kBandHeight}, Sense::hover(), "vakro-about-band");
  describe(response, WidgetType::Image, std::string(name), true);
  const Visuals& visuals = column.style().visuals;
  paint_about_band(column.painter(), rect, values, column.context().dark_mode(),
                   tone_colour(visuals, LabelTone::Weak));
  // Only the visible part is handed back, so the repaint request made from it leaves out what is
  // scrolled or clipped away.
  return rect.intersect(column.clip_rect());
}

// A row as wide as the column, its items (of these widths) centred along it.
Ui centred_row(Ui& column, bool rtl, std::string_view id, std::span<const float> widths,
               float min_height = 0) {
  Ui row = control_row(column, rtl, id, min_height);
  float total = 0;
  for (float width : widths) total += width;
  // n items have n - 1 gaps between them; the check for an empty list also keeps size() - 1 from
  // wrapping round.
  if (!widths.empty()) total += column.style().spacing.item_spacing.x * static_cast<float>(widths.size() - 1);
  // Items of 100 and 60 with a spacing of 8 take 168, so a row 400 wide begins with 116 of space.
  // Items wider than the row get no leading space instead of a negative one.
  row.add_space(std::max((row.available_rect().width() - total) / 2, 0.0f));
  return row;
}

float label_width(Ui& ui, std::string_view text, bool rtl, const FontId& font) {
  return layout_bidi_text(ui.context(), text, rtl, font).width;
}

float button_width(Ui& ui, std::string_view text, bool rtl) {
  const BidiLayout layout = layout_bidi_text(ui.context(), text, rtl, ui.style().font(TextStyle::Button));
  // The minimum width of 0 and the height must match what bidi_button is given when the button is
  // drawn, or the row would sit off centre.
  return bidi_button_size({layout.width, layout.height}, ui.style().spacing, 0, kButtonHeight).x;
}

// Weak 14 px labels centred across the column, in reading order.
void detail_row(Ui& column, bool rtl, std::string_view id, std::initializer_list<std::string_view> texts) {
  std::vector<float> widths;
  // Measured in the same font as the labels below, since the centring relies on these widths.
  for (std::string_view text : texts) widths.push_back(label_width(column, text, rtl, kDetailFont));
  Ui row = centred_row(column, rtl, id, widths);
  for (std::string_view text : texts)
    (void)bidi_label(row, text, rtl, kDetailFont, LabelTone::Weak, Align::Left);
  // The row is a child area of its own, so the column moves past it only through this call;
  // without it the next item would be placed over the labels.
  reserve_row(column, row);
}

// The two flags are only ever raised here, so a pass without a click leaves them as the caller set
// them. The order of the calls is the order from top to bottom.
void draw_about_view(Ui& column, const state::AboutView& view, bool& show_licences, bool& close) {
  const bool rtl = view.rtl;
  column.add_space(16);
  (void)bidi_label(column, view.title, rtl, kTitleFont, LabelTone::Strong, start_edge(rtl));
  // The separator is a label of its own, so the row's direction puts the version and the stage on
  // the correct sides of it.
  detail_row(column, rtl, "vakro-about-version", {view.version, state::kAboutSeparator, view.stage});
  detail_row(column, rtl, "vakro-about-released", {view.released, view.date});
  column.add_space(12);
  (void)bidi_label(column, view.tagline, rtl, kTaglineFont, LabelTone::Normal, start_edge(rtl));
  column.add_space(8);
  const Response link = bidi_button(column, view.link_label, rtl, BidiButtonKind::Standard, 0, kButtonHeight);
  show_tooltip(link, view.link_target);
  if (link.clicked) (void)open_link(column.context(), view.link_target);
  column.add_space(20);
  // The notice is Latin text whatever the language; Arabic only moves it to the right.
  (void)bidi_label(column, view.notice, false, kNoticeFont, LabelTone::Weak, start_edge(rtl));
  column.add_space(16);
  const std::string_view licences = text::tr("Open-source licences");
  const std::string_view close_text = text::tr("Close");
  const float widths[] = {button_width(column, licences, rtl), button_width(column, close_text, rtl)};
  // The row is at least as tall as its buttons, which keeps them centred on one line even when the
  // style's control height is smaller.
  Ui row = centred_row(column, rtl, "vakro-about-buttons", widths, kButtonHeight);
  if (bidi_button(row, licences, rtl, BidiButtonKind::Standard, 0, kButtonHeight).clicked)
    show_licences = true;
  if (bidi_button(row, close_text, rtl, BidiButtonKind::Standard, 0, kButtonHeight).clicked) close = true;
  reserve_row(column, row);
}

}  // namespace

void draw_about_entry(Ui& ui, const state::ViewContext& world, state::LauncherApp& app) {
  const bool rtl = world.right_to_left;
  ui.add_space(kEntrySpace);
  (void)bidi_label(ui, text::tr("About"), rtl, ui.style().font(TextStyle::Body), LabelTone::Strong,
                   start_edge(rtl));
  if (bidi_button(ui, text::tr("About Vakro Launcher"), rtl, BidiButtonKind::Standard, 0, kButtonHeight)
          .clicked) {
    // The adapter may be short-lived: what is stored through it goes into the toolkit's memory and
    // outlasts it.
    GuiFrameContext context(ui.context());
    state::about_state(app, context);
  }
}

void draw_about_page(Ui& ui, const state::ViewContext& world, bool& close, state::LauncherApp& app) {
  GuiContext& gui = ui.context();
  GuiFrameContext context(gui);
  const state::AboutPageState* stored = state::about_page_state(context);
  // Works on a copy, because the stored entry may be replaced while its pointer is only good until
  // then. With nothing stored yet, the page starts from the default state.
  state::AboutPageState page = stored != nullptr ? *stored : state::AboutPageState{};
  const state::AboutView view = state::about_view(world);

  const Rect screen = gui.screen_rect();
  const Rect available = ui.available_rect();
  // Only the corner comes from the frame's next place; the size follows the screen, so the page
  // sets the dialog's width and not the other way round.
  const Rect area = Rect::from_min_size(
      available.min, {state::about_page_width(screen.width()), state::about_max_height(screen.height())});
  Ui column = ui.child(area, Direction::TopDown, "vakro-about-content");
  // Cuts off whatever runs past the page's greatest height or width.
  column.set_clip_rect(ui.clip_rect().intersect(area));
  column.set_rtl(view.rtl);
  column.set_layout({view.rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});

  // Taken before drawing, since a click on the licences button flips the flag inside
  // draw_about_view, while the repaint decision is about the view drawn in this pass.
  const bool about_view_shown = !page.show_licences;
  if (page.show_licences) {
    // Both flags go in by reference, so the licences view can lead back to the About text or close
    // the dialog.
    draw_licences_view(column, world, page.show_licences, close);
  } else {
    const bool reduced = state::about_motion_reduced(app);
    const Rect band = draw_band(
        column, state::band_values(state::band_time(gui.input_time(), page.opened_at), reduced), view.title);
    draw_about_view(column, view, page.show_licences, close);
    // Only the band moves: the rest of the window keeps its picture.
    if (state::about_repaints(about_view_shown, reduced)) gui.request_repaint_of(band, kBandFrame);
  }
  // Runs after either view, when the height taken by the items is known; the dialog frame grows by
  // it.
  reserve_column(ui, column);
  // Stored last, so that a view switched during this pass is the one the next pass reads.
  state::keep_about_page_state(context, page);
}

}  // namespace vakro::ui::dialogs
