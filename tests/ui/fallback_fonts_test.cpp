/*
 * Checks how fallback fonts for Arabic, Chinese and Japanese are found, loaded and replaced when
 * their files change. Small test fonts are copied into a temporary folder under the file names the
 * lookups know, and a made-up environment points the search there. A found font is a record whose
 * load() gives the bytes to draw with. Tests of a changed file keep one order: find the font, give
 * its bytes back, change the file, then load again. Log captures start just before the step under
 * test, so they hold only its records.
 */
#include "ui/toolkit/fallback_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <fmt/format.h>

#include "base/log.h"
#include "support/temporary_folder.h"
#include "ui/font_test_files.h"
#include "ui/toolkit/builtin_fonts.h"

namespace vakro::ui {
namespace {

using test::test_font;
using test::test_font_bytes;

// The map is moved into the closure, so the lookup stays valid after the caller's arguments are
// gone. A name not in the map gives nullopt, which is different from a name set to an empty value.
platform::EnvironmentLookup environment_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Returns a reference, so there is no null to hand back and ASSERT can't be used here. An unknown
// code ends the whole test program instead of failing one test.
const text::Language& language(std::string_view code) {
  const text::Language* row = text::language_by_code(code);
  if (row == nullptr) std::abort();
  return *row;
}

TEST(ArabicFallback, WindowsCandidatesOnlyUnderAnAbsoluteWindowsFolder) {
  const auto under_root = arabic_candidates(environment_of({{"SystemRoot", "/stand-in/windows"}}));
  ASSERT_GE(under_root.size(), 2u);
  // The two Windows files come first, ahead of the system paths, when SystemRoot is absolute.
  EXPECT_EQ(under_root[0], "/stand-in/windows/Fonts/tahoma.ttf");
  EXPECT_EQ(under_root[1], "/stand-in/windows/Fonts/segoeui.ttf");
  // A Windows path, or none, never becomes a path under the working folder.
  for (const auto& environment : {environment_of({}), environment_of({{"SystemRoot", "C:\\Windows"}})}) {
    // On the systems these paths belong to, "C:\Windows" has no leading slash and counts as
    // relative. It therefore gives the same five candidates as no SystemRoot at all, starting with
    // the Noto font.
    const auto paths = arabic_candidates(environment);
    ASSERT_EQ(paths.size(), 5u);
    for (const auto& path : paths) EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(paths[0], "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf");
  }
}

TEST(ArabicFallback, FirstFaceCoveringArabicWins) {
  test_support::TemporaryFolder folder;
  // A folder with a font's name: it exists, so a check for existence alone would not rule it out.
  std::filesystem::create_directory(folder.path() / "a-folder.ttf");
  const log::Capture capture;
  // The first four candidates each fail in their own way: no file, a folder, bytes that are no
  // font, and a font judged not to cover Arabic. The collection wins with its second face. The
  // plain Arabic font after it would also do, and shows that the search stops at the first match.
  const auto font = find_arabic_fallback_font({
      folder.path() / "missing.ttf",
      folder.path() / "a-folder.ttf",
      folder.write("not-a-font.ttf", "hello"),
      test_font("arabic-without-0649.ttf"),
      test_font("latin-then-arabic.ttc"),
      test_font("arabic.ttf"),
  });
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->origin, test_font("latin-then-arabic.ttc").string());
  EXPECT_EQ(font->face_index, 1u);
  // Loading gives the whole collection's bytes, not one face cut out of it, so face_index must
  // travel with them.
  EXPECT_EQ(font->load()->bytes.size(), test_font_bytes("latin-then-arabic.ttc").size());
  EXPECT_TRUE(font->variations.empty());
  EXPECT_EQ(font->tweak, FontTweak{});
  // Passing over an unusable candidate is silent; none of the four leaves a record.
  EXPECT_TRUE(capture.records().empty());
}

TEST(ArabicFallback, NoCandidateNoFontNoRecord) {
  test_support::TemporaryFolder folder;
  const log::Capture capture;
  EXPECT_FALSE(find_arabic_fallback_font({folder.path() / "none.ttf"}).has_value());
  EXPECT_TRUE(capture.records().empty());
}

TEST(ArabicFallback, NotoSansArabicFromTheSystem) {
  const auto candidates = arabic_candidates(environment_of({}));
  // Depends on the machine: without the font package the test is skipped, not failed.
  if (!std::filesystem::exists(candidates[0])) GTEST_SKIP() << "fonts-noto-core is not installed";
  const auto font = find_arabic_fallback_font(candidates);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(std::filesystem::path(font->origin).filename(), "NotoSansArabic-Regular.ttf");
  EXPECT_EQ(font->face_index, 0u);
}

// The bold is its regular's sibling, known by the family's file names, or a
// face of the same collection; a file that is not bold gives none.
TEST(ArabicBold, TheRegularsSiblingOrItsCollectionsBoldFace) {
  test_support::TemporaryFolder folder;
  // Writes a test font under a name of the caller's choice and returns its path. Name and content
  // are independent, which lets a test give a bold's name to a font of regular weight.
  const auto place = [&](const char* name, const char* test_file) {
    const auto bytes = test_font_bytes(test_file);
    return folder.write(name, std::string(bytes.begin(), bytes.end()));
  };
  // The bytes are the same for every path. Only the origin differs, so it alone tells the lookup
  // which family and folder to look in.
  const auto regular = [](const std::filesystem::path& path) {
    return FontRecord::owned(test_font_bytes("arabic.ttf"), path.string());
  };
  const log::Capture capture;

  // The lookup must run once before the bold file is written, or the case without a sibling would
  // not be tested.
  const auto noto = place("NotoSansArabic-Regular.ttf", "arabic.ttf");
  EXPECT_FALSE(find_arabic_bold_font(regular(noto)).has_value());  // no sibling yet
  const auto noto_bold = place("NotoSansArabic-Bold.ttf", "arabic-bold.ttf");
  auto bold = find_arabic_bold_font(regular(noto));
  ASSERT_TRUE(bold.has_value());
  EXPECT_EQ(bold->origin, noto_bold.string());
  EXPECT_EQ(bold->face_index, 0u);
  EXPECT_EQ(bold->load()->bytes.size(), test_font_bytes("arabic-bold.ttf").size());

  // A sibling of regular weight is no bold.
  const auto dejavu = place("DejaVuSans.ttf", "arabic.ttf");
  // The name is right but the content is the regular font, so the lookup has to check the weight
  // inside the file.
  place("DejaVuSans-Bold.ttf", "arabic.ttf");
  EXPECT_FALSE(find_arabic_bold_font(regular(dejavu)).has_value());

  // No file is written at this origin, so the bold face can only come from the bytes the record
  // already holds.
  const FontRecord collection = FontRecord::owned(test_font_bytes("arabic-regular-and-bold.ttc"),
                                                  (folder.path() / "Al Nile.ttc").string());
  bold = find_arabic_bold_font(collection);
  ASSERT_TRUE(bold.has_value());
  EXPECT_EQ(bold->face_index, 1u);
  EXPECT_EQ(bold->bytes.data(), collection.bytes.data());  // the same bytes, not read again

  // A file the family names no bold for, and a built-in font, have none.
  EXPECT_FALSE(find_arabic_bold_font(regular(place("other.ttf", "arabic-bold.ttf"))).has_value());
  // Kept in a variable so that the bytes outlive the record that borrows them.
  const std::vector<std::uint8_t> built_in = test_font_bytes("arabic.ttf");
  EXPECT_FALSE(find_arabic_bold_font(FontRecord::borrowed(built_in)).has_value());
  EXPECT_TRUE(capture.records().empty());
}

TEST(ArabicBold, NotoSansArabicBoldFromTheSystem) {
  const auto candidates = arabic_candidates(environment_of({}));
  if (!std::filesystem::exists(candidates[0])) GTEST_SKIP() << "fonts-noto-core is not installed";
  const auto regular = find_arabic_fallback_font(candidates);
  ASSERT_TRUE(regular.has_value());
  const auto bold = find_arabic_bold_font(*regular);
  ASSERT_TRUE(bold.has_value());
  EXPECT_EQ(std::filesystem::path(bold->origin).filename(), "NotoSansArabic-Bold.ttf");
}

// The bold's file cut short once its bytes were given back: the families
// that drew with it draw with the regular.
TEST(ArabicBold, ThatNoLongerServesGivesWayToTheRegular) {
  test_support::TemporaryFolder folder;
  const auto place = [&](const char* name, const char* test_file) {
    const auto bytes = test_font_bytes(test_file);
    return folder.write(name, std::string(bytes.begin(), bytes.end()));
  };
  const auto regular_file = place("NotoSansArabic-Regular.ttf", "arabic.ttf");
  const auto bold_file = place("NotoSansArabic-Bold.ttf", "arabic-bold.ttf");
  const auto regular = find_arabic_fallback_font({regular_file});
  ASSERT_TRUE(regular.has_value());
  const auto bold = find_arabic_bold_font(*regular);
  ASSERT_TRUE(bold.has_value());
  // The bytes must be given back before the file is cut. While they are still held, load() would
  // have no need to go back to the file, and the change would go unnoticed.
  bold->source->give_back();
  std::filesystem::resize_file(bold_file, 0);
  const log::Capture capture;
  const auto drawn = bold->load();
  ASSERT_TRUE(drawn.has_value());
  // load() was called on the bold's record but answers with the regular's. Callers must take
  // origin and face from the record they get back, not from the one they asked.
  EXPECT_EQ(drawn->origin, regular_file.string());
  EXPECT_TRUE(capture.contains(
      log::Level::Warn, kCjkFontTarget,
      fmt::format("{} changed and can no longer be drawn from: it is empty", bold_file.string())));
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kCjkFontTarget, "bold Arabic text uses the regular Arabic font"));
  // The source still counts as available, since it now has the regular to serve.
  EXPECT_TRUE(bold->source->available());
}

