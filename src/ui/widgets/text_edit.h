#pragma once
// The editing of a single-line text, apart from drawing: a caret and a
// selection anchor counted in characters (code points), the editing keys,
// and what enters from typing and pasting: bytes that are not UTF-8 enter
// as U+FFFD, control characters (line breaks included) as nothing, and
// only as much as the maximum length leaves room for, decoded no further.
// Pure; any thread.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ui/toolkit/input.h"

namespace vakro::ui {

struct TextCursor {
  std::size_t caret = 0;
  std::size_t anchor = 0;
  bool has_selection() const { return caret != anchor; }
  std::size_t start() const { return caret < anchor ? caret : anchor; }
  std::size_t end() const { return caret < anchor ? anchor : caret; }
  bool operator==(const TextCursor&) const = default;
};

struct EditClipboard {
  std::function<std::string()> get;
  std::function<void(std::string_view)> set;
};

class TextEdit {
 public:
  TextEdit(std::u32string text, TextCursor cursor, std::size_t max_length);

  const std::u32string& text() const { return text_; }
  std::string utf8() const;
  const TextCursor& cursor() const { return cursor_; }

  // One key with its modifiers; false when it is not an editing key.
  // Left and Right move in reading order: in a right-to-left field Left
  // moves forward.
  bool key(int key, Modifiers modifiers, bool rtl, const EditClipboard& clipboard);
  // Typed or pasted text, in place of the selection.
  void insert(std::string_view utf8);
  void select_all();
  bool changed() const { return changed_; }

 private:
  void erase_selection();
  void move(std::size_t to, bool extend);
  std::size_t word_before(std::size_t at) const;
  std::size_t word_after(std::size_t at) const;

  std::u32string text_;
  TextCursor cursor_;
  std::size_t max_length_;
  bool changed_ = false;
};

}  // namespace vakro::ui
