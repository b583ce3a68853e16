#include "ui/toolkit/font_atlas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "text/language.h"
#include "ui/font_test_files.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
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

struct FallbackCase {
  const char* name;
  const char* file;
  GlyphSet set;
  char32_t character;
  // The ink's height against the Latin "l" of the same font.
  float height_to_l;
};

class FallbackSizes : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackSizes, MatchTheLatinEm) {
  const FallbackCase& c = GetParam();
  FallbackFonts fallbacks;
  GlyphNeeds needs;
  if (c.set == GlyphSet::Arabic) {
    fallbacks.arabic = test_record(c.file);
    needs.arabic = true;
  } else {
    fallbacks.cjk = test_record(c.file);
    fallbacks.cjk_glyphs = c.set;
    needs.characters = {c.character};  // ideographs come one by one
  }
  for (const float size : {11.0f, 14.0f, 24.0f}) {
    const FontId id{size, FontFamily::proportional()};
    const auto atlas = FontAtlas::build({launcher_font_definitions(fallbacks), {id}, needs, 1.0f});
    ASSERT_TRUE(atlas->ok());
    const ImFont* font = atlas->find(id);
    ASSERT_NE(font, nullptr);
    const float l = ink_height(font, 'l');
    ASSERT_GT(l, 0);
    // Hinting and the rasteriser's edge pixels move each edge by up to a pixel.
    EXPECT_NEAR(ink_height(font, c.character) / l, c.height_to_l, 2.5f / l) << size;
  }
}

// Both fonts' ascent and descent are far taller than their em: sized by
// them, the alef came out at about half the height of the "l".
INSTANTIATE_TEST_SUITE_P(Fonts, FallbackSizes,
                         ::testing::Values(FallbackCase{"TallArabicAlef", "tall-arabic.ttf", GlyphSet::Arabic,
                                                        0x0627, 730.0f / 727.5f},
                                           FallbackCase{"TallIdeograph", "tall-ideographs.ttf",
                                                        GlyphSet::Chinese, 0x4E2D, 1000.0f / 727.5f}),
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
  const auto atlas = FontAtlas::build(
      {launcher_font_definitions(fallbacks), std::set<FontId>(fonts.begin(), fonts.end()), {true, {}}, 1.0f});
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

TEST(FallbackSizes, MachinesArabicAlefStandsAsTallAsTheL) {
  const auto& arabic = arabic_fallback_font();
  if (!arabic) GTEST_SKIP() << "no Arabic font on this machine";
  const auto context = GuiContext::create();
  FallbackFonts fallbacks;
  fallbacks.arabic = arabic;
  install_fonts(*context, nullptr, fallbacks);
  apply_theme(*context, settings::ThemeChoice::Dark);
  HeadlessDriver driver(context);
  const auto draw = [&](Ui&) { (void)layout_text(*context, "\u0627l", TextFormat::of(kBody)); };
  ASSERT_TRUE(pass_until(driver, draw, [&] { return context->atlas().request().glyphs.arabic; }));
  const ImFont* body = context->atlas().find(kBody);
  ASSERT_NE(body, nullptr);
  const float alef = ink_height(body, 0x0627);
  const float l = ink_height(body, 'l');
  ASSERT_GT(l, 0);
  EXPECT_LT(std::fabs(alef - l) / l, 0.15f) << "alef " << alef << " px, l " << l << " px";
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
                        {true, {}},
                        1.0f});
  ImGui::SetAllocatorFunctions(alloc, release, user);
  EXPECT_EQ(AllocationWatch::copies, 0) << "Inter was copied";
  EXPECT_TRUE(atlas->ok());
  EXPECT_EQ(atlas->imgui().ConfigData.Size, 0);
  EXPECT_EQ(atlas->imgui().TexPixelsAlpha8, nullptr);
  EXPECT_NE(atlas->imgui().TexPixelsRGBA32, nullptr);  // ready for the upload
  atlas.reset();
  EXPECT_TRUE(std::equal(inter.begin(), inter.end(), before.begin(), before.end()));
}

TEST(AtlasBuild, ASourceFreeTypeRefusesIsLeftOut) {
  FallbackFonts fallbacks;
  fallbacks.arabic = FontRecord::owned(std::vector<std::uint8_t>(64, 0xAB), "junk.ttf");
  const auto atlas = FontAtlas::build({launcher_font_definitions(fallbacks), {kBody}, {true, {}}, 1.0f});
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
    context_->set_atlas_uploader([this](ImFontAtlas& atlas) {
      ++uploads_;
      EXPECT_NE(atlas.TexPixelsRGBA32, nullptr);
      atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)));
    });
  }
  void install(const FallbackFonts& fallbacks = {}) { install_fonts(*context_, nullptr, fallbacks); }
};

TEST_F(AtlasPasses, DeclaredFontsAreInTheFirstAtlasAndItsPixelsGoAfterTheUpload) {
  const FontId heading{28.0f, FontFamily::named("display")};
  context_->declare_fonts(std::vector<FontId>{heading});
  install();
  driver_.run([&](Ui&) {
    EXPECT_EQ(context_->font(heading)->FontSize, 28.0f);
    EXPECT_EQ(context_->font({11.0f, FontFamily::named("mono")})->FontSize, 11.0f);
    EXPECT_EQ(context_->font(kBody)->FontSize, 14.0f);
  });
  driver_.run({});
  EXPECT_EQ(context_->atlas_generation(), 1u);
  EXPECT_EQ(uploads_, 1);
  EXPECT_EQ(context_->imgui_atlas().TexPixelsRGBA32, nullptr);
  EXPECT_EQ(context_->imgui_atlas().TexID, reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7)));
}

