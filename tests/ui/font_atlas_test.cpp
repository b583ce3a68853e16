#include "ui/toolkit/font_atlas.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/unicode.h"
#include "support/ink.h"
#include "support/temporary_folder.h"
#include "text/bidi/arabic_shaping.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/font_test_files.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/freetype_face.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/text_layout.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui {
namespace {

using namespace std::chrono_literals;

const FontId kBody{14.0f, FontFamily::proportional()};

FontRecord test_record(const char* name) {
  return FontRecord::owned(test::test_font_bytes(name), name);
}

// Printable ASCII and `more`, in every font.
GlyphNeeds shared_needs(std::u32string more) {
  GlyphNeeds needs;
  for (char32_t c = 0x20; c < 0x7F; ++c) needs.add_shared(c);
  for (const char32_t c : more) needs.add_shared(c);
  return needs;
}

float ink_height(const ImFont* font, char32_t c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
  return glyph == nullptr ? 0.0f : glyph->Y1 - glyph->Y0;
}

// Runs passes until `done` holds; false after a minute.
template <typename Done>
bool pass_until(HeadlessDriver& driver, const std::function<void(Ui&)>& draw, Done done) {
  for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    driver.run(draw);
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// ---- fallback glyphs at the size of the Latin text ----

// How tall the outline of `c` is in the font's ems, from its lowest point
// to its highest.
float outline_height(const FontRecord& record, char32_t c) {
  const std::optional<FontBytes> bytes = record.load();
  if (!bytes) return 0;
  const auto face = FreeTypeFace::open(bytes->bytes, bytes->face_index);
  if (!face) return 0;
  const auto [top, bottom] = face->outline_extent(c, c);
  return top - bottom;
}

FallbackFonts machine_arabic() {
  FallbackFonts fallbacks;
  fallbacks.arabic = arabic_fallback_font();
  fallbacks.arabic_bold = arabic_bold_fallback_font();
  return fallbacks;
}

struct FallbackCase {
  const char* name;
  const char* file;  // a test font; none for the machine's Arabic, regular and bold
  GlyphSet set;
  char32_t character;
};

class FallbackSizes : public ::testing::TestWithParam<FallbackCase> {};

// Every family at every size the window draws with: the fallback's em in
// pixels is its family's, so its glyph stands as tall against the family's
// "l" as their outlines are in their own ems.
TEST_P(FallbackSizes, TakeTheirFamilysEm) {
  const FallbackCase& c = GetParam();
  FallbackFonts fallbacks;
  if (c.file == nullptr) {
    fallbacks = machine_arabic();
    if (!fallbacks.arabic) GTEST_SKIP() << "no Arabic font on this machine";
  } else if (c.set == GlyphSet::Arabic) {
    fallbacks.arabic = test_record(c.file);
  } else {
    fallbacks.cjk = test_record(c.file);
    fallbacks.cjk_glyphs = c.set;
  }
  const FontDefinitions definitions = launcher_font_definitions(fallbacks);
  const std::span<const FontId> fonts = launcher_fonts();
  const auto atlas = FontAtlas::build(
      {definitions, std::set<FontId>(fonts.begin(), fonts.end()), shared_needs({c.character}), 1.0f});
  ASSERT_TRUE(atlas->ok());
  for (const FontId& id : fonts) {
    const std::vector<std::string>& family = definitions.families.at(id.family);
    // The family's own font and the fallback it draws the character with (its bold, in a bold family).
    const FontRecord& own = definitions.fonts.at(family.front());
    const FontRecord& fallback = definitions.fonts.at(family.back());
    SCOPED_TRACE(::testing::Message() << (id.family.name.empty() ? "(own)" : id.family.name) << " " << id.size
                                      << " with " << family.back());
    const ImFont* font = atlas->find(id);
    ASSERT_NE(font, nullptr);
    const float l = ink_height(font, 'l');
    ASSERT_GT(l, 0);
    const float expected = l * outline_height(fallback, c.character) / outline_height(own, 'l');
    // Hinting and the rasteriser's edge pixels move each edge by up to a pixel.
    EXPECT_NEAR(ink_height(font, c.character), expected, 2.5f) << "the \"l\" " << l << " px";
  }
}

// The fallbacks' ascent and descent are far taller than their em: sized by
// them, the alef came out at about half the height of the "l". The short
// face's and the machine's Arabic, sized so that their final bowls stood
// on the x-height, stood 1.55 to 1.8 times their family's em.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FallbackSizes,
    ::testing::Values(FallbackCase{"TallArabicAlef", "tall-arabic.ttf", GlyphSet::Arabic, 0x0627},
                      FallbackCase{"ShortBowlsArabicAlef", "short-arabic.ttf", GlyphSet::Arabic, 0x0627},
                      FallbackCase{"MachinesArabicAlef", nullptr, GlyphSet::Arabic, 0x0627},
                      FallbackCase{"MachinesArabicFinalAlef", nullptr, GlyphSet::Arabic, 0xFE8E},
                      FallbackCase{"TallIdeograph", "tall-ideographs.ttf", GlyphSet::Chinese, 0x4E2D}),
    [](const auto& info) { return std::string(info.param.name); });

// Every family at every size the window draws with: the machine's Arabic
// face is sized by the family's own em, so its alef stands about as tall as
// the family's "l" (the mono families' line is taller than their em).
TEST(FallbackSizes, MachinesArabicAlefStandsAsTallAsTheLInEveryFamily) {
  const auto& arabic = arabic_fallback_font();
  if (!arabic) GTEST_SKIP() << "no Arabic font on this machine";
  FallbackFonts fallbacks;
  fallbacks.arabic = arabic;
  const std::span<const FontId> fonts = launcher_fonts();
  const auto atlas =
      FontAtlas::build({launcher_font_definitions(fallbacks), std::set<FontId>(fonts.begin(), fonts.end()),
                        shared_needs({U'\u0627', U'\uFE8D'}), 1.0f});
  ASSERT_TRUE(atlas->ok());
  for (const FontId& id : fonts) {
    SCOPED_TRACE(::testing::Message() << id.family.name << " " << id.size);
    const ImFont* font = atlas->find(id);
    ASSERT_NE(font, nullptr);
    const float l = ink_height(font, 'l');
    ASSERT_GT(l, 0);
    // The letter as written and the form the shaping draws it as.
    for (const char32_t alef : {U'\u0627', U'\uFE8D'}) EXPECT_GE(ink_height(font, alef), 0.8f * l);
  }
}

// How far the glyph's ink reaches above the baseline, in pixels.
float top_above_baseline(const ImFont* font, char32_t c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
  return glyph == nullptr ? 0.0f : std::round(font->Ascent) - glyph->Y0;
}

// Through the road the window takes: the machine's Arabic, found and
// installed with the theme, takes the body text's em. Its alef stands as
// tall as the "l"; its final bowls stand below the x-height, as the script
// draws them. Sized so that the bowls stood on the x-height, the alef rose
// half as tall again as the "l".
TEST(FallbackSizes, MachinesArabicTakesTheBodysEm) {
  const auto& arabic = arabic_fallback_font();
  if (!arabic) GTEST_SKIP() << "no Arabic font on this machine";
  const auto context = GuiContext::create();
  install_fonts(*context, nullptr);
  apply_theme(*context, settings::ThemeChoice::Dark);
  HeadlessDriver driver(context);
  const auto draw = [&](Ui&) { (void)layout_text(*context, "\u0627\uFEB2xl", TextFormat::of(kBody)); };
  ASSERT_TRUE(pass_until(
      driver, draw, [&] { return context->font_store().atlas().request().glyphs.holds(kBody, 0xFEB2); }));
  const ImFont* body = context->font_store().atlas().find(kBody);
  ASSERT_NE(body, nullptr);
  const float alef = top_above_baseline(body, 0x0627);
  const float l = top_above_baseline(body, 'l');
  // The seen that ends a word has no dots: its ink is its body.
  const float seen = top_above_baseline(body, 0xFEB2);
  const float x = top_above_baseline(body, 'x');
  ASSERT_GT(x, 0);
  EXPECT_NEAR(alef, l, 1.5f) << "alef " << alef << " px, l " << l << " px";
  EXPECT_LT(seen, x) << "seen " << seen << " px, x " << x << " px";
}

// How far the glyph's ink reaches below the baseline, in pixels.
float depth_below_baseline(const ImFont* font, char32_t c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
  return glyph == nullptr ? 0.0f : glyph->Y1 - std::round(font->Ascent);
}

// A face whose bowls at a word's end are half the x-height of an em, in
// several families: at the family's em its letters keep their proportions,
// and the Arabic line the atlas gives the rows is the reach of its letters
// at that em: no higher than its alef, which stands below the Latin ascent,
// and as deep as its seen's tail. Sized by its bowls, its alef rose above
// the Latin ascent.
TEST(FallbackSizes, TheArabicLineIsTheReachOfTheFacesLettersAtTheEm) {
  FallbackFonts fallbacks;
  fallbacks.arabic = test_record("short-arabic.ttf");
  const std::vector<FontId> fonts{{11.0f, FontFamily::named("mono")},
                                  {13.5f, FontFamily::named("medium")},
                                  kBody,
                                  {24.0f, FontFamily::named("display")}};
  const std::u32string letters = U"\uFE8F\uFE90\uFE95\uFE96\uFEB1\uFEB2\u0627";
  const auto atlas =
      FontAtlas::build({launcher_font_definitions(fallbacks), std::set<FontId>(fonts.begin(), fonts.end()),
                        shared_needs(letters), 1.0f});
  ASSERT_TRUE(atlas->ok());
  for (const FontId& id : fonts) {
    SCOPED_TRACE(::testing::Message() << id.family.name << " " << id.size);
    const ImFont* font = atlas->find(id);
    ASSERT_NE(font, nullptr);
    const float seen = top_above_baseline(font, 0xFEB2);
    ASSERT_GT(seen, 0);
    // The alef keeps the face's own proportions to the bowls.
    EXPECT_NEAR(top_above_baseline(font, 0x0627) / seen, 700.0f / 300.0f, 0.4f);

    const std::optional<FontAtlas::Extent> line = atlas->arabic_line(font);
    ASSERT_TRUE(line.has_value());
    EXPECT_LE(line->ascent, std::round(font->Ascent));
    for (const char32_t c : letters) {
      SCOPED_TRACE(static_cast<std::uint32_t>(c));
      EXPECT_LE(top_above_baseline(font, c), line->ascent);
      EXPECT_LE(depth_below_baseline(font, c), line->descent);
    }
    EXPECT_LE(line->ascent, top_above_baseline(font, 0x0627) + 1);
    EXPECT_LE(line->descent, depth_below_baseline(font, 0xFEB2) + 1);
  }
  // Without an Arabic source there is no Arabic line.
  const auto latin = FontAtlas::build({launcher_font_definitions(FallbackFonts{}), {kBody}, {}, 1.0f});
  EXPECT_FALSE(latin->arabic_line(latin->find(kBody)).has_value());
}

// ---- Arabic read beside the Latin of its family ----

struct DrawnWord {
  test_support::InkImage image;
  int baseline = 0;                            // the first row under the letters' feet
  std::vector<test_support::Columns> letters;  // those `body` picks
};

// The word as the atlas's pixels draw it, glyph by glyph from the left.
DrawnWord draw_word(const FontAtlas& atlas, const ImFont* font, std::u32string_view shown,
                    bool (*body)(char32_t)) {
  const ImFontAtlas& pixels = atlas.imgui();
  DrawnWord word;
  const int margin = 4;
  word.baseline = static_cast<int>(std::round(font->Ascent)) + margin;
  float width = 2 * margin;
  for (const char32_t c : shown) width += font->FindGlyph(static_cast<ImWchar>(c))->AdvanceX;
  word.image = test_support::InkImage(static_cast<int>(std::ceil(width)),
                                      static_cast<int>(std::ceil(font->FontSize * 2)) + 2 * margin);
  float pen = margin;
  for (const char32_t c : shown) {
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    EXPECT_NE(glyph, nullptr) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    if (glyph == nullptr) continue;
    const int left = static_cast<int>(std::round(pen + glyph->X0));
    const int top = static_cast<int>(std::round(glyph->Y0)) + margin;
    const int u = static_cast<int>(std::round(glyph->U0 * pixels.TexWidth));
    const int v = static_cast<int>(std::round(glyph->V0 * pixels.TexHeight));
    const int w = static_cast<int>(std::round((glyph->U1 - glyph->U0) * pixels.TexWidth));
    const int h = static_cast<int>(std::round((glyph->V1 - glyph->V0) * pixels.TexHeight));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        word.image.lay(left + x, top + y, pixels.TexPixelsAlpha8[(v + y) * pixels.TexWidth + u + x] / 255.0f);
    }
    if (body(c)) word.letters.push_back({left, left + w});
    pen += glyph->AdvanceX;
  }
  return word;
}

// A word in Latin and the same in Arabic, as drawn (shaped, left to right).
struct WordPair {
  std::u32string latin;
  std::u32string arabic;
};

// The buttons' and the footer's words, each Latin one beginning with a
// capital; half the Arabic ones have an alef.
std::vector<WordPair> button_words() {
  std::vector<WordPair> pairs;
  for (const auto& [latin, arabic] : {
           std::pair{U"Install", U"\u062A\u062B\u0628\u064A\u062A"},
           std::pair{U"Download", U"\u062A\u0646\u0632\u064A\u0644"},
           std::pair{U"Uninstall",
                     U"\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A"},
           std::pair{U"Installing for", U"\u0627\u0644\u062A\u062B\u0628\u064A\u062A \u0644\u0640"},
           std::pair{U"Update to", U"\u0627\u0644\u062A\u062D\u062F\u064A\u062B \u0625\u0644\u0649"},
           std::pair{U"Last check", U"\u0622\u062E\u0631 \u062A\u062D\u0642\u0642"},
       }) {
    std::u32string shown = text::shape_arabic(arabic);
    std::reverse(shown.begin(), shown.end());
    pairs.push_back({latin, shown});
  }
  return pairs;
}

// How tall the alef may stand against the Latin capitals: a pixel of
// rounding is a larger share of small letters.
struct HeightRange {
  float low = 0;
  float high = 0;
};
HeightRange alef_range(int capital) {
  return capital >= 10 ? HeightRange{0.85f, 1.18f} : HeightRange{0.75f, 1.34f};
}

// Every family at every size the window draws with: the Arabic's alef
// stands as tall as the Latin capitals beside it in every word that has
// one, and the family's Arabic ink is nearly as dark as its Latin. Sized so
// that their final bowls stood on the x-height, the alefs stood half as
// tall again as the capitals. A face's darkness is its words' mean: one short
// word's depends on its letters.
TEST(ArabicBesideLatin, AlefsAsTallAsTheCapitalsAndInkAsDarkInEveryFamily) {
  const FallbackFonts fallbacks = machine_arabic();
  if (!fallbacks.arabic) GTEST_SKIP() << "no Arabic font on this machine";
  std::u32string characters;
  for (const WordPair& pair : button_words()) characters += pair.latin + pair.arabic;
  const std::span<const FontId> fonts = launcher_fonts();
  const auto atlas =
      FontAtlas::build({launcher_font_definitions(fallbacks), std::set<FontId>(fonts.begin(), fonts.end()),
                        shared_needs(characters), 1.0f});
  ASSERT_TRUE(atlas->ok());
  for (const FontId& id : fonts) {
    SCOPED_TRACE(::testing::Message()
                 << (id.family.name.empty() ? "(own)" : id.family.name) << " " << id.size);
    const ImFont* font = atlas->find(id);
    ASSERT_NE(font, nullptr);
    float dark_latin = 0;
    float dark_arabic = 0;
    int alef_words = 0;
    for (const WordPair& pair : button_words()) {
      const DrawnWord latin = draw_word(*atlas, font, pair.latin, test_support::capital_letter);
      const DrawnWord arabic = draw_word(*atlas, font, pair.arabic, test_support::arabic_alef_letter);
      dark_latin += test_support::mean_darkness(latin.image);
      dark_arabic += test_support::mean_darkness(arabic.image);
      if (arabic.letters.empty()) continue;
      ++alef_words;
      const int capital = test_support::body_height(latin.image, latin.baseline, latin.letters);
      const int alef = test_support::body_height(arabic.image, arabic.baseline, arabic.letters);
      ASSERT_GT(capital, 0);
      const HeightRange range = alef_range(capital);
      EXPECT_GE(alef, range.low * capital)
          << unicode::encode_utf8(pair.latin) << ": capitals " << capital << " px, alef " << alef << " px";
      EXPECT_LE(alef, range.high * capital)
          << unicode::encode_utf8(pair.latin) << ": capitals " << capital << " px, alef " << alef << " px";
    }
    EXPECT_EQ(alef_words, 3);
    // At the em the unhinted regular's strokes read about a quarter lighter
    // than the hinted Latin's at the smallest sizes.
    EXPECT_NEAR(dark_arabic / dark_latin, 1.0f, 0.3f) << "darkness " << dark_latin << " and " << dark_arabic;
  }
}

// The machine's Arabic in every family: the rows the atlas gives it hold
// its tallest letters (hamza on alef, lam-alef, a madda) and its deepest
// (yeh, jeem, ain), which reach below the family's own descent, and are no
// taller or deeper than those letters need.
TEST(ArabicBesideLatin, TheArabicLineHoldsTheTallestAndDeepestLetters) {
  const FallbackFonts fallbacks = machine_arabic();
  if (!fallbacks.arabic) GTEST_SKIP() << "no Arabic font on this machine";
  const std::u32string letters =
      U"\u0623\u0625\u0622\uFE84\uFEF7\uFEF8\uFEF5\u064A\uFEF2\u062C\uFE9E\u0639\uFECA\u0651\u064B\u064D";
  const std::span<const FontId> fonts = launcher_fonts();
  const auto atlas =
      FontAtlas::build({launcher_font_definitions(fallbacks), std::set<FontId>(fonts.begin(), fonts.end()),
                        shared_needs(letters), 1.0f});
  ASSERT_TRUE(atlas->ok());
  for (const FontId& id : fonts) {
    SCOPED_TRACE(::testing::Message() << id.family.name << " " << id.size);
    const ImFont* font = atlas->find(id);
    ASSERT_NE(font, nullptr);
    const std::optional<FontAtlas::Extent> line = atlas->arabic_line(font);
    ASSERT_TRUE(line.has_value());
    float tallest = 0;
    float deepest = 0;
    for (const char32_t c : letters) {
      SCOPED_TRACE(static_cast<std::uint32_t>(c));
      EXPECT_LE(top_above_baseline(font, c), line->ascent);
      EXPECT_LE(depth_below_baseline(font, c), line->descent);
      tallest = std::max(tallest, top_above_baseline(font, c));
      deepest = std::max(deepest, depth_below_baseline(font, c));
    }
    EXPECT_GT(deepest, -std::round(font->Descent));
    EXPECT_LE(line->ascent, tallest + 1);
    EXPECT_LE(line->descent, deepest + 1);
  }
}

// ---- what the atlas keeps ----

struct AllocationWatch {
  static inline std::atomic<std::size_t> watched_size{0};
  static inline std::atomic<int> copies{0};
  static void* alloc(std::size_t size, void*) {
    if (size == watched_size) ++copies;
    return std::malloc(size);
  }
  static void release(void* pointer, void*) { std::free(pointer); }
};

TEST(AtlasBuild, BorrowsTheFontBytesAndKeepsOnlyThePixels) {
  FallbackFonts fallbacks;
  fallbacks.arabic = test_record("tall-arabic.ttf");
  const FontDefinitions definitions = launcher_font_definitions(fallbacks);
  const auto& inter = definitions.fonts.at("Inter").bytes;
  const std::vector<std::uint8_t> before(inter.begin(), inter.end());
  ImGuiMemAllocFunc alloc = nullptr;
  ImGuiMemFreeFunc release = nullptr;
  void* user = nullptr;
  ImGui::GetAllocatorFunctions(&alloc, &release, &user);
  AllocationWatch::watched_size = inter.size();
  ImGui::SetAllocatorFunctions(AllocationWatch::alloc, AllocationWatch::release);
  std::unique_ptr<FontAtlas> atlas =
      FontAtlas::build({definitions,
                        {kBody, {12.0f, FontFamily::proportional()}, {11.0f, FontFamily::named("mono")}},
                        shared_needs({U'\u0627'}),
                        1.0f});
  ImGui::SetAllocatorFunctions(alloc, release, user);
  EXPECT_EQ(AllocationWatch::copies, 0) << "Inter was copied";
  EXPECT_TRUE(atlas->ok());
  EXPECT_EQ(atlas->imgui().ConfigData.Size, 0);
  // Ready for the upload as coverage, one byte a pixel, never four.
  EXPECT_NE(atlas->imgui().TexPixelsAlpha8, nullptr);
  EXPECT_EQ(atlas->imgui().TexPixelsRGBA32, nullptr);
  atlas.reset();
  EXPECT_TRUE(std::equal(inter.begin(), inter.end(), before.begin(), before.end()));
}

TEST(AtlasBuild, ASourceFreeTypeRefusesIsLeftOut) {
  FallbackFonts fallbacks;
  fallbacks.arabic = FontRecord::owned(std::vector<std::uint8_t>(64, 0xAB), "junk.ttf");
  const auto atlas =
      FontAtlas::build({launcher_font_definitions(fallbacks), {kBody}, shared_needs({U'\u0627'}), 1.0f});
  EXPECT_TRUE(atlas->ok());
  ASSERT_NE(atlas->find(kBody), nullptr);
  EXPECT_NE(atlas->find(kBody)->FindGlyphNoFallback('A'), nullptr);  // Inter still draws
}

// ---- the atlas between passes ----

class AtlasPasses : public ::testing::Test {
 protected:
  std::shared_ptr<GuiContext> context_ = GuiContext::create();
  HeadlessDriver driver_{context_};
  std::atomic<int> repaints_{0};
  int uploads_ = 0;

  AtlasPasses() {
    apply_theme(*context_, settings::ThemeChoice::Dark);  // the launcher's text styles
    context_->set_repaint_callback([this](std::chrono::nanoseconds) { ++repaints_; });
    context_->font_store().set_atlas_uploader([this](ImFontAtlas& atlas) {
      ++uploads_;
      EXPECT_NE(atlas.TexPixelsAlpha8, nullptr);
      atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)));
    });
  }
  void install(const FallbackFonts& fallbacks = {}) { install_fonts(*context_, nullptr, fallbacks); }
};

TEST_F(AtlasPasses, DeclaredFontsAreInTheFirstAtlasAndItsPixelsGoAfterTheUpload) {
  const FontId heading{28.0f, FontFamily::named("display")};
  context_->font_store().declare_fonts(std::vector<FontId>{heading});
  install();
  driver_.run([&](Ui&) {
    EXPECT_EQ(context_->font(heading)->FontSize, 28.0f);
    EXPECT_EQ(context_->font({11.0f, FontFamily::named("mono")})->FontSize, 11.0f);
    EXPECT_EQ(context_->font(kBody)->FontSize, 14.0f);
  });
  driver_.run({});
  EXPECT_EQ(context_->font_store().atlas_generation(), 1u);
  EXPECT_EQ(uploads_, 1);
  EXPECT_EQ(context_->imgui_atlas().TexPixelsAlpha8, nullptr);
  EXPECT_EQ(context_->imgui_atlas().TexPixelsRGBA32, nullptr);
  EXPECT_EQ(context_->imgui_atlas().TexID, reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)));
}

TEST_F(AtlasPasses, LateSizesComeInOneBuildWhilePassesGoOn) {
  install();
  driver_.run({});
  context_->font_store().set_passes_wait_for_fonts(false);  // as a window's passes
  const std::vector<FontId> late{{23.0f, FontFamily::proportional()},
                                 {19.0f, FontFamily::proportional()},
                                 {21.0f, FontFamily::named("medium")}};
  const auto draw = [&](Ui&) {
    for (const FontId& id : late) ASSERT_NE(context_->font(id), nullptr);
  };
  driver_.run(draw);
  for (const FontId& id : late)
    EXPECT_EQ(context_->font_store().atlas().find(id), nullptr);  // the nearest stood in
  const int repaints = repaints_;
  driver_.run(draw);  // hands the build to the atlas thread
  // The finished build wakes the window.
  for (int i = 0; i < 30000 && repaints_ == repaints; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_GT(repaints_, repaints);
  ASSERT_TRUE(
      pass_until(driver_, draw, [&] { return context_->font_store().atlas().find(late[0]) != nullptr; }));
  EXPECT_EQ(context_->font_store().atlas_generation(), 2u);
  for (const FontId& id : late) EXPECT_EQ(context_->font_store().atlas().find(id)->FontSize, id.size);
  EXPECT_EQ(uploads_, 2);
}

TEST_F(AtlasPasses, ArabicIsBuiltOnlyOnceATextNeedsItAndOnlyInItsFont) {
  FallbackFonts fallbacks;
  fallbacks.arabic = test_record("tall-arabic.ttf");
  install(fallbacks);  // an English interface
  const std::string_view text = "\u0628\u0627";
  TextBlock block;
  const auto draw = [&](Ui&) { block = layout_text(*context_, text, TextFormat::of(kBody)); };
  driver_.run({});
  EXPECT_FALSE(context_->font_store().atlas().request().glyphs.holds(kBody, 0x0627));
  EXPECT_EQ(context_->font_store().atlas().find(kBody)->FindGlyphNoFallback(0x0627), nullptr);
  driver_.run(draw);
  driver_.run(draw);
  driver_.run(draw);
  EXPECT_EQ(context_->font_store().atlas_generation(), 2u);
  EXPECT_NE(context_->font_store().atlas().find(kBody)->FindGlyphNoFallback(0x0627), nullptr);
  // The other fonts were not asked for it.
  const FontId mono{11.0f, FontFamily::named("mono")};
  EXPECT_EQ(context_->font_store().atlas().find(mono)->FindGlyphNoFallback(0x0627), nullptr);
  EXPECT_FALSE(block.glyphs_coming);
  ASSERT_EQ(block.glyphs.size(), 2u);
  EXPECT_TRUE(block.glyphs[1].visible);
  EXPECT_GT(block.glyphs[1].rect.height(), 0);
  // The beh reaches below Latin's descent: its row grows to hold it, a
  // Latin row keeps the family's height.
  const TextBlock latin = layout_text(*context_, "ll", TextFormat::of(kBody));
  EXPECT_LE(block.ink_rect().max.y, block.size.y);
  EXPECT_GT(block.size.y, latin.size.y);
  EXPECT_EQ(latin.size.y, std::ceil(latin.size.y));
}

TEST_F(AtlasPasses, CharactersNoFontHasAreAskedForOnceThenDrawnWithTheFallback) {
  install();
  TextBlock block;
  const auto draw = [&](Ui&) {
    block = layout_text(*context_, "\u05D0\uE000 \u4E2D", TextFormat::of(kBody));
  };
  for (int i = 0; i < 4; ++i) driver_.run(draw);
  // DejaVu Sans draws the Hebrew letter; nobody draws the others, and they
  // cost one build, not one a pass.
  EXPECT_EQ(context_->font_store().atlas_generation(), 2u);
  EXPECT_NE(context_->font_store().atlas().find(kBody)->FindGlyphNoFallback(0x05D0), nullptr);
  EXPECT_EQ(context_->font_store().atlas().find(kBody)->FindGlyphNoFallback(0x4E2D), nullptr);
  // The block no longer waits: the fallback stands where no font has a glyph.
  EXPECT_FALSE(block.glyphs_coming);
  EXPECT_TRUE(context_->font_store().absent_glyphs().contains(0x4E2D));
  for (const char32_t c : context_->font_store().absent_glyphs())
    EXPECT_EQ(context_->font_store().atlas().find(kBody)->FindGlyphNoFallback(static_cast<ImWchar>(c)),
              nullptr);
}

// A window's passes never wait once they have an atlas, and never draw the
// fallback glyph for a character the fonts have: a text whose glyphs are
// still coming is laid out but not painted, until the atlas with them is in.
TEST_F(AtlasPasses, ATextWaitsForItsGlyphsInsteadOfShowingTheFallback) {
  FallbackFonts fallbacks;
  fallbacks.arabic = test_record("tall-arabic.ttf");
  install(fallbacks);
  driver_.run({});
  context_->font_store().set_passes_wait_for_fonts(false);
  context_->font_store().hold_builds(true);  // the new build cannot be in before the next passes
  context_->record_painted_text(true);
  TextBlock block;
  const auto draw = [&](Ui& ui) {
    block = layout_text(*context_, "\u0627 ok", TextFormat::of(kBody));
    ui.painter().text({10, 10}, block, Colour::white());
  };
  for (int i = 0; i < 3; ++i) {
    driver_.run(draw);
    EXPECT_TRUE(block.glyphs_coming);
    EXPECT_TRUE(context_->pass_record().painted_text().empty());
  }
  EXPECT_TRUE(context_->fonts_pending());
  EXPECT_TRUE(context_->font_store().absent_glyphs().empty());
  context_->font_store().hold_builds(false);
  ASSERT_TRUE(pass_until(driver_, draw, [&] { return !block.glyphs_coming; }));
  driver_.run(draw);
  ASSERT_EQ(context_->pass_record().painted_text().size(), 1u);
  EXPECT_EQ(context_->pass_record().painted_text()[0].characters, U"\u0627ok");
  const ImFontGlyph* fallback = context_->font_store().atlas().find(kBody)->FallbackGlyph;
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(block.glyphs[0].uv_min.x, fallback->U0);
}

// A window's first pass goes on screen without waiting for the atlas (the
// launcher's first frame draws nothing); its text waits for the next pass,
// which waits for the build.
TEST_F(AtlasPasses, AWindowsFirstPassDrawsOnAPlaceholderAndItsTextWaits) {
  context_->font_store().set_passes_wait_for_fonts(false);
  context_->font_store().hold_builds(true);
  // Should the first pass wait after all, the build is let go in the end, and the checks below fail.
  // The store is the window thread's; only its builder's hold is for any thread.
  FontStore& fonts = context_->font_store();
  std::jthread release([&fonts](std::stop_token stop) {
    for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(10ms);
    fonts.hold_builds(false);
  });
  install();
  context_->record_painted_text(true);
  TextBlock block;
  const auto draw = [&](Ui& ui) {
    block = layout_text(*context_, "Vakro", TextFormat::of(kBody));
    ui.painter().text({10, 10}, block, Colour::white());
  };
  driver_.run(draw);
  EXPECT_TRUE(context_->font_store().atlas().built().empty());  // the placeholder
  EXPECT_TRUE(block.glyphs_coming);
  EXPECT_TRUE(context_->pass_record().painted_text().empty());
  EXPECT_EQ(uploads_, 1);
  release.request_stop();
  release.join();
  driver_.run(draw);  // waits for the build: it has no atlas to draw text with
  EXPECT_FALSE(block.glyphs_coming);
  EXPECT_TRUE(context_->font_store().atlas().built().contains(kBody));
  ASSERT_EQ(context_->pass_record().painted_text().size(), 1u);
  EXPECT_EQ(context_->pass_record().painted_text()[0].characters, U"Vakro");
  EXPECT_EQ(uploads_, 2);
}

TEST_F(AtlasPasses, ALostTextureIsBuiltAndUploadedAgain) {
  install();
  driver_.run({});
  context_->font_store().invalidate_texture();
  TextBlock block;
  driver_.run([&](Ui&) { block = layout_text(*context_, "Vakro", TextFormat::of(kBody)); });
  EXPECT_EQ(uploads_, 2);
  EXPECT_EQ(context_->font_store().atlas_generation(), 2u);
  EXPECT_EQ(block.glyphs.size(), 5u);
  EXPECT_TRUE(block.glyphs[0].visible);
}

// ---- the interface language's fonts ----

// ---- the fonts' pages between builds ----

// The pages of `bytes` in this process's page table (not in the page
// cache); none when the table cannot be read.
std::optional<std::size_t> resident_pages(std::span<const std::uint8_t> bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (map < 0) return std::nullopt;
  std::optional<std::size_t> resident = 0;
  for (std::uintptr_t at = (begin + page - 1) / page; resident && at < (begin + bytes.size()) / page; ++at) {
    std::uint64_t entry = 0;
    if (::pread(map, &entry, sizeof entry, static_cast<off_t>(at * sizeof entry)) != sizeof entry) {
      resident.reset();
    } else if ((entry >> 63) != 0) {
      ++*resident;
    }
  }
  ::close(map);
  return resident;
}

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;
  bool operator==(const Pixels&) const = default;
};