// A font of the toolkit's own (DejaVu Sans) that no longer serves is left
// out, said once.
TEST(ToolkitFont, ThatNoLongerServesIsLeftOut) {
  test_support::TemporaryFolder folder;
  const auto bytes = test_font_bytes("arabic.ttf");
  const auto path = folder.write("DejaVuSans.ttf", std::string(bytes.begin(), bytes.end()));
  // Junk is refused when first read. The rest of the test covers the other case, a file that was a
  // good font when read and turns to junk later.
  EXPECT_FALSE(read_font(folder.write("junk.ttf", "junk")).has_value());
  const auto font = read_font(path);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->load()->bytes.size(), bytes.size());
  font->source->give_back();
  folder.write("DejaVuSans.ttf", "junk");
  const log::Capture capture;
  // Loaded twice on purpose: both calls give nothing, but the failure is logged the first time
  // only, hence the single record below.
  EXPECT_FALSE(font->load().has_value());
  EXPECT_FALSE(font->load().has_value());
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "vakro::ui::fonts");
  EXPECT_TRUE(records[0].message.starts_with(path.string() + " changed and can no longer be drawn from: "))
      << records[0].message;
}

TEST(VerticalMetrics, InterUsesItsTypographicMetrics) {
  const auto [ascent, height] = vertical_metrics(builtin_font_bytes(BuiltinFont::Inter), 0);
  // Exact comparison is sound here because both values are whole fractions of 2048: 1984/2048 is
  // 0.96875 and 2478/2048 is 1.2099609375.
  EXPECT_EQ(ascent, 0.96875f);
  EXPECT_EQ(height, 1.2099609375f);
  // Bytes that can't be parsed give a pair of zeros, not an error, so a caller that divides by the
  // height has to check it first.
  EXPECT_EQ(vertical_metrics(std::vector<std::uint8_t>{1, 2, 3}, 0), (std::pair{0.0f, 0.0f}));
}

TEST(FaceChoice, LaterRegularBeatsEarlierMatchIgnoringCase) {
  EXPECT_EQ(choose_face(test_font_bytes("yahei.ttc"), "Microsoft YaHei"), 2u);
  EXPECT_EQ(choose_face(test_font_bytes("simsun.ttc"), "simsun"), 0u);  // no Regular: the first match
  // With no face of that family the answer is nullopt. Face 0 is not a default, so a caller can
  // tell "not here" from "the first face".
  EXPECT_EQ(choose_face(test_font_bytes("yahei.ttc"), "SimSun"), std::nullopt);
}

// Gives each test its own temporary folder that plays the Windows folder, with an empty Fonts
// folder inside. Tests put files there under the names the search expects, then ask a cache for a
// language's font.
class CjkSearch : public ::testing::Test {
 protected:
  CjkSearch() { std::filesystem::create_directories(fonts()); }
  std::filesystem::path fonts() const { return root_.path() / "Fonts"; }
  // A copy of the test collection padded with zeros (a sparse tail) to `size` bytes.
  std::filesystem::path place(const char* file, const char* test_file, std::size_t size) const {
    const auto path = fonts() / file;
    // Overwriting lets a test place the same name twice. The size given must not be below the test
    // file's own, or the resize would cut the font instead of padding it.
    std::filesystem::copy_file(test_font(test_file), path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path, size);
    return path;
  }
  // Each call makes a new cache that remembers nothing, so a test of remembered results must keep
  // one and ask it again. With no system font lookup and fontconfig off, the fonts installed on
  // the machine can't change the outcome.
  CjkFontCache cache() const {
    return CjkFontCache({.environment = environment_of({{"SystemRoot", root_.path().string()}}),
                         .system_font_files = {},
                         .ask_fontconfig = false});
  }
  test_support::TemporaryFolder root_;
};

