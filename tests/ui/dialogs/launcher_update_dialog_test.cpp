// The launcher update dialog drawn headless: its title and the running
// version, what each button sends or opens and whether it closes, its width,
// and the version row in both reading directions.
#include "ui/dialogs/launcher_update_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/language.h"
#include "text/translate.h"
#include "ui/dialogs/dialog_header.h"
#include "ui/library/library_driver.h"
#include "ui/widgets/area.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;

// The page and the installer have different addresses, so the list of opened URLs tells which of
// the two a button chose.
constexpr std::string_view kPage = "https://code.example/tandemora/vorn-launcher/releases/tag/v0.5.0";
constexpr std::string_view kMsi = "https://dl.example/vezuzorari-0.5.0-windows-x64.msi";

// Returns void because the fatal ASSERT macros need that. A failed ASSERT leaves only this helper,
// before the null pointer would be dereferenced; the calling test goes on.
void use_language(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  ASSERT_NE(language, nullptr) << code;
  text::set_language(*language);
}

// Without the installer the release has no assets at all, which leaves its page as the one thing
// to open.
catalog::Release offered(bool with_msi = true) {
  catalog::Release release = release_of("0.5.0", 0, "", "Vakro Launcher 0.5.0");
  release.html_url = std::string(kPage);
  if (with_msi) release.assets.push_back({"vezuzorari-0.5.0-windows-x64.msi", 1, std::string(kMsi), {}});
  return release;
}

class LauncherUpdateDialogTest : public ::testing::Test {
 protected:
  // The screen size is a parameter so that a derived fixture can draw the same dialog in a smaller
  // window.
  explicit LauncherUpdateDialogTest(Vec2 screen = {1120, 760}) : screen(screen), driver(screen) {}

  // On the release-feed road when `feed`: the dialog is handed that record.
  void open(bool feed = false) {
    // Only the address is kept, and each frame drawn reads through it, so `open` has to run before
    // `dialog()` is drawn.
    record = feed ? &release_feed_record() : &catalog::current_brand();
    // Rebuilds the whole state, so a test may call `open` repeatedly and start each time with an
    // empty transcript. Changes to `state->app` must come after it.
    state.emplace();
    state->app.set_build_machine({model::PlatformOs::Windows, model::PlatformArch::X64});
  }
  // The returned function draws one frame of the dialog, inset by 24 on each side: a 1120 by 760
  // screen leaves 1072 by 712. It captures the fixture and reads `state`, `record` and `release`
  // when it runs, so a test can change them up to then.
  std::function<void(Ui&)> dialog() {
    return [this](Ui& root) {
      Ui frame =
          root.child(Rect::from_min_size({24, 24}, screen - Vec2{48, 48}), Direction::TopDown, "frame");
      // The direction follows the current language, so a test has to choose the language before it
      // draws.
      const bool rtl = text::current_language().code == "ar";
      frame.set_rtl(rtl);
      frame.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
      bool close = false;
      launcher_update_dialog(frame, driver.world(*record), close, state->app, release);
      // Stays true once any frame has asked to close, since one click or key press may draw
      // several frames. A test that draws a second dialog has to reset it.
      closed = closed || close;
      taken = frame.placed_any() ? frame.min_rect() : Rect{};
    };
  }
  void show() {
    // The first frame lets the layout measure itself; the positions the tests read come from the
    // second.
    driver.run(dialog());
    driver.run(dialog());
  }
  // A missing widget is recorded as a failure and gives an empty rectangle, so the test carries on
  // and reports its other checks too.
  Rect rect_of(std::string_view label, std::optional<WidgetType> type = std::nullopt) {
    const std::optional<WidgetRecord> found = driver.record(label, type);
    EXPECT_TRUE(found.has_value()) << label;
    return found ? found->rect : Rect{};
  }

  Vec2 screen;
  LibraryDriver driver;
  std::optional<StateFixture> state;
  const catalog::Brand* record = nullptr;
  catalog::Release release = offered();
  bool closed = false;
  Rect taken;
};

TEST_F(LauncherUpdateDialogTest, NamesTheNewVersionAndTheRunningOne) {
  open();
  show();
  const Rect title = rect_of("Vakro Launcher 0.5.0 is available.", WidgetType::Label);
  const Rect current = rect_of("Current version", WidgetType::Label);
  const Rect running = rect_of("0.4.1 r10", WidgetType::Label);
  const Rect question = rect_of(
      "A new version is available. Would you like to relaunch with the updated version?", WidgetType::Label);
  EXPECT_GT(current.min.y, title.max.y);
  // Equal centres, within half a pixel, put the label and the version on one row without requiring
  // equal heights.
  EXPECT_NEAR(current.center().y, running.center().y, 0.5f);
  EXPECT_GT(running.min.x, current.max.x);
  EXPECT_GT(question.min.y, current.max.y);
  // The header's image stands before the title.
  EXPECT_FLOAT_EQ(title.min.x, taken.min.x + kHeaderImageSide + kHeaderImageGap);
}

TEST_F(LauncherUpdateDialogTest, FeedRecordLeavesTheVersionRowOut) {
  open(true);
  // The title is still expected to say 0.5.0, so with the feed's record it must not be taken from
  // the release's own name.
  release.name = "Vakro Launcher 0.5 final";
  show();
  EXPECT_TRUE(driver.record("Vakro Launcher 0.5.0 is available.", WidgetType::Label).has_value());
  EXPECT_FALSE(driver.record("Current version").has_value());
  EXPECT_FALSE(driver.record("0.4.1 r10").has_value());
}