Pixels pixels_of(const ImFontAtlas& atlas) {
  const auto* alpha = atlas.TexPixelsAlpha8;
  return {atlas.TexWidth, atlas.TexHeight,
          alpha != nullptr
              ? std::vector<std::uint8_t>(alpha, alpha + std::size_t(atlas.TexWidth) * atlas.TexHeight)
              : std::vector<std::uint8_t>{}};
}

// Every font's bytes go once an atlas is in (the built-in fonts' pages,
// the bytes read from disk), and the builds after a language switch and a
// scale change read them again from the files: they draw every script
// exactly as from copies of the fonts this process keeps.
TEST(FontPages, GoAfterEachBuildAndLaterBuildsDrawEveryScriptAsFromOwnCopies) {
  const text::Language& chinese = *text::language_by_code("zh-CN");
  const text::Language& arabic = *text::language_by_code("ar");
  if (!arabic_fallback_font()) GTEST_SKIP() << "no Arabic fallback font here";
  const bool cjk = add_cjk_fallback_font(chinese).has_value();
  const auto context = GuiContext::create();
  apply_theme(*context, settings::ThemeChoice::Dark);
  Pixels uploaded;
  context->font_store().set_atlas_uploader([&](ImFontAtlas& atlas) {
    uploaded = pixels_of(atlas);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)));
  });
  // As the frame switches languages.
  const auto switch_to = [&](const text::Language& language) {
    const bool script = language.cjk_script != text::CjkScript::None;
    expect_interface(*context, language, {});
    install_fonts(*context, script ? &language : nullptr);
  };
  struct Step {
    const text::Language* language;
    float scale;
    std::vector<std::string_view> texts;
  };
  std::vector<Step> steps{
      {&text::english(), 1.0f, {"Vakro Launcher", "Обновления"}},
      {&arabic, 2.0f, {"Vakro Launcher", "Обновления", "تحديث التطبيقات"}},
  };
  if (cjk) steps.push_back({&chinese, 1.25f, {"Vakro Launcher", "中文更新", "تحديث"}});
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.language->code << " at " << step.scale);
    switch_to(*step.language);
    HeadlessDriver driver(context, {1120, 760}, step.scale);
    std::vector<TextBlock> blocks;
    const auto draw = [&](Ui&) {
      blocks.clear();
      for (const std::string_view text : step.texts)
        blocks.push_back(layout_text(*context, text, TextFormat::of(kBody)));
    };
    ASSERT_TRUE(pass_until(driver, draw, [&] {
      return std::none_of(blocks.begin(), blocks.end(), [](const TextBlock& b) { return b.glyphs_coming; });
    }));
    const ImFont* body = context->font_store().atlas().find(kBody);
    ASSERT_NE(body, nullptr);
    for (const std::string_view text : step.texts) {
      for (const char32_t c : unicode::decode_utf8(text)) {
        if (c == U' ') continue;
        EXPECT_NE(body->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << text;
      }
    }
    // All looked at before any is read for its copy: a read maps its
    // neighbours' pages too (the kernel's fault-around).
    std::size_t mapped = 0;
    std::size_t read = 0;
    AtlasRequest copies = context->font_store().atlas().request();
    for (const auto& [name, record] : copies.definitions.fonts) {
      if (record.source) {
        ++read;
        EXPECT_FALSE(record.source->holds_bytes()) << name;
      }
      if (!record.file_backed) continue;
      ++mapped;
      EXPECT_EQ(resident_pages(record.bytes), 0u) << name;
    }
    for (auto& [name, record] : copies.definitions.fonts) {
      if (record.source) {
        const std::optional<FontBytes> again = record.load();
        ASSERT_TRUE(again.has_value()) << name;
        FontRecord copy = FontRecord::owned({again->bytes.begin(), again->bytes.end()}, again->origin);
        copy.face_index = again->face_index;
        copy.tweak = again->tweak;
        copy.variations = record.variations;
        record = std::move(copy);
        continue;
      }
      if (!record.file_backed) continue;
      auto owned =
          std::make_shared<const std::vector<std::uint8_t>>(record.bytes.begin(), record.bytes.end());
      // Read for the copy, its pages are back: the count sees them.
      EXPECT_GT(resident_pages(record.bytes).value_or(0), 0u) << name;
      record.bytes = *owned;
      record.owner = std::move(owned);
      record.file_backed = false;
    }
    EXPECT_GE(mapped, 7u);  // the seven built in
    EXPECT_GE(read, 1u);    // the Arabic fallback at least
    const std::unique_ptr<FontAtlas> reference = FontAtlas::build(std::move(copies));
    EXPECT_TRUE(pixels_of(reference->imgui()) == uploaded);
    EXPECT_GT(uploaded.alpha.size(), 0u);
  }
}

