// This computer as the demo shows it: the memory the kernel counts, the
// machine report on the clipboard, and the libraries' licences.
#include <fstream>

#include <gtest/gtest.h>

#include "e2e/window/story.h"

namespace vakro::e2e {
namespace {

using ComputerStory = Story;

// Returns the number on the "MemTotal:" line, or nullopt when the file can't be opened, the line
// is absent, or an earlier line doesn't read as a word and a number.
std::optional<std::uint64_t> mem_total_kib() {
  std::ifstream in("/proc/meminfo");
  std::string name;
  std::uint64_t value = 0;
  while (in >> name >> value) {
    if (name == "MemTotal:") return value;
    // Drops the unit after the number; left in place, "kB" would be read as the next name and the
    // loop would end early.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

TEST_F(ComputerStory, MemoryReportAndLicences) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(click("Tools", "menu_button"));
  ASSERT_TRUE(click("This computer…", "button"));
  ASSERT_TRUE(wait_for("RAM", "label"));
  const std::vector<Widget> widgets = record();
  const auto ram = std::ranges::find_if(widgets, [](const Widget& w) { return w.label == "RAM"; });
  ASSERT_NE(ram, widgets.end());
  // The amount is expected in the widget recorded right after the "RAM" label, so there must be
  // one before it is read.
  ASSERT_NE(ram + 1, widgets.end());
  const std::optional<std::uint64_t> kib = mem_total_kib();
  ASSERT_TRUE(kib);
  // Whole mebibytes, rounded down: 16315412 KiB gives "15933 MB".
  EXPECT_EQ((ram + 1)->label, std::to_string(*kib / 1024) + " MB");
  shot("this computer");
  ASSERT_TRUE(click("Done", "button"));
  ASSERT_TRUE(wait_gone("RAM"));

  ASSERT_TRUE(click("Tools", "menu_button"));
  ASSERT_TRUE(click("Copy machine report", "button"));
  // Declared outside the wait so that the text which ended it is the one checked below.
  std::string report;
  ASSERT_TRUE(wait_true("the report on the clipboard", [&] {
    report = clipboard();
    return !report.empty();
  }));
  EXPECT_TRUE(report.starts_with("{")) << report;
  EXPECT_TRUE(report.contains("\"os\":")) << report;

  ASSERT_TRUE(click("Help", "menu_button"));
  ASSERT_TRUE(click("About Vakro Launcher", "button"));
  ASSERT_TRUE(click("Open-source licences", "button"));
  ASSERT_TRUE(wait_for("Back to About", "button"));
  shot("the licences");
  // A section for each library the launcher is built on.
  const std::vector<Widget> licences = record();
  // Matched from the label's start through the opening bracket, so whatever follows the bracket
  // may change freely.
  for (const std::string_view library : {"glfw (", "imgui (", "curl (", "OpenSSL (", "ICU (", "FriBidi (",
                                         "fmt (", "rapidjson (", "stb (", "librsvg (", "systemd ("}) {
    EXPECT_TRUE(std::ranges::any_of(licences, [&](const Widget& w) { return w.label.starts_with(library); }))
        << library;
  }
}

}  // namespace
}  // namespace vakro::e2e
