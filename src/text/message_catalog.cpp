/*
 * Parses tab-separated catalogue text into the lookup maps and message templates of a
 * MessageCatalog. Each line holds a context, a source and a translation; the context decides which
 * map receives the pair. Malformed lines are logged and skipped, so one bad line does not cost the
 * rest of the file. Templates are gathered separately during the loop and handed over after a
 * final sort.
 */
#include "text/message_catalog.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/debug_quote.h"
#include "base/log.h"
#include "base/split.h"
#include "base/unicode.h"

namespace vakro::text {
namespace {

// None when a "{" has no closing "}" or two placeholders touch.
std::optional<MsgTemplate> parse_template(std::string_view source) {
  // A parsed template has one more piece than it has names: "Hi {n}!" gives the pieces "Hi " and
  // "!" around the name "n".
  MsgTemplate parsed;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = source.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = source.find('}', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view piece = source.substr(pos, open - pos);
    // An empty piece is fine before the first placeholder, but between two, as in "{a}{b}", no
    // literal text would mark where one value ends.
    if (piece.empty() && !parsed.names.empty()) return std::nullopt;
    parsed.pieces.emplace_back(piece);
    parsed.names.emplace_back(source.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  // Added even when empty, which keeps the count of pieces one above the count of names.
  parsed.pieces.emplace_back(source.substr(pos));
  return parsed;
}

std::size_t literal_length(const MsgTemplate& t) {
  std::size_t total = 0;
  for (const auto& piece : t.pieces) total += piece.size();
  return total;
}

// Inserts or replaces; a replacement is logged with both texts of the key.
template <typename Value>
void insert(TextMap<Value>& map, std::string key, Value value, std::size_t line, std::string_view context) {
  // When the key exists, try_emplace leaves its arguments unmoved, so value is still intact for
  // the assignment below.
  auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
  if (!inserted) {
    log::warn(kCatalogLogTarget, "i18n catalog: line {}: duplicate key {} {}", line, debug_quoted(context),
              debug_quoted(it->first));
    it->second = std::move(value);
  }
}

}  // namespace

std::string unescape_catalog_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // A lone backslash at the end of the field is kept as it is.
    if (c != '\\' || i + 1 == field.size()) {
      out += c;
      continue;
    }
    const char next = field[i + 1];
    if (next == 'n') {
      out += '\n';
    } else if (next == 't') {
      out += '\t';
    } else if (next == '\\') {
      out += '\\';
    } else {
      // Unknown escapes keep both characters, so "\x" stays "\x".
      out += c;
      out += next;
    }
    // Steps over the second character as well, so an escaped backslash followed by "n" does not
    // turn into a line feed.
    ++i;
  }
  return out;
}

MessageCatalog parse_message_catalog(std::string_view text) {
  MessageCatalog catalog;
  std::vector<MsgTemplate> templates;
  const auto lines = split_keep_empty(text, '\n');
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::size_t line_number = index + 1;
    // Trimming comes before the split, so a line whose translation is blank loses its last tab,
    // has too few fields and is skipped.
    const std::string_view line = unicode::trim_end_white_space(lines[index]);
    if (line.empty() || line.front() == '#') continue;
    const auto fields = split_keep_empty(line, '\t');
    if (fields.size() != 3) {
      log::warn(kCatalogLogTarget, "i18n catalog: line {}: expected 3 tab-separated fields, got {}",
                line_number, fields.size());
      continue;
    }
    // Unescaping must follow the split; otherwise an escaped tab inside a field would be taken for
    // a separator.
    std::string context = unescape_catalog_field(fields[0]);
    std::string source = unescape_catalog_field(fields[1]);
    std::string translation = unescape_catalog_field(fields[2]);
    if (context.empty()) {
      insert(catalog.entries, std::move(source), std::move(translation), line_number, context);
    } else if (context == "@id") {
      insert(catalog.id_entries, std::move(source), std::move(translation), line_number, context);
    } else if (context == "@plural") {
      std::vector<std::string> forms;
      // The bar has no escape: a backslash before it is kept, and the text is still split there.
      for (const auto form : split_keep_empty(translation, '|')) forms.emplace_back(form);
      if (forms.size() > 6) {
        log::warn(kCatalogLogTarget,
                  "i18n catalog: line {}: @plural expects 1 to 6 forms separated by '|', got {}", line_number,
                  forms.size());
        continue;
      }
      insert(catalog.plural_entries, std::move(source), std::move(forms), line_number, context);
    } else if (context == "@msg") {
      if (source.find('{') != std::string::npos) {
        if (auto parsed = parse_template(source)) {
          parsed->translation = translation;
          // A repeated source keeps one template, the later one, as the maps do.
          std::erase_if(templates, [&](const MsgTemplate& t) {
            return t.pieces == parsed->pieces && t.names == parsed->names;
          });
          templates.push_back(std::move(*parsed));
        } else {
          log::warn(kCatalogLogTarget, "i18n catalog: line {}: @msg template can't be matched: {}",
                    line_number, debug_quoted(source));
        }
      }
      // A source that yields no template is stored all the same, as an exact entry. This must come
      // last because it moves the source that the template parser and the warning read.
      insert(catalog.msg_entries, std::move(source), std::move(translation), line_number, context);
    } else {
      // The first line with a given context creates its map.
      auto& map = catalog.context_entries[context];
      insert(map, std::move(source), std::move(translation), line_number, context);
    }
  }
  // Puts templates with more literal text first, so "{n} files of {m}" with 10 literal bytes
  // precedes "{a} of {b}" with 4. The stable sort keeps ties in the order they were added.
  std::stable_sort(templates.begin(), templates.end(), [](const MsgTemplate& a, const MsgTemplate& b) {
    return literal_length(a) > literal_length(b);
  });
  catalog.templates = std::move(templates);
  return catalog;
}

}  // namespace vakro::text
