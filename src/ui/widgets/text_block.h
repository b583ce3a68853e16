#pragma once
// Text blocks for the widgets: the toolkit's layout after the Arabic in the
// text was shaped into presentation forms and turned right to left (the
// toolkit places glyphs left to right and has no shaping of its own), and
// the shared single-section block of the widget family. Colours are chosen
// when a block is painted. Window thread only.
#include <memory>
#include <string_view>

#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/text_layout.h"

namespace vakro::ui {

using SharedTextBlock = std::shared_ptr<const TextBlock>;

// The toolkit's layout_text on the text's display form: each stretch of
// Arabic joined and drawn right to left, invisible format characters
// dropped. The block's text is that display form.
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
