#pragma once
// Release notes and plain text blocks: pure parsers into lines and blocks,
// and the painters over them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/theme.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

struct NoteLine {
  enum class Kind : std::uint8_t { Blank, Heading, Bullet, Changelog, Plain };
  Kind kind = Kind::Plain;
  std::string text;
  std::optional<std::string> link;  // an outside address, possibly empty

  bool operator==(const NoteLine&) const = default;
};
// Empty when the notes are blank.
[[nodiscard]] std::vector<NoteLine> parse_release_notes(std::string_view notes);
// "#" and what follows the address's last '/'.
[[nodiscard]] std::string pull_link_label(std::string_view address);

struct NoteBlock {
  enum class Kind : std::uint8_t { Heading1, Heading2, Bullet, Paragraph };
  Kind kind = Kind::Paragraph;
  std::string text;

  bool operator==(const NoteBlock&) const = default;
};
[[nodiscard]] std::vector<NoteBlock> parse_text_blocks(std::string_view text);

void draw_release_notes(Ui& ui, std::string_view notes);
void draw_text_blocks(Ui& ui, std::string_view text, bool left_to_right);
// A label in the display family at `size` with tightened letter spacing.
Response sized_label(Ui& ui, std::string_view text, float size, Colour colour);

}  // namespace vakro::ui
