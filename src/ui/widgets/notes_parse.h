#pragma once
// Release notes and plain text blocks read into lines and blocks, without
// the toolkit: the parts of the notes' small Markdown subset the window
// draws, and nothing more. Outside input of any length; linear time. Any
// thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vakro::ui {

struct NoteLine {
  enum class Kind : std::uint8_t { Blank, Heading, Bullet, Changelog, Plain };
  Kind kind = Kind::Plain;
  std::string text;
  std::optional<std::string> link;  // an outside address, possibly empty

  bool operator==(const NoteLine&) const = default;
};
// One entry per line of the notes; empty when the notes are blank.
[[nodiscard]] std::vector<NoteLine> parse_release_notes(std::string_view notes);
// "#" and what follows the address's last '/'.
[[nodiscard]] std::string pull_link_label(std::string_view address);

struct NoteBlock {
  enum class Kind : std::uint8_t { Heading1, Heading2, Bullet, Paragraph };
  Kind kind = Kind::Paragraph;
  std::string text;

  bool operator==(const NoteBlock&) const = default;
};
// Paragraphs (lines joined by one space up to an empty line), "# " and
// "## " headings and "- " bullets.
[[nodiscard]] std::vector<NoteBlock> parse_text_blocks(std::string_view text);

}  // namespace vakro::ui
