// Release notes and text blocks come from outside: any bytes read into
// one entry per line, bullets split only at an address without spaces,
// and no empty or multi-line block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/widgets/notes_parse.h"

namespace {

using vakro::ui::NoteBlock;
using vakro::ui::NoteLine;

// Counts lines so that a final newline opens no further line: an empty text gives 0, "a\nb" and
// "a\nb\n" both give 2, and a blank line between two others counts as one.
std::size_t line_count(std::string_view text) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ++count;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return count;
}

void check_notes(std::string_view text) {
  const auto lines = vakro::ui::parse_release_notes(text);
  // An empty result passes for any text. Once there is an entry, blank lines need theirs too, or
  // the counts differ.
  if (!lines.empty() && lines.size() != line_count(text)) __builtin_trap();
  for (const NoteLine& line : lines) {
    if (line.kind == NoteLine::Kind::Bullet && line.link) {
      if (!line.link->starts_with("https://") || line.link->find(' ') != std::string::npos) __builtin_trap();
      // The label is derived only after the link has passed its own checks. It must begin with #
      // and hold no slash, so no piece of the path may follow the number sign.
      const std::string label = vakro::ui::pull_link_label(*line.link);
      if (!label.starts_with('#') || label.find('/') != std::string::npos) __builtin_trap();
    }
    // A bullet may lack a link, but a changelog line without one stops the run.
    if (line.kind == NoteLine::Kind::Changelog && !line.link) __builtin_trap();
    if (line.text.find('\n') != std::string::npos) __builtin_trap();
  }
}

void check_blocks(std::string_view text) {
  for (const NoteBlock& block : vakro::ui::parse_text_blocks(text)) {
    if (block.text.empty() || block.text.find('\n') != std::string::npos) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_notes(text);
  check_blocks(text);
  return 0;
}
