/*
 * Turns release notes into one classified entry per line, and plain text into blocks where
 * neighbouring lines merge into paragraphs. Both parsers walk the text with for_each_line and test
 * trimmed lines by their prefix, so indentation does not matter and anything unrecognised is kept
 * as ordinary text. The results own their strings and do not depend on the input afterwards.
 */
#include "ui/widgets/notes_parse.h"

#include "base/unicode.h"

namespace vakro::ui {
namespace {

constexpr std::string_view kPullMarker = " in https://";
constexpr std::string_view kChangelogPrefix = "**Full Changelog**:";

// Calls `each` with every line of `text`, split at "\n"; a last line
// without one counts too, an empty text has none.
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
  // A final "\n" adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty one.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      each(text.substr(start));
      return;
    }
    each(text.substr(start, end - start));
    start = end + 1;
  }
}

// Splits a trailing address off the item. For "Fix it" followed by the marker, `at` is 6: the text
// is the first 6 characters and the link starts at 10, past " in " but with its scheme. Only the
// first marker is tried; if that fails, the whole item becomes the text.
NoteLine bullet_line(std::string_view item) {
  const std::size_t at = item.find(kPullMarker);
  if (at != std::string_view::npos) {
    const std::string_view tail = item.substr(at + kPullMarker.size());
    // A space after the address means the marker was part of the sentence.
    if (tail.find(' ') == std::string_view::npos) {
      return {NoteLine::Kind::Bullet, std::string(item.substr(0, at)),
              std::string(item.substr(at + std::string_view(" in ").size()))};
    }
  }
  return {NoteLine::Kind::Bullet, std::string(item), std::nullopt};
}

// Expects a trimmed line. A lone "* " therefore arrives as "*" and stays plain, while a heading
// needs no space after its "#" marks and may be empty.
NoteLine note_line(std::string_view line) {
  if (line.empty()) return {NoteLine::Kind::Blank, {}, std::nullopt};
  if (line.front() == '#') {
    const std::size_t text = line.find_first_not_of('#');
    return {NoteLine::Kind::Heading,
            std::string(unicode::trim_white_space(text == std::string_view::npos ? "" : line.substr(text))),
            std::nullopt};
  }
  if (line.starts_with("* ") || line.starts_with("- ")) return bullet_line(line.substr(2));
  // The colon ends the bold prefix; "**Full Changelog**:x" is a sentence.
  if (line.starts_with(kChangelogPrefix) &&
      (line.size() == kChangelogPrefix.size() || line[kChangelogPrefix.size()] == ' ')) {
    return {NoteLine::Kind::Changelog,
            {},
            std::string(unicode::trim_white_space(line.substr(kChangelogPrefix.size())))};
  }
  return {NoteLine::Kind::Plain, std::string(line), std::nullopt};
}

}  // namespace

std::vector<NoteLine> parse_release_notes(std::string_view notes) {
  std::vector<NoteLine> lines;
  // Notes of nothing but white space give no entries at all, instead of a run of blank ones.
  if (unicode::trim_white_space(notes).empty()) return lines;
  for_each_line(notes,
                [&](std::string_view line) { lines.push_back(note_line(unicode::trim_white_space(line))); });
  return lines;
}

// An address without a slash is used whole, and one ending in a slash gives just "#".
std::string pull_link_label(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
  std::string label(1, '#');
  label.append(last.data(), last.size());
  return label;
}

std::vector<NoteBlock> parse_text_blocks(std::string_view text) {
  std::vector<NoteBlock> blocks;
  std::vector<std::string_view> paragraph;  // its lines, joined when it ends
  const auto flush = [&] {
    if (paragraph.empty()) return;
    // One joining space between each two lines: lines of 3 and 4 characters need 8. The empty
    // check above keeps this subtraction from wrapping.
    std::size_t size = paragraph.size() - 1;
    for (const std::string_view line : paragraph) size += line.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string_view line : paragraph) {
      // Lines in `paragraph` are never empty, so an empty `joined` reliably means the first one.
      if (!joined.empty()) joined.push_back(' ');
      joined.append(line.data(), line.size());
    }
    blocks.push_back({NoteBlock::Kind::Paragraph, std::move(joined)});
    paragraph.clear();
  };
  const auto after = [](std::string_view line, std::size_t n) {
    return std::string(unicode::trim_white_space(line.substr(n)));
  };
  for_each_line(text, [&](std::string_view raw) {
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view line = unicode::trim_white_space(raw);
    if (line.empty()) {
      flush();
    } else if (line.starts_with("## ")) {
      flush();
      blocks.push_back({NoteBlock::Kind::Heading2, after(line, 3)});
    } else if (line.starts_with("# ")) {
      flush();
      blocks.push_back({NoteBlock::Kind::Heading1, after(line, 2)});
    } else if (line.starts_with("- ")) {
      flush();
      blocks.push_back({NoteBlock::Kind::Bullet, after(line, 2)});
    } else {
      // Deeper headings such as "### x" match no prefix and end up here as paragraph text.
      paragraph.push_back(line);
    }
  });
  // The text may end without an empty line, which would otherwise lose its last paragraph.
  flush();
  return blocks;
}

}  // namespace vakro::ui
