// The toolkit's start-up costs the shell's goals rest on: building the font
// atlas and the first headless pass, with the seven families alone, with the
// Arabic fallback, and with the Arabic and Chinese fallbacks, beside Dear
// ImGui's own default font alone. Then frame times of the interaction core:
// a scroll area of 512 rows (an icon and two labels each) scrolled one
// wheel step a frame, and typing into a text field holding 1,000 characters
// of mixed Arabic and Latin. Each case runs five times; read the medians.
// The fallback fonts are found before the timing starts.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <imgui.h>

#include "base/unicode.h"
#include "text/language.h"
#include "ui/toolkit/fallback_fonts.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/toolkit/theme.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/text_field.h"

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

std::shared_ptr<GuiContext> drawing_context() {
  const auto context = GuiContext::create();
  install_fonts(*context, nullptr);
  apply_theme(*context, vakro::settings::ThemeChoice::Dark);
  return context;
}

// One frame per iteration: the list moves one wheel line a frame, down to
// its end and back.
void BM_ScrollAreaOf512RowsOneWheelStepAFrame(benchmark::State& state) {
  const auto context = drawing_context();
  HeadlessDriver driver(context);
  std::vector<std::string> names;
  std::vector<std::string> versions;
  for (int i = 0; i < 512; ++i) {
    names.push_back(fmt::format("Vakro app number {}", i));
    versions.push_back(fmt::format("v{}.{}.0", i % 7, i % 13));
  }
  const FontId font{13, FontFamily::proportional()};
  auto draw = [&](Ui& root) {
    Ui box = root.child(Rect::from_min_size(root.cursor(), {640, 400}), Direction::TopDown, "list");
    ScrollArea::vertical().show_rows(box, 40, 512, [&](Ui& row, std::size_t i) {
      row.set_layout({CrossAlign::Center, std::nullopt});
      const Rect icon = row.allocate_exact_size({24, 24}, Sense::hover()).first;
      row.painter().image(context->imgui_atlas().TexID, icon, {{0, 0}, {1, 1}}, Colour::white());
      bidi_label(row, names[i], false, font, LabelTone::Strong, Align::Left);
      bidi_label(row, versions[i], false, font, LabelTone::Weak, Align::Left);
    });
  };
  driver.run(draw, {PointerMoved{{100, 100}}});
  driver.run(draw);
  float direction = -1;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 500 == 0) direction = -direction;
    driver.run(draw, {MouseWheel{WheelUnit::Line, {0, direction}, WheelPhase::Moving, {}}});
  }
}

// One typed character a frame (and a Backspace every other frame, so the
// text stays near 1,000 characters).
void BM_TypingIntoAThousandCharactersOfArabicAndLatin(benchmark::State& state) {
  const auto context = drawing_context();
  HeadlessDriver driver(context);
  std::string text;
  while (text.size() < 1400) text += "\u0645\u0631\u062D\u0628\u0627 Vakro 2.4 ";
  text.resize(1400);
  while (!vakro::unicode::is_valid_utf8(text)) text.pop_back();
  auto draw = [&](Ui& root) { text_field(root, text, "Notes", {.max_length = 4096}); };
  driver.run(draw);
  context->request_focus(context->accessibility().front().id);
  driver.run(draw, {KeyEvent{keys::kEnd, true, false, {}}});
  const std::size_t before = text.size();
  driver.run(draw, {TextEvent{"x"}});
  if (text.size() != before + 1) state.SkipWithError("the field took no text");
  bool type = true;
  for (auto _ : state) {
    if (type) {
      driver.run(draw, {TextEvent{"\u0628"}});
    } else {
      driver.run(draw, {KeyEvent{keys::kBackspace, true, false, {}}});
    }
    type = !type;
  }
  state.counters["characters"] = static_cast<double>(text.size());
}

BENCHMARK(BM_ImGuiDefaultFontAlone)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenFamilies)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenFamiliesWithArabic)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenFamiliesWithArabicAndChinese)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollAreaOf512RowsOneWheelStepAFrame)
    ->Iterations(300)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingIntoAThousandCharactersOfArabicAndLatin)
    ->Iterations(300)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
