// The This computer section: nothing but a waiting line before the first
// profile, the rows of a real probe of this machine (RAM as the kernel
// counts it), the graphics processors' line, the copied report, and the
// rows' language and edge.
#include "ui/dialogs/this_computer.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "probe/machine_probe.h"
#include "probe/profile.h"
#include "probe/report_rows.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/library/library_driver.h"
#include "ui/state/this_computer_view.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;

// Lies inside the 600 by 1500 window the fixture's driver is made with, so its edges differ from
// the window's. RowsFollowTheLanguage measures labels against x = 40 on the left and x = 560 on
// the right.
constexpr Rect kThisComputerArea{{40, 10}, {560, 1400}};

// An unknown code fails the test here before the pointer is used. The ASSERT returns from this
// helper only, so the caller goes on with the language set before. The setting is global and
// outlives the call.
void use_this_computer_language(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  ASSERT_NE(language, nullptr) << code;
  text::set_language(*language);
}

// MemTotal from /proc/meminfo, in kB.
std::uint64_t kernel_memory_kb() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  // Takes three words at a time, as in "MemTotal: 16384256 kB". A line without a unit would put
  // the reading out of step, but MemTotal is the first line, so the loop returns before that
  // matters.
  while (meminfo >> key >> value >> unit) {
    if (key == "MemTotal:") return value;
  }
  // ADD_FAILURE, unlike ASSERT, may stand in a function that returns a value. The 0 that follows
  // gives the caller "0 MB" to compare.
  ADD_FAILURE() << "no MemTotal in /proc/meminfo";
  return 0;
}

// Probed once per process and then shared. The tests compare what was drawn or copied with a later
// call of this function, so a second probe with a changed reading would break them.
const probe::Profile& this_machine() {
  static const probe::Profile profile = probe::probe_machine_profile();
  return profile;
}

// Holds the state and the driver that the drawing closure reaches through `this`, so a closure
// from draw() must not outlive the fixture. The closure reads the current language on each pass,
// which lets a test switch languages and run again.
class ThisComputerTest : public ::testing::Test {
 public:
  ThisComputerTest() : driver({600, 1500}) {}
  std::function<void(Ui&)> draw() {
    return [this](Ui& root) {
      Ui area = root.child(kThisComputerArea, Direction::TopDown, "settings-end");
      area.set_rtl(text::current_language().code == "ar");
      area.set_layout({area.rtl() ? CrossAlign::End : CrossAlign::Start, std::nullopt});
      draw_this_computer(area, driver.world(), state.app);
    };
  }

  StateFixture state;
  LibraryDriver driver;
};

TEST_F(ThisComputerTest, BeforeTheFirstProfileOnlyAWaitingLine) {
  state.app.machine_profile.reset();
  driver.run(draw());
  std::vector<std::string> labels;
  for (const WidgetRecord& r : driver.gui().accessibility()) labels.push_back(r.label);
  // The whole list is compared, so an extra widget, such as the copy button, fails the test as
  // well.
  EXPECT_EQ(labels, (std::vector<std::string>{"This computer", "Detecting this computer…"}));
  EXPECT_TRUE(
      state::this_computer_view(state::testing::view_in(text::english(), catalog::current_brand()), state.app)
          .detecting);
  EXPECT_FALSE(state::machine_report(state.app).has_value());
}

