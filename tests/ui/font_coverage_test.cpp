/*
 * Runs scan_font_coverage over small font files and hand-built byte vectors and checks what comes
 * back: a list of faces on success, an error otherwise. Well-formed inputs go through
 * test_font_bytes, and the path passed beside them is expected back in source_path. Broken
 * collections come from collection_header instead, so no damaged file is needed on disk. The last
 * test pins the size of each script's sample table, on which coverage is decided.
 */
#include "ui/toolkit/font_coverage.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ui/font_test_files.h"

namespace vakro::ui {
namespace {

using test::test_font;
using test::test_font_bytes;

TEST(FontCoverage, SingleFontIsOneFaceWithItsScriptsAndNames) {
  const auto bytes = test_font_bytes("arabic.ttf");
  const auto faces = scan_font_coverage(bytes, test_font("arabic.ttf"));
  ASSERT_TRUE(faces.has_value()) << faces.error();
  ASSERT_EQ(faces->size(), 1u);
  const FontFaceInfo& face = faces->front();
  EXPECT_EQ(face.face_index, 0u);
  EXPECT_EQ(face.family, "Test Arabic");
  EXPECT_EQ(face.style, "Regular");
  EXPECT_EQ(face.source_path, test_font("arabic.ttf"));
  EXPECT_EQ(face.scripts, (std::vector{CoverageScript::Latin, CoverageScript::Arabic}));
  EXPECT_EQ(face.weight, 400);
  EXPECT_FALSE(face.italic);
}

// A script is listed only when its whole sample set is mapped, so a single gap drops Arabic while
// Latin stays.
TEST(FontCoverage, OneMissingSampleLosesTheScript) {
  const auto faces = scan_font_coverage(test_font_bytes("arabic-without-0649.ttf"));
  ASSERT_TRUE(faces.has_value());
  EXPECT_EQ(faces->front().scripts, std::vector{CoverageScript::Latin});
}

// Covering no script is a successful scan with an empty list, not an error.
TEST(FontCoverage, SymbolMapCoversNothing) {
  const auto faces = scan_font_coverage(test_font_bytes("symbol.ttf"));
  ASSERT_TRUE(faces.has_value());
  EXPECT_TRUE(faces->front().scripts.empty());
}

TEST(FontCoverage, FaceWithoutNamesIsUnknownRegular) {
  for (const char* file : {"nameless.ttf", "blank-family.ttf"}) {
    const auto faces = scan_font_coverage(test_font_bytes(file));
    ASSERT_TRUE(faces.has_value()) << file;
    EXPECT_EQ(faces->front().family, "Unknown") << file;
    EXPECT_EQ(faces->front().style, "Regular") << file;
    if (std::string_view(file) == "nameless.ttf") {
      EXPECT_EQ(faces->front().full_name, "Unknown Regular");
    }
  }
}

TEST(FontCoverage, CollectionFacesComeInOrder) {
  const auto faces = scan_font_coverage(test_font_bytes("latin-then-arabic.ttc"), test_font("x.ttc"));
  ASSERT_TRUE(faces.has_value());
  ASSERT_EQ(faces->size(), 2u);
  EXPECT_EQ((*faces)[0].face_index, 0u);
  EXPECT_FALSE((*faces)[0].covers(CoverageScript::Arabic));
  EXPECT_EQ((*faces)[1].face_index, 1u);
  EXPECT_TRUE((*faces)[1].covers(CoverageScript::Arabic));
  EXPECT_EQ((*faces)[1].source_path, test_font("x.ttc"));
}

// Returns size bytes, zero after a 12-byte head: the ttcf tag, version 1.0 and the face count,
// high byte first. The size must be at least 12, since the copy does not check it.
std::vector<std::uint8_t> collection_header(std::uint32_t faces, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  const std::uint8_t head[] = {'t',
                               't',
                               'c',
                               'f',
                               0,
                               1,
                               0,
                               0,
                               std::uint8_t(faces >> 24),
                               std::uint8_t(faces >> 16),
                               std::uint8_t(faces >> 8),
                               std::uint8_t(faces)};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  return bytes;
}

TEST(FontCoverage, BrokenCollectionsFail) {
  // Ten bytes end halfway through the four-byte face count.
  const std::vector<std::uint8_t> short_file{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(scan_font_coverage(short_file).has_value());

  const auto none = scan_font_coverage(collection_header(0, 64));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "");
}

TEST(FontCoverage, DeclaredFaceCountIsCappedByTheFile) {
  // Four billion faces declared in 4 KiB: only the offsets that fit are tried.
  const auto started = std::chrono::steady_clock::now();
  // After the 12-byte head, 4096 bytes leave room for (4096 - 12) / 4 = 1021 offsets, all of them
  // zero here.
  EXPECT_FALSE(scan_font_coverage(collection_header(0xFFFFFFFF, 4096)).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(FontCoverage, SampleCountsMatchTheTable) {
  // Indexed by the numeric value of CoverageScript, so the order must follow the enum, and a new
  // script needs its count here and in the total.
  const std::size_t counts[] = {52, 36, 27, 49, 64, 38, 33, 53, 32, 30, 46, 16, 56, 17};
  std::size_t total = 0;
  for (std::size_t id = 0; id < kCoverageScriptCount; ++id) {
    EXPECT_EQ(script_samples(static_cast<CoverageScript>(id)).size(), counts[id]) << id;
    total += counts[id];
  }
  EXPECT_EQ(total, 549u);
}

}  // namespace
}  // namespace vakro::ui
