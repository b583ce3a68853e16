// Reading a 1 MiB document: tokenising into the tree, and tree plus typed decoding.
#include <array>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "base/json_decode.h"
#include "base/json_writer.h"

namespace {

// Times two ways of reading one generated JSON text. The text is a pretty-printed array of
// product-like records, built once and shared, so both benchmarks read the same bytes. One parses
// it to a generic value; the other also turns each array element into a typed record through a
// field table. The gap between their times is roughly the cost of the typed step.
struct Entry {
  std::string name;
  std::uint64_t size = 0;
  std::string url;
  std::optional<std::string> sha256;
  std::int64_t published = 0;
  std::vector<std::string> tags;
};

const std::string& document() {
  // Built on the first call only; both benchmarks call this ahead of their timed loop, so
  // generation isn't measured.
  static const std::string text = [] {
    vakro::json::Writer w(vakro::json::Style::Pretty);
    w.begin_array();
    // The size is tested before each record, so the last one is always whole and the text ends
    // slightly past 1,048,576 bytes.
    for (int i = 0; w.text().size() < (1u << 20); ++i) {
      w.begin_object();
      // The escaped bytes are two-byte UTF-8 sequences, so string reading also meets text beyond
      // ASCII.
      w.key("name").string(fmt::format("Vakro App {} \xD8\xAA\xD8\xB7\xD8\xA8\xD9\x8A\xD9\x82", i));
      w.key("size").unsigned_integer(1'000'000u + static_cast<unsigned>(i));
      w.key("url").string(fmt::format("https://downloads.vakro.example/apps/{}/setup-{}.msi", i, i));
      w.key("sha256").string(std::string(64, 'a'));
      w.key("published").integer(1'760'000'000 + i);
      w.key("tags").begin_array().string("stable").string("x64").end_array();
      w.end_object();
    }
    w.end_array();
    return w.take();
  }();
  return text;
}

vakro::json::Result<Entry> read_entry(const vakro::json::Value& value) {
  using namespace vakro::json;
  Entry e;
  // Each lambda writes into e by reference, so the table must not outlive it.
  const std::array<Field, 6> fields{{
      {"name", Presence::Required, [&](const Value& v) { return assign(e.name, read_string(v)); }},
      {"size", Presence::Required, [&](const Value& v) { return assign(e.size, read_u64(v)); }},
      {"url", Presence::Required, [&](const Value& v) { return assign(e.url, read_string(v)); }},
      {"sha256", Presence::Optional,
       [&](const Value& v) { return assign(e.sha256, read_optional(v, read_string)); }},
      {"published", Presence::Required, [&](const Value& v) { return assign(e.published, read_i64(v)); }},
      {"tags", Presence::Defaulted,
       [&](const Value& v) { return assign(e.tags, read_list(v, read_string)); }},
  }};
  return read_record_into(value, {.name = "struct Entry"}, fields, e);
}

void BM_ParseTree(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The value is declared inside the loop, so freeing it is timed too.
    auto value = vakro::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

void BM_ParseAndDecode(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto entries = vakro::json::read_document(
        text, [](const vakro::json::Value& v) { return vakro::json::read_list(v, read_entry); });
    if (!entries) state.SkipWithError(entries.error().to_string().c_str());
    benchmark::DoNotOptimize(entries);
  }
  // Total bytes over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace
