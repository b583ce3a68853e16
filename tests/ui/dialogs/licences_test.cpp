// The licences view: its texts are the files of the packages and fonts the
// launcher is made of, its list of packages covers every library the
// executable needs, and its text blocks select and copy.
#include "ui/dialogs/licences_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "identity/maker.h"
#include "support/read_file.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/library/library_driver.h"
#include "ui/widgets/bidi_label.h"
#include "ui/widgets/selectable_text.h"

namespace vakro::ui::dialogs {
namespace {

using library::testing::LibraryDriver;
using test_support::read_file;

// ---- the texts ----

TEST(LicencesView, ListHeightFollowsTheWindow) {
  // The list gets the window's height less 260, but at least 100: 600 gives 340 and 760 gives 500.
  // At 360 both rules give 100, and below that the floor holds, even at 0 where the difference is
  // negative.
  const std::vector<std::pair<float, float>> cases{{600, 340}, {760, 500}, {360, 100}, {200, 100}, {0, 100}};
  for (const auto& [content, list] : cases) EXPECT_FLOAT_EQ(licences_scroll_height(content), list) << content;
}

// The upstream name counts only if the text opens with a "Format:" line and the name stands in the
// first paragraph, before the first blank line. Spaces around it are dropped. A name that is
// empty, comes later or sits in a prose file is ignored, and the title is then just the package
// name.
TEST(LicencesView, PackageTitlesUseTheUpstreamNameOfMachineReadableFiles) {
  struct Case {
    std::string_view copyright;
    std::string_view title;
  };
  const std::vector<Case> cases{
      {"Format: https://example/\nUpstream-Name: FreeType\nSource: x\n\nFiles: *\n", "FreeType (libx)"},
      {"Format: https://example/\nUpstream-Name:   Spaced Name  \n\nFiles: *\n", "Spaced Name (libx)"},
      {"Format: https://example/\nSource: x\n\nFiles: *\nUpstream-Name: Later\n", "libx"},
      {"This is the Debian package.\nUpstream-Name: Prose\n", "libx"},
      {"Format: https://example/\nUpstream-Name:\n\n", "libx"},
      {"", "libx"},
  };
  for (const Case& c : cases) EXPECT_EQ(package_section_title("libx", c.copyright), c.title) << c.copyright;
}

// Finds the first section with exactly this title, or null. The pointer leads into the list
// `licence_sections()` returns and is used after this function ends, so that list has to outlive
// the call.
const LicenceSection* section_titled(std::string_view title) {
  for (const LicenceSection& section : licence_sections()) {
    if (section.title == title) return &section;
  }
  return nullptr;
}

TEST(LicencesView, OurOwnSectionsComeFirst) {
  const auto& sections = licence_sections();
  // Stops here if there are fewer than three sections, because the checks below index up to 2.
  ASSERT_GE(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "MIT");
  EXPECT_TRUE(sections[0].body.starts_with("MIT License\n"));
  EXPECT_NE(sections[0].body.find("Copyright (c) 2026 " + std::string(identity::kCompanyName)),
            std::string_view::npos);
  EXPECT_NE(sections[0].body.find("THE SOFTWARE IS PROVIDED \"AS IS\""), std::string_view::npos);

  // Debian's Apache License up to the end of its terms, without the appendix.
  const std::string apache = read_file("/usr/share/common-licenses/Apache-2.0");
  EXPECT_EQ(sections[1].title, "Apache-2.0");
  // The body must be the beginning of the system's file, byte for byte. Together with the required
  // ending on the next line this fixes where the text is cut.
  EXPECT_TRUE(apache.starts_with(sections[1].body));
  EXPECT_TRUE(sections[1].body.ends_with("END OF TERMS AND CONDITIONS"));
  EXPECT_EQ(sections[1].body.find("APPENDIX"), std::string_view::npos);
  // With no appendix to cut at, the whole text is kept and only the newlines at its end go.
  EXPECT_EQ(apache_terms("no appendix here\n\n"), "no appendix here");

  EXPECT_EQ(sections[2].title, "Third-party notices");
  EXPECT_TRUE(sections[2].translated_title);
  for (const LicenceSection& section : sections) {
    // Comparing addresses singles out the third section: its title alone is translated, while
    // licence and package names stay as they are.
    EXPECT_EQ(section.translated_title, &section == &sections[2]) << section.title;
    // This build signs with OpenSSL and carries no such packages.
    for (const std::string_view absent : {"Ed25519", "Curve25519", "ed25519", "curve25519"}) {
      // The search is case-sensitive, which is why the names are listed in both spellings.
      EXPECT_EQ(section.title.find(absent), std::string::npos) << section.title;
    }
  }
  EXPECT_NE(sections[2].body.find(identity::kCompanyName), std::string_view::npos);
  EXPECT_NE(sections[2].body.find("Inter, Archivo and Geist Mono font families"), std::string_view::npos);
  for (const std::string_view absent : {"Ed25519", "Curve25519", "attribution file"}) {
    EXPECT_EQ(sections[2].body.find(absent), std::string_view::npos);
  }
}

TEST(LicencesView, EachPackageSectionIsItsCopyrightFile) {
  const auto& sections = licence_sections();
  for (const std::string_view package : licence_packages()) {
    // A section may stand for several packages, so ownership is looked up in its list and not read
    // from its title.
    const auto owns = [&](const LicenceSection& s) {
      return std::ranges::find(s.packages, package) != s.packages.end();
    };
    // Exactly one owner: none would mean a missing licence, two a text shown twice. It also has to
    // hold before the search on the next line is dereferenced.
    ASSERT_EQ(std::ranges::count_if(sections, owns), 1) << package;
    const LicenceSection& section = *std::ranges::find_if(sections, owns);
    const std::string doc = "/usr/share/doc/" + std::string(package) + "/copyright";
    EXPECT_EQ(section.body, read_file(doc)) << doc;
    EXPECT_NE(section.title.find(package), std::string::npos) << section.title;
  }
  // What the executable compiles in rather than links.
  for (const std::string_view compiled : {"libimgui-dev", "rapidjson-dev", "libstb0"}) {
    // Libraries compiled in leave no trace among the shared libraries an executable asks for, so
    // the test of needed libraries further down cannot notice if one of these is missing.
    EXPECT_NE(std::ranges::find(licence_packages(), compiled), licence_packages().end()) << compiled;
  }
  // The two GCC runtime libraries share one file, so one section.
  const auto gcc = std::ranges::find_if(sections, [](const LicenceSection& s) {
    return std::ranges::find(s.packages, "libstdc++6") != s.packages.end();
  });
  ASSERT_NE(gcc, sections.end());
  // The order of the packages counts as well, since vectors compare element by element.
  EXPECT_EQ(gcc->packages, (std::vector<std::string_view>{"libgcc-s1", "libstdc++6"}));
  ASSERT_NE(section_titled("FreeType (libfreetype6)"), nullptr);
  // Copies of one text are one section too.
  ASSERT_NE(section_titled("libglvnd (libopengl0, libglx0)"), nullptr);
}

TEST(LicencesView, FontsCarryTheirLicenceFiles) {
  // The build supplies the folder of downloaded fonts. The paths below include each font's
  // version, so updating a font means changing its path here.
  const std::filesystem::path cache = VAKRO_FONT_CACHE;
  const std::vector<std::pair<std::string_view, std::filesystem::path>> fonts{
      {"Inter", cache / "inter-ui-4.1.1/LICENSE.txt"},
      {"Archivo", cache / "fontsource-variable-archivo-5.3.0/LICENSE"},
      {"Geist Mono", cache / "geist-1.7.2/LICENSE.txt"},
  };
  for (const auto& [family, file] : fonts) {
    const LicenceSection* section = section_titled(family);
    ASSERT_NE(section, nullptr) << family;
    EXPECT_EQ(section->body, read_file(file)) << file;
    EXPECT_NE(section->body.find("SIL Open Font License"), std::string_view::npos);
  }
}

// Works out from the package texts which common licences they cite, then expects one section for
// each, placed after the last package and holding the system's file unchanged.
TEST(LicencesView, CitedCommonLicencesFollowOnceEach) {
  const auto& sections = licence_sections();
  // The files the copyright texts cite, as the system resolves them.
  std::set<std::string> cited;
  // The class includes the dot because names such as "Apache-2.0" contain one. A full stop ending
  // a sentence is therefore matched too and has to be stripped below.
  const std::regex reference("/usr/share/common-licenses/[A-Za-z0-9.+-]+");
  std::size_t last_package = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Sections that belong to no package are passed over, so a path mentioned in a common
    // licence's own text does not count as a citation.
    if (sections[i].packages.empty()) continue;
    last_package = i;
    // The regex iterators point into this string, so it has to live until the inner loop is done.
    const std::string body(sections[i].body);
    for (auto it = std::sregex_iterator(body.begin(), body.end(), reference); it != std::sregex_iterator();
         ++it) {
      // For example, "/usr/share/common-licenses/GPL-2." loses its last dot and counts as GPL-2.
      std::string path = it->str();
      while (path.ends_with('.')) path.pop_back();
      // Following links makes a citation of plain "GPL" count as the version it points to, and the
      // set keeps one entry however often it is cited. `canonical` throws if the cited file does
      // not exist.
      cited.insert(std::filesystem::canonical(path).filename().string());
    }
  }
  cited.erase("Apache-2.0");  // a section of its own, ahead of the packages
  // Without this, a pattern that matched nothing would leave the loop below empty and the test
  // would pass without checking anything.
  ASSERT_FALSE(cited.empty());
  for (const std::string& name : cited) {
    const auto titled = [&](const LicenceSection& s) { return s.title == name; };
    ASSERT_EQ(std::ranges::count_if(sections, titled), 1) << name;
    const auto at = std::ranges::find_if(sections, titled);
    // `last_package` ended as the index of the last section with packages, so being greater means
    // coming after all of them.
    EXPECT_GT(static_cast<std::size_t>(at - sections.begin()), last_package) << name;
    EXPECT_EQ(at->body, read_file("/usr/share/common-licenses/" + name)) << name;
  }
  // A reference ending a sentence or naming a link is the same file.
  EXPECT_TRUE(cited.contains("GPL-3"));
  EXPECT_FALSE(cited.contains("GPL"));
  EXPECT_FALSE(cited.contains("GPL-2."));
}

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is not passed on, so callers have to judge by the text they get.
std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // Appends exactly the bytes read, so the output may have any length and the buffer needs no
  // terminator. A count of zero, at the end or on an error, stops the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The packages owning `paths`, each asked as found and as its twin across
// the merged /usr (dpkg knows /lib/x86_64-linux-gnu/libc.so.6, not
// /usr/lib/...), in one query.
std::map<std::string, std::string> owning_packages(const std::vector<std::string>& paths) {
  // Asking for both spellings means that some of them are usually unknown to dpkg. Its complaints
  // about those go to /dev/null, and the ones it did find are still printed.
  std::string command = "dpkg-query -S";
  for (const std::string& path : paths) {
    // Dropping four characters removes "/usr": "/usr/lib/a.so" is also asked as "/lib/a.so", and
    // "/lib/a.so" as "/usr/lib/a.so". The quotes keep each path one word for the shell.
    command += " '" + path + "' '" + (path.starts_with("/usr/") ? path.substr(4) : "/usr" + path) + "'";
  }
  // "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6", one line per path found.
  const std::string answer = run_command(command + " 2>/dev/null");
  std::map<std::string, std::string> owners;
  // Group 1 is the package, group 2 the optional architecture and group 3 the path. In multiline
  // mode the anchors hold at each line, so a line of another shape, such as one naming several
  // packages, is skipped.
  const std::regex line(R"(^([^:\s]+)(:[^:\s]+)?: (\S+)$)", std::regex::multiline);
  for (auto it = std::sregex_iterator(answer.begin(), answer.end(), line); it != std::sregex_iterator();
       ++it) {
    std::string path = (*it)[3].str();
    const std::string package = (*it)[1].str();
    // The owner is stored under both spellings, so the caller can look up the path just as
    // ldconfig gave it, whichever one dpkg knew.
    owners[path] = package;
    owners[path.starts_with("/usr/") ? path.substr(4) : "/usr" + path] = package;
  }
  return owners;
}

// Follows each library from its name in the executable to a path through ldconfig, from there to
// the owning package through dpkg, and finally to the list of licensed packages. Only libraries
// the program names itself are checked, not those that they need in turn.
void expect_libraries_have_sections(const std::string& program) {
  const std::string dynamic = run_command("readelf -d '" + program + "'");
  // From "(NEEDED) Shared library: [libc.so.6]" group 1 takes "libc.so.6".
  const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  std::vector<std::string> libraries;
  for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator();
       ++it) {
    libraries.push_back((*it)[1].str());
  }
  // If readelf failed or printed another format the list would be short or empty, and the loops
  // below would pass with nothing checked. The output is shown to tell why.
  ASSERT_GE(libraries.size(), 5u) << dynamic;
  // The sanitizers' runtimes are in the checking build only, never shipped.
  std::erase_if(libraries, [](const std::string& library) {
    return library.starts_with("libasan.") || library.starts_with("libubsan.");
  });
  const std::string cache = run_command("ldconfig -p");
  std::vector<std::string> paths;
  // The name goes into a pattern, so its dots and plus signs are escaped; otherwise
  // "libstdc++.so.6" would not match itself. The leading whitespace keeps it from matching the
  // tail of a longer name.
  for (const std::string& library : libraries) {
    // The 64-bit entry ldconfig knows.
    const std::regex entry("\\s" + std::regex_replace(library, std::regex(R"([.+])"), R"(\$&)") +
                           R"( \([^)]*x86-64[^)]*\) => (\S+))");
    std::smatch found;
    // The match refers to text inside `cache`, so the path is copied out as a string before the
    // next round.
    ASSERT_TRUE(std::regex_search(cache, found, entry)) << library;
    paths.push_back(found[1].str());
  }
  const std::map<std::string, std::string> owners = owning_packages(paths);
  // `paths` was filled in the order of `libraries`, so one index serves both. That is why the
  // sanitizers' entries are removed before the paths are collected.
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    const auto owner = owners.find(paths[i]);
    ASSERT_NE(owner, owners.end()) << paths[i] << " belongs to no package";
    EXPECT_NE(std::ranges::find(licence_packages(), owner->second), licence_packages().end())
        << libraries[i] << " comes from " << owner->second << ", which has no licence section";
  }
}