TEST_F(CjkSearch, ReadsUpToTheCapExactly) {
  // The cap itself is still allowed: a file of 104857600 bytes (100 MiB) is read whole, padding
  // included, and one byte more is refused in the next test.
  const auto path = place("msyh.ttc", "yahei.ttc", kMaxFontFileBytes);
  auto search = cache();
  const log::Capture capture;
  const auto font = search.font_for(language("zh-CN"));
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->load()->bytes.size(), kMaxFontFileBytes);
  EXPECT_EQ(font->face_index, 2u);
  EXPECT_EQ(font->variations, (std::vector<Variation>{{{'w', 'g', 'h', 't'}, 400.0f}}));
  // Test faces: line height 1.0 against Inter's 1.2099609375. The atlas
  // shares the family's baseline, so the ascents take no part.
  EXPECT_FLOAT_EQ(font->tweak.y_offset_factor, (1.0f - 1.2099609375f) / 2);
  EXPECT_TRUE(
      capture.contains(log::Level::Info, kCjkFontTarget,
                       fmt::format("Chinese text uses Microsoft YaHei from {} (face 2)", path.string())));
}

TEST_F(CjkSearch, OneByteOverTheCapMovesOn) {
  const auto big = place("msyh.ttc", "yahei.ttc", kMaxFontFileBytes + 1);
  place("simsun.ttc", "simsun.ttc", 4096);
  auto search = cache();
  const log::Capture capture;
  const auto font = search.font_for(language("zh-CN"));
  ASSERT_TRUE(font.has_value());
  // The size tells which file won: 4096 bytes is the SimSun file placed above.
  EXPECT_EQ(font->load()->bytes.size(), 4096u);
  EXPECT_TRUE(
      capture.contains(log::Level::Warn, kCjkFontTarget,
                       fmt::format("{} is too large to load as a font (104857601 bytes)", big.string())));
}

TEST_F(CjkSearch, SecondCallReadsNothingAndLogsNothing) {
  place("YuGothR.ttc", "yahei.ttc", 4096);  // no Yu Gothic inside
  auto search = cache();
  {
    // This capture ends with the block, so the one for the second call starts empty.
    const log::Capture capture;
    EXPECT_FALSE(search.font_for(language("ja")).has_value());
    EXPECT_TRUE(capture.contains(log::Level::Debug, kCjkFontTarget, "no Yu Gothic face in"));
    EXPECT_TRUE(capture.contains(
        log::Level::Warn, kCjkFontTarget,
        "no Japanese font found on this system (looked for Hiragino Sans, Yu Gothic, Meiryo, MS Gothic, "
        "Noto Sans CJK JP, Noto Sans JP, IPAGothic and TakaoGothic)"));
  }
  place("YuGothR.ttc", "yahei.ttc", 4096);
  // A new candidate appears after the failed search. The empty log below shows that the failure is
  // remembered too: a fresh search would at least say again whether it found a font.
  std::filesystem::copy_file(test_font("simsun.ttc"), fonts() / "meiryo.ttc");
  const log::Capture capture;
  EXPECT_FALSE(search.font_for(language("ja")).has_value());
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(CjkSearch, LanguageWithoutCjkScriptReadsAndLogsNothing) {
  place("msyh.ttc", "yahei.ttc", 4096);
  auto search = cache();
  const log::Capture capture;
  // The Chinese font placed above would be usable, but German needs no such script, so the search
  // isn't started and nothing is reported as missing.
  EXPECT_FALSE(search.font_for(language("de")).has_value());
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(CjkSearch, ChineseAndJapaneseShareOneReadOfTheirCollection) {
  const auto path = place("noto-cjk.ttc", "noto-cjk.ttc", 8192);
  // The lookup returns the same collection whatever family it is asked for, and the empty
  // environment adds no Windows files. The lambda holds `path` by reference, so `path` has to
  // outlive the cache.
  CjkFontCache search({.environment = environment_of({}),
                       .system_font_files = [&](std::string_view) { return std::vector{path}; },
                       .ask_fontconfig = true});
  const auto chinese = search.font_for(language("zh-CN"));
  std::filesystem::remove(path);  // found and read once: the second script needs no file
  const auto japanese = search.font_for(language("ja"));
  ASSERT_TRUE(chinese.has_value());
  ASSERT_TRUE(japanese.has_value());
  // One file, two faces: each script picks its own face by family name.
  EXPECT_EQ(chinese->face_index, 1u);
  EXPECT_EQ(japanese->face_index, 0u);
  // Equal pointers, not just equal content, show that both records use one buffer.
  EXPECT_EQ(chinese->load()->bytes.data(), japanese->load()->bytes.data());
}

// The Chinese collection cut short once its bytes were given back: the
// search goes on to the next candidate; that one gone too, there is no
// Chinese font, and the interface shows in English as when none was found.
TEST_F(CjkSearch, AChangedCollectionGivesWayToTheNextThenToNone) {
  const auto yahei = fonts() / "msyh.ttc";
  // Copied at its real size instead of through place(). Halving a padded copy might remove only
  // the zeros at its end and leave the font whole.
  std::filesystem::copy_file(test_font("yahei.ttc"), yahei);
  const auto simsun = place("simsun.ttc", "simsun.ttc", 4096);
  auto search = cache();
  const auto font = search.font_for(language("zh-CN"));
  ASSERT_TRUE(font.has_value());
  ASSERT_EQ(font->origin, yahei.string());
  font->source->give_back();
  std::filesystem::resize_file(yahei, std::filesystem::file_size(yahei) / 2);
  {
    const log::Capture capture;
    // The old YaHei record itself now gives SimSun, so whoever holds it needs no new search.
    const auto now = font->load();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->origin, simsun.string());
    EXPECT_EQ(now->face_index, 0u);
    // Only the start of the message is checked; the reason that follows it is left open.
    EXPECT_TRUE(capture.contains(log::Level::Warn, kCjkFontTarget,
                                 fmt::format("{} changed and can no longer be drawn from", yahei.string())));
    EXPECT_TRUE(capture.contains(log::Level::Info, kCjkFontTarget,
                                 fmt::format("Chinese text uses SimSun from {} (face 0)", simsun.string())));
    // The cache must agree with the record: it still has a Chinese font to offer after the switch.
    EXPECT_TRUE(search.font_for(language("zh-CN")).has_value());
  }
  // The same source is used again, although it now serves SimSun. As before, the bytes go back
  // first, so that the next load has to read the removed file.
  font->source->give_back();
  std::filesystem::remove(simsun);
  const log::Capture capture;
  EXPECT_FALSE(font->load().has_value());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kCjkFontTarget,
                               fmt::format("couldn't read {}: No such file or directory", simsun.string())));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kCjkFontTarget,
                               "no Chinese font found on this system (looked for PingFang SC"));
  // Once the last candidate is gone, the cache too reports no Chinese font, not just the record
  // held from before.
  EXPECT_FALSE(search.font_for(language("zh-CN")).has_value());
}

TEST_F(CjkSearch, FontconfigFamiliesFollowTheWindowsFiles) {
  CjkFontCache search({.environment = environment_of({}),
                       .system_font_files =
                           [](std::string_view family) {
                             return std::vector<std::filesystem::path>{std::string("/fc/") +
                                                                       std::string(family)};
                           },
                       .ask_fontconfig = true});
  const auto list = search.candidates(text::CjkScript::Japanese);
  // The fake has a file for any family it is asked about, yet a single candidate comes back: the
  // families after the first one with a file are not added.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, "/fc/Noto Sans CJK JP");
  EXPECT_EQ(list[0].family, "Noto Sans CJK JP");
  // Nothing was placed in the Fonts folder, so these paths are listed without checking that the
  // files exist. Whether a file is there shows only when the search reads it.
  const auto chinese = cache().candidates(text::CjkScript::Chinese);
  ASSERT_EQ(chinese.size(), 2u);
  EXPECT_EQ(chinese[0].path, fonts() / "msyh.ttc");
  EXPECT_EQ(chinese[1].path, fonts() / "simsun.ttc");
}

}  // namespace
}  // namespace vakro::ui
