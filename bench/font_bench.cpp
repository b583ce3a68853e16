// The launcher's fonts as it installs them for an interface in English, in
// Arabic and in Chinese (every font holding the characters of that
// language's texts) with the machine's fallback fonts: the memory they add
// to a fresh process (install_fonts and a first headless pass, measured in
// a child process each time; a window adds the texture, whose pixels count
// too under a software renderer), each atlas build's time and texture size
// on the atlas thread, and the window thread's share: the first passes
// after install_fonts, the first of which waits for nothing and the second
// only for what is left of the build while the window opens. Medians of
// five repetitions; compare Chinese's memory with English's (the goal: at
// most 1.3 times).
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

// As the shell does for an interface in the language: its texts' glyphs in
// every font, then the launcher's fonts. False without the language's font.
bool install_as_the_launcher(GuiContext& context, std::string_view code) {
  const vakro::text::Language* chosen = language(code);
  const bool cjk = chosen->cjk_script != vakro::text::CjkScript::None;
  expect_interface(context, *chosen, {});
  return install_fonts(context, cjk ? chosen : nullptr);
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
      const auto context = GuiContext::create();
      install_as_the_launcher(*context, code);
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
  const auto context = GuiContext::create();
  if (!install_as_the_launcher(*context, code)) return std::nullopt;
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
  state.counters["texture_MB"] = built.TexWidth * built.TexHeight / 1e6;  // one byte a pixel
}

// The window thread's first two passes after install_fonts, started as the
// shell starts them: the build runs while the window opens (here: 150 ms),
// and the first pass that draws text waits for the rest.
void BM_FirstPassAfterWindowOpens(benchmark::State& state, std::string_view code) {
  const vakro::text::Language* chosen = language(code);
  const bool cjk = chosen->cjk_script != vakro::text::CjkScript::None;
  if (cjk && !add_cjk_fallback_font(*chosen)) {
    state.SkipWithError("no fallback font for this language on this machine");
    return;
  }
  double first = 0, second = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto context = GuiContext::create();
    install_as_the_launcher(*context, code);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    HeadlessDriver driver(context);
    context->font_store().set_passes_wait_for_fonts(false);
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    driver.run({});
    const auto between = std::chrono::steady_clock::now();
    driver.run({});
    const auto ended = std::chrono::steady_clock::now();
    first = std::chrono::duration<double, std::milli>(between - began).count();
    second = std::chrono::duration<double, std::milli>(ended - between).count();
  }
  // The first goes on screen without the atlas (the launcher's draws
  // nothing); the second, the first to draw text, waits for what is left.
  state.counters["first_pass_ms"] = first;
  state.counters["second_pass_ms"] = second;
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
