/*
 * Draws one framed group for a repository and turns the clicks in it into edits of the list. What
 * is shown comes from the constant `repository`, while the tick box writes straight into `live`
 * and the move and remove buttons only record indices in the shared `edits`. The caller applies
 * those after its last group, so the list keeps its order while groups are still being drawn. Rows
 * are opened with control_row, filled, and then claimed in the column with reserve_row, in that
 * order.
 */
#include "ui/dialogs/repository_group.h"

#include <algorithm>
#include <string>

#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/toolkit/containers.h"
#include "ui/widgets/area.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/toggles.h"

namespace vakro::ui::dialogs {
namespace {

constexpr float kRemoveHeight = 28;

// Outside text (a name, an address) with its overlong words cut so that
// it wraps within the area's width.
std::string wrappable(Ui& ui, std::string_view text, const FontId& font) {
  // Pieces are measured in the font the label is drawn with, since another font would cut words at
  // the wrong width. Pass the area that will hold the label, because its available width sets the
  // limit.
  SharedTextBlocks blocks(ui.context());
  const TextFormat format = TextFormat::of(font);
  return state::break_long_words(text, label_wrap_width(ui.available_size().x),
                                 [&](std::string_view piece) { return blocks.get(piece, format)->size.x; });
}

// Runs `draw` with the row's input on or off, then restores it.
template <typename Draw>
Response with_enabled(Ui& row, bool enabled, Draw&& draw) {
  const bool before = row.enabled();
  // The flag can only narrow: a row that is already off stays off even when `enabled` is true.
  row.set_enabled(before && enabled);
  Response response = draw();
  row.set_enabled(before);
  return response;
}

}  // namespace

void repository_group(Ui& ui, const RepositoryGroupInput& input) {
  const model::RepositoryConfig& repository = input.repository;
  const std::string_view code = input.world.code();
  // Names and status labels follow any Arabic code; the rest only "ar".
  const bool arabic = input.world.right_to_left;
  const bool rtl_rows = arabic;
  const Align arabic_align = arabic ? Align::Right : Align::Left;
  const FontId body = ui.style().font(TextStyle::Body);
  const state::RepositoryControls controls =
      state::repository_controls(repository, input.index, input.length);

  show_frame(ui, Frame::group(ui.style()), "repository", [&](Ui& column) {
    column.set_layout({rtl_rows ? CrossAlign::End : CrossAlign::Start, std::nullopt});

    Ui title = control_row(column, rtl_rows, "title");
    bidi_label(title, wrappable(title, state::repository_name(repository, code), body), rtl_rows, body,
               LabelTone::Strong, rtl_rows ? Align::Right : Align::Left);
    if (repository.core) bidi_label(title, text::tr("Core"), arabic, body, LabelTone::Normal, arabic_align);
    reserve_row(column, title);

    // An address is laid out left to right in any language; only its alignment follows the side
    // the rows start from.
    bidi_label(column, wrappable(column, repository.url, body), false, body, LabelTone::Normal,
               rtl_rows ? Align::Right : Align::Left);
    bidi_label(column, state::repository_app_count(repository.product_count), arabic, body, LabelTone::Normal,
               arabic_align);
    bidi_label(column, state::repository_refresh_line(repository, code), arabic, body, LabelTone::Normal,
               arabic_align);

    Ui row = control_row(column, rtl_rows, "controls", kRemoveHeight);
    // The repository is constant here, so the box edits a local copy.
    bool enabled = repository.enabled;
    const Response toggled = with_enabled(
        row, controls.toggle, [&] { return check_box_unlabelled(row, enabled, text::tr("Enabled")); });
    // The index counts positions in the list being drawn, so it fits `live` only while both have
    // the same order. The bounds check drops the write when `live` is shorter.
    if (toggled.changed && input.index < input.live.size()) input.live[input.index].enabled = enabled;
    bidi_label(row, text::tr("Enabled"), arabic, body, LabelTone::Normal, arabic_align);
    const Response up = with_enabled(row, controls.up, [&] {
      return bidi_button(row, "\u2191", arabic, BidiButtonKind::Standard, 0, 0,
                         text::tr("Move repository up"));
    });
    // The pair is from and to: index 2 gives {2, 1}. The subtraction is unsigned, so it relies on
    // `controls.up` being off at index 0, where it would wrap to the largest value.
    if (up.clicked) input.edits.move = {input.index, input.index - 1};
    const Response down = with_enabled(row, controls.down, [&] {
      return bidi_button(row, "\u2193", arabic, BidiButtonKind::Standard, 0, 0,
                         text::tr("Move repository down"));
    });
    // Index 2 gives {2, 3}, which relies on `controls.down` being off for the last repository.
    if (down.clicked) input.edits.move = {input.index, input.index + 1};
    const Response remove = with_enabled(row, controls.remove, [&] {
      return bidi_button(row, text::tr("Remove"), arabic, BidiButtonKind::Standard, 0, kRemoveHeight);
    });
    if (remove.clicked) input.edits.removal = input.index;
    reserve_row(column, row);

    if (!repository.conflicts.empty()) {
      bidi_label(column, text::tr("Product conflicts — an earlier repository takes priority:"), arabic, body,
                 LabelTone::Normal, arabic_align);
      std::string joined;
      for (const std::string& conflict : repository.conflicts) {
        // The separator goes in before an entry once something has been joined, so "a" and "b"
        // give "a, b" with nothing trailing.
        if (!joined.empty()) joined += ", ";
        joined += conflict;
      }
      bidi_label(column, wrappable(column, joined, body), arabic, body, LabelTone::Normal, arabic_align);
    }
  });
}

}  // namespace vakro::ui::dialogs
