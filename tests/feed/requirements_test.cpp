/*
 * Checks how system requirements are read from JSON and when two of them count as equal. The local
 * read() turns a decoding error into an empty optional, which keeps a refused text apart from a
 * valid one that sets nothing. One table pairs accepted texts with their values, another lists
 * texts that must be refused, and the last test pins down equality.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/json_decode.h"
#include "feed/requirements.h"

namespace vakro::feed {
namespace {

std::optional<Requirements> read(std::string_view text) {
  auto result = json::read_document(text, read_requirements);
  if (!result) return std::nullopt;
  return *result;
}

TEST(Requirements, ReadsBothFormsWithTheirDefaults) {
  const Requirements full{
      .min_os = MinOs{.windows_build = 19045, .macos = "13.0", .glibc = std::nullopt},
      .ram_mb = 8192,
      .disk_mb = 2048,
      .cpu_features = {"avx2", "fma"},
      .gpu = GpuNeed::Recommended,
  };
  struct Row {
    std::string_view name;
    std::string_view json;
    Requirements expected;
  };
  // "{}" and nulls give the defaults, but an empty min_os object is present and differs from none.
  // The unknown key "x" appears twice without counting as a duplicate. The array form gives the
  // five values by position.
  const Row rows[] = {
      {"empty object", "{}", Requirements{}},
      {"nulls are absent", R"({"min_os":null,"ram_mb":null,"disk_mb":null,"gpu":null})", Requirements{}},
      {"empty min_os", R"({"min_os":{}})", Requirements{.min_os = MinOs{}}},
      {"full object, any order, unknown keys skipped",
       R"({"gpu":"recommended","x":1,"cpu_features":["avx2","fma"],"disk_mb":2048,"ram_mb":8192,
           "min_os":{"glibc":null,"macos":"13.0","windows_build":19045,"linux":"6"},"x":[2]})",
       full},
      {"array form", R"([[19045,"13.0",null],8192,2048,["avx2","fma"],"recommended"])", full},
      {"gpu as an object", R"({"gpu":{"required":null}})", Requirements{.gpu = GpuNeed::Required}},
      {"gpu none is not absent", R"({"gpu":"none"})", Requirements{.gpu = GpuNeed::None}},
  };
  // The optional is compared directly with the value, so a text that fails to read fails its row
  // without being dereferenced.
  for (const Row& row : rows) EXPECT_EQ(read(row.json), row.expected) << row.name;
}

TEST(Requirements, RefusesMalformedValues) {
  struct Row {
    std::string_view name;
    std::string_view json;
  };
  // Unlike the other fields, cpu_features does not accept null. The two oversized numbers are 2^64
  // and 2^32, each one more than its field can hold. A known key given twice is refused even when
  // both values agree, and an array needs exactly five elements.
  const Row rows[] = {
      {"cpu_features null", R"({"cpu_features":null})"},
      {"gpu with a capital letter", R"({"gpu":"Required"})"},
      {"gpu unknown", R"({"gpu":"optional"})"},
      {"gpu object with a value", R"({"gpu":{"required":1}})"},
      {"gpu object with two keys", R"({"gpu":{"required":null,"none":null}})"},
      {"gpu empty object", R"({"gpu":{}})"},
      {"negative ram", R"({"ram_mb":-1})"},
      {"fractional ram", R"({"ram_mb":1.5})"},
      {"ram with an exponent", R"({"ram_mb":1e3})"},
      {"ram beyond 64 bits", R"({"ram_mb":18446744073709551616})"},
      {"windows build beyond 32 bits", R"({"min_os":{"windows_build":4294967296}})"},
      {"key given twice", R"({"ram_mb":1,"ram_mb":1})"},
      {"array of four", R"([null,null,null,[]])"},
      {"array of six", R"([null,null,null,[],null,null])"},
      {"a string", R"("none")"},
  };
  for (const Row& row : rows) EXPECT_FALSE(read(row.json).has_value()) << row.name;
}

// No requirements at all differs from requirements that are all default, and a GPU need of None
// differs from an unset one. Features compare as an ordered, case-sensitive list.
TEST(Requirements, EqualityCountsAbsenceOrderAndCase) {
  const std::optional<Requirements> absent;
  const std::optional<Requirements> empty = Requirements{};
  const auto features = [](std::vector<std::string> names) {
    return std::optional<Requirements>(Requirements{.cpu_features = std::move(names)});
  };
  EXPECT_EQ(absent, std::optional<Requirements>());
  EXPECT_NE(absent, empty);
  EXPECT_EQ(features({"avx2", "fma"}), features({"avx2", "fma"}));
  EXPECT_NE(features({"avx2", "fma"}), features({"fma", "avx2"}));
  EXPECT_NE(features({"avx2", "fma"}), features({"AVX2", "fma"}));
  EXPECT_NE(Requirements{.min_os = MinOs{}}, Requirements{});
  EXPECT_NE(Requirements{.gpu = GpuNeed::None}, Requirements{});
}

}  // namespace
}  // namespace vakro::feed
