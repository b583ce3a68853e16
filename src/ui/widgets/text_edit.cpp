/*
 * Edits a single line held as code points, so the caret and anchor are plain indices into text_
 * and cannot fall inside a UTF-8 sequence. Keys, typing and pasting come down to two steps: move()
 * sets the caret and, unless extending, the anchor with it, and erase_selection() removes what
 * lies between them. An edit sets changed_ for good, while moving the caret alone leaves it as it
 * was.
 */
#include "ui/widgets/text_edit.h"

#include <algorithm>

#include "base/unicode.h"

namespace vakro::ui {
namespace {

// Covers the controls below space, DEL, and 0x80 to 0x9F, so a pasted "a", line feed, "b" enters
// as "ab".
bool is_untypable_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool is_space(char32_t c) {
  return unicode::is_white_space(c);
}

}  // namespace

TextEdit::TextEdit(std::u32string text, TextCursor cursor, std::size_t max_length)
    : text_(std::move(text)), cursor_(cursor), max_length_(max_length) {
  // The cut comes first, so that the cursor is clamped to the text that remains. Cutting does not
  // set changed_.
  if (text_.size() > max_length_) text_.resize(max_length_);
  cursor_.caret = std::min(cursor_.caret, text_.size());
  cursor_.anchor = std::min(cursor_.anchor, text_.size());
}

std::string TextEdit::utf8() const {
  return unicode::encode_utf8(text_);
}

void TextEdit::select_all() {
  cursor_ = {text_.size(), 0};
}

void TextEdit::erase_selection() {
  if (!cursor_.has_selection()) return;
  text_.erase(cursor_.start(), cursor_.end() - cursor_.start());
  cursor_ = {cursor_.start(), cursor_.start()};
  changed_ = true;
}

void TextEdit::move(std::size_t to, bool extend) {
  cursor_.caret = std::min(to, text_.size());
  if (!extend) cursor_.anchor = cursor_.caret;
}

// From the end of "ab cd " (6) this skips the space to 5, then the word to 3.
std::size_t TextEdit::word_before(std::size_t at) const {
  while (at > 0 && is_space(text_[at - 1])) --at;
  while (at > 0 && !is_space(text_[at - 1])) --at;
  return at;
}

std::size_t TextEdit::word_after(std::size_t at) const {
  while (at < text_.size() && !is_space(text_[at])) ++at;
  while (at < text_.size() && is_space(text_[at])) ++at;
  return at;
}

void TextEdit::insert(std::string_view utf8) {
  // The selection will be replaced, so its length counts as room: a full field of 10 with 3
  // selected keeps 7 and takes 3.
  const std::size_t kept = text_.size() - (cursor_.end() - cursor_.start());
  const std::size_t room = max_length_ > kept ? max_length_ - kept : 0;
  std::u32string piece;
  // Decodes no further than the room left, so a huge paste costs nothing more.
  for (std::size_t at = 0; at < utf8.size() && piece.size() < room;) {
    const char32_t c = unicode::next_code_point(utf8, at);
    if (!is_untypable_control(c)) piece.push_back(c);
  }
  if (piece.empty() && !cursor_.has_selection()) return;
  if (piece.empty() && room == 0) return;  // a full field keeps its selection
  erase_selection();
  text_.insert(cursor_.caret, piece);
  move(cursor_.caret + piece.size(), false);
  changed_ = changed_ || !piece.empty();
}

bool TextEdit::key(int key, Modifiers modifiers, bool rtl, const EditClipboard& clipboard) {
  const bool shift = modifiers.shift;
  const bool word = modifiers.ctrl;
  if (modifiers.alt) return false;
  const auto step_back = [&] {
    if (cursor_.has_selection() && !shift) return move(cursor_.start(), false);
    // Guarded at 0 because the unsigned index would wrap to a huge value, which move() would clamp
    // to the text's end. The step forward relies on that same clamp and needs no guard.
    move(word ? word_before(cursor_.caret) : (cursor_.caret > 0 ? cursor_.caret - 1 : 0), shift);
  };
  const auto step_forward = [&] {
    if (cursor_.has_selection() && !shift) return move(cursor_.end(), false);
    move(word ? word_after(cursor_.caret) : cursor_.caret + 1, shift);
  };
  switch (key) {
    case keys::kLeft:
      rtl ? step_forward() : step_back();
      return true;
    case keys::kRight:
      rtl ? step_back() : step_forward();
      return true;
    case keys::kHome:
      move(0, shift);
      return true;
    case keys::kEnd:
      move(text_.size(), shift);
      return true;
    case keys::kBackspace:
      // With nothing selected, the span to delete is selected first by moving the caret away from
      // the anchor. At the start of the text that span is empty, so nothing is marked changed, yet
      // the key still counts as handled.
      if (!cursor_.has_selection())
        move(word ? word_before(cursor_.caret) : (cursor_.caret > 0 ? cursor_.caret - 1 : 0), true);
      erase_selection();
      return true;
    case keys::kDelete:
      if (!cursor_.has_selection()) move(word ? word_after(cursor_.caret) : cursor_.caret + 1, true);
      erase_selection();
      return true;
    default:
      break;
  }
  if (!modifiers.ctrl || modifiers.shift) return false;
  const auto selected = [&] {
    return unicode::encode_utf8(
        std::u32string_view(text_).substr(cursor_.start(), cursor_.end() - cursor_.start()));
  };
  switch (key) {
    case keys::kA:
      select_all();
      return true;
    case keys::kC:
      if (cursor_.has_selection() && clipboard.set) clipboard.set(selected());
      return true;
    case keys::kX:
      if (cursor_.has_selection()) {
        if (clipboard.set) clipboard.set(selected());
        erase_selection();
      }
      return true;
    case keys::kV:
      if (clipboard.get) insert(clipboard.get());
      return true;
    default:
      return false;
  }
}

}  // namespace vakro::ui
