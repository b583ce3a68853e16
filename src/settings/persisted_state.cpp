/*
 * Holds a key-to-text map in which an entry carries both its decoded text and the quoted token it
 * is written with. Parsing fills the entries through the reader, set_text quotes a new text and
 * replaces or appends, and format joins the stored tokens without quoting anything again.
 */
#include "settings/persisted_state.h"

#include <algorithm>

#include "base/json_decode.h"

namespace vakro::settings {
namespace {

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted_text(out, text);
  return out;
}

}  // namespace

std::optional<std::string_view> PersistedState::text(std::string_view key) const {
  const auto entry = std::ranges::find(entries_, key, &Entry::key);
  if (entry == entries_.end()) return std::nullopt;
  return entry->text;
}

void PersistedState::store(std::string_view key, std::string_view key_token, std::string text,
                           std::string text_token) {
  // A replaced entry keeps its place and its old key token, so a key read with escapes is still
  // written with them.
  const auto entry = std::ranges::find(entries_, key, &Entry::key);
  if (entry != entries_.end()) {
    entry->text = std::move(text);
    entry->text_token = std::move(text_token);
    return;
  }
  entries_.push_back({std::string(key), std::move(text), std::string(key_token), std::move(text_token)});
}

void PersistedState::set_text(std::string_view key, std::string text) {
  // Quoted before `text` is moved into store; afterwards there would be only a moved-from string
  // to quote.
  std::string token = quoted(text);
  store(key, quoted(key), std::move(text), std::move(token));
}

Result<PersistedState> PersistedState::parse(std::string_view text) {
  PersistedState state;
  TextReader reader(text);
  std::string key;
  std::string key_token;
  // Copies the key's token at once, because reading the value replaces the reader's last token.
  auto read_key = [&]() -> Result<void> {
    auto read = json::assign(key, reader.read_text());
    key_token = reader.last_text_token();
    return read;
  };
  auto read_value = [&]() -> Result<void> {
    auto value = reader.read_text();
    if (!value) return std::unexpected(value.error());
    state.store(key, key_token, std::move(*value), std::string(reader.last_text_token()));
    return {};
  };
  if (auto map = reader.read_map(read_key, read_value); !map) return std::unexpected(map.error());
  if (auto rest = reader.finish(); !rest) return std::unexpected(rest.error());
  return state;
}

std::string PersistedState::format() const {
  if (entries_.empty()) return "{}";
  std::string out = "{\r\n";
  for (const Entry& entry : entries_) {
    out += "    ";
    out += entry.key_token;
    out += ": ";
    out += entry.text_token;
    out += ",\r\n";
  }
  out += '}';
  return out;
}

}  // namespace vakro::settings
