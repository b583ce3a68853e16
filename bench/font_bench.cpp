// The launcher's font atlas as install_fonts asks for it, built on the
// atlas thread: in English, in Arabic (the Arabic ranges), and in Chinese
// (the Chinese catalogue's ideographs) with the machine's fallback fonts.
// Reports each build's time and its texture's size; a window keeps the
// texture, and its pixels count in the process's memory under a software
// renderer. Then the window thread's share: a first headless pass after
// install_fonts, which waits only for what is left of the build. Medians
// of five repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "text/language.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_atlas.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"

namespace {

using namespace vakro::ui;

const vakro::text::Language* language(std::string_view code) {
  return vakro::text::language_by_code(code);
}

// What install_fonts hands the atlas thread for the language.
std::optional<AtlasRequest> launcher_request(std::string_view code) {
  const vakro::text::Language* chosen = language(code);
  const bool cjk = chosen->cjk_script != vakro::text::CjkScript::None;
  const auto context = GuiContext::create();
  if (!install_fonts(*context, cjk ? chosen : nullptr)) return std::nullopt;
  if (vakro::text::is_arabic_code(code)) context->require_glyphs(GlyphSet::Arabic);
  HeadlessDriver driver(context);
  driver.run({});
  return context->atlas().request();
}

void BM_LauncherAtlas(benchmark::State& state, std::string_view code) {
  const auto request = launcher_request(code);
  if (!request) {
    state.SkipWithError("no fallback font for this language on this machine");
    return;
  }
  std::unique_ptr<FontAtlas> atlas;
  for (auto _ : state) {
    atlas = FontAtlas::build(*request);
    benchmark::DoNotOptimize(atlas.get());
  }
  const ImFontAtlas& built = atlas->imgui();
  state.counters["fonts"] = static_cast<double>(request->fonts.size());
  state.counters["glyphs"] = [&] {
    double glyphs = 0;
    for (const ImFont* font : built.Fonts) glyphs += font->Glyphs.Size;
    return glyphs;
  }();
  state.counters["width"] = built.TexWidth;
  state.counters["height"] = built.TexHeight;
  state.counters["rgba_MB"] = built.TexWidth * built.TexHeight * 4 / 1e6;
}

// The window thread's first pass after install_fonts, started as the shell
// starts it: the build runs while the window opens (here: 150 ms), and the
// pass waits for the rest.
void BM_FirstPassAfterWindowOpens(benchmark::State& state, std::string_view code) {
  const vakro::text::Language* chosen = language(code);
  const bool cjk = chosen->cjk_script != vakro::text::CjkScript::None;
  if (cjk && !add_cjk_fallback_font(*chosen)) {
    state.SkipWithError("no fallback font for this language on this machine");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const auto context = GuiContext::create();
    install_fonts(*context, cjk ? chosen : nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    HeadlessDriver driver(context);
    context->set_passes_wait_for_fonts(false);
    state.ResumeTiming();
    driver.run({});
  }
}

BENCHMARK_CAPTURE(BM_LauncherAtlas, English, "en")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_LauncherAtlas, Arabic, "ar")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_LauncherAtlas, Chinese, "zh-CN")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK_CAPTURE(BM_FirstPassAfterWindowOpens, English, "en")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_FirstPassAfterWindowOpens, Chinese, "zh-CN")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace
