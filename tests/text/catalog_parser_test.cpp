/*
 * Feeds small catalogue texts to the parser and checks the maps and warnings that come out, then
 * uses such catalogues to translate. A line's first field decides where it goes: a marker such as
 * @msg or @plural selects a special map, an empty field the plain entries, and other text names a
 * context. The later tests follow the parsed data through plural choice, template matching and
 * placeholder filling. Log captures are set up before parsing, so that the warnings can be
 * compared word for word.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "text/language.h"
#include "text/message_catalog.h"
#include "text/translate.h"

namespace vakro::text {
namespace {

// Filtering by level and target keeps other log records out of the exact comparisons below.
std::vector<std::string> warnings(const log::Capture& capture) {
  std::vector<std::string> messages;
  for (const auto& record : capture.records()) {
    if (record.level == log::Level::Warn && record.target == kCatalogLogTarget)
      messages.push_back(record.message);
  }
  return messages;
}

TEST(CatalogParser, WarnsAboutBadLinesAndSkipsThem) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view warning;
  };
  const Case cases[] = {
      {"IndentedHashIsNoComment", "  # x", "i18n catalog: line 1: expected 3 tab-separated fields, got 1"},
      {"EmptyTranslationLosesItsTab", "# c\n\tHello\t",
       "i18n catalog: line 2: expected 3 tab-separated fields, got 2"},
      {"FourFields", "\ta\tb\tc", "i18n catalog: line 1: expected 3 tab-separated fields, got 4"},
      {"SevenForms", "\n@plural\t{n} x|{n} xs\t1|2|3|4|5|6|7",
       "i18n catalog: line 2: @plural expects 1 to 6 forms separated by '|', got 7"},
      {"UnclosedPlaceholder", "@msg\t{name oops\tx",
       "i18n catalog: line 1: @msg template can't be matched: \"{name oops\""},
      {"AdjacentPlaceholders", "@msg\t{a}{b}\tx",
       "i18n catalog: line 1: @msg template can't be matched: \"{a}{b}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::Capture capture;
    const MessageCatalog catalog = parse_message_catalog(c.text);
    EXPECT_EQ(warnings(capture), std::vector<std::string>{std::string(c.warning)});
    EXPECT_TRUE(catalog.entries.empty());
    EXPECT_TRUE(catalog.plural_entries.empty());
    EXPECT_TRUE(catalog.templates.empty());
  }
}

// The warning names the later line, and quotes inside a key are escaped in it.
TEST(CatalogParser, ADuplicateKeyWarnsOnceAndTheLaterValueWins) {
  log::Capture capture;
  const MessageCatalog catalog =
      parse_message_catalog("month\tMar\tA\nmonth\tMar\tB\n\tSay \"hi\"\tx\n\tSay \"hi\"\ty");
  EXPECT_EQ(warnings(capture),
            (std::vector<std::string>{"i18n catalog: line 2: duplicate key \"month\" \"Mar\"",
                                      "i18n catalog: line 4: duplicate key \"\" \"Say \\\"hi\\\"\""}));
  EXPECT_EQ(catalog.context_entries.at("month").at("Mar"), "B");
  EXPECT_EQ(catalog.entries.at("Say \"hi\""), "y");

  // A repeated @msg source replaces the translation of its template instead of adding a second
  // one, which matching might reach first or never.
  const MessageCatalog messages = parse_message_catalog("@msg\t{a} x\tfirst {a}\n@msg\t{a} x\tsecond {a}");
  ASSERT_EQ(messages.templates.size(), 1u);
  EXPECT_EQ(messages.templates[0].translation, "second {a}");
}

// Covers the escapes for newline, tab and backslash. An unknown escape such as \q and a single
// backslash at the end of a field stay as written, while the space and carriage return after
// "other" are dropped.
TEST(CatalogParser, UnescapesFieldsAndSortsLinesIntoTheirMaps) {
  log::Capture capture;
  const MessageCatalog catalog = parse_message_catalog(
      "# comment\n\n\ta\\nb\tA\\tB\\\\\n\tc\\q\\\td\\\n@id\tapp.install\tGo\n@plural\t{n} x|{n} "
      "xs\tone|other \r\n"
      "@msg\tDone\tFertig\n@msg\t{name} went to {place}\t{place}: {name}\nrozoze\tCut\tSchnitt");
  EXPECT_TRUE(warnings(capture).empty());
  EXPECT_EQ(catalog.entries.at("a\nb"), "A\tB\\");
  EXPECT_EQ(catalog.entries.at("c\\q\\"), "d\\");
  EXPECT_EQ(catalog.id_entries.at("app.install"), "Go");
  EXPECT_EQ(catalog.plural_entries.at("{n} x|{n} xs"), (std::vector<std::string>{"one", "other"}));
  EXPECT_EQ(catalog.msg_entries.at("Done"), "Fertig");
  EXPECT_EQ(catalog.context_entries.at("rozoze").at("Cut"), "Schnitt");
  // Only the message with placeholders becomes a template; "Done" is found by exact lookup.
  ASSERT_EQ(catalog.templates.size(), 1u);
  // There is one more piece than there are names, so a placeholder at either edge leaves an empty
  // piece there. The names follow the source's order, although the translation puts {place} first.
  EXPECT_EQ(catalog.templates[0].pieces, (std::vector<std::string>{"", " went to ", ""}));
  EXPECT_EQ(catalog.templates[0].names, (std::vector<std::string>{"name", "place"}));
}

TEST(CatalogParser, NeverStopsOnBadBytes) {
  log::Capture capture;
  // The ill-formed bytes still make an entry; the second line has only two fields and is skipped.
  const MessageCatalog catalog = parse_message_catalog(std::string("\t\xff\xfe\tx\n\t\\"));
  EXPECT_EQ(catalog.entries.size(), 1u);
}

// A row built in the test, with a catalogue of its own.
struct TestLanguage {
  // Takes the place of a row of the language table, so the functions under test run on a catalogue
  // the case controls.
  Language row;
  explicit TestLanguage(std::string_view text, PluralRule rule = PluralRule::Russian)
      : row{{}, {}, {}, "xx", "Test", "Test", text, rule, CjkScript::None, 3} {}
};

// The Russian rule picks the third form for 5, but the entry has two, so the last one serves. For
// 1 it picks the first.
TEST(TrPlural, AnEntryWithFewerFormsGivesItsLastForm) {
  TestLanguage language("@plural\t{n} file|{n} files\t{n} soubor|{n} soubory");
  EXPECT_EQ(tr_plural(language.row, 5, "{n} file", "{n} files"), "5 soubory");
  EXPECT_EQ(tr_plural(language.row, 1, "{n} file", "{n} files"), "1 soubor");
}

// An exact source is looked for as well as a template, and a message that fits neither comes back
// unchanged. A placeholder must cover at least one character, and captured text is inserted as it
// is, even when it looks like a placeholder itself.
TEST(MsgTemplates, MatchRunTimeMessages) {
  TestLanguage language(
      "@msg\t{name} updated to {version}\t{name} auf {version} aktualisiert\n"
      "@msg\t{name} updated to {version} (no checksum)\t{name} auf {version} aktualisiert (ohne Prüfsumme)\n"
      "@msg\tDownload cancelled\tDownload abgebrochen\n@msg\t{a}{b}\tnever\n");
  struct Case {
    const char* name;
    std::string_view message;
    std::string_view result;
  };
  const Case cases[] = {
      {"Plain", "Vakro Photo updated to 2.1.0", "Vakro Photo auf 2.1.0 aktualisiert"},
      {"LongerTemplateFirst", "Vakro Photo updated to 2.1.0 (no checksum)",
       "Vakro Photo auf 2.1.0 aktualisiert (ohne Prüfsumme)"},
      {"EmptyNameMatchesNothing", " updated to 2.0", " updated to 2.0"},
      {"EmptyVersionMatchesNothing", "X updated to ", "X updated to "},
      {"ValuesStayLiteral", "{version} Pro updated to 3.0", "{version} Pro auf 3.0 aktualisiert"},
      {"Exact", "Download cancelled", "Download abgebrochen"},
      {"AdjacentPlaceholdersOnlyExactly", "{a}{b}", "never"},
      {"Unknown", "Something else", "Something else"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_msg_templates(language.row, c.message), c.result);
  }
  // Of the four @msg lines two become templates. The longer one comes first although it was
  // written second; otherwise {version} could take in "2.1.0 (no checksum)" and the shorter
  // translation would be used.
  ASSERT_EQ(catalog_of(language.row).templates.size(), 2u);
  EXPECT_EQ(catalog_of(language.row).templates[0].pieces.back(), " (no checksum)");
}

// The output is never scanned again: the value "{e} Pro" keeps its braces although a pair for "e"
// exists. In "{{n}}" the outer braces are plain text, so 5 gives "{5}".
TEST(FillPlaceholders, FillsInOnePassByName) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<Placeholder> pairs;
    std::string_view result;
  };
  const Case cases[] = {
      {"Plain", "{a} and {b}", {{"a", "x"}, {"b", "y"}}, "x and y"},
      {"Repeated", "{a}{a}", {{"a", "x"}}, "xx"},
      {"InsertedValueIsNotRead", "{name}: {e}", {{"name", "{e} Pro"}, {"e", "boom"}}, "{e} Pro: boom"},
      {"UnknownStays", "{n} of {m}", {{"n", "1"}}, "1 of {m}"},
      {"BraceBeforePlaceholder", "{{n}}", {{"n", "5"}}, "{5}"},
      {"Unclosed", "x {n", {{"n", "5"}}, "x {n"},
      {"FirstPairOfANameWins", "{n}", {{"n", "1"}, {"n", "2"}}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fill_placeholders(c.text, c.pairs), c.result);
  }
}

}  // namespace
}  // namespace vakro::text
