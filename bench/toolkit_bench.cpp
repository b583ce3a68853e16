// The toolkit's start-up costs the shell's goals rest on: building the font
// atlas and the first headless pass, with the seven families alone, with the
// Arabic fallback, and with the Arabic and Chinese fallbacks, beside Dear
// ImGui's own default font alone. Each case runs five times; read the
// medians. The fallback fonts are found before the timing starts.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "text/language.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/theme.h"

namespace {

using namespace vakro::ui;

void report_atlas(benchmark::State& state, const ImFontAtlas& atlas) {
  state.counters["atlas_bytes"] = static_cast<double>(atlas.TexWidth) * atlas.TexHeight * 4;
  state.counters["atlas_width"] = atlas.TexWidth;
  state.counters["atlas_height"] = atlas.TexHeight;
}

void BM_ImGuiDefaultFontAlone(benchmark::State& state) {
  for (auto _ : state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1120, 760};
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t(1)));
    ImGui::NewFrame();
    ImGui::TextUnformatted("Vakro Launcher");
    ImGui::Render();
    report_atlas(state, *io.Fonts);
    ImGui::DestroyContext(context);
  }
}

void run_first_pass(benchmark::State& state, const FallbackFonts& fallbacks) {
  for (auto _ : state) {
    const auto context = GuiContext::create();
    context->set_fonts(launcher_font_definitions(fallbacks));
    apply_theme(*context, vakro::settings::ThemeChoice::Dark);
    HeadlessDriver driver(context);
    driver.run([](Ui& root) { root.allocate_exact_size({100, 34}, Sense::clicks(), "button"); });
    report_atlas(state, context->imgui_atlas());
  }
}

void BM_SevenFamilies(benchmark::State& state) {
  run_first_pass(state, {});
}

void BM_SevenFamiliesWithArabic(benchmark::State& state) {
  FallbackFonts fallbacks;
  fallbacks.arabic = arabic_fallback_font();
  if (!fallbacks.arabic) state.SkipWithError("no Arabic fallback font on this machine");
  run_first_pass(state, fallbacks);
}

void BM_SevenFamiliesWithArabicAndChinese(benchmark::State& state) {
  FallbackFonts fallbacks;
  fallbacks.arabic = arabic_fallback_font();
  fallbacks.cjk = add_cjk_fallback_font(*vakro::text::language_by_code("zh-CN"));
  fallbacks.cjk_glyphs = GlyphSet::Chinese;
  if (!fallbacks.arabic || !fallbacks.cjk)
    state.SkipWithError("no Arabic or Chinese fallback font on this machine");
  run_first_pass(state, fallbacks);
}

BENCHMARK(BM_ImGuiDefaultFontAlone)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenFamilies)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenFamiliesWithArabic)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenFamiliesWithArabicAndChinese)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
