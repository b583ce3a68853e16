/*
 * Checks the launcher's fonts and theme from definition to drawn result. Font definitions are
 * first compared as plain data, then installed into a GuiContext and run through a HeadlessDriver,
 * after which the ImGui atlas is searched for the expected glyphs. The theme tests read the
 * styles, visuals and colours that apply_theme and build_visuals produce, including the values
 * that arrive in ImGui's own style. Atlas and ImGui checks need a driver run first, because they
 * look at what a frame leaves behind.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/font_test_files.h"
#include "ui/toolkit/builtin_fonts.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/text_layout.h"
#include "ui/toolkit/theme.h"

#include "ui/toolkit/font_facts.h"

namespace vakro::ui {
namespace {

// Paired by index with kOwnFonts: entry i there is the font expected first in family i, so index 3
// ties "display" to Archivo-Display. Change the two lists together.
const std::vector<FontFamily> kFamilies{
    FontFamily::proportional(),     FontFamily::named("medium"), FontFamily::named("semibold"),
    FontFamily::named("display"),   FontFamily::monospace(),     FontFamily::named("mono"),
    FontFamily::named("mono-bold"),
};
const FontId kThemeBody{14.0f, FontFamily::proportional()};
const std::vector<std::string> kOwnFonts{"Inter",     "Inter-Medium",     "Inter-SemiBold", "Archivo-Display",
                                         "GeistMono", "GeistMono-Medium", "GeistMono-Bold"};

TEST(FontFamilies, WithoutFallbacksOwnFontThenDejaVuSans) {
  const FontDefinitions definitions = launcher_font_definitions(FallbackFonts{});
  ASSERT_EQ(definitions.families.size(), 7u);
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    // The size check above and these seven lookups together show that no other family is defined;
    // at() throws if one is missing.
    EXPECT_EQ(definitions.families.at(kFamilies[i]), (std::vector<std::string>{kOwnFonts[i], "DejaVuSans"}))
        << kOwnFonts[i];
  }
  // The toolkit's own fonts stay registered; the built-in bytes are borrowed.
  EXPECT_TRUE(definitions.fonts.contains("DejaVuSansMono"));
  EXPECT_EQ(definitions.fonts.at("Inter").owner, nullptr);
  // Compares the addresses, not the contents: equal pointers prove that the definitions refer to
  // the built-in data without copying it.
  EXPECT_EQ(definitions.fonts.at("Inter").bytes.data(), builtin_font_bytes(BuiltinFont::Inter).data());
}

TEST(FontFamilies, FallbacksEndEveryList) {
  FallbackFonts fallbacks;
  fallbacks.cjk = FontRecord::owned(test::test_font_bytes("yahei.ttc"), "yahei.ttc");
  fallbacks.arabic = FontRecord::owned(test::test_font_bytes("arabic.ttf"), "arabic.ttf");
  const FontDefinitions definitions = launcher_font_definitions(fallbacks);
  for (const auto& [family, list] : definitions.families) {
    // Stops the test before size() - 2 can wrap around on a shorter list.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[list.size() - 2], "CJK");
    EXPECT_EQ(list.back(), "Arabic");
  }
  EXPECT_EQ(definitions.families.at(FontFamily::monospace()).front(), "GeistMono");
  EXPECT_EQ(definitions.glyph_sets.at("Arabic"), GlyphSet::Arabic);
}

// The bold Arabic goes where the Latin is bold, the regular everywhere else:
// the bold beside a semibold Latin reads heavier.
TEST(FontFamilies, TheBoldArabicEndsTheBoldFamiliesOnly) {
  FallbackFonts fallbacks;
  fallbacks.arabic = FontRecord::owned(test::test_font_bytes("arabic.ttf"), "arabic.ttf");
  fallbacks.arabic_bold = FontRecord::owned(test::test_font_bytes("arabic-bold.ttf"), "arabic-bold.ttf");
  const FontDefinitions definitions = launcher_font_definitions(fallbacks);
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    // Of the seven families only "mono-bold" counts as bold; "semibold" and "medium" keep the
    // regular Arabic.
    const bool bold = kFamilies[i] == FontFamily::named("mono-bold");
    EXPECT_EQ(definitions.families.at(kFamilies[i]).back(), bold ? "Arabic-Bold" : "Arabic") << kOwnFonts[i];
  }
  EXPECT_EQ(definitions.glyph_sets.at("Arabic-Bold"), GlyphSet::Arabic);
}

TEST(FontFamilies, InstallingTwiceGivesTheSameDefinitions) {
  const auto context = GuiContext::create();
  install_fonts(*context, nullptr);
  // A copy, so the second install cannot change what it is compared with.
  const FontDefinitions first = context->fonts();
  install_fonts(*context, nullptr);
  EXPECT_EQ(context->fonts(), first);
  // The same must hold for a build with a language: two separate calls have to compare equal.
  EXPECT_EQ(launcher_font_definitions(text::language_by_code("ja")),
            launcher_font_definitions(text::language_by_code("ja")));
}

TEST(FontFacts, InterIsTheVersionThePartsDescribe) {
  // The facts are read by position: Inter is source 0, with opsz as its first axis and wght as its
  // second.
  const auto& inter = font_facts::kSources[0];
  EXPECT_EQ(inter.file, "InterVariable.woff2");
  EXPECT_TRUE(inter.version.starts_with("Version 4.001")) << inter.version;
  EXPECT_EQ(inter.units_per_em, 2048u);
  EXPECT_EQ(inter.axes[0].tag, "opsz");
  EXPECT_EQ((std::array{inter.axes[0].minimum, inter.axes[0].fallback, inter.axes[0].maximum}),
            (std::array{14.0f, 14.0f, 32.0f}));
  EXPECT_EQ(inter.axes[1].tag, "wght");
  EXPECT_EQ((std::array{inter.axes[1].minimum, inter.axes[1].fallback, inter.axes[1].maximum}),
            (std::array{100.0f, 400.0f, 900.0f}));
  // kInstances and builtin_fonts() share their order. Name, byte count and SHA-256 tie each
  // recorded fact to the embedded bytes, so swapping a font without updating its facts fails here.
  for (std::size_t i = 0; i < kBuiltinFontCount; ++i) {
    EXPECT_EQ(font_facts::kInstances[i].name, builtin_fonts()[i].name);
    const auto bytes = builtin_font_bytes(builtin_fonts()[i].font);
    EXPECT_EQ(font_facts::kInstances[i].bytes, bytes.size());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; the assertion keeps an unfilled digest from being read.
    // SHA-256 sets length to 32, which gives 64 hex digits.
    ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    // The padding keeps two digits for each byte: 10 becomes "0a", not "a".
    for (unsigned j = 0; j < length; ++j) hex += fmt::format("{:02x}", digest[j]);
    EXPECT_EQ(font_facts::kInstances[i].sha256, hex) << font_facts::kInstances[i].name;
  }
}

TEST(FontAtlas, BuildsEveryTextStyleWithFallbacksAndSymbols) {
  const auto context = GuiContext::create();
  install_fonts(*context, nullptr);
  apply_theme(*context, settings::ThemeChoice::Dark);
  HeadlessDriver driver(context);
  // Cyrillic is asked for once a text of each font writes it.
  const auto draw = [&](Ui&) {
    for (const FontId& font :
         {FontId{14.0f, FontFamily::proportional()}, FontId{24.0f, FontFamily::named("display")}})
      (void)layout_text(*context, "\u0416", TextFormat::of(font));
  };
  // The first run writes the Cyrillic letter and so asks for it; the second gives the atlas
  // another frame after that request before it is inspected.
  driver.run(draw);
  driver.run(draw);
  ImFont* body = context->font_store().atlas().find({14.0f, FontFamily::proportional()});
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->FontSize, 14.0f);
  for (const ImWchar c :
       {ImWchar('A'), ImWchar(0x0416) /* Ж */, ImWchar(0x2699) /* ⚙ */, ImWchar(0x27F3) /* ⟳ */}) {
    // The plain FindGlyph would hand back the fallback glyph for a missing character and hide the
    // gap; this one returns null.
    const ImFontGlyph* glyph = body->FindGlyphNoFallback(c);
    ASSERT_NE(glyph, nullptr) << std::hex << c;
    EXPECT_TRUE(glyph->Visible) << std::hex << c;
  }
  ImFont* heading = context->font_store().atlas().find({24.0f, FontFamily::named("display")});
  ASSERT_NE(heading, nullptr);
  // Archivo has no Cyrillic: the family's fallbacks draw it.
  EXPECT_NE(heading->FindGlyphNoFallback(0x0416), nullptr);
  // The draw callback never uses this size and family. It is the theme's Button style, so finding
  // it shows that the atlas also holds styles no text was laid out in.
  EXPECT_NE(context->font_store().atlas().find({13.5f, FontFamily::named("medium")}), nullptr);
}

TEST(FontAtlas, SystemFallbacksDrawArabicAndChinese) {
  const text::Language& chinese = *text::language_by_code("zh-CN");
  // The result depends on the fonts installed on the machine, so a system without them skips
  // instead of failing.
  if (!add_cjk_fallback_font(chinese) || !arabic_fallback_font()) GTEST_SKIP() << "no fallback fonts here";
  const auto context = GuiContext::create();
  ASSERT_TRUE(install_fonts(*context, &chinese));
  HeadlessDriver driver(context);
  // Arabic comes once a text needs it.
  const auto draw = [&](Ui&) {
    (void)layout_text(*context, "\u0639\uFEEA", TextFormat::of(context->style().font(TextStyle::Body)));
  };
  driver.run(draw);
  driver.run(draw);
  ImFont* body = context->font_store().atlas().find(context->style().font(TextStyle::Body));
  ASSERT_NE(body, nullptr);
  // The Chinese character is not in the text drawn above, unlike the two Arabic ones, so it must
  // be present without being asked for.
  for (const ImWchar c : {ImWchar(0x0639) /* ع */, ImWchar(0xFEEA) /* ﻪ */, ImWchar(0x4E2D) /* 中 */}) {
    EXPECT_NE(body->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  }
  // Only their scripts: Latin stays Inter's.
  const auto plain = GuiContext::create();
  // A baseline without fallbacks. Neither context applies the theme, so both look up Body in their
  // default style.
  plain->set_fonts(launcher_font_definitions(FallbackFonts{}));
  HeadlessDriver plain_driver(plain);
  plain_driver.run({});
  ImFont* plain_body = plain->font_store().atlas().find(plain->style().font(TextStyle::Body));
  // An equal advance for 'A' shows that the fallbacks did not replace the Latin glyph. The null
  // below shows that the Chinese one above came from a fallback and not from the launcher's own
  // fonts.
  EXPECT_EQ(body->FindGlyphNoFallback('A')->AdvanceX, plain_body->FindGlyphNoFallback('A')->AdvanceX);
  EXPECT_EQ(plain_body->FindGlyphNoFallback(0x4E2D), nullptr);
}

TEST(Theme, BothStylesCarryTheLaunchersSpacingAndTextStyles) {
  const auto context = GuiContext::create();
  apply_theme(*context, settings::ThemeChoice::Light);
  // Choosing Light must still fill the dark style, so that a later switch finds both ready.
  for (const Style* style : {&context->dark_style(), &context->light_style()}) {
    EXPECT_EQ(style->spacing.item_spacing, (Vec2{8, 6}));
    EXPECT_EQ(style->spacing.button_padding, (Vec2{12, 6}));
    EXPECT_EQ(style->spacing.interact_size, (Vec2{40, 34}));
    EXPECT_EQ(style->spacing.window_margin, 4);
    EXPECT_EQ(style->spacing.menu_margin, 4);
    EXPECT_EQ(style->spacing.icon_spacing, 10);
    // Compares the whole map, so an extra text style fails as well as a missing or changed one.
    EXPECT_EQ(style->text_styles, (std::map<TextStyle, FontId>{
                                      {TextStyle::Small, {12.0f, FontFamily::proportional()}},
                                      {TextStyle::Body, {14.0f, FontFamily::proportional()}},
                                      {TextStyle::Monospace, {13.0f, FontFamily::monospace()}},
                                      {TextStyle::Button, {13.5f, FontFamily::named("medium")}},
                                      {TextStyle::Heading, {24.0f, FontFamily::named("display")}},
                                  }));
    const Visuals& v = style->visuals;
    for (const WidgetVisuals* w : {&v.noninteractive, &v.inactive, &v.hovered, &v.active, &v.open}) {
      EXPECT_EQ(w->rounding, 0);
    }
    EXPECT_EQ(v.window_rounding, 0);
    EXPECT_EQ(v.menu_rounding, 0);
  }
  EXPECT_FALSE(context->dark_mode());
  // Copied before the theme is applied again, to show that a repeat changes nothing.
  const Style light = context->light_style();
  apply_theme(*context, settings::ThemeChoice::Light);
  EXPECT_EQ(context->light_style(), light);
}

TEST(Theme, SystemChoiceFollowsTheDesktopAndFallsBackToDark) {
  const auto context = GuiContext::create();
  apply_theme(*context, settings::ThemeChoice::System);
  // Nothing has reported the desktop's setting yet, so the System choice resolves to dark.
  EXPECT_TRUE(context->dark_mode());
  // No second apply_theme call: the System choice keeps following the desktop after it is set.
  context->set_system_dark(false);
  EXPECT_FALSE(context->dark_mode());
  // The desktop still reports light here, so an explicit choice has to win over it.
  apply_theme(*context, settings::ThemeChoice::Dark);
  EXPECT_TRUE(context->dark_mode());
}

TEST(Theme, MutedTextReachesImGuiAsStraightColour) {
  EXPECT_EQ(build_visuals(kDarkPalette).noninteractive.fg_stroke.colour,
            Colour::premultiplied(0x91918F, 153));
  const auto context = GuiContext::create();
  apply_theme(*context, settings::ThemeChoice::Dark);
  HeadlessDriver driver(context);
  driver.run({});
  // ImGui::GetStyle reads whichever context is current, so this one must be selected first.
  ImGui::SetCurrentContext(context->imgui());
  const ImVec4 muted = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
  // The palette colour is premultiplied while ImGui blends straight colour, so each channel is
  // divided by alpha: 0x91 is 145, and 145 * 255 / 153 = 241.7, giving 242. Blue, 0x8F, gives 238.
  // Alpha itself stays 153.
  EXPECT_EQ(std::lround(muted.x * 255), 242);
  EXPECT_EQ(std::lround(muted.y * 255), 242);
  EXPECT_EQ(std::lround(muted.z * 255), 238);
  EXPECT_EQ(std::lround(muted.w * 255), 153);
}

TEST(Theme, ShadowsFollowThePalette) {
  const Visuals dark = build_visuals(kDarkPalette);
  const Visuals light = build_visuals(kLightPalette);
  // Both shadows share the same geometry; only the black's alpha differs, 140 on dark and 36 on
  // light.
  EXPECT_EQ(dark.window_shadow, (Shadow{{0, 8}, 24, 0, Colour::black_alpha(140)}));
  EXPECT_EQ(light.popup_shadow, (Shadow{{0, 8}, 24, 0, Colour::black_alpha(36)}));
  EXPECT_EQ(light.selection.stroke, (Stroke{1.0f, Colour::white()}));
  EXPECT_FALSE(light.dark_mode);
}

// Whatever fill a widget has, its focus ring must reach kFocusRingContrast against it in both
// palettes. A widget that paints a new fill needs that colour added to the list below.
TEST(Theme, TheFocusRingStandsOutFromEveryFillTheWidgetsPaint) {
  // A widget's own fills in each palette, the blue ones and the window
  // buttons' red among them; none told means the panel's.
  constexpr Colour kAccentButton{2, 132, 199, 255};
  constexpr Colour kCloseHover{0xc4, 0x2b, 0x1c, 0xff};
  for (const ThemePalette* palette : {&kDarkPalette, &kLightPalette}) {
    SCOPED_TRACE(palette->dark ? "dark" : "light");
    const Visuals visuals = build_visuals(*palette);
    for (const std::optional<Colour> fill :
         {std::optional<Colour>{}, std::optional(palette->background), std::optional(palette->surface),
          std::optional(palette->primary_fill), std::optional(palette->accent), std::optional(kAccentButton),
          std::optional(palette->danger), std::optional(kCloseHover), std::optional(palette->border)}) {
      const Colour ring = focus_ring_colour(visuals, fill);
      // Contrast is measured against what is seen: a translucent fill is first laid over the
      // panel, and with no fill the panel itself is used.
      const Colour under = composite(fill.value_or(visuals.panel_fill), visuals.panel_fill);
      EXPECT_GE(contrast_ratio(ring, under), kFocusRingContrast)
          << "fill " << int(under.r) << "," << int(under.g) << "," << int(under.b);
    }
    // On the panel the theme's own blue.
    EXPECT_EQ(focus_ring_colour(visuals, std::nullopt), palette->dark ? palette->accent : palette->link);
  }
}

TEST(Colour, ContrastRatioIsTheRelativeLuminancesRatio) {
  // The ratio is (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21. The
  // next line passes the darker colour first and still expects a value above 1: the order of
  // arguments does not matter.
  EXPECT_NEAR(contrast_ratio(Colour::white(), Colour::opaque(0, 0, 0)), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(Colour::opaque(0x77, 0x77, 0x77), Colour::white()), 4.48, 0.01);
  EXPECT_DOUBLE_EQ(contrast_ratio(Colour::opaque(9, 80, 200), Colour::opaque(9, 80, 200)), 1.0);
  // Half-covered white over black shows as its premultiplied bytes.
  EXPECT_EQ(composite(Colour{128, 128, 128, 128}, Colour::opaque(0, 0, 0)), (Colour{128, 128, 128, 255}));
}

TEST(Colour, ConversionRoundsAndHoldsAt255) {
  // Red is 145 * 255 / 153 = 241.7, so truncating instead of rounding would give 241.
  EXPECT_EQ(colour_to_imgui(Colour::premultiplied(0x91918F, 153)), IM_COL32(242, 242, 238, 153));
  // Zero alpha cannot be divided by; the result is plain transparent black.
  EXPECT_EQ(colour_to_imgui(Colour{0, 0, 0, 0}), IM_COL32(0, 0, 0, 0));
  // Red would be 200 * 255 / 100 = 510 and is held at 255; green is 25.5 and rounds up to 26.
  EXPECT_EQ(colour_to_imgui(Colour{200, 10, 0, 100}), IM_COL32(255, 26, 0, 100));  // bytes above alpha clamp
}

}  // namespace
}  // namespace vakro::ui
