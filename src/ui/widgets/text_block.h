#pragma once
// Text blocks for the widgets: the toolkit's layout of a text whose runs
// are put in display order, each Arabic run shaped into presentation forms
// and turned right to left (the toolkit places glyphs left to right and
// has no shaping of its own), and the shared single-section block of the
// widget family. Colours are chosen when a block is painted. Window thread
// only.
#include <memory>
#include <string_view>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::ui {

using SharedTextBlock = std::shared_ptr<const TextBlock>;

// The paragraph direction a text is laid out in: right to left in an
// interface that reads so (`interface_rtl`, the context's), and in any
// other for a text whose first letter is Arabic. ASCII text counts as left
// to right: it has nothing to reorder.
[[nodiscard]] bool reads_right_to_left(std::string_view text, bool interface_rtl);

// The toolkit's layout_text with every row in display order, as the bidi
// ordering orders its runs in the text's paragraph direction (by the
// context's interface direction): each Arabic
// run joined and drawn right to left, rows ending at the right edge in a
// right-to-left paragraph, invisible format characters dropped. A text
// without right-to-left letters keeps its order in either direction.
[[nodiscard]] TextBlock layout_shaped_text(GuiContext& context, std::string_view text,
                                           const TextFormat& format);

// The same, shared: a block laid out in this pass or the one before is
// handed out again, as long as the font atlas is the one it was laid out
// on. Holds the context's store for one layout job; make one per job.
class SharedTextBlocks {
 public:
  explicit SharedTextBlocks(GuiContext& context);
  [[nodiscard]] SharedTextBlock get(std::string_view text, const TextFormat& format);

  struct Store;  // kept in the context's memory

 private:
  GuiContext& context_;
  Store& store_;
};

// One row per line of the text, no wrapping, in `family` at `size` with
// `letter_spacing` points after every character.
[[nodiscard]] SharedTextBlock layout_text_block(GuiContext& context, std::string_view text, float size,
                                                const FontFamily& family, float letter_spacing);

}  // namespace vakro::ui
