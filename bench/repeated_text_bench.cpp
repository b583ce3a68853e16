// A timed tool, not a Google Benchmark: the processor time of the picture
// decoder program (a process of its own, with the limits the launcher
// gives it) for SVGs from outside whose text librsvg would lay out again at
// every drawing: 1,800 characters drawn 50 times by `<use>`, and as the
// pattern of 200 rectangles (the goal: each refused within 0.5 s). Beside
// them, as anchors: a small icon drawn, which is what starting the program
// costs, an icon with a word of text drawn once through `<use>`, and the
// 20,000 characters refused by their length alone. Each at 112 × 112
// pixels, as the drawer draws an icon; medians and the longest of the
// rounds ("--rounds=N", default 5); the benchmark runner's own arguments
// are ignored.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_stats.h"
#include "pictures/sample_pictures.h"
#include "support/large_repository.h"
#include "ui/toolkit/picture_child.h"

namespace {

using namespace vakro;
using namespace vakro::ui;

constexpr double kGoalSeconds = 0.5;

double children_processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Picture {
  const char* name;
  std::string svg;
  bool hostile;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--rounds=")) rounds = std::max(1, std::stoi(std::string(arg.substr(9))));
  }
  const std::vector<Picture> pictures{
      {"a small icon, drawn", test_support::made_up_icon(7), false},
      {"an icon with a word drawn once through <use>",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs><text id="w" x="4" y="40" )"
       R"(font-size="20">Vakro</text></defs><rect width="64" height="64" fill="#3366ff"/><use href="#w"/></svg>)",
       false},
      {"20,000 characters of text", pictures::long_text_svg(), true},
      {"1,800 characters drawn 50 times by <use>", pictures::used_text_svg(50), true},
      {"1,800 characters as the pattern of 200 rectangles", pictures::pattern_text_svg(200), true},
  };
  const ImageLimits limits;
  std::printf("the picture decoder program's processor time at 112 x 112 (medians of %d rounds):\n", rounds);
  bool met = true;
  for (const Picture& picture : pictures) {
    const std::vector<std::uint8_t> bytes(picture.svg.begin(), picture.svg.end());
    std::vector<double> times;
    std::string outcome;
    for (int round = 0; round < rounds; ++round) {
      const double before = children_processor_seconds();
      const auto decoded =
          decode_in_child(bytes, PictureKind::Svg, limits, Vec2{112, 112}, std::chrono::seconds(30));
      times.push_back(children_processor_seconds() - before);
      outcome = decoded ? "drawn" : decoded.error();
    }
    const double typical = bench::median(times);
    const double longest = bench::longest(times);
    if (picture.hostile) met = met && longest < kGoalSeconds;
    std::printf("  %s: %.3f s, longest %.3f s%s; %s\n", picture.name, typical, longest,
                picture.hostile ? " (goal: under 0.5 s)" : "", outcome.c_str());
  }
  std::printf("  %s\n", met ? "every hostile one refused within the goal" : "a hostile one missed the goal");
  return 0;
}
