/*
 * Finds the text to show for an English source, falling back to the source itself. Fixed texts are
 * hash lookups that return views, while plural and run-time messages are built as new strings
 * through fill_placeholders. catalog_lookup declines when the catalogue is not yet parsed; the
 * other lookups obtain it through catalog_of. tr_message also keeps its last result in a memo
 * shared by all threads.
 */
#include "text/translate.h"

#include <mutex>

#include "base/unicode.h"

namespace vakro::text {
namespace {

// The view points into the map's own string, so it holds only while that entry stays unchanged.
std::optional<std::string_view> find_in(const TextMap<std::string>& map, std::string_view key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::size_t first_char_length(std::string_view text) {
  std::size_t pos = 0;
  (void)unicode::next_code_point(text, pos);
  return pos;
}

// pieces[i + 1] is the literal text after name i. With pieces {"", " updated to ", ""}, "Foo
// updated to 2.1" gives the values "Foo" and "2.1". `pieces` must not be empty.
std::optional<std::string> match_template(const MsgTemplate& t, std::string_view message) {
  const std::string_view first = t.pieces.front();
  if (!message.starts_with(first)) return std::nullopt;
  std::string_view rest = message.substr(first.size());
  std::vector<std::string_view> values;
  values.reserve(t.names.size());
  for (std::size_t i = 0; i < t.names.size(); ++i) {
    const std::string_view piece = t.pieces[i + 1];
    if (i + 2 == t.pieces.size()) {
      // The last piece is anchored at the end of the message, so the last value takes all that
      // precedes it. The <= refuses an empty value.
      if (rest.size() <= piece.size() || !rest.ends_with(piece)) return std::nullopt;
      values.push_back(rest.substr(0, rest.size() - piece.size()));
      rest = {};
    } else {
      if (rest.empty()) return std::nullopt;
      // Searching starts after one whole character, so a value is never empty or cut inside a
      // character, even when the piece is empty. The nearest occurrence ends the value.
      const std::size_t at = rest.find(piece, first_char_length(rest));
      if (at == std::string_view::npos) return std::nullopt;
      values.push_back(rest.substr(0, at));
      rest = rest.substr(at + piece.size());
    }
  }
  std::vector<Placeholder> pairs;
  pairs.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) pairs.emplace_back(t.names[i], values[i]);
  return fill_placeholders(t.translation, pairs);
}

// Holds one message with its result. The language code is part of the key, since the current
// language can differ between calls; `filled` tells an unused memo from one that holds an empty
// message.
struct MessageMemo {
  std::mutex mutex;
  std::string message;
  std::string_view code;
  std::string result;
  bool filled = false;
};

}  // namespace

std::optional<std::string_view> catalog_lookup(const Language& language, std::string_view source) {
  // Never reads a catalogue that another thread may still be building.
  if (!language.parsed.load(std::memory_order_acquire)) return std::nullopt;
  return find_in(language.catalog.entries, source);
}

std::string_view tr_in(const Language& language, std::string_view source) {
  // On a miss the result is the caller's own `source`, not a copy.
  return find_in(catalog_of(language).entries, source).value_or(source);
}

std::string_view tr(std::string_view source) {
  return tr_in(current_language(), source);
}

std::string_view catalog_lookup_in_context(const Language& language, std::string_view context,
                                           std::string_view source) {
  const auto& catalog = catalog_of(language);
  // A context that exists but lacks this source still falls through to the plain entries.
  if (const auto it = catalog.context_entries.find(context); it != catalog.context_entries.end()) {
    if (auto found = find_in(it->second, source)) return *found;
  }
  return find_in(catalog.entries, source).value_or(source);
}

std::string tr_plural(const Language& language, std::uint64_t count, std::string_view singular,
                      std::string_view plural) {
  const std::size_t index = plural_form(language.plural_rule, count);
  const auto& catalog = catalog_of(language);
  std::string key;
  key.reserve(singular.size() + 1 + plural.size());
  key.append(singular).append("|").append(plural);
  // The fallback follows the English rule, not `index`, which belongs to the catalogue's language.
  std::string_view form = count == 1 ? singular : plural;
  if (const auto it = catalog.plural_entries.find(key);
      it != catalog.plural_entries.end() && !it->second.empty()) {
    // An index beyond the stored forms takes the last one: index 3 with two forms gives form 1.
    form = index < it->second.size() ? it->second[index] : it->second.back();
  }
  const std::string n = std::to_string(count);
  return fill_placeholders(form, {{"n", n}});
}

std::string fill_placeholders(std::string_view text, std::span<const Placeholder> pairs) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      // Without a closing brace, the rest is copied literally after the loop, from this brace on.
      pos = open;
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const Placeholder* pair = nullptr;
    for (const auto& candidate : pairs) {
      if (candidate.first == name) {
        pair = &candidate;
        break;
      }
    }
    if (pair != nullptr) {
      out.append(pair->second);
      pos = close + 1;
    } else {
      // Not a placeholder of ours: keep the brace and look again just after it.
      out += '{';
      // With n = 5, "{{n}" gives "{5": the name first read is "{n", which has no pair, and the
      // second brace then opens "n".
      pos = open + 1;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::string match_msg_templates(const Language& language, std::string_view message) {
  const auto& catalog = catalog_of(language);
  if (auto exact = find_in(catalog.msg_entries, message)) return std::string(*exact);
  // The first template that fits wins. The list has the longest literal text first, so a specific
  // template goes before a general one.
  for (const auto& t : catalog.templates) {
    if (auto filled = match_template(t, message)) return std::move(*filled);
  }
  return std::string(message);
}

std::string tr_message(std::string_view message) {
  static MessageMemo memo;
  const Language& language = current_language();
  // Held through the matching as well, so the memo's fields change together and other callers
  // wait. The returned copy is made before the lock is released.
  std::lock_guard lock(memo.mutex);
  if (memo.filled && memo.message == message && memo.code == language.code) return memo.result;
  std::string result = match_msg_templates(language, message);
  memo.message.assign(message);
  memo.code = language.code;
  memo.result = result;
  memo.filled = true;
  return result;
}

}  // namespace vakro::text
