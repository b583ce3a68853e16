#pragma once
// The window host's persisted state: a map of text keys to text values in
// one UTF-8 file, laid out one entry a line:
//
//   {<CR LF>
//       "key": "value",<CR LF>
//   }
//
// keys and values quoted with the escapes of the settings text, a comma
// after every entry, no line break after "}", and "{}" for an empty map. The
// "settings" entry holds the compact settings text; the window host keeps
// its own entries beside it, which are carried over byte for byte. Main
// thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/text_reader.h"

namespace vakro::settings {

// The file's name in the window host's storage folder.
inline constexpr std::string_view kPersistedStateFileName = "window-state.txt";

// A store of texts by key, seen through the one operation the settings need.
class TextStore {
 public:
  virtual ~TextStore() = default;
  // Stores `text` under `key`, replacing an existing entry.
  virtual void set_text(std::string_view key, std::string text) = 0;
};

class PersistedState final : public TextStore {
 public:
  // The text under `key`; none when absent.
  std::optional<std::string_view> text(std::string_view key) const;
  void set_text(std::string_view key, std::string text) override;
  std::size_t size() const { return entries_.size(); }

  // Reads the file's text under the token rules of the settings text (white
  // space and comments between tokens, a comma after the last entry
  // accepted); a repeated key takes its later value.
  [[nodiscard]] static Result<PersistedState> parse(std::string_view text);
  // Entries in the order they were read or first stored; an entry that was
  // read and not replaced keeps its key and value exactly as they were read.
  std::string format() const;

 private:
  struct Entry {
    std::string key;
    std::string text;
    std::string key_token;  // quoted, as it stands in the file
    std::string text_token;
  };
  // Replaces the text of the entry under `key`, or appends a new entry.
  void store(std::string_view key, std::string_view key_token, std::string text, std::string text_token);

  std::vector<Entry> entries_;
};

}  // namespace vakro::settings
