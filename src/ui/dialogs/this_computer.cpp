/*
 * Draws a heading and then, from one view fetched anew on each call, either a single line while
 * detection runs or a block per profile row with a copy button below. Text direction and alignment
 * both follow the view's rtl, so the section keeps no state of its own between frames.
 */
#include "ui/dialogs/this_computer.h"

#include "text/translate.h"
#include "ui/state/this_computer_view.h"
#include "ui/widgets/bidi_label.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kSectionSpace = 14;
constexpr float kRowGap = 4;
constexpr float kCopyMinWidth = 130;
constexpr float kCopyMinHeight = 34;

}  // namespace

void draw_this_computer(Ui& ui, const state::ViewContext& world, const state::LauncherApp& app) {
  const state::ThisComputerView view = state::this_computer_view(world, app);
  const bool rtl = view.rtl;
  const Align align = rtl ? Align::Right : Align::Left;
  const FontId body = ui.style().font(TextStyle::Body);
  ui.add_space(kSectionSpace);
  (void)bidi_label(ui, text::tr("This computer"), rtl, body, LabelTone::Strong, align);
  // Leaves before the rows and the button, so nothing can be copied until detection is over.
  if (view.detecting) {
    (void)bidi_label(ui, text::tr("Detecting this computer…"), rtl, body, LabelTone::Weak, align);
    return;
  }
  const FontId small = ui.style().font(TextStyle::Small);
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    const probe::ProfileRow& row = view.rows[i];
    const Rect available = ui.available_rect();
    // The index goes into the id, so two rows with the same label still get different ids.
    Ui block = ui.child(available, Direction::TopDown, "vakro-machine-row-" + std::to_string(i));
    block.set_clip_rect(ui.clip_rect());
    block.set_rtl(rtl);
    block.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
    (void)bidi_label(block, row.label, rtl, small, LabelTone::Weak, align);
    (void)bidi_label(block, row.value, rtl, body, LabelTone::Normal, align);
    // Claims what the two labels used, so that the next pass reads an available_rect that starts
    // below them.
    if (block.placed_any()) ui.allocate_rect(block.min_rect(), Sense::hover());
    ui.add_space(kRowGap);
  }
  if (bidi_button(ui, text::tr("Copy report"), rtl, BidiButtonKind::Standard, kCopyMinWidth, kCopyMinHeight)
          .clicked) {
    // Without a report the click leaves the clipboard as it was.
    if (const std::optional<std::string> report = state::machine_report(app)) ui.context().copy_text(*report);
  }
}

}  // namespace vakro::ui::dialogs
