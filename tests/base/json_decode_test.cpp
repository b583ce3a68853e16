/*
 * Checks how parsed JSON is decoded into records, integers, strings, lists and maps, with the
 * exact text and position of errors. Two sample readers bind field names to lambdas that store
 * into a local record, and read_record_into fills it from the object form or the positional array
 * form. read_document parses a text, runs a reader on it and gives errors a line and column; other
 * tests call readers on parsed values and compare the message or offset. The order of a field
 * table matters, since it fixes the array positions and which missing field is named first.
 */
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_decode.h"

namespace vakro::json {
namespace {

// A record with every kind of field presence: four required fields, then two
// that may be left out of both forms.
struct Install {
  std::string version;
  std::string kind;
  std::uint32_t count = 0;
  std::int64_t installed_at = 0;
  std::vector<std::string> files;
  bool needs_root = false;
  bool operator==(const Install&) const = default;
};

// Reads both forms through one field table. The lambdas write into out by reference, so the table
// is only usable during this call.
Result<Install> read_install(const Value& value) {
  // A field that is left out keeps its member default, so files stays empty and needs_root stays
  // false.
  Install out;
  // Table order is array order: the third element of an array is count. The defaulted fields come
  // last, which lets an array stop after four elements.
  const std::array<Field, 6> fields{{
      {"version", Presence::Required, [&](const Value& v) { return assign(out.version, read_string(v)); }},
      {"kind", Presence::Required, [&](const Value& v) { return assign(out.kind, read_string(v)); }},
      {"count", Presence::Required, [&](const Value& v) { return assign(out.count, read_u32(v)); }},
      {"installed_at", Presence::Required,
       [&](const Value& v) { return assign(out.installed_at, read_i64(v)); }},
      {"files", Presence::Defaulted,
       [&](const Value& v) { return assign(out.files, read_list(v, read_string)); }},
      {"needs_root", Presence::Defaulted,
       [&](const Value& v) { return assign(out.needs_root, read_bool(v)); }},
  }};
  // This name is what errors give as the expected type, as in "expected struct Install with 6
  // elements".
  return read_record_into(value, {.name = "struct Install"}, fields, out);
}

// A record with an optional field: null and missing both give none, but the
// array form must hold it.
struct Asset {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::string> sha256;
  bool operator==(const Asset&) const = default;
};

Result<Asset> read_asset(const Value& value) {
  Asset out;
  // read_optional turns null into none before read_string could refuse it; name has no such
  // wrapper, so null is an error there.
  const std::array<Field, 3> fields{{
      {"name", Presence::Required, [&](const Value& v) { return assign(out.name, read_string(v)); }},
      {"size", Presence::Required, [&](const Value& v) { return assign(out.size, read_u64(v)); }},
      {"sha256", Presence::Optional,
       [&](const Value& v) { return assign(out.sha256, read_optional(v, read_string)); }},
  }};
  return read_record_into(value, {.name = "struct Asset"}, fields, out);
}

// Gives the error with its position, or "(read)" when the text is accepted, so an unexpected
// success shows up as a plain mismatch.
std::string error_of(std::string_view text) {
  const auto result = read_document(text, read_install);
  return result ? "(read)" : result.error().to_string();
}

std::string asset_error_of(std::string_view text) {
  const auto result = read_document(text, read_asset);
  return result ? "(read)" : result.error().to_string();
}

TEST(JsonRecord, ObjectAndArrayFormsAreEqual) {
  const Install expected{"1.2.0", "Msi", 7, -5, {"a", "b"}, true};
  // The object lists its members in the reverse of table order, which shows that names and not
  // positions decide in this form.
  const auto object = read_document(
      R"({"needs_root":true,"files":["a","b"],"installed_at":-5,"count":7,"kind":"Msi","version":"1.2.0"})",
      read_install);
  const auto array = read_document(R"(["1.2.0","Msi",7,-5,["a","b"],true])", read_install);
  ASSERT_TRUE(object.has_value()) << object.error().to_string();
  ASSERT_TRUE(array.has_value()) << array.error().to_string();
  EXPECT_EQ(*object, expected);
  EXPECT_EQ(*array, expected);
}

TEST(JsonRecord, DefaultedFieldsMayBeLeftOut) {
  const Install expected{"1", "Msi", 0, 9, {}, false};
  EXPECT_EQ(read_document(R"({"version":"1","kind":"Msi","count":0,"installed_at":9})", read_install),
            expected);
  EXPECT_EQ(read_document(R"(["1","Msi",0,9])", read_install), expected);
  // An unknown member is skipped whatever it contains, since this reader does not deny unknown
  // fields.
  EXPECT_EQ(read_document(R"({"version":"1","kind":"Msi","count":0,"installed_at":9,"extra":{"x":[1,null]}})",
                          read_install),
            expected);
}

TEST(JsonRecord, OptionalNullAndMissingAreNone) {
  const Asset none{"a.msi", 0, std::nullopt};
  EXPECT_EQ(read_document(R"({"name":"a.msi","size":0})", read_asset), none);
  EXPECT_EQ(read_document(R"({"name":"a.msi","size":0,"sha256":null})", read_asset), none);
  EXPECT_EQ(read_document(R"(["a.msi",0,"ab"])", read_asset), (Asset{"a.msi", 0, "ab"}));
  // Null is not the same as missing for a required field.
  EXPECT_EQ(asset_error_of(R"({"name":null,"size":0})"),
            "invalid type: null, expected a string at line 1 column 12");
  // The array form has no default for an optional field.
  EXPECT_EQ(asset_error_of(R"(["a.msi",0])"),
            "invalid length 2, expected struct Asset with 3 elements at line 1 column 11");
}

struct BadRecord {
  std::string_view name;
  std::string_view text;
  std::string_view error;
};

// The column counts the characters read on the line. A wrong scalar is reported after its end, a
// wrong list or map just before it opens, and a missing field after the closing brace. So "5"
// gives column 1, while the map in the fifth place gives 15, the characters in front of it. A
// repeated key is reported where its colon stands, after any space: in the second row 19
// characters come before that colon.
const BadRecord kBadRecords[] = {
    {"duplicate key", "{\n  \"version\": \"1\",\n  \"version\": \"2\"\n}",
     "duplicate field `version` at line 3 column 11"},
    {"duplicate key before the colon", R"({"kind":"a","kind" :"b"})",
     "duplicate field `kind` at line 1 column 19"},
    {"missing field", R"({"version":"1","kind":"Msi","installed_at":1})",
     "missing field `count` at line 1 column 45"},
    {"missing fields report the first in field order", R"({"installed_at":1})",
     "missing field `version` at line 1 column 18"},
    {"short array", R"(["1","Msi",2])",
     "invalid length 3, expected struct Install with 6 elements at line 1 column 13"},
    {"long array", R"(["1","Msi",2,3,[],false, 9])", "trailing characters at line 1 column 26"},
    {"number for record", "5", "invalid type: integer `5`, expected struct Install at line 1 column 1"},
    {"string for record", R"("x")", "invalid type: string \"x\", expected struct Install at line 1 column 3"},
    {"null for record", "null", "invalid type: null, expected struct Install at line 1 column 4"},
    {"wrong type in array", R"(["1","Msi","2",3])",
     "invalid type: string \"2\", expected u32 at line 1 column 14"},
    {"map where a list is expected", R"(["1","Msi",2,3,{}])",
     "invalid type: map, expected a sequence at line 1 column 15"},
    {"list where a string is expected", R"([[],"Msi",2,3])",
     "invalid type: sequence, expected a string at line 1 column 1"},
    {"bool where a string is expected", R"([true,"Msi",2,3])",
     "invalid type: boolean `true`, expected a string at line 1 column 5"},
    {"error inside a nested list", R"(["1","Msi",2,3,["a",1]])",
     "invalid type: integer `1`, expected a string at line 1 column 21"},
    {"the first fault in document order wins", R"({"count":-1,"count":2})",
     "invalid value: integer `-1`, expected u32 at line 1 column 11"},
};

TEST(JsonRecord, RefusesMalformedRecordsWithPosition) {
  for (const BadRecord& bad : kBadRecords) EXPECT_EQ(error_of(bad.text), bad.error) << bad.name;
}

TEST(JsonRecord, UnknownFieldsCanBeDenied) {
  Install out;
  const std::array<Field, 1> fields{{
      {"version", Presence::Required, [&](const Value& v) { return assign(out.version, read_string(v)); }},
  }};
  const auto value = parse(R"({"version":"1","other":2})");
  ASSERT_TRUE(value.has_value());
  // The same parsed value is read twice with the same table, so only deny_unknown_fields can
  // account for the different results.
  const auto denied = read_record(*value, {.name = "struct V", .deny_unknown_fields = true}, fields);
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().message, "unknown field `other`, expected `version`");
  EXPECT_TRUE(read_record(*value, {.name = "struct V"}, fields).has_value());
}

TEST(JsonValue, IntegersAreExactAndInRange) {
  struct Case {
    std::string_view text;
    std::string_view expected;  // the value as read, or the error message
  };
  // Returns the number as decimal text or the bare message, so one expected string covers both
  // outcomes. The reader is a generic parameter because the integer readers return different
  // types.
  auto run = [](std::string_view text, auto read) -> std::string {
    const auto result = read_document(text, read);
    if (!result) return result.error().message;
    return std::to_string(*result);
  };
  // The written form decides the kind of number: 1e2 and 2.0 are whole but count as floating
  // point. An integer too large for 64 bits does too, so 18446744073709551616 is an invalid type,
  // while -1 is an integer with an invalid value.
  const Case u64_cases[] = {
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"1.5", "invalid type: floating point `1.5`, expected u64"},
      {"1e2", "invalid type: floating point `100.0`, expected u64"},
      {"2.0", "invalid type: floating point `2.0`, expected u64"},
      {"18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {"\"5\"", "invalid type: string \"5\", expected u64"},
  };
  for (const Case& c : u64_cases) EXPECT_EQ(run(c.text, read_u64), c.expected) << c.text;
  // 9223372036854775808 still fits an unsigned 64-bit integer and is reported as an integer out of
  // range. One below the lowest i64 fits no 64-bit type and is reported as floating point.
  const Case i64_cases[] = {
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"-9223372036854775809", "invalid type: floating point `-9223372036854776000.0`, expected i64"},
  };
  for (const Case& c : i64_cases) EXPECT_EQ(run(c.text, read_i64), c.expected) << c.text;
  const Case u32_cases[] = {
      {"4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& c : u32_cases) EXPECT_EQ(run(c.text, read_u32), c.expected) << c.text;
  // Both values just outside this range fit in 64 bits, so each is an integer with an invalid
  // value, unlike the lower i64 case above.
  const Case i32_cases[] = {
      {"-2147483648", "-2147483648"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
  };
  for (const Case& c : i32_cases) EXPECT_EQ(run(c.text, read_i32), c.expected) << c.text;
}

TEST(JsonValue, DescribesStringsWithEscapes) {
  // The raw literal passes the escapes on to the parser. They are decoded first and then written
  // anew for the message, which is why the control character comes back in braces.
  const auto result = read_document(R"("a\"b\\c\nd\u0001")", read_bool);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, R"(invalid type: string "a\"b\\c\nd\u{1}", expected a boolean)");
}

TEST(JsonValue, MapKeepsTheLaterOfRepeatedKeys) {
  std::map<std::string, std::int64_t> map;
  const auto value = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(value.has_value());
  // The callback runs for each member in document order, and map[key] finds the existing entry on
  // a repeat: b is first 1, then 3.
  const auto result =
      read_map(*value, [&](const std::string& key, const Value& v) { return assign(map[key], read_i64(v)); });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(map, (std::map<std::string, std::int64_t>{{"a", 2}, {"b", 3}}));
  // A default-built Value is null, so the refusal can be checked without parsing a document.
  EXPECT_EQ(
      read_map(Value(), [](const std::string&, const Value&) { return Result<void>{}; }).error().message,
      "invalid type: null, expected a map");
}

// read_keyed_map builds the map itself and applies one reader to each value. The lambda binds that
// reader, because read_document calls its reader with the value alone.
TEST(JsonValue, KeyedMapKeepsTheLaterOfRepeatedKeys) {
  const auto map =
      read_document(R"({"b":1,"a":2,"b":3})", [](const Value& v) { return read_keyed_map(v, read_i64); });
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, (std::map<std::string, std::int64_t>{{"a", 2}, {"b", 3}}));
  const auto bad =
      read_document(R"({"a":1,"b":"x"})", [](const Value& v) { return read_keyed_map(v, read_i64); });
  ASSERT_FALSE(bad.has_value());
  // One bad value fails the whole map, although a was already readable; column 14 is the end of
  // "x".
  EXPECT_EQ(bad.error().to_string(), R"(invalid type: string "x", expected i64 at line 1 column 14)");
  EXPECT_EQ(read_keyed_map(Value(), read_i64).error().message, "invalid type: null, expected a map");
}

TEST(JsonValue, UnknownVariantListsTheNames) {
  const auto value = parse(R"("msi")");
  ASSERT_TRUE(value.has_value());
  const std::array<std::string_view, 3> names{"Msi", "Dmg", "Deb"};
  EXPECT_EQ(unknown_variant(*value, "msi", names).message,
            "unknown variant `msi`, expected one of `Msi`, `Dmg`, `Deb`");
  // With a single name the message drops the words "one of".
  EXPECT_EQ(unknown_variant(*value, "msi", std::span(names).first(1)).message,
            "unknown variant `msi`, expected `Msi`");
  // The offset is the end of the refused value: the text "msi" is five characters long with its
  // quotes.
  EXPECT_EQ(unknown_variant(*value, "msi", names).offset, 5u);
}

}  // namespace
}  // namespace vakro::json
