// Reading a 1 MiB release-information document into its model.
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "catalog/release_feed.h"

namespace {

// Many apps of a few assets each, some renames and notices, and one unknown
// top-level member that is only syntax-checked.
const std::string& document() {
  // Built once, on the first call; later calls, as when the library reruns the benchmark with more
  // iterations, get the same string.
  static const std::string text = [] {
    std::string apps;
    // The size is checked before each append, so the list ends with a whole entry, slightly past 1
    // MiB.
    for (int i = 0; apps.size() < (1u << 20); ++i) {
      // Doubled braces come out as single ones. Entry 0 has no leading comma and entry 1 starts
      // with `,"App1"`, so the joined list stays valid JSON with distinct keys.
      apps += fmt::format(
          R"({}"App{}":{{"repo":"tandemora/app-{}","app_last_fetched":"2024-01-01T00:00:00Z","latest_release":{{)"
          R"("tag":"v1.{}.0","name":"App {}","published_at":"2024-02-29T12:00:00+01:00","prerelease":false,)"
          R"("notes_markdown":"* fixes","assets":[)"
          R"({{"name":"app-{}-windows-x64.msi","size_bytes":{},"download_url":"https://d.example/{}.msi","sha256":"{}"}},)"
          R"({{"name":"app-{}-linux-x86_64.AppImage","size_bytes":{},"download_url":"https://d.example/{}.AppImage"}}]}}}})",
          i == 0 ? "" : ",", i, i, i, i, i, 1'000'000 + i, i, std::string(64, 'a'), i, 2'000'000 + i, i);
    }
    // The apps go in as an argument, so their braces are not read as format fields.
    return fmt::format(
        R"({{"release_info":{{"last_fetched":"2024-01-01T00:00:00Z","apps":{{{}}}}},)"
        R"("app_renames":[{{"old_name":"Old","old_name_lower":"old","new_name":"New","new_name_lower":"new"}}],)"
        R"("repo_renames":[{{"old_name":"tandemora/a","new_name":"tandemora/b"}}],)"
        R"("important_notices":{{"announcements":[{{"title":"Hello","body":"World"}}],"alerts":[]}},)"
        R"("extra":[[[{{"a":[1,2,3]}}]]]}})",
        apps);
  }();
  return text;
}

void BM_ParseReleaseFeed(benchmark::State& state) {
  // Fetched ahead of the loop, to keep building the text out of the timing.
  const std::string& text = document();
  for (auto _ : state) {
    // The result dies with each pass, so freeing the model is timed too.
    auto feed = vakro::catalog::parse_release_feed(text);
    if (!feed || feed->apps.empty()) state.SkipWithError("the document did not read");
    benchmark::DoNotOptimize(feed);
  }
  // Counts the whole document, wrapper included, once per iteration, which gives bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseReleaseFeed)->Unit(benchmark::kMillisecond);

}  // namespace
