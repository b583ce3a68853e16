// The launcher's fonts in English, in Arabic (the Arabic ranges) and in
// Chinese (the Chinese catalogue's ideographs) with the machine's fallback
// fonts: the memory they add to a fresh process (install_fonts and a first
// headless pass, measured in a child process each time; a window adds the
// texture, whose pixels count too under a software renderer), each
// atlas build's time and texture size on the atlas thread, and the window
// thread's share: a first pass after install_fonts, which waits only for
// what is left of the build while the window opens. Medians of five
// repetitions; compare Chinese's memory with English's (the goal: at most
// 1.3 times).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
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

long resident_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// In a child process, so every language starts from the same memory.
void BM_FontMemory(benchmark::State& state, std::string_view code) {
  for (auto _ : state) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_ends[0]);
      const long before = resident_kib();
      const vakro::text::Language* chosen = language(code);
      const auto context = GuiContext::create();
      install_fonts(*context, chosen->cjk_script != vakro::text::CjkScript::None ? chosen : nullptr);
      if (vakro::text::is_arabic_code(code)) context->require_glyphs(GlyphSet::Arabic);
      HeadlessDriver driver(context);
      driver.run({});
      const long added = resident_kib() - before;
      (void)!::write(pipe_ends[1], &added, sizeof added);
      ::_exit(0);
    }
    ::close(pipe_ends[1]);
    long added = 0;
    const bool read = ::read(pipe_ends[0], &added, sizeof added) == sizeof added;
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);
    if (!read) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.counters["added_MB"] = added / 1024.0;
  }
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
  return context->font_store().atlas().request();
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
    context->font_store().set_passes_wait_for_fonts(false);
    state.ResumeTiming();
    driver.run({});
  }
}

// First: the others leave the fallback fonts found in this process.
BENCHMARK_CAPTURE(BM_FontMemory, English, "en")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_FontMemory, Arabic, "ar")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK_CAPTURE(BM_FontMemory, Chinese, "zh-CN")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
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
