/*
 * Draws the search field and the list of sections for one pass without writing to the app's state.
 * The search text and the selected section are copied from `app`, changed on those copies, and
 * returned where they differ from the stored values. The order within the pass matters: the field
 * comes first so the entries are built from the text as typed, and the arrow keys come before the
 * rows so the rows show the stepped selection.
 */
#include "ui/frame/navigation_pane.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/state/navigation.h"
#include "ui/state/update_review_record.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/toolkit/text_layout.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/bidi_layout.h"
#include "ui/widgets/text_field.h"

namespace vakro::ui::frame {
namespace {

constexpr float kRowButtonHeight = 30;
// Width kept free after the section's button for the count badge. With 200 left in the row the
// button gets 158; with less than 112 left it stays at 70 and the badge's share shrinks.
constexpr float kRowButtonReserve = 42;
constexpr float kRowButtonMinimum = 70;
// A zero-based index, so the separator stands before the fifth entry; a shorter list gets no line
// from this rule.
constexpr std::size_t kFirstCategoryEntry = 4;

// Something above the pane takes the keys: a modal or popup shown in the
// last pass (the close-to-tray notice, a menu), or one opened since (the
// update review and the add-repository page live in memory first).
bool something_over_the_pane(GuiContext& context) {
  if (context.top_scope()) return true;
  GuiFrameContext memory(context);
  return state::memory_page_open(memory);
}

void separator(Ui& ui, const ThemePalette& palette) {
  const auto [rect, response] = ui.allocate_exact_size({ui.available_size().x, 1}, Sense::hover());
  ui.painter().line_segment({rect.min.x, rect.center().y}, {rect.max.x, rect.center().y},
                            {1, palette.border});
}

// The section's button: the label centred in its box, selected when the
// section is; strong while new apps are counted, dimmed while none match.
Response section_button(Ui& row, const state::NavigationEntry& entry, bool selected, float width) {
  GuiContext& context = row.context();
  const Style& style = row.style();
  const Visuals& visuals = style.visuals;
  // Emphasis is tested before the count, so an emphasised entry with a count of 0 is still strong.
  const LabelTone tone = entry.emphasised   ? LabelTone::Strong
                         : entry.count == 0 ? LabelTone::Weak
                                            : LabelTone::Normal;
  const BidiLayout layout = layout_bidi_text(context, entry.label, row.rtl(), style.font(TextStyle::Button),
                                             kUnlimitedWidth, row.rtl());
  const auto [rect, response] = allocate_widget(row, {width, kRowButtonHeight}, Sense::clicks(), entry.key);
  const Painter painter = row.painter();
  // The selected section keeps its fill under the pointer too.
  if (selected) {
    painter.rect_filled(rect, visuals.inactive.rounding, visuals.selection.bg_fill);
    response.focus_fill(visuals.selection.bg_fill);
  } else if (response.hovered) {
    painter.rect_filled(rect, visuals.hovered.rounding, visuals.hovered.weak_bg_fill);
    response.focus_fill(visuals.hovered.weak_bg_fill);
  }
  // The text's box is as high as the layout and centred on the button: a label 16 high in the 30
  // high button starts 7 below its top. The label was laid out with unlimited width, so a long one
  // does not wrap and is cut by the clip rectangle.
  const Rect text_rect{{rect.min.x, rect.center().y - layout.height / 2},
                       {rect.max.x, rect.center().y + layout.height / 2}};
  paint_bidi_layout(layout, painter.with_clip_rect(rect), text_rect, Align::Center,
                    tone_colour(visuals, tone));
  response.widget_info(WidgetType::Button, entry.label, selected);
  return response;
}

// The box is the number's size plus 12 across and 4 down, and the offsets 6 and 2 split that
// evenly: a text of 14 by 11 gets a box of 26 by 15. Change the sizes and the offsets together, or
// the number sits off centre.
void count_badge(Ui& row, const ThemePalette& palette, std::uint64_t count) {
  GuiContext& context = row.context();
  const Style& style = row.style();
  const std::string text = fmt::format("{}", count);
  const TextBlock block = layout_text(context, text, TextFormat::of(style.font(TextStyle::Small)));
  const Vec2 size{block.size.x + 12, block.size.y + 4};
  const auto [rect, response] = allocate_widget(row, size, Sense::hover(), "count");
  const Painter painter = row.painter();
  painter.rect_filled(rect, 8, palette.surface);
  painter.text({rect.min.x + 6, rect.min.y + 2}, block, tone_colour(style.visuals, LabelTone::Weak));
  describe(response, WidgetType::Label, text, true);
}

// A click makes `selected` the entry's key; the rows after it show it so.
void entry_row(Ui& rows, const state::ViewContext& world, const state::NavigationEntry& entry,
               std::string& selected) {
  const bool left_to_right = !world.right_to_left;
  GuiContext& context = rows.context();
  const Style& style = rows.style();
  const float height = std::max(style.spacing.interact_size.y, kRowButtonHeight);
  // The row is taken from the list before its contents are drawn in a child over the same
  // rectangle, so its height comes from `height` and not from the icon, button or badge.
  const auto [rect, ignored] = rows.allocate_exact_size({rows.available_size().x, height}, Sense::hover());
  Ui row = rows.child(rect, left_to_right ? Direction::LeftToRight : Direction::RightToLeft, entry.key);
  row.set_rtl(!left_to_right);
  row.set_layout({CrossAlign::Center, std::nullopt});
  if (entry.emphasised) {
    const TextBlock bullet = layout_text(context, "\u2022", TextFormat::of(style.font(TextStyle::Body)));
    const auto [at, response] = allocate_widget(row, bullet.size, Sense::hover(), "bullet");
    row.painter().text(at.min, bullet, world.palette().accent);
  }
  if (!entry.icon.empty()) {
    bidi_label(row, entry.icon, !left_to_right, style.font(TextStyle::Body), LabelTone::Normal, Align::Left);
  }
  const float width = std::max(row.available_size().x - kRowButtonReserve, kRowButtonMinimum);
  // The comparison runs before the click is known, so the clicked row itself is still drawn with
  // the earlier selection in this pass.
  if (section_button(row, entry, entry.key == selected, width).clicked) selected = entry.key;
  count_badge(row, world.palette(), entry.count);
}

}  // namespace

state::NavigationPanePass draw_navigation_pane(Ui& ui, const state::ViewContext& world,
                                               const state::LauncherApp& app, bool focus_search) {
  GuiContext& context = ui.context();
  const bool rtl = world.right_to_left;
  ui.add_space(8);
  Ui pane = ui.child(ui.available_rect(), Direction::TopDown, "vakro-navigation-pane");
  pane.set_rtl(rtl);
  pane.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});

  bidi_label(pane, text::tr("Apps"), rtl, FontId{20.0f, FontFamily::proportional()}, LabelTone::Strong,
             rtl ? Align::Right : Align::Left);

  // Asked before the field is drawn, so the field has the focus in this very pass.
  constexpr std::string_view kSearchId = "vakro-pane-search";
  if (focus_search) context.request_focus(pane.make_id(kSearchId));
  TextFieldOptions search;
  search.hint = text::tr("Search apps…");
  // The counts below follow the text as typed in this pass.
  std::string query = app.pane_query;
  text_field(pane, query, kSearchId, search);

  pane.add_space(8);
  const std::vector<state::NavigationEntry> entries = state::navigation_entries(world, app, query);

  // While this is false neither arrow key is consumed, so the text field, dialog or popup in front
  // can still receive them.
  const bool keys_free = !text_field_focused(context) && !app.open_dialog && !app.selected_app &&
                         !something_over_the_pane(context);
  const std::string& stored = app.settings.vakro.selected_navigation;
  std::string selected = stored;
  if (keys_free) {
    if (context.consume_key(keys::kDown)) {
      selected = state::step_navigation(entries, selected, +1);
    } else if (context.consume_key(keys::kUp)) {
      selected = state::step_navigation(entries, selected, -1);
    }
  }

  ScrollArea::vertical().id_source("vakro-navigation-rows").show(pane, [&](Ui& rows) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // One test for both places, so a "hidden" entry that is also the fifth gets a single line.
      if (i == kFirstCategoryEntry || entries[i].key == "hidden") separator(rows, world.palette());
      entry_row(rows, world, entries[i], selected);
    }
  });
  state::NavigationPanePass pass;
  // Both values are moved from, which is fine here because the entries and rows that needed them
  // are done.
  if (query != app.pane_query) pass.query = std::move(query);
  if (selected != stored) pass.section = std::move(selected);
  return pass;
}

}  // namespace vakro::ui::frame