TEST_F(AtlasPasses, LateSizesComeInOneBuildWhilePassesGoOn) {
  install();
  driver_.run({});
  context_->set_passes_wait_for_fonts(false);  // as a window's passes
  const std::vector<FontId> late{{23.0f, FontFamily::proportional()},
                                 {19.0f, FontFamily::proportional()},
                                 {21.0f, FontFamily::named("medium")}};
  const auto draw = [&](Ui&) {
    for (const FontId& id : late) ASSERT_NE(context_->font(id), nullptr);
  };
  driver_.run(draw);
  for (const FontId& id : late) EXPECT_EQ(context_->atlas().find(id), nullptr);  // the nearest stood in
  const int repaints = repaints_;
  driver_.run(draw);  // hands the build to the atlas thread
  // The finished build wakes the window.
  for (int i = 0; i < 30000 && repaints_ == repaints; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_GT(repaints_, repaints);
  ASSERT_TRUE(pass_until(driver_, draw, [&] { return context_->atlas().find(late[0]) != nullptr; }));
  EXPECT_EQ(context_->atlas_generation(), 2u);
  for (const FontId& id : late) EXPECT_EQ(context_->atlas().find(id)->FontSize, id.size);
  EXPECT_EQ(uploads_, 2);
}

TEST_F(AtlasPasses, ArabicIsBuiltOnlyOnceATextNeedsIt) {
  FallbackFonts fallbacks;
  fallbacks.arabic = test_record("tall-arabic.ttf");
  // The definitions alone: install_fonts asks for Arabic from the start.
  context_->set_fonts(launcher_font_definitions(fallbacks));
  const std::string_view text = "\u0628\u0627";
  TextBlock block;
  const auto draw = [&](Ui&) { block = layout_text(*context_, text, TextFormat::of(kBody)); };
  driver_.run({});
  EXPECT_FALSE(context_->atlas().request().glyphs.arabic);
  EXPECT_EQ(context_->atlas().find(kBody)->FindGlyphNoFallback(0x0627), nullptr);
  driver_.run(draw);
  driver_.run(draw);
  driver_.run(draw);
  EXPECT_EQ(context_->atlas_generation(), 2u);
  EXPECT_NE(context_->atlas().find(kBody)->FindGlyphNoFallback(0x0627), nullptr);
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

TEST_F(AtlasPasses, CharactersNoFontHasAreAskedForOnce) {
  install();
  const auto draw = [&](Ui&) { (void)layout_text(*context_, "\u05D0\uE000 \u4E2D", TextFormat::of(kBody)); };
  for (int i = 0; i < 4; ++i) driver_.run(draw);
  // DejaVu Sans draws the Hebrew letter; nobody draws the others, and they
  // cost one build, not one a pass.
  EXPECT_EQ(context_->atlas_generation(), 2u);
  EXPECT_NE(context_->atlas().find(kBody)->FindGlyphNoFallback(0x05D0), nullptr);
  EXPECT_EQ(context_->atlas().find(kBody)->FindGlyphNoFallback(0x4E2D), nullptr);
}

TEST_F(AtlasPasses, ALostTextureIsBuiltAndUploadedAgain) {
  install();
  driver_.run({});
  context_->invalidate_atlas_texture();
  TextBlock block;
  driver_.run([&](Ui&) { block = layout_text(*context_, "Vakro", TextFormat::of(kBody)); });
  EXPECT_EQ(uploads_, 2);
  EXPECT_EQ(context_->atlas_generation(), 2u);
  EXPECT_EQ(block.glyphs.size(), 5u);
  EXPECT_TRUE(block.glyphs[0].visible);
}

// ---- the interface language's fonts ----

// Arabic text shows in every interface language (the language picker's
// "العربية", the Arabic half of a bilingual text): its glyphs are in the
// first atlas, so no pass draws it with the fallback glyph.
TEST(InstallFonts, ArabicGlyphsAreThereFromTheFirstPassInEveryLanguage) {
  for (const char* code : {"en", "de", "ar"}) {
    SCOPED_TRACE(code);
    text::set_language(*text::language_by_code(code));
    const auto context = GuiContext::create();
    FallbackFonts fallbacks;
    fallbacks.arabic = test_record("tall-arabic.ttf");
    install_fonts(*context, nullptr, fallbacks);
    apply_theme(*context, settings::ThemeChoice::Dark);
    HeadlessDriver driver(context);
    TextBlock block;
    driver.run([&](Ui&) { block = layout_text(*context, "\u0627\u0628", TextFormat::of(kBody)); });
    EXPECT_TRUE(context->late_glyphs().empty());
    EXPECT_EQ(context->atlas_generation(), 1u);
    ASSERT_EQ(block.glyphs.size(), 2u);
    EXPECT_TRUE(block.glyphs[0].visible);
  }
  text::set_language(text::english());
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
  const std::u32string characters = language_characters(chinese);
  ASSERT_NE(characters.find(U'\u4E2D'), std::u32string::npos);  // 中, as in the language's texts
  EXPECT_LT(characters.size(), 2000u);
  EXPECT_TRUE(language_characters(text::english()).empty());
  const auto context = GuiContext::create();
  FallbackFonts fallbacks;
  fallbacks.cjk = test_record("tall-ideographs.ttf");
  EXPECT_TRUE(install_fonts(*context, &chinese, fallbacks));
  apply_theme(*context, settings::ThemeChoice::Dark);
  HeadlessDriver driver(context);
  driver.run({});
  const ImFont* body = context->atlas().find(kBody);
  EXPECT_NE(body->FindGlyphNoFallback(0x4E2D), nullptr);
  EXPECT_NE(body->FindGlyphNoFallback(0x3002), nullptr);  // the script's punctuation
  EXPECT_EQ(body->FindGlyphNoFallback(0x3042), nullptr);  // no Chinese text writes kana
  // The catalogue's characters and the launcher's symbols, nothing more.
  EXPECT_EQ(context->atlas().request().glyphs.characters.size(),
            characters.size() + launcher_symbols().size());
}

}  // namespace
}  // namespace vakro::ui
