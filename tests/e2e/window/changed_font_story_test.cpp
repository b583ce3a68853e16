// The Arabic fallback in the stand-in Windows folder, searched first, cut
// short in place while the window is open (as cp over it does), then Arabic
// chosen in the settings: the launcher draws the Arabic interface with the
// next Arabic font and logs why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "e2e/window/story.h"
#include "support/read_file.h"

namespace vakro::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kArabicFont = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

struct Cut {
  const char* name;
  double kept;  // of the file's length
  const char* why;
};
void PrintTo(const Cut& cut, std::ostream* out) {
  *out << cut.name;
}

class ChangedFontStory : public Story, public ::testing::WithParamInterface<Cut> {};

TEST_P(ChangedFontStory, ArabicChosenAfterTheFallbackWasCutShort) {
  if (!fs::exists(kArabicFont)) GTEST_SKIP() << "fonts-noto-core is not installed";
  // The stand-in Windows folder with its programs and an Arabic font of its own.
  const fs::path windows = home() / "Windows";
  fs::create_directories(windows / "Fonts");
  for (const char* entry : {"System32", "explorer.exe"})
    fs::create_symlink(fs::path(VAKRO_STANDIN_WINDOWS) / entry, windows / entry);
  const fs::path tahoma = windows / "Fonts" / "tahoma.ttf";
  fs::copy_file(kArabicFont, tahoma);
  ASSERT_NO_FATAL_FAILURE(start({.environment = {"SystemRoot=" + windows.string()}}));
  ASSERT_TRUE(wait_for("Vakro Photo details", "button"));
  // The toolbar settles once the first check ends.
  ASSERT_TRUE(wait_until("the first check's end", [](const std::vector<Widget>& now) {
    const std::optional<Widget> check = find(now, "Check for updates", "button");
    return check && check->enabled &&
           std::ranges::any_of(now, [](const Widget& w) { return w.label.starts_with("Last check "); });
  }));

  fs::resize_file(tahoma,
                  static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(tahoma)) * GetParam().kept));
  ASSERT_TRUE(click("Settings", "button"));
  ASSERT_TRUE(click("العربية", "button"));
  const std::optional<Widget> file = wait_for("ملف", "menu_button");
  ASSERT_TRUE(file);
  EXPECT_EQ(launcher()->wait_exit(0ms), std::nullopt);
  ASSERT_TRUE(wait_true("the Arabic menu drawn", [&] {
    const std::optional<test_support::ScreenImage> image = screen();
    return image && inked(*image, *file);
  }));
  shot("Arabic");
  const std::string log = test_support::read_file_if_present(log_file()).value_or("");
  EXPECT_NE(log.find(tahoma.string() + " changed and can no longer be drawn from: " + GetParam().why),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Arabic text uses "), std::string::npos) << log;
  EXPECT_EQ(log.find("Arabic text uses " + tahoma.string()), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cuts, ChangedFontStory,
                         ::testing::Values(Cut{"ToNothing", 0.0, "it is empty"},
                                           Cut{"ToHalf", 0.5, "the outline of "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vakro::e2e
