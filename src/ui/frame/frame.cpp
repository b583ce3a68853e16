/*
 * Runs one pass of the main window over the launcher state. draw_frame first settles language,
 * fonts, theme and motion, then builds a single view context that the views below share. The views
 * mostly return what was clicked instead of changing the state, and the matching apply function
 * carries it out, often before the next view is drawn so that its effect shows in the same pass.
 * Edge panels come before the central panel, followed by the details overlay, dialogs, modals,
 * toasts and border. The helpers for toasts measure and draw from one shared text layout, so
 * reserved heights match what is painted.
 */
#include "ui/frame/frame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/toolbar_summary.h"
#include "ui/dialogs/update_review.h"
#include "ui/frame/banners.h"
#include "ui/frame/central_panel.h"
#include "ui/frame/footer.h"
#include "ui/frame/menu_bar.h"
#include "ui/frame/navigation_pane.h"
#include "ui/frame/title_bar.h"
#include "ui/frame/window_buttons.h"
#include "ui/library/add_repository_modal.h"
#include "ui/library/details_overlay.h"
#include "ui/state/details_view.h"
#include "ui/state/navigation.h"
#include "ui/state/poll.h"
#include "ui/state/toasts_click.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/containers.h"
#include "ui/toolkit/popup.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"

namespace vakro::ui::frame {
namespace {

// While work is running the window repaints about 20 times a second, without waiting for input.
constexpr double kBusyRepaintSeconds = 0.05;
// While a toast is up the window repaints at least 4 times a second, so the toast goes away on
// time even when nobody touches the window.
constexpr double kToastRepaintSeconds = 0.25;
constexpr double kMotionPollSeconds = 1.0;
constexpr float kToastWidth = 380;
// The column's bottom right corner from the window's, the gap between two
// toasts, and the room the column keeps below the title bar.
constexpr Vec2 kToastOffset{-20, -46};
constexpr float kToastGap = 6;
constexpr float kToastTopMargin = 20;
constexpr float kToastSquare = 6;
constexpr Margin kToastMargin{14, 14, 10, 10};
constexpr Colour kUnsignedFill{0x96, 0x00, 0x00, 0xff};
constexpr ModalOptions kModalOptions{Colour{0, 0, 0, 100}, std::nullopt};

// Makes current the language the window shows, and installs its script's
// fonts for a Chinese or Japanese one. True when the frame may draw.
bool keep_language(state::LauncherApp& app, GuiContext& context, GuiFrameContext& frame_context) {
  // The choice depends on whether a font for the language's script can be found. The app may keep
  // this address across frames, so the Language object has to outlive them.
  const text::Language* language = &state::shown_language(
      app.settings, [&](const text::Language& shown) { return frame_context.script_font_found(shown); });
  text::set_language(*language);
  // Compares by language code with the last language fonts were installed for. Other languages
  // leave that record alone, so going from Japanese to English and back installs nothing again,
  // while going from Japanese to Chinese does.
  if (language->cjk_script != text::CjkScript::None &&
      (app.cjk_font_language == nullptr || app.cjk_font_language->code != language->code)) {
    (void)frame_context.install_fonts(*language);
    app.cjk_font_language = language;
    app.fonts_ready = false;
  }
  if (app.fonts_ready) return true;
  // New fonts are used from the next frame: this one draws nothing.
  app.fonts_ready = true;
  // The skipped frame would leave the window empty until the next input, so another one is asked
  // for at once.
  context.request_repaint();
  return false;
}

// Asks the system at most once per kMotionPollSeconds and touches the styles only when the answer
// differs from what was last applied.
void keep_motion(state::LauncherApp& app, GuiContext& context, const state::ShellHooks& hooks) {
  const double now = context.input_time();
  if (now >= app.motion_poll_at) {
    app.motion_reduced = hooks.system_reduce_motion();
    app.motion_poll_at = now + kMotionPollSeconds;
  }
  if (app.motion_applied == app.motion_reduced) return;
  const bool reduced = app.motion_reduced;
  context.edit_styles([reduced](Style& dark, Style& light, ThemePreference&) {
    // Leaving reduced motion takes the animation time from the toolkit's default styles, so no
    // earlier value has to be remembered.
    dark.animation_time = reduced ? 0.0f : Style::dark().animation_time;
    light.animation_time = reduced ? 0.0f : Style::light().animation_time;
  });
  // Scroll areas and animated values jump while motion is reduced.
  context.set_reduce_motion(reduced);
  app.motion_applied = reduced;
}

// True during a check or while at least one app has a job in a stage other than Idle; draw_frame
// then keeps repainting so that progress moves.
bool busy(const state::LauncherApp& app) {
  if (app.check_running) return true;
  return std::any_of(app.apps.begin(), app.apps.end(), [](const state::AppRow& row) {
    return state::stage_of(row.job_phase) != state::JobStage::Idle;
  });
}

Frame filled(Margin margin, Colour fill) {
  Frame frame;
  frame.inner_margin = margin;
  frame.fill = fill;
  return frame;
}

// Draws the pane on the side where reading starts: left normally, right for a right-to-left
// language. The caller gets the clicks together with the width the user has dragged the pane to.
state::NavigationPanePass draw_navigation(const state::ViewContext& world, const state::LauncherApp& app,
                                          Ui& root, bool focus_search) {
  const bool left_to_right = !world.right_to_left;
  const settings::VaSettings& vakro = app.settings.vakro;
  // The stored width comes from the settings and may lie outside the range, so it is clamped
  // before it serves as the default.
  const float stored =
      std::clamp(static_cast<float>(vakro.navigation_width), kNavigationMinWidth, kNavigationMaxWidth);
  SidePanel panel = left_to_right ? SidePanel::left(kNavigationPanel) : SidePanel::right(kNavigationPanel);
  state::NavigationPanePass pass;
  const Rect rect =
      panel.default_width(stored)
          .width_range(kNavigationMinWidth, kNavigationMaxWidth)
          .resizable(true)
          .show(root, [&](Ui& ui) { pass = draw_navigation_pane(ui, world, app, focus_search); });
  // Rounded to a whole number, so 213.6 is reported as 214. The clamp to 180 to 360 keeps the
  // value well inside what uint16_t holds.
  const float width = std::clamp(std::round(rect.width()), kNavigationMinWidth, kNavigationMaxWidth);
  // Has to come after show, because the callback replaces the whole pass.
  pass.width = static_cast<std::uint16_t>(width);
  return pass;
}

// The toolkit's window frame, with a modal's margin, over a black backdrop at alpha 100.
ModalOptions add_repository_options(const Style& style) {
  // Built from the current style on each call, so the modal follows a theme change.
  Frame frame;
  frame.inner_margin = Margin::same(kModalMargin);
  frame.fill = style.visuals.window_fill;
  frame.stroke = style.visuals.window_stroke;
  frame.rounding = Rounding::same(style.visuals.window_rounding);
  frame.shadow = style.visuals.window_shadow;
  return {Colour{0, 0, 0, 100}, frame};
}

// Returns nothing while the page is closed. A returned value means that the page was drawn, not
// that something in it was pressed.
std::optional<state::AddRepositoryClick> draw_add_repository(const state::ViewContext& world,
                                                             const state::LauncherApp& app, Ui& root,
                                                             GuiFrameContext& frame_context) {
  GuiContext& context = root.context();
  const state::AddRepositoryState* page = state::add_repository_page(frame_context);
  if (page == nullptr || !page->open) return std::nullopt;
  state::AddRepositoryClick click;
  // Esc and a backdrop click leave the page open: only "Cancel" closes it.
  (void)show_modal(
      root, state::kAddRepositoryId,
      [&](Ui& ui) { click = library::draw_add_repository_modal(ui, world, *page, app); },
      add_repository_options(context.style()));
  return click;
}

// The review as it was drawn: its click is applied against the view the user saw.
struct UpdateReviewPass {
  state::UpdateReviewView review;
  dialogs::UpdateReviewClicked clicked;
  bool close = false;
};

// Builds the view once, draws it and returns that same view with the click. Building it again for
// the click could give a different view if the app state had moved on in between.
std::optional<UpdateReviewPass> draw_update_review(const state::ViewContext& world,
                                                   const state::LauncherApp& app, Ui& root,
                                                   GuiFrameContext& frame_context) {
  const state::UpdateReviewRecord* kept = state::update_review_record(frame_context);
  if (kept == nullptr) return std::nullopt;
  UpdateReviewPass pass{state::update_review_view(world, *kept, app), {}, false};
  const ModalResponse modal = show_modal(
      root, state::kUpdateReviewId,
      [&](Ui& ui) { pass.clicked = dialogs::update_review_window(ui, world, pass.review); }, kModalOptions);
  // The modal's own wish to close is kept apart from the buttons, because draw_frame handles the
  // two one after the other.
  pass.close = modal.should_close;
  return pass;
}

// Picks the toasts still alive, measures them, drops the oldest that do not fit and draws the rest
// as a column. The state is not changed here: the pass carries the time used, the number dropped
// and the click for apply_toasts_pass.
state::ToastsPass draw_toasts(const state::ViewContext& world, const state::LauncherApp& app, Ui& root,
                              GuiFrameContext& frame_context) {
  const ThemePalette& palette = world.palette();
  state::ToastsPass pass;
  pass.now = frame_context.input_time();
  std::vector<const state::Toast*> toasts;
  for (const state::Toast& toast : app.toasts) {
    if (toast.expires_at > pass.now) toasts.push_back(&toast);
  }
  // Without a live toast no repaint is requested, so an idle window stays idle. The pass still
  // carries the time.
  if (toasts.empty()) return pass;
  frame_context.request_repaint_after(kToastRepaintSeconds);

  Frame frame = filled(kToastMargin, palette.background);
  frame.stroke = Stroke{1, palette.border_strong};
  frame.shadow = Shadow{{0, 8}, 24, 0, Colour::black_alpha(palette.dark ? 140 : 36)};

  // Each toast as high as its wrapped text; the column stands on the
  // bottom margin and grows upwards, and what does not fit below the title
  // bar goes, oldest first.
  GuiContext& context = root.context();
  // The same width draw_toast_row later finds inside the card's margins. If the two differed, the
  // text could wrap to more lines than its card was measured for.
  const float row_width = kToastWidth - kToastMargin.left - kToastMargin.right;
  std::vector<float> heights;
  heights.reserve(toasts.size());
  for (const state::Toast* toast : toasts) {
    heights.push_back(toast_row_height(world, context, *toast, row_width) + kToastMargin.top +
                      kToastMargin.bottom);
  }
  const Rect screen = context.screen_rect();
  const float bottom = screen.max.y + kToastOffset.y;
  // The height between the column's bottom edge and the margin under the title bar.
  const float room = bottom - (screen.min.y + kHeaderHeight + kToastTopMargin);
  pass.dropped = toasts_to_drop(heights, kToastGap, room);
  const auto dropped = static_cast<std::ptrdiff_t>(pass.dropped);
  // The toasts and their heights are parallel lists, so both lose the same entries from the front,
  // where the oldest stand.
  toasts.erase(toasts.begin(), toasts.begin() + dropped);
  heights.erase(heights.begin(), heights.begin() + dropped);
  float column_height = 0;
  for (const float height : heights) column_height += height;
  // size() - 1 cannot wrap: the list was not empty, and toasts_to_drop always keeps the newest.
  column_height += kToastGap * static_cast<float>(heights.size() - 1);

  Area(kToastsArea)
      .order(LayerOrder::Notice)
      .fixed_pos({screen.max.x + kToastOffset.x - kToastWidth, bottom - column_height})
      .max_width(kToastWidth)
      .show(root, [&](Ui& column) {
        float top = column.max_rect().min.y;
        for (std::size_t i = 0; i < toasts.size(); ++i) {
          const state::Toast& toast = *toasts[i];
          // Made from the text and the expiry in milliseconds rather than the position, so a toast
          // keeps its id when an older one above it goes. Equal texts with different expiry times
          // stay distinct.
          const Id id =
              column.id().with(toast.text).with(static_cast<std::uint64_t>(toast.expires_at * 1000));
          const Rect outer = Rect::from_min_size({column.max_rect().min.x, top}, {kToastWidth, heights[i]});
          const Response response = column.allocate_rect(outer, Sense::blocker(), id);
          frame.paint(column.painter(), outer);
          // Left to right in every language, the square first; Arabic text keeps its own direction.
          Ui row = column.child(inset(outer, frame.inner_margin), Direction::LeftToRight, id);
          row.set_layout({CrossAlign::Center, std::nullopt});
          draw_toast_row(row, world, toast.is_error ? palette.danger : palette.teal, toast);
          column.context().record_widget(
              {WidgetType::Alert, text::tr_message(toast.text), true, std::nullopt, outer, id});
          // The index counts among the toasts drawn, after the expired and dropped ones were taken
          // out, so it is not an index into app.toasts. The first click found wins.
          if (response.clicked && !pass.clicked) pass.clicked = i;
          top = outer.max.y + kToastGap;
        }
      });
  return pass;
}

// What a toast shows, in the interface language.
std::string toast_text(const state::Toast& toast) {
  return text::tr_message(toast.text);
}

// The text as a toast row `row_width` wide lays it out: wrapped to what
// the square and the gap after it leave.
BidiLayout toast_layout(const state::ViewContext& world, GuiContext& context, const state::Toast& toast,
                        float row_width) {
  // Used for measuring the height and for placing the square, so both work from the same line
  // breaks.
  const float wrap = label_wrap_width(row_width - kToastSquare - context.style().spacing.item_spacing.x);
  return layout_bidi_text(context, toast_text(toast), world.right_to_left,
                          text_font(context, TextStyle::Body), wrap);
}

}  // namespace

const ThemePalette& frame_palette(const GuiContext& context) {
  return context.dark_mode() ? kDarkPalette : kLightPalette;
}

// The sentence is looked up with {address} still in it and filled in afterwards, so the lookup
// does not depend on the address and a translation can put it where its grammar needs it.
std::string unopened_link_text(const UnopenedLink& link) {
  std::string_view text;
  switch (link.failure) {
    case LinkFailure::Refused:
      text = text::tr("Couldn't open {address}: only web addresses (http and https) open in the browser.");
      break;
    case LinkFailure::NoOpener:
      text = text::tr("Couldn't open {address}: no program that opens web pages is installed.");
      break;
    case LinkFailure::OpenerBroken:
      text = text::tr("Couldn't open {address}: the program that opens web pages could not start.");
      break;
    case LinkFailure::NoBrowser:
      text = text::tr("Couldn't open {address}: no web browser was found.");
      break;
    case LinkFailure::Failed:
      text = text::tr("Couldn't open {address}: the browser could not open it.");
      break;
  }
  return text::fill_placeholders(text, {{"address", link.address}});
}

// Reserves the square's place first, which moves the text along, and then shifts the square
// vertically to the first line. The caller has to centre the row's contents, as draw_toasts does,
// for the computed text top to match the drawn label.
void draw_toast_row(Ui& ui, const state::ViewContext& world, Colour accent, const state::Toast& toast) {
  const auto [place, space] = ui.allocate_exact_size({kToastSquare, kToastSquare}, Sense::hover());
  (void)space;
  // The square on the middle of the text's first line, where the eye starts.
  const BidiLayout layout = toast_layout(world, ui.context(), toast, ui.max_rect().width());
  const Rect row = ui.max_rect();
  // Repeats the vertical centring of the label. For a row starting at 100 and 40 high, with two
  // lines of 18, the text starts at 102 and the square at 102 + (18 - 6) / 2 = 108. Text taller
  // than the row starts at its top.
  const float text_top = row.min.y + std::max(0.0f, (row.height() - layout.height) / 2);
  const float first_line = layout.rows.empty() ? layout.height : layout.rows.front().height;
  const Rect square = place.translate({0, text_top + (first_line - kToastSquare) / 2 - place.min.y});
  ui.painter().rect_filled(square, 0, accent);
  (void)bidi_label(ui, toast_text(toast), world.right_to_left, text_font(ui.context(), TextStyle::Body),
                   LabelTone::Normal, Align::Left);
}

float toast_row_height(const state::ViewContext& world, GuiContext& context, const state::Toast& toast,
                       float row_width) {
  return std::max(context.style().spacing.interact_size.y,
                  toast_layout(world, context, toast, row_width).height);
}

// Heights come oldest first. With 40, 60 and 50, a gap of 6 and room for 120, the newest takes 50,
// the next brings it to 116, and the oldest would make 162, so the result is 1. An empty list
// gives 0.
std::size_t toasts_to_drop(std::span<const float> heights, float gap, float room) {
  float total = 0;
  std::size_t kept = 0;
  // From the newest back, while they fit.
  for (auto height = heights.rbegin(); height != heights.rend(); ++height) {
    const float grown = total + (kept > 0 ? gap : 0.0f) + *height;
    // The test on kept lets the newest through even when it alone is taller than the room.
    if (kept > 0 && grown > room) break;
    total = grown;
    ++kept;
  }
  return heights.size() - kept;
}

void draw_frame(state::LauncherApp& app, Ui& root, state::ShellHooks& hooks) {
  draw_frame(app, root, hooks, {});
}

void draw_frame(state::LauncherApp& app, Ui& root, state::ShellHooks& hooks,
                const GuiFrameContext::CjkFontFinder& find_cjk_font) {
  GuiContext& context = root.context();
  GuiFrameContext frame_context(context, find_cjk_font);
  // Nothing below may run in a frame whose fonts are only just being installed; clicks, links and
  // toasts wait for the repaint.
  if (!keep_language(app, context, frame_context)) return;

  // The theme has to be applied before frame_palette is called, since that reads the dark mode
  // from the context.
  if (app.theme_applied != app.settings.theme) {
    apply_theme(context, app.settings.theme);
    app.theme_applied = app.settings.theme;
  }
  keep_motion(app, context, hooks);
  const ThemePalette& palette = frame_palette(context);
  // The pass's one context: every view below is handed it.
  const state::ViewContext world =
      state::view_context({context.input_time(), app.host ? app.host->unix_now() : 0}, &palette);
  context.set_interface_rtl(world.right_to_left);
  // Judged before the panels handle this frame's input. Work started by a click below sets the
  // repaint pace from the next pass on.
  if (busy(app)) frame_context.request_repaint_after(kBusyRepaintSeconds);

  TitleBarClicked title_click;
  TopBottomPanel::top(kHeaderPanel)
      .exact_height(kHeaderHeight)
      .frame(filled({}, palette.background))
      .show(root, [&](Ui& ui) { title_click = draw_title_bar(ui, world, app, hooks); });
  // Applied before the other panels are drawn, so they already show its effect.
  if (title_click) state::apply_title_bar_click(app, *title_click);
  if (app.allow_unsigned) {
    TopBottomPanel::top(kUnsignedPanel)
        .min_height(20)
        .frame(filled(Margin{20, 20, 8, 8}, kUnsignedFill))
        .show(root, [&](Ui& ui) { draw_unsigned_channel_banner(ui, world); });
  }
  // What the views return is carried out once the panels are drawn, so a
  // dialog or page a click opens shows in this pass.
  dialogs::ToolbarClicked toolbar_click;
  if (world.signed_channel()) {
    // The shortcut is taken before the menu bar and toolbar are drawn, so both already see the
    // state after check_now.
    if (context.consume_shortcut(keys::kR, Modifiers{.ctrl = true})) state::check_now(app);
    MenuBarClicked menu_click;
    TopBottomPanel::top(kMenuPanel).show(root, [&](Ui& ui) { menu_click = draw_menu_bar(ui, world, app); });
    // Carried out before the toolbar view is built, so the toolbar reflects what the menu changed.
    if (menu_click) state::apply_menu_bar_click(world, app, frame_context, hooks, *menu_click);
    const state::ToolbarView toolbar = state::toolbar_view(world, app);
    TopBottomPanel::top(kToolbarPanel).show(root, [&](Ui& ui) {
      toolbar_click = dialogs::toolbar_summary(ui, world, toolbar);
    });
  }

  if (world.signed_channel()) {
    settings::VaSettings& vakro = app.settings.vakro;
    // The selected app is marked as seen before the navigation entries are built from the same app
    // state.
    if (app.selected_app) vakro.seen_apps.insert(text::qualified_app_key(*app.selected_app));
    const auto entries = state::navigation_entries(world, app);
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const state::NavigationEntry& entry) {
      return entry.key == vakro.selected_navigation;
    });
    // A remembered entry can vanish, for instance when the list behind it changes; the selection
    // then falls back to "all" instead of pointing at nothing.
    if (!known) vakro.selected_navigation = "all";
    const bool focus_search = context.consume_shortcut(keys::kF, Modifiers{.ctrl = true});
    // Ctrl+F also opens a hidden pane, since the request to focus the search is handed only to
    // draw_navigation.
    if (focus_search) vakro.navigation_visible = true;
    if (vakro.navigation_visible)
      state::apply_navigation_pass(app, draw_navigation(world, app, root, focus_search));
  }

  TopBottomPanel::bottom(kFooterPanel)
      .exact_height(kFooterHeight)
      .frame(filled(Margin{20, 20, 0, 0}, palette.background))
      .show(root, [&](Ui& ui) { draw_footer(ui, world, app); });
  state::CentralPanelPass central;
  central_panel(
      root, [&](Ui& ui) { central = draw_central_panel(ui, world, app); },
      filled(Margin{20, 20, 18, 0}, palette.background));
  // The toolbar's click is held back until this pass has been applied, so both act on the state
  // the panels were drawn from.
  state::apply_central_panel_pass(world, app, frame_context, central);
  if (toolbar_click) state::apply_toolbar_click(world, app, frame_context, *toolbar_click);

  (void)state::take_opened_app(world, app);
  state::apply_details_pass(world, app, frame_context, library::draw_details_overlay(root, world, app));
  const state::DialogsClick dialogs_click = dialogs::show_dialogs(root, world, app, hooks, find_cjk_font);
  // Applied before the two modals below look up their pages, so one opened from a dialog can be
  // drawn in this pass.
  state::apply_dialogs_click(world, app, frame_context, hooks, dialogs_click);
  if (const auto click = draw_add_repository(world, app, root, frame_context)) {
    state::apply_add_repository_click(world, app, frame_context, *click);
  }
  if (const auto review = draw_update_review(world, app, root, frame_context)) {
    if (review->clicked) {
      // The click goes first, while the review is still open, and only then is a wish to close
      // honoured.
      state::apply_update_review_click(world, app, frame_context, review->review, *review->clicked);
    }
    if (review->close) state::close_update_review(frame_context);
  }
  // Links refused in this frame, and those the host could not open since.
  for (const UnopenedLink& link : context.take_unopened_links())
    state::push_toast(app, frame_context, unopened_link_text(link), true);
  // Drawn after the failed links have been pushed, so their toasts can appear in this same frame.
  state::apply_toasts_pass(app, draw_toasts(world, app, root, frame_context));
  // Painted last, after the panels, overlays and toasts.
  draw_window_border(context, hooks.own_window_frame());
}

}  // namespace vakro::ui::frame