// The launcher's and those of the picture decoder it runs, which ships beside it.
TEST(LicencesView, EveryNeededLibraryHasASection) {
  for (const char* program : {VAKRO_LAUNCHER_PATH, VAKRO_PICTURE_DECODER_PATH}) {
    SCOPED_TRACE(program);
    // A fatal failure inside the helper ends only the helper, so the second program is still
    // checked; the trace says which of them failed.
    expect_libraries_have_sections(program);
  }
}

// ---- the text block ----

// Every character 10 wide; a tab goes to the next multiple of 40.
struct TenWide final : Advances {
  // `x` is where the character starts, which matters only for tabs: from 0 a tab is 40 wide, from
  // 30 it is 10, and from 40 it is 40 again. Other control characters take no width.
  float advance(char32_t c, float x) const override {
    if (c == U'\t') return 40 - std::fmod(x, 40.0f);
    return c < 0x20 ? 0 : 10;
  }
};

TEST(SelectableText, RowsBreakAtSpacesAndInsideLongWords) {
  struct Case {
    std::string_view text;
    float width;
    std::vector<std::pair<std::size_t, std::size_t>> rows;
  };
  // Rows are byte ranges whose end is exclusive. Spaces at a break stay on the row even past its
  // width: "abc def" in 35 gives {0, 4}, although the space ends at 40. Line ends belong to no
  // row, so "a\r\nb\r\n" skips bytes 1 and 2, and its last line end opens an empty row at 6. At
  // width 0 a row still takes one character, or breaking would not advance. In 25, two é fit,
  // which is four bytes.
  const std::vector<Case> cases{
      {"", 100, {{0, 0}}},
      {"abc def", 100, {{0, 7}}},
      {"abc def", 35, {{0, 4}, {4, 7}}},
      {"abc def ghi", 75, {{0, 8}, {8, 11}}},
      {"abcdefgh", 35, {{0, 3}, {3, 6}, {6, 8}}},
      {"a\nb", 100, {{0, 1}, {2, 3}}},
      {"a\r\nb\r\n", 100, {{0, 1}, {3, 4}, {6, 6}}},
      {"\n\n", 100, {{0, 0}, {1, 1}, {2, 2}}},
      {"ab   cd", 25, {{0, 5}, {5, 7}}},
      {"\tab", 50, {{0, 2}, {2, 3}}},
      {"x", 0, {{0, 1}}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 25, {{0, 4}, {4, 6}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    for (const TextRow& row : break_rows(c.text, c.width, TenWide{})) rows.emplace_back(row.begin, row.end);
    EXPECT_EQ(rows, c.rows) << c.text << " in " << c.width;
  }
}

// A point goes to the nearer edge of the character under it: 4 lies before the middle of "a" and
// gives 0, while 6 gives 1. The é covers 20 to 30 and bytes 2 to 4, so 16 gives 2 and 26 gives 4,
// with no result inside the character. Points beyond either end give the row's first or last
// boundary.
TEST(SelectableText, PointsMapToCharacterBoundaries) {
  const std::string_view text = "ab\xc3\xa9z";  // é is two bytes
  const TextRow row{0, text.size()};
  const std::vector<std::pair<float, std::size_t>> cases{{-5, 0}, {4, 0},  {6, 1},  {14, 1},
                                                         {16, 2}, {26, 4}, {36, 5}, {500, 5}};
  for (const auto& [x, byte] : cases) EXPECT_EQ(byte_at(text, row, x, TenWide{}), byte) << x;
  // Byte 4 comes after three characters, hence 30. Byte 99 lies past the row and is held to its
  // end, after four characters, at 40.
  EXPECT_FLOAT_EQ(x_of(text, row, 4, TenWide{}), 30);
  EXPECT_FLOAT_EQ(x_of(text, row, 99, TenWide{}), 40);
}

// ---- the view ----

struct ViewHarness {
  explicit ViewHarness(Vec2 screen = {1120, 760}) : driver(screen) {}
  // Draws one of two pages: the licences view while `show_licences` is set, otherwise the button
  // that leads to it. The view clears that flag and sets `close` itself, so the tests read its
  // answers from the harness.
  void draw(Ui& root) {
    // The column is 2000 high, far more than either screen, so a list height of 340 or 500 can
    // only come from the window and not from the room in the column.
    Ui column = root.child(Rect::from_min_size({kLeft, 40}, {kWidth, 2000}), Direction::TopDown, "about");
    column.set_rtl(text::current_language().code == "ar");
    column.set_layout({CrossAlign::Start, std::nullopt});
    if (show_licences) {
      draw_licences_view(column, driver.world(), show_licences, close);
    } else if (bidi_button(column, "Open-source licences", false, BidiButtonKind::Standard).clicked) {
      // This frame has already taken the button's branch, so the view first appears in the next
      // one.
      show_licences = true;
    }
  }
  std::function<void(Ui&)> drawer() {
    // The function keeps a pointer to the harness, which must not go away while the driver still
    // draws with it.
    return [this](Ui& root) { draw(root); };
  }
  static constexpr float kLeft = 100;
  static constexpr float kWidth = 580;
  LibraryDriver driver;
  bool show_licences = true;
  bool close = false;
};

// A block is found by its complete text, which is the label it records. The result is empty if
// that section was not drawn in the frame.
std::optional<WidgetRecord> body_record(const LibraryDriver& driver, std::size_t index) {
  return driver.record(licence_sections()[index].body, WidgetType::Label);
}

TEST(LicencesViewDrawn, ListHeightAndButtons) {
  for (const auto& [screen, list] : std::vector<std::pair<float, float>>{{600, 340}, {760, 500}}) {
    ViewHarness view({1120, screen});
    view.driver.run(view.drawer());
    view.driver.run(view.drawer());
    const auto heading = view.driver.record("Open-source licences", WidgetType::Label);
    const auto back = view.driver.record("Back to About", WidgetType::Button);
    const auto close = view.driver.record("Close", WidgetType::Button);
    ASSERT_TRUE(heading && back && close);
    // Heading, 10 px, the list, 12 px, the buttons: each with the style's spacing.
    const float spacing = view.driver.gui().style().spacing.item_spacing.y;
    // For the 600 screen this is 10 + 340 + 12, or 362, plus the style's spacing twice.
    EXPECT_NEAR(back->rect.min.y - heading->rect.max.y, 10 + list + 12 + 2 * spacing, 1.0f) << screen;
    // Both buttons centred on the column.
    const float middle = ViewHarness::kLeft + ViewHarness::kWidth / 2;
    // The outer edges of the pair are averaged, so the two buttons may differ in width and still
    // be centred together, here on 100 + 290 = 390.
    EXPECT_NEAR((back->rect.min.x + close->rect.max.x) / 2, middle, 1.0f);
    EXPECT_LT(back->rect.max.x, close->rect.min.x);
  }
  ViewHarness view;
  view.driver.run(view.drawer());
  ASSERT_TRUE(view.driver.click("Close", view.drawer(), WidgetType::Button));
  EXPECT_TRUE(view.close);
  // "Close" sets its flag and leaves the view showing; the harness does not act on the flag, so
  // "Back to About" is still there to be clicked.
  EXPECT_TRUE(view.show_licences);
  ASSERT_TRUE(view.driver.click("Back to About", view.drawer(), WidgetType::Button));
  EXPECT_FALSE(view.show_licences);
}

TEST(LicencesViewDrawn, BackAndAgainKeepsTheScrollPosition) {
  ViewHarness view;
  view.driver.run(view.drawer());
  const auto before = body_record(view.driver, 1);
  ASSERT_TRUE(before);
  // A point inside the list: wheel events go to what lies under the pointer, so it is moved there
  // a frame before the first turn.
  const Vec2 over = before->rect.min + Vec2{20, 20};
  view.driver.run(view.drawer(), {PointerMoved{over}});
  for (int i = 0; i < 3; ++i)
    view.driver.run(view.drawer(), {MouseWheel{WheelUnit::Point, {0, -400}, WheelPhase::Moving, {}}});
  view.driver.run(view.drawer());
  const auto scrolled = body_record(view.driver, 1);
  ASSERT_TRUE(scrolled);
  // The three turns ask for 1200 in all. Requiring more than half of that proves a real scroll
  // without depending on the exact distance.
  EXPECT_LT(scrolled->rect.min.y, before->rect.min.y - 600);

  ASSERT_TRUE(view.driver.click("Back to About", view.drawer(), WidgetType::Button));
  ASSERT_FALSE(view.show_licences);
  // Draws a frame without the list, so its position has to be remembered while it is not on
  // screen.
  view.driver.run(view.drawer());
  ASSERT_TRUE(view.driver.click("Open-source licences", view.drawer(), WidgetType::Button));
  ASSERT_TRUE(view.show_licences);
  view.driver.run(view.drawer());
  const auto again = body_record(view.driver, 1);
  ASSERT_TRUE(again);
  // Compared with the position after scrolling, not the first one, so a list that jumped back to
  // its top would fail.
  EXPECT_FLOAT_EQ(again->rect.min.y, scrolled->rect.min.y);
}

TEST(LicencesViewDrawn, ArabicTurnsOnlyTheHeadingAndButtons) {
  // Set before the harness draws, because both the column's direction and the translated labels
  // are read from the current language in each frame.
  text::set_language(*text::language_by_code("ar"));
  ViewHarness view;
  view.driver.run(view.drawer());
  view.driver.run(view.drawer());
  const auto heading = view.driver.record(std::string(text::tr("Open-source licences")), WidgetType::Label);
  ASSERT_TRUE(heading);
  // The right edge of the column is at 100 + 580 = 680; the licence texts below keep to the left.
  EXPECT_NEAR(heading->rect.max.x, ViewHarness::kLeft + ViewHarness::kWidth, 1.0f);
  const auto title = view.driver.record("MIT", WidgetType::Label);
  const auto body = body_record(view.driver, 0);
  ASSERT_TRUE(title && body);
  // At the left edge, past the list's scroll bar, which stands there in Arabic.
  const float bar = view.driver.gui().style().spacing.scroll_bar_width;
  EXPECT_NEAR(title->rect.min.x, ViewHarness::kLeft + bar, 1.0f);
  EXPECT_NEAR(body->rect.min.x, ViewHarness::kLeft + bar, 1.0f);
  // "Back to About" first in reading order: at the right.
  const auto back = view.driver.record(std::string(text::tr("Back to About")), WidgetType::Button);
  const auto close = view.driver.record(std::string(text::tr("Close")), WidgetType::Button);
  ASSERT_TRUE(back && close);
  EXPECT_GT(back->rect.min.x, close->rect.max.x);
  // This section's title is one that gets translated, so its English form must not appear, whereas
  // "MIT" above is found unchanged.
  EXPECT_EQ(view.driver.record("Third-party notices"), std::nullopt);
}

TEST(LicencesViewDrawn, ADragSelectsAndCtrlCCopies) {
  ViewHarness view;
  view.driver.run(view.drawer());
  const auto body = body_record(view.driver, 0);
  ASSERT_TRUE(body);
  const GuiContext& gui = view.driver.gui();
  ImFont* font = view.driver.gui().font(gui.style().font(TextStyle::Body));
  ASSERT_NE(font, nullptr);
  // A font's descent is negative, so subtracting it gives the full line height. This is scaled
  // from the size the font was loaded at to the size of body text, and rounded up to whole pixels.
  const float row =
      std::ceil((font->Ascent - font->Descent) * (gui.style().font(TextStyle::Body).size / font->FontSize));
  // From the start of the first row to the start of the third: "MIT License", an empty row.
  const Vec2 from{body->rect.min.x + 0.5f, body->rect.min.y + row / 2};
  // Two and a half rows down is the middle of the third row; half a pixel from the left edge is
  // nearest to the boundary before its first character.
  const Vec2 to{body->rect.min.x + 0.5f, body->rect.min.y + 2.5f * row};
  // Hover, press, drag and release each get a frame of their own, so the block sees the button go
  // down at one point and the pointer move while it is held.
  view.driver.run(view.drawer(), {PointerMoved{from}});
  view.driver.run(view.drawer(), {library::testing::button(from, true)});
  view.driver.run(view.drawer(), {PointerMoved{to}});
  view.driver.run(view.drawer(), {library::testing::button(to, false)});
  // "MIT License" is 11 bytes; its newline and that of the empty row make 13, the offset where the
  // third row starts.
  EXPECT_EQ(selectable_text_selection(view.driver.gui(), body->id).end, 13u);
  view.driver.press(keys::kC, view.drawer(), {.ctrl = true});
  EXPECT_EQ(view.driver.gui().clipboard_text(), "MIT License\n\n");

  // Ctrl+A takes the whole block.
  view.driver.press(keys::kA, view.drawer(), {.ctrl = true});
  view.driver.press(keys::kC, view.drawer(), {.ctrl = true});
  EXPECT_EQ(view.driver.gui().clipboard_text(), licence_sections()[0].body);
}

TEST(LicencesViewDrawn, TabReachesTheBlocks) {
  ViewHarness view;
  view.driver.run(view.drawer());
  // No pointer is used in this test: a single Tab has to focus the first block, and the keyboard
  // alone then selects and copies its text.
  view.driver.press(keys::kTab, view.drawer());
  const auto first = body_record(view.driver, 0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->focused);
  view.driver.press(keys::kA, view.drawer(), {.ctrl = true});
  view.driver.press(keys::kC, view.drawer(), {.ctrl = true});
  EXPECT_EQ(view.driver.gui().clipboard_text(), licence_sections()[0].body);
}

}  // namespace
}  // namespace vakro::ui::dialogs