// The installer opens only when the release has one for this machine. If no asset matches, or the
// platform is unknown, the page opens instead. In each case the dialog closes and the host is sent
// nothing.
TEST_F(LauncherUpdateDialogTest, DownloadOpensTheFileForThisMachineOrThePageAndCloses) {
  struct Case {
    const char* name;
    bool with_msi;
    std::optional<model::PlatformOs> platform;
    std::string_view opened;
  };
  for (const Case c : {Case{"Msi", true, model::PlatformOs::Windows, kMsi},
                       Case{"NoMatch", false, model::PlatformOs::Windows, kPage},
                       Case{"NoPlatform", true, std::nullopt, kPage}}) {
    open();
    state->app.can_self_update = false;
    // Only the system changes; the processor type that `open` set is passed back in. "NoPlatform"
    // thus knows the processor but not the system.
    state->app.set_build_machine({c.platform, state->app.platform_variant});
    release = offered(c.with_msi);
    closed = false;
    show();
    EXPECT_FALSE(driver.record("Update and restart").has_value()) << c.name;
    ASSERT_TRUE(driver.click("Download", dialog(), WidgetType::Button)) << c.name;
    // Taking the list also empties it, so each case sees only the address its own click opened.
    EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{std::string(c.opened)}) << c.name;
    EXPECT_TRUE(closed) << c.name;
    EXPECT_TRUE(state->host->transcript.empty()) << c.name;
  }
}

TEST_F(LauncherUpdateDialogTest, UpdateAndRestartSendsOneSelfUpdateAndCloses) {
  open();
  state->app.can_self_update = true;
  show();
  EXPECT_FALSE(driver.record("Download").has_value());
  ASSERT_TRUE(driver.click("Update and restart", dialog(), WidgetType::Button));
  EXPECT_TRUE(closed);
  // One request in total and one self-update among them: together they rule out a second request
  // of another kind.
  EXPECT_EQ(state->host->transcript.size(), 1u);
  EXPECT_EQ(state->host->sent<backend::requests::SelfUpdate>().size(), 1u);
  EXPECT_TRUE(driver.gui().take_opened_urls().empty());
}

TEST_F(LauncherUpdateDialogTest, WhatsNewOpensThePageAndKeepsItOpenLaterClosesSendingNothing) {
  open();
  show();
  ASSERT_TRUE(driver.click("What's new", dialog(), WidgetType::Link));
  EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{std::string(kPage)});
  // Reading the news is not an answer, so the dialog must still be there for the click on "Later".
  EXPECT_FALSE(closed);
  ASSERT_TRUE(driver.click("Later", dialog(), WidgetType::Button));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(state->host->transcript.empty());
  EXPECT_TRUE(driver.gui().take_opened_urls().empty());
}

TEST_F(LauncherUpdateDialogTest, TheFirstButtonTakesTheFocusAndActsOnEnter) {
  open();
  state->app.can_self_update = true;
  show();
  bool reached = false;
  // Other widgets may come first in the Tab order. Ten presses bound the search, so a button that
  // cannot be focused ends in a failure, not an endless loop.
  for (int i = 0; i < 10 && !reached; ++i) {
    driver.press(keys::kTab, dialog());
    const auto button = driver.record("Update and restart", WidgetType::Button);
    reached = button && button->focused;
  }
  ASSERT_TRUE(reached);
  driver.press(keys::kEnter, dialog());
  EXPECT_TRUE(closed);
  EXPECT_EQ(state->host->sent<backend::requests::SelfUpdate>().size(), 1u);
}

class NarrowWindowTest : public LauncherUpdateDialogTest {
 protected:
  // With the 24 inset on each side, this screen leaves the dialog 672 wide.
  NarrowWindowTest() : LauncherUpdateDialogTest({720, 600}) {}
};

TEST_F(NarrowWindowTest, TheSmallestWindowGivesTheFullWidthWithTheButtonsAtTheRightEdge) {
  open();
  show();
  // The dialog has to reach its maximum width even here, so that width must fit in those 672.
  EXPECT_FLOAT_EQ(taken.width(), kLauncherDialogMaxWidth);
  const Rect first = rect_of("Download", WidgetType::Button);
  const Rect later = rect_of("Later", WidgetType::Button);
  const Rect link = rect_of("What's new", WidgetType::Link);
  // The first button ends at the right edge with "Later" to its left, while the link keeps the
  // left edge of the same row.
  EXPECT_FLOAT_EQ(first.max.x, taken.max.x);
  EXPECT_LT(later.max.x, first.min.x);
  EXPECT_GE(later.width(), 80);
  EXPECT_FLOAT_EQ(link.min.x, taken.min.x);
  EXPECT_NEAR(link.center().y, first.center().y, 0.5f);
  EXPECT_NEAR(later.center().y, first.center().y, 0.5f);
}

TEST_F(LauncherUpdateDialogTest, ArabicVersionRowRunsFromTheRightEdge) {
  use_language("ar");
  open();
  show();
  // Widgets are looked up by the text they show, so the label needs its translation; the version
  // number reads the same in Arabic.
  const Rect current = rect_of(text::tr("Current version"), WidgetType::Label);
  const Rect running = rect_of("0.4.1 r10", WidgetType::Label);
  EXPECT_FLOAT_EQ(current.max.x, taken.max.x);
  EXPECT_LT(running.max.x, current.min.x);
  EXPECT_NEAR(current.center().y, running.center().y, 0.5f);
}

}  // namespace
}  // namespace vakro::ui::dialogs
