// Checks the embedded catalogues against the sources: every literal text
// (adjacent literals joined) that the sources hand to tr, tr_in, tr_plural
// or catalog_lookup_in_context stands in all eleven catalogues; no tooltip
// is handed a literal untranslated; each row keeps its source's
// placeholders; no translation equals its source unless the allow-list
// names it; every catalogue carries the same rows and parses without a
// warning.
//
// Usage: catalog_check <sources folder> <allow-list file>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "text/language.h"

namespace {

using vakro::text::Language;
using vakro::text::MessageCatalog;

// One call in the sources, in the form the catalogue check looks up. For a plural call, source
// holds both literals joined by "|", such as "one day|{count} days", which is the key
// plural_entries is searched with.
struct Use {
  std::string kind;  // "", "@plural" or a context
  std::string source;
  std::string where;
};

std::string unescape_literal(const std::string& literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\' && i + 1 < literal.size()) {
      const char next = literal[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += literal[i];
    }
  }
  return out;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of adjacent literals, each unescaped: "a " "b" is "a b".
std::string join_literals(const std::string& run) {
  // The pattern takes a backslash and the character after it as a pair, so an escaped quote does
  // not end the literal. The group holds what stands between the quotes.
  static const std::regex one(R"re("((?:[^"\\]|\\.)*)")re");
  std::string joined;
  for (std::sregex_iterator it(run.begin(), run.end(), one), end; it != end; ++it)
    joined += unescape_literal((*it)[1]);
  return joined;
}

struct Sources {
  std::vector<Use> uses;
  std::vector<std::string> untranslated_tooltips;  // "{where}: {text}"
};

// Matches patterns against the raw text of each .cpp and .h file below root, without parsing C++,
// so a call inside a comment counts as well. A call that passes a variable instead of a literal
// matches nothing.
Sources collect_uses(const std::filesystem::path& root) {
  // The whole run of adjacent literals is one capture group and the inner groups do not capture,
  // so match[1] and match[2] below are the first and second literal argument of a call.
  const std::string literal = R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re";
  // One argument without a literal: commas are allowed only within parentheses, one level deep. So
  // size(a, b) passes as a single argument.
  const std::string arg = R"re((?:[^,();"]|\([^()"]*\))+)re";
  // The closing parenthesis must follow the literal, and the word boundary keeps names that merely
  // end in tr from matching.
  const std::regex tr_call(R"re(\btr\(\s*)re" + literal + R"re(\s*\))re");
  const std::regex tr_in_call(R"re(\btr_in\(\s*)re" + arg + R"re(,\s*)re" + literal + R"re(\s*\))re");
  const std::regex plural_call(R"re(\btr_plural\(\s*)re" + arg + "," + arg + R"re(,\s*)re" + literal +
                               R"re(\s*,\s*)re" + literal + R"re(\s*\))re");
  const std::regex context_call(R"re(\bcatalog_lookup_in_context\(\s*)re" + arg + R"re(,\s*)re" + literal +
                                R"re(\s*,\s*)re" + literal + R"re(\s*\))re");
  // A literal handed straight to a tooltip shows in English in every language.
  const std::regex tooltip_call(R"re(\bshow_(?:bidi_)?tooltip\(\s*)re" + arg + R"re(,\s*)re" + literal);
  Sources found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const std::string text = read_file(entry.path());
    const std::string where = std::filesystem::relative(entry.path(), root).string();
    // The number tells how to read the groups: 0 is one text, 1 a singular and plural pair, 2 a
    // context followed by its text.
    for (const auto& [pattern, kind] : {std::pair{&tr_call, 0}, std::pair{&tr_in_call, 0},
                                        std::pair{&plural_call, 1}, std::pair{&context_call, 2}}) {
      for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) {
        const auto& match = *it;
        if (kind == 0) found.uses.push_back({"", join_literals(match[1]), where});
        if (kind == 1)
          found.uses.push_back({"@plural", join_literals(match[1]) + "|" + join_literals(match[2]), where});
        if (kind == 2) found.uses.push_back({join_literals(match[1]), join_literals(match[2]), where});
      }
    }
    // The literal has to come right after the comma: show_tooltip(x, "Save") is reported, while
    // show_tooltip(x, tr("Save")) is not, since tr stands between the comma and the quote.
    for (std::sregex_iterator it(text.begin(), text.end(), tooltip_call), end; it != end; ++it)
      found.untranslated_tooltips.push_back(where + ": \"" + join_literals((*it)[1]) + "\"");
  }
  return found;
}

// Collects what stands between each "{" and the next "}", with repeats kept: "{a} of {a}" gives a
// twice. An opening brace that is never closed ends the search.
std::multiset<std::string> placeholders(std::string_view text) {
  std::multiset<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    names.emplace(text.substr(open + 1, close - open - 1));
  }
  return names;
}

// Drops the repeats, which plural rows need because languages differ in their number of forms: two
// forms with {count} and three forms with {count} both give just count.
std::set<std::string> names_of(std::string_view text) {
  const auto all = placeholders(text);
  return {all.begin(), all.end()};
}

// Every row of a catalogue as (context, source) -> translation; plural
// forms joined by "|".
std::map<std::pair<std::string, std::string>, std::string> rows_of(const MessageCatalog& catalog) {
  // The "@" contexts keep the separate tables apart in one map, so the same source may stand in
  // several of them without one row overwriting another.
  std::map<std::pair<std::string, std::string>, std::string> rows;
  for (const auto& [source, translation] : catalog.entries) rows[{"", source}] = translation;
  for (const auto& [source, translation] : catalog.msg_entries) rows[{"@msg", source}] = translation;
  for (const auto& [source, translation] : catalog.id_entries) rows[{"@id", source}] = translation;
  for (const auto& [context, map] : catalog.context_entries) {
    for (const auto& [source, translation] : map) rows[{context, source}] = translation;
  }
  for (const auto& [key, forms] : catalog.plural_entries) {
    std::string joined;
    for (const auto& form : forms) joined += (joined.empty() ? "" : "|") + form;
    rows[{"@plural", key}] = joined;
  }
  return rows;
}

}  // namespace

// Returns 0 when nothing is wrong, 1 when problems were found and 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: catalog_check <sources folder> <allow-list file>\n";
    return 2;
  }
  std::set<std::pair<std::string, std::string>> allowed;
  std::istringstream allow_text(read_file(argv[2]));
  for (std::string line; std::getline(allow_text, line);) {
    // A line is a language code, a tab and the source text; a "*" for the code allows that source
    // in every language. Only the first tab splits, and lines that are empty, start with "#" or
    // have no tab are skipped.
    const auto tab = line.find('\t');
    if (line.empty() || line.front() == '#' || tab == std::string::npos) continue;
    allowed.emplace(line.substr(0, tab), line.substr(tab + 1));
  }

  std::vector<std::string> problems;
  const Sources sources = collect_uses(argv[1]);
  const std::vector<Use>& uses = sources.uses;
  for (const std::string& tooltip : sources.untranslated_tooltips)
    problems.push_back("a tooltip shows a text untranslated in " + tooltip);
  std::map<std::pair<std::string, std::string>, std::string> reference;
  // The first language is left out here, and likewise in the number of catalogues printed at the
  // end.
  for (const Language& language : vakro::text::languages().subspan(1)) {
    const std::string code(language.code);
    // The capture must stand before catalog_of is called, so that what is logged during that call
    // lands in its records and is reported under this language's code.
    vakro::log::Capture capture;
    const MessageCatalog& catalog = vakro::text::catalog_of(language);
    for (const auto& record : capture.records()) problems.push_back(code + ": " + record.message);

    for (const auto& use : uses) {
      // The context is tested with contains first because at() throws for a key that is not there.
      const bool found = use.kind.empty() ? catalog.entries.contains(use.source)
                         : use.kind == "@plural"
                             ? catalog.plural_entries.contains(use.source)
                             : catalog.context_entries.contains(use.kind) &&
                                   catalog.context_entries.at(use.kind).contains(use.source);
      if (!found)
        problems.push_back(code + ": missing \"" + use.source + "\" (" + use.kind + ") used in " + use.where);
    }

    const auto rows = rows_of(catalog);
    for (const auto& [key, translation] : rows) {
      const auto& [context, source] = key;
      const std::string shown = code + ": \"" + source + "\"" + (context.empty() ? "" : " (" + context + ")");
      if (context == "@plural") {
        // A form may leave the count out ("one day"), but may add nothing.
        const auto wanted = names_of(source);
        // Names are compared over all forms together, so a name counts as kept if at least one
        // form has it.
        if (names_of(translation) != wanted) problems.push_back(shown + ": forms lose or add placeholders");
      } else if (context != "@id" && placeholders(translation) != placeholders(source)) {
        // Order is free but repeats count: "{a} of {b}" may become "{b}: {a}", yet a source with
        // {a} twice needs it twice in the translation. Rows under "@id" are exempt.
        problems.push_back(shown + ": placeholders differ in \"" + translation + "\"");
      }
      // The allow-list knows no contexts, so one entry covers its source in every table of that
      // language. For plural rows the joined forms are compared with the joined key.
      if (translation == source && !allowed.contains({code, source}) && !allowed.contains({"*", source})) {
        problems.push_back(shown + ": translation equals the source");
      }
    }

    // Every catalogue carries the same rows.
    const auto& shared = rows;
    // The first catalogue that has rows becomes the reference, and later ones are compared with it
    // in both directions. A row missing from the reference alone therefore shows up as an extra in
    // each later catalogue.
    if (reference.empty()) {
      reference = shared;
    } else {
      for (const auto& [key, translation] : reference) {
        if (!shared.contains(key))
          problems.push_back(code + ": lacks \"" + key.second + "\" (" + key.first + ")");
      }
      for (const auto& [key, translation] : shared) {
        if (!reference.contains(key))
          problems.push_back(code + ": has extra \"" + key.second + "\" (" + key.first + ")");
      }
    }
  }

  for (const auto& problem : problems) std::cout << problem << "\n";
  // The first number counts calls, not distinct texts: the same literal used in two places counts
  // twice.
  std::cout << "catalog check: " << uses.size() << " texts in use, " << reference.size()
            << " rows in each of " << vakro::text::kLanguageCount - 1 << " catalogues, " << problems.size()
            << " problems\n";
  return problems.empty() ? 0 : 1;
}