// ---- a font file that changes while the window is open ----

namespace fs = std::filesystem;

// A window whose Arabic fallback is the first of `candidates`, drawn until
// its first atlas, in English, is in and has given the font's bytes back.
struct ArabicWindow {
  FallbackFonts fallbacks;
  std::shared_ptr<GuiContext> context = GuiContext::create();
  std::unique_ptr<HeadlessDriver> driver;

  explicit ArabicWindow(const std::vector<fs::path>& candidates) {
    fallbacks.arabic = find_arabic_fallback_font(candidates);
    if (!fallbacks.arabic) return;
    install_fonts(*context, nullptr, fallbacks);
    apply_theme(*context, settings::ThemeChoice::Dark);
    driver = std::make_unique<HeadlessDriver>(context);
    (void)pass_until(*driver, draw(U"Vakro"), [&] { return !context->fonts_pending(); });
  }
  std::function<void(Ui&)> draw(std::u32string_view text) {
    return [this, shown = unicode::encode_utf8(text)](Ui&) {
      (void)layout_text(*context, shown, TextFormat::of(kBody));
    };
  }
  // Passes with an Arabic letter until an atlas asked for it is in use.
  bool show_arabic() {
    return pass_until(*driver, draw(U"\u0628"), [&] {
      return context->font_store().atlas().request().glyphs.holds(kBody, 0x0628) && !context->fonts_pending();
    });
  }
  bool draws_arabic() const {
    const ImFont* body = context->font_store().atlas().find(kBody);
    return body != nullptr && body->FindGlyphNoFallback(0x0628) != nullptr;
  }
};

void copy_test_font(const char* name, const fs::path& to) {
  fs::copy_file(test::test_font(name), to, fs::copy_options::overwrite_existing);
}

// The Arabic fallback's file changes after the first atlas gave its bytes
// back, and the build that first needs Arabic reads it again: a file that
// no longer serves is logged with the reason and passed over for the next
// candidate, which draws; one replaced by another font that serves draws
// on. No build ever gets the bytes as if they were the font found.
TEST(ChangedFontFile, ThatNoLongerServesGivesWayToTheNextCandidate) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    log::Level level;
    const char* logged;  // with the file's name for {}
    bool next_draws;
  };
  const std::vector<Case> cases{
      {"Missing", [](const fs::path& file) { fs::remove(file); }, log::Level::Warn,
       "couldn't read {}: No such file or directory", true},
      {"Empty", [](const fs::path& file) { fs::resize_file(file, 0); }, log::Level::Warn,
       "{} changed and can no longer be drawn from: it is empty", true},
      // Its character map is still there, its outlines are not.
      {"Half", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }, log::Level::Warn,
       "{} changed and can no longer be drawn from: the outline of U+0621 in face 0 is empty or does not "
       "load",
       true},
      {"NotAFont", [](const fs::path& file) { std::ofstream(file, std::ios::trunc) << "not a font"; },
       log::Level::Warn, "{} changed and can no longer be drawn from: FreeType cannot open it", true},
      {"ALatinFont", [](const fs::path& file) { copy_test_font("nameless.ttf", file); }, log::Level::Warn,
       "{} changed and can no longer be drawn from: no face covers Arabic", true},
      {"AnotherArabicFont", [](const fs::path& file) { copy_test_font("arabic-bold.ttf", file); },
       log::Level::Info, "{} changed and is drawn from again (face 0)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TemporaryFolder folder;
    const fs::path first = folder.path() / "tahoma.ttf";
    const fs::path next = folder.path() / "segoeui.ttc";
    copy_test_font("arabic.ttf", first);
    copy_test_font("latin-then-arabic.ttc", next);
    ArabicWindow window({first, next});
    ASSERT_TRUE(window.fallbacks.arabic.has_value());
    ASSERT_FALSE(window.fallbacks.arabic->source->holds_bytes());
    EXPECT_FALSE(window.draws_arabic());  // not asked for yet, nor read again

    c.change(first);
    const log::Capture capture;
    ASSERT_TRUE(window.show_arabic());
    EXPECT_TRUE(window.draws_arabic());
    EXPECT_TRUE(
        capture.contains(c.level, kCjkFontTarget, fmt::format(fmt::runtime(c.logged), first.string())));
    const std::optional<FontBytes> now = window.fallbacks.arabic->load();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->origin, (c.next_draws ? next : first).string());
    EXPECT_EQ(now->face_index, c.next_draws ? 1u : 0u);
    if (c.next_draws) {
      EXPECT_TRUE(capture.contains(log::Level::Info, kCjkFontTarget,
                                   fmt::format("Arabic text uses {} (face 1)", next.string())));
    }
  }
}

