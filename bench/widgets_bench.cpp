// One headless pass of 200 right-to-left-aware labels of mixed Arabic and
// Latin text wrapped at 300 points, beside the same texts drawn by Dear
// ImGui's TextUnformatted in the same font and wrap width. Each case runs
// nine times; compare the medians (the goal: at most four times the plain
// text, and under 2 ms a pass).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/headless.h"
#include "ui/toolkit/theme.h"
#include "ui/widgets/bidi_label.h"

namespace {

using namespace vakro::ui;

constexpr int kLabels = 200;
constexpr float kWrap = 300;
const FontId kFont{14.0f, FontFamily::proportional()};

std::vector<std::string> texts() {
  const std::vector<std::string> words{"\u0645\u0631\u062D\u0628\u0627",
                                       "Vakro",
                                       "\u062A\u062D\u062F\u064A\u062B",
                                       "2.1.0",
                                       "\u0627\u0644\u0645\u0643\u062A\u0628\u0629",
                                       "(beta)",
                                       "\u0641\u062A\u062D",
                                       "Photo",
                                       "50%",
                                       "\u062A\u0646\u0632\u064A\u0644"};
  std::vector<std::string> out;
  for (int i = 0; i < kLabels; ++i) {
    std::string text;
    for (int w = 0; w < 8 + i % 9; ++w) {
      if (!text.empty()) text += ' ';
      text += words[static_cast<std::size_t>(i * 7 + w * 3) % words.size()];
    }
    out.push_back(std::move(text));
  }
  return out;
}

struct Setup {
  std::shared_ptr<GuiContext> context = GuiContext::create();
  HeadlessDriver driver{context};
  std::vector<std::string> labels = texts();
  Setup() {
    install_fonts(*context, nullptr);
    apply_theme(*context, vakro::settings::ThemeChoice::Dark);
    driver.run({});  // the atlas with this size
  }
  static Ui column(Ui& root) {
    return root.child(Rect::from_min_size(root.max_rect().min, {kWrap, 1e6f}), Direction::TopDown, "bench");
  }
};

void BM_BidiLabels(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    setup.driver.run([&](Ui& root) {
      Ui column = Setup::column(root);
      for (const std::string& text : setup.labels) {
        bidi_label(column, text, true, kFont, LabelTone::Normal, Align::Right);
      }
    });
  }
}

void BM_TextUnformatted(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    setup.driver.run([&](Ui& root) {
      ImGui::PushFont(root.context().font(kFont));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
      for (const std::string& text : setup.labels)
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
      ImGui::PopFont();
    });
  }
}

BENCHMARK(BM_BidiLabels)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_TextUnformatted)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