TEST_F(ThisComputerTest, ThisMachinesRowsWithTheKernelsMemory) {
  probe::Profile profile = this_machine();
  // A note from the real probe would add a "Probe status" row and make the count depend on the
  // machine. Without notes there are 12 rows; the one pushed below makes 13.
  profile.notes.clear();
  state.app.machine_profile = profile;
  const state::ThisComputerView view = state::this_computer_view(
      state::testing::view_in(text::english(), catalog::current_brand()), state.app);
  EXPECT_FALSE(view.detecting);
  ASSERT_EQ(view.rows.size(), 12u);
  driver.run(draw());
  for (const probe::ProfileRow& row : view.rows) {
    EXPECT_FALSE(row.value.empty()) << row.label;
    EXPECT_TRUE(driver.record(row.label, WidgetType::Label)) << row.label;
    EXPECT_TRUE(driver.record(row.value, WidgetType::Label)) << row.value;
  }
  const auto ram =
      std::find_if(view.rows.begin(), view.rows.end(), [](const auto& r) { return r.label == "RAM"; });
  ASSERT_NE(ram, view.rows.end());
  // Whole division drops the remainder: 16384256 kB gives "16000 MB", not 16000.25.
  EXPECT_EQ(ram->value, std::to_string(kernel_memory_kb() / 1024) + " MB");

  profile.notes.push_back("A probe failed");
  state.app.machine_profile = profile;
  const state::ThisComputerView noted = state::this_computer_view(
      state::testing::view_in(text::english(), catalog::current_brand()), state.app);
  ASSERT_EQ(noted.rows.size(), 13u);
  EXPECT_EQ(noted.rows.back().label, "Probe status");
}

TEST_F(ThisComputerTest, GraphicsProcessorsWithAndWithoutMemory) {
  probe::Profile profile = this_machine();
  // One processor with memory and one without: the size in brackets appears only where it is
  // known, and a comma joins the two.
  profile.gpus = {{.name = "First", .vendor = std::nullopt, .vram_mb = 4096},
                  {.name = "Second", .vendor = std::nullopt, .vram_mb = std::nullopt}};
  state.app.machine_profile = profile;
  driver.run(draw());
  EXPECT_TRUE(driver.record("First (4096 MB), Second", WidgetType::Label));
  profile.gpus.clear();
  state.app.machine_profile = profile;
  driver.run(draw());
  EXPECT_TRUE(driver.record("None detected", WidgetType::Label));
}

TEST_F(ThisComputerTest, CopyReportCopiesTheSameIndentedReportEachTime) {
  state.app.machine_profile = this_machine();
  driver.run(draw());
  ASSERT_TRUE(driver.click("Copy report", draw(), WidgetType::Button));
  driver.run(draw());
  const std::string first = driver.gui().clipboard_text();
  EXPECT_TRUE(first.starts_with("{\n  \"os\"")) << first.substr(0, 40);
  EXPECT_EQ(first, probe::profile_to_json_pretty(this_machine()));
  // Overwrites the clipboard, so the last comparison can't pass on text left from the first click.
  driver.gui().copy_text("something else");
  driver.run(draw());
  ASSERT_TRUE(driver.click("Copy report", draw(), WidgetType::Button));
  driver.run(draw());
  EXPECT_EQ(driver.gui().clipboard_text(), first);
}

// Arabic rows stand at the right edge in Arabic words; Chinese keeps English rows at the left.
TEST_F(ThisComputerTest, RowsFollowTheLanguage) {
  state.app.machine_profile = this_machine();
  struct Case {
    const char* code;
    bool right;
  };
  for (const Case c : {Case{"ar", true}, Case{"zh-CN", false}, Case{"en", false}}) {
    SCOPED_TRACE(c.code);
    use_this_computer_language(c.code);
    driver.run(draw());
    // The expected rows come from the same profile and language code as the drawn ones, so each
    // label can be looked up by its exact text.
    const std::vector<probe::ProfileRow> rows = probe::profile_report_rows(this_machine(), c.code);
    EXPECT_EQ(rows.front().label == "Operating system", !c.right);
    for (const probe::ProfileRow& row : rows) {
      const auto label = driver.record(row.label, WidgetType::Label);
      ASSERT_TRUE(label) << row.label;
      if (c.right) {
        EXPECT_FLOAT_EQ(label->rect.max.x, kThisComputerArea.max.x) << row.label;
      } else {
        EXPECT_FLOAT_EQ(label->rect.min.x, kThisComputerArea.min.x) << row.label;
      }
    }
    // The button's label goes through the interface translation, so it is looked up in the current
    // language even where the rows stay English.
    const auto copy = driver.record(text::tr("Copy report"), WidgetType::Button);
    ASSERT_TRUE(copy);
    EXPECT_GE(copy->rect.width(), 130);
    EXPECT_GE(copy->rect.height(), 34);
  }
}

}  // namespace
}  // namespace vakro::ui::dialogs