// The last candidate cut short: the window draws on with its other fonts,
// Arabic with the fallback glyph, and says there is no Arabic font left.
TEST(ChangedFontFile, WithNoCandidateLeftTheFamiliesGoOnWithoutIt) {
  test_support::TemporaryFolder folder;
  const fs::path only = folder.path() / "tahoma.ttf";
  copy_test_font("arabic.ttf", only);
  ArabicWindow window({only});
  ASSERT_TRUE(window.fallbacks.arabic.has_value());
  fs::resize_file(only, fs::file_size(only) / 2);
  const log::Capture capture;
  ASSERT_TRUE(window.show_arabic());
  EXPECT_FALSE(window.draws_arabic());
  const ImFont* body = window.context->font_store().atlas().find(kBody);
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->FindGlyphNoFallback('V'), nullptr);
  EXPECT_TRUE(window.context->font_store().atlas().ok());
  EXPECT_TRUE(capture.contains(log::Level::Warn, kCjkFontTarget,
                               fmt::format("{} changed and can no longer be drawn from", only.string())));
  EXPECT_TRUE(capture.contains(log::Level::Warn, kCjkFontTarget,
                               "no other Arabic font on this system: Arabic text has none"));
  EXPECT_FALSE(window.fallbacks.arabic->source->available());
  // A later build, for a letter the atlas lacks, tries no file again and logs nothing.
  const std::uint64_t generation = window.context->font_store().atlas_generation();
  const log::Capture later;
  ASSERT_TRUE(pass_until(*window.driver, window.draw(U"\u0628\u0150"), [&] {
    return window.context->font_store().atlas().request().glyphs.holds(kBody, 0x0150) &&
           !window.context->fonts_pending();
  }));
  EXPECT_GT(window.context->font_store().atlas_generation(), generation);
  EXPECT_TRUE(later.records().empty());
}

// The first atlas holds the interface's own texts in its language, shaped as
// they are drawn, and the texts the window is told it shows first: no text
// of theirs waits for a later build, in any font the window draws with.
TEST(InstallFonts, TheFirstAtlasHoldsTheInterfacesTextsInItsLanguage) {
  struct Case {
    const char* code;
    std::vector<std::string> sources;  // texts of the interface, in English
  };
  for (const Case& c : {Case{"en", {"Check for updates", "Search apps…", "Stable — not available yet"}},
                        Case{"de", {"Check for updates", "Settings", "Installed"}},
                        Case{"ar", {"Check for updates", "Settings", "All apps", "Uninstall…"}}}) {
    SCOPED_TRACE(c.code);
    const text::Language& language = *text::language_by_code(c.code);
    text::set_language(language);
    const auto context = GuiContext::create();
    FallbackFonts fallbacks;
    fallbacks.arabic = test_record("tall-arabic.ttf");
    const std::vector<std::string> names{"Vakro Fotoz Ünïcödé"};
    expect_interface(*context, language, names);
    install_fonts(*context, nullptr, fallbacks);
    apply_theme(*context, settings::ThemeChoice::Dark);
    HeadlessDriver driver(context);
    std::vector<std::string> texts = names;
    for (const std::string& source : c.sources) texts.emplace_back(text::tr(source));
    driver.run([&](Ui&) {
      for (const FontId& font : launcher_fonts()) {
        for (const std::string& shown : texts) {
          // As the widgets lay it out: Arabic in its shaped forms.
          const std::string drawn =
              unicode::encode_utf8(text::arabic_display_form(unicode::decode_utf8(shown)));
          EXPECT_FALSE(layout_text(*context, drawn, TextFormat::of(font)).glyphs_coming) << shown;
        }
      }
    });
    // What the first atlas lacks, no font has (the test's Arabic font has
    // few of the forms): no further build was asked for.
    EXPECT_EQ(context->font_store().late_glyphs(), context->font_store().absent_glyphs());
    EXPECT_FALSE(context->fonts_pending());
    EXPECT_EQ(context->font_store().atlas_generation(), 1u);
  }
  text::set_language(text::english());
}

// Arabic in an English interface (a name from a repository, the language
// picker's "العربية") is not in the first atlas: it costs nothing until a
// text needs it, then one build of that font alone.
TEST(InstallFonts, AnEnglishInterfacesFirstAtlasHoldsNoArabic) {
  const auto context = GuiContext::create();
  FallbackFonts fallbacks;
  fallbacks.arabic = test_record("tall-arabic.ttf");
  expect_interface(*context, text::english(), {});
  install_fonts(*context, nullptr, fallbacks);
  HeadlessDriver driver(context);
  driver.run({});
  const GlyphNeeds& needs = context->font_store().atlas().request().glyphs;
  EXPECT_TRUE(std::none_of(needs.shared.begin(), needs.shared.end(), in_arabic_ranges));
  EXPECT_TRUE(needs.by_font.empty());
}

TEST(InstallFonts, ChineseWithoutItsFontIsReportedAndLeavesTheOthers) {
  const text::Language& chinese = *text::language_by_code("zh-CN");
  const auto context = GuiContext::create();
  EXPECT_FALSE(install_fonts(*context, &chinese, {}));
  EXPECT_FALSE(context->fonts().fonts.contains("CJK"));
  EXPECT_TRUE(context->fonts().fonts.contains("Inter"));
  EXPECT_TRUE(install_fonts(*context, nullptr, {}));
  EXPECT_TRUE(install_fonts(*context, text::language_by_code("de"), {}));
}

TEST(InstallFonts, ChineseBuildsItsCatalogueIdeographsOnly) {
  const text::Language& chinese = *text::language_by_code("zh-CN");
  const std::u32string characters = interface_characters(chinese);
  ASSERT_NE(characters.find(U'\u4E2D'), std::u32string::npos);  // 中, as in the language's texts
  EXPECT_LT(characters.size(), 2000u);
  const std::u32string english = interface_characters(text::english());
  EXPECT_TRUE(std::none_of(english.begin(), english.end(), [](char32_t c) { return c >= 0x2E80; }));
  const auto context = GuiContext::create();
  FallbackFonts fallbacks;
  fallbacks.cjk = test_record("tall-ideographs.ttf");
  EXPECT_TRUE(install_fonts(*context, &chinese, fallbacks));
  apply_theme(*context, settings::ThemeChoice::Dark);
  HeadlessDriver driver(context);
  driver.run({});
  const ImFont* body = context->font_store().atlas().find(kBody);
  EXPECT_NE(body->FindGlyphNoFallback(0x4E2D), nullptr);
  EXPECT_NE(body->FindGlyphNoFallback(0x3002), nullptr);  // the script's punctuation
  EXPECT_EQ(body->FindGlyphNoFallback(0x3042), nullptr);  // no Chinese text writes kana
  // The catalogue's characters and the launcher's symbols, nothing more.
  std::u32string expected = characters + std::u32string(launcher_symbols());
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  const std::vector<char32_t>& shared = context->font_store().atlas().request().glyphs.shared;
  EXPECT_EQ(std::u32string(shared.begin(), shared.end()), expected);
}

}  // namespace
}  // namespace vakro::ui
