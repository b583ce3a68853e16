// The dialog dispatcher drawn headless with the real contents: what shows,
// what closes a dialog and what never closes a feed alert, the removal
// confirmation's texts, buttons, keys and request, and the alert's buttons.
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/dialogs_applied.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "catalog/brand.h"
#include "support/painted_text.h"
#include "text/language.h"
#include "ui/dialogs/uninstall_dialog.h"
#include "ui/frame/frame.h"
#include "ui/library/library_driver.h"
#include "ui/state/dialog_view.h"
#include "ui/toolkit/popup.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/area.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;
namespace open = state::dialogs;

// Dialogs centred on this screen have their middle at 560, 380, which is where the expected edges
// further down are measured from.
constexpr Vec2 kScreen{1120, 760};
// A point 12 px in from the top left corner, so a press here lands beside a centred dialog, on the
// backdrop around it.
constexpr Vec2 kBackdrop{12, 12};
constexpr std::string_view kPhoto = "daduded";

// The body is built from notice.title and not from the parameter, which has already been moved
// from by then. Without a link argument the notice carries none, and its alert shows no "Open
// link" button.
state::Notice alert(std::string key, std::string title, std::optional<std::string> link = std::nullopt) {
  state::Notice notice;
  notice.key = std::move(key);
  notice.title = std::move(title);
  notice.body = "Body of " + notice.title;
  notice.link = std::move(link);
  return notice;
}

// Tests change the launcher's state directly between frames and then look at what the next frames
// recorded. The state is declared before the driver, so it is built first and destroyed last.
class DispatchTest : public ::testing::Test {
 public:
  DispatchTest() : driver(kScreen) {}

  LauncherApp& app() { return state.app; }
  // The closure holds this fixture and reads the state afresh in each frame, so a dialog put into
  // the slot between two runs is drawn by the next one. It must not outlive the fixture.
  std::function<void(Ui&)> draw() {
    return [this](Ui& root) {
      testing::show_dialogs_applied(root, state::testing::current_view(&palette(root.context())), state.app,
                                    state.shell);
    };
  }
  // The window learns its size in the first frame, an alert's body its
  // height in the second; the settings' Arabic glyphs, asked for in the
  // first, move the text a frame later.
  void settle() {
    for (int pass = 0; pass < 4; ++pass) driver.run(draw());
  }
  void press(int key, Modifiers modifiers = {}) { driver.press(key, draw(), modifiers); }
  bool shows(std::string_view label) const { return driver.record(label).has_value(); }

  StateFixture state;
  LibraryDriver driver;
};

TEST_F(DispatchTest, NothingOpenAndNoAlertsDrawsAndChangesNothing) {
  // A copy by value, so that a setting changed while drawing shows up in the comparison below.
  const settings::Settings before = app().settings;
  const ImDrawData& frame = driver.run(draw());
  EXPECT_EQ(frame.TotalVtxCount, 0);
  EXPECT_TRUE(driver.gui().accessibility().empty());
  EXPECT_FALSE(app().open_dialog.has_value());
  EXPECT_EQ(app().settings, before);
  EXPECT_TRUE(state.host->transcript.empty());
}

// Every dialog the slot can hold closes on a press of the backdrop, on Esc,
// and not on Esc with a modifier; none of them sends anything on the way
// but the settings' one report of the download cache.
TEST_F(DispatchTest, BackdropAndPlainEscCloseEveryDialog) {
  // One entry for each dialog the slot can hold. The two app dialogs name an app that is in the
  // list, since the removal of an unlisted app closes by itself in its first frame and would prove
  // nothing here.
  const std::vector<state::OpenDialog> table{open::Notes{std::string(kPhoto)},
                                             open::Uninstall{std::string(kPhoto)}, open::Settings{},
                                             open::About{}, open::LauncherUpdate{release_of("0.5.0")}};
  for (const state::OpenDialog& dialog : table) {
    SCOPED_TRACE(std::string(state::dialog_word(dialog)));
    app().open_dialog = dialog;
    settle();
    driver.click(kBackdrop, draw());
    EXPECT_FALSE(app().open_dialog.has_value());

    app().open_dialog = dialog;
    settle();
    // Shift with Esc comes first and must leave the dialog open, so the same dialog can then take
    // the plain Esc.
    press(keys::kEscape, Modifiers{.shift = true});
    EXPECT_TRUE(app().open_dialog.has_value());
    press(keys::kEscape);
    EXPECT_FALSE(app().open_dialog.has_value());
    // A frame later nothing is left of it.
    driver.run(draw());
    EXPECT_TRUE(driver.gui().accessibility().empty());
  }
  // The loop opens the settings twice, once for the backdrop and once for Esc, yet one report is
  // expected in all: opening them again must not ask again.
  const std::vector<backend::requests::DownloadCache> reports =
      state.host->sent<backend::requests::DownloadCache>();
  EXPECT_EQ(reports, std::vector{backend::requests::DownloadCache{backend::requests::kReportCache}});
  // The transcript holds requests of all kinds. Being no longer than the list of reports, it has
  // no room for a request of another kind.
  EXPECT_EQ(state.host->transcript.size(), reports.size());
}

// Through the dispatcher itself: the notes of two apps, and the notes and
// the removal of one, are windows of their own, each with its own offset.
TEST_F(DispatchTest, NotesOfTwoAppsKeepTheirOwnScrollOffsets) {
  std::string notes;
  for (int line = 1; line <= 120; ++line) notes += "Line " + std::to_string(line) + "\n\n";
  const std::string other(app().apps.at(1).id());
  for (state::AppRow& row : app().apps)
    row.offer(release_of("3.1.0", 1, notes), state::testing::kTestMachine);
  const auto first_line_top = [&]() -> std::optional<float> {
    const auto found = driver.record("Line 1");
    return found ? std::optional(found->rect.min.y) : std::nullopt;
  };
  // Writes straight over whatever dialog is open, so one window follows another without a close in
  // between.
  const auto open_notes = [&](std::string id) {
    app().open_dialog = open::Notes{std::move(id)};
    settle();
  };
  open_notes(std::string(kPhoto));
  const std::optional<float> unscrolled = first_line_top();
  ASSERT_TRUE(unscrolled.has_value());
  const Vec2 over = driver.record("Line 2")->rect.center();
  // The pointer moves in a frame of its own, so the wheel in the next frame already finds it over
  // the notes. The frame after that draws the text at its new offset.
  driver.run(draw(), {PointerMoved{over}});
  driver.run(draw(), {MouseWheel{WheelUnit::Point, {0, -300}, WheelPhase::Moving, {}}});
  driver.run(draw());
  const std::optional<float> scrolled = first_line_top();
  // Either the line has left the view or it stands higher than before. Without this check the
  // comparisons below would also hold if the wheel had done nothing.
  ASSERT_TRUE(!scrolled || *scrolled < *unscrolled);

  open_notes(other);
  // The second app's notes must open at the top, although the first app's were just scrolled.
  EXPECT_EQ(first_line_top(), unscrolled);
  // The removal window of the same app is shown in between: it shares the app's id with the notes
  // but not the word, and must not disturb their offset.
  app().open_dialog = open::Uninstall{std::string(kPhoto)};
  settle();
  open_notes(std::string(kPhoto));
  EXPECT_EQ(first_line_top(), scrolled);
}

TEST_F(DispatchTest, EscWithAPopupOpenClosesOnlyThePopup) {
  const Id popup = Id::from("test-menu");
  app().open_dialog = open::Settings{};
  // The popup is drawn after the dispatcher in the same frame, so the dialog has its turn first
  // when Esc arrives and must leave the key alone while a popup is open.
  const auto with_popup = [&](Ui& root) {
    testing::show_dialogs_applied(root, state::testing::current_view(&palette(root.context())), state.app,
                                  state.shell);
    (void)show_popup(root, popup, Rect::from_min_size({400, 300}, {10, 10}),
                     [](Ui& menu) { (void)primary_button(menu, "Menu entry", ButtonKind::Secondary); });
  };
  driver.run(with_popup);
  open_popup(driver.gui(), popup, std::nullopt, false);
  driver.run(with_popup);
  driver.run(with_popup);
  // Makes sure that the popup really is open, since otherwise the Esc below would go to the
  // dialog.
  ASSERT_TRUE(popup_open(driver.gui(), popup));
  driver.press(keys::kEscape, with_popup);
  EXPECT_FALSE(popup_open(driver.gui(), popup));
  EXPECT_TRUE(app().open_dialog.has_value());
  // With the popup gone, the next Esc is the dialog's.
  driver.press(keys::kEscape, with_popup);
  EXPECT_FALSE(app().open_dialog.has_value());
}

TEST_F(DispatchTest, SettingsAndAboutCloseWithTheirButton) {
  const std::vector<std::pair<state::OpenDialog, std::string_view>> table{{open::Settings{}, "Done"},
                                                                          {open::About{}, "Close"}};
  for (const auto& [dialog, button] : table) {
    app().open_dialog = dialog;
    settle();
    // The dialog's own title must be there before its button is pressed, so a button of the same
    // name elsewhere cannot pass for it.
    EXPECT_TRUE(shows(std::holds_alternative<open::Settings>(dialog) ? "Settings" : "Vakro Launcher"));
    ASSERT_TRUE(driver.click(button, draw(), WidgetType::Button)) << button;
    EXPECT_FALSE(app().open_dialog.has_value()) << button;
  }
}

// A host whose answer to a request stores another dialog, as a content
// that opens one in the frame it closes in would.
class ReopeningHost final : public backend::LauncherHost {
 public:
  // Keeps a reference to the app that will own this host. That holds because the app destroys the
  // host along with itself.
  explicit ReopeningHost(LauncherApp& app) : app_(app) {}
  // Runs while the removal dialog's request is being sent, so the slot changes from Uninstall to
  // About in the very frame that also closes the dialog.
  void dispatch_request(backend::Request request) override {
    requests.push_back(std::move(request));
    app_.open_dialog = state::dialogs::About{};
  }
  std::vector<backend::BackendEvent> take_events() override { return {}; }
  backend::RevealLabel reveal_label() const override { return {"Show in Explorer", true, false}; }
  backend::PlatformBytes platform_flags() const override { return {}; }
  // A fixed time, so nothing drawn from the clock differs between two runs.
  std::int64_t unix_now() const override { return 1'700'000'000; }

  std::vector<backend::Request> requests;

 private:
  LauncherApp& app_;
};

TEST_F(DispatchTest, ClosingClearsWhateverTheSlotHoldsAtTheEndOfTheFrame) {
  auto owned = std::make_unique<ReopeningHost>(app());
  // Taken before ownership moves to the app. The object stays where it is on the heap, so the
  // reference remains good for as long as the app keeps this host.
  ReopeningHost& host = *owned;
  app().host = std::move(owned);
  app().open_dialog = open::Uninstall{std::string(kPhoto)};
  settle();
  ASSERT_TRUE(driver.click("Uninstall", draw(), WidgetType::Button));
  EXPECT_EQ(host.requests.size(), 1u);
  // The click sends the request, the host answers by storing About, and the close then empties the
  // slot. If closing spared a dialog other than the one that was drawn, About would still be here.
  EXPECT_FALSE(app().open_dialog.has_value());
}

// Each (word, payload) keeps its own toolkit memory: a scroll offset set
// in one window is not the other's.
TEST_F(DispatchTest, WindowsOfOtherWordsOrPayloadsKeepTheirOwnScrollOffsets) {
  // The first two keys share the word and differ in the payload; the first and the third share the
  // payload and differ in the word. Either part alone must be enough to keep windows apart.
  const std::vector<std::string> keys{state::dialog_window_key(open::Notes{"daduded"}),
                                      state::dialog_window_key(open::Notes{"other"}),
                                      state::dialog_window_key(open::Uninstall{"daduded"})};
  // 2000 px of content in an area at most 200 high, so offsets of about 100 lie well within the
  // range and are not cut back.
  const auto tall = [](Ui& area) {
    area.add_space(2000);
    (void)area.allocate_exact_size({50, 1}, Sense::hover());
  };
  std::vector<float> offsets(keys.size());
  for (std::size_t scrolled = 0; scrolled < keys.size(); ++scrolled) {
    // The first frame lays the windows out, the second sets the offset of one, and the third sets
    // none. What the third reads can come from nothing but the toolkit's memory.
    for (std::size_t pass = 0; pass < 3; ++pass) {
      driver.run([&](Ui& root) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
          (void)show_dialog_window(root, state::testing::current_view(&palette(root.context())), keys[i],
                                   true, [&](Ui& ui, bool&) {
                                     ScrollArea area =
                                         ScrollArea::vertical().id_source("body").max_height(200);
                                     // Each window gets its own number, 100, 101 or 102, so an
                                     // offset that ended up in the wrong window is recognised by
                                     // its value.
                                     if (i == scrolled && pass == 1)
                                       area.scroll_offset({0, 100.0f + static_cast<float>(i)});
                                     offsets[i] = area.show(ui, tall).offset.y;
                                   });
        }
      });
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(i);
      // Windows scrolled in earlier rounds keep their offsets and later ones are still at the top.
      // After the round with scrolled at 1, the offsets are 100, 101 and 0.
      if (i <= scrolled) {
        EXPECT_FLOAT_EQ(offsets[i], 100.0f + static_cast<float>(i));
      } else {
        EXPECT_FLOAT_EQ(offsets[i], 0.0f);
      }
    }
  }
}

// In the whole frame the dialog lies above the panels and its backdrop
// takes the press meant for the window's own controls: the dialog closes
// and nothing behind it acts.
TEST_F(DispatchTest, BackdropOverTheFrameKeepsThePressFromTheWindowsControls) {
  const auto whole = [this](Ui& root) { frame::draw_frame(state.app, root, state.shell); };
  // Frames without a dialog, so the buttons collected next are the window's own. Their rectangles
  // are reused later, when a dialog covers the window.
  for (int pass = 0; pass < 4; ++pass) driver.run(whole);
  std::vector<WidgetRecord> controls = driver.records(WidgetType::Button);
  ASSERT_GE(controls.size(), 3u);
  // At most eight controls are tried, as each one costs several whole frames.
  controls.resize(std::min<std::size_t>(controls.size(), 8));
  const auto selected = app().selected_app;
  const auto details = app().details_shown;
  const settings::Settings before = app().settings;
  (void)driver.gui().take_window_commands();
  for (const WidgetRecord& control : controls) {
    SCOPED_TRACE(control.label);
    // The press on the previous control closed the dialog, so it is opened anew for each one.
    app().open_dialog = open::Uninstall{std::string(kPhoto)};
    for (int pass = 0; pass < 3; ++pass) driver.run(whole);
    const auto dialog_button = driver.record("Uninstall", WidgetType::Button);
    ASSERT_TRUE(dialog_button.has_value());
    // A control that lies under the dialog's "Uninstall" button is passed over: a press there
    // would send the removal instead of reaching the backdrop.
    if (control.rect.intersect(dialog_button->rect).is_positive()) continue;
    driver.click(control.rect.center(), whole);
    EXPECT_FALSE(app().open_dialog.has_value());
    // A control behind the backdrop might open a menu, send a window command or change the
    // selection or the settings, so each of these is checked after the press.
    EXPECT_FALSE(top_popup(driver.gui()).has_value());
    EXPECT_TRUE(driver.gui().take_window_commands().empty());
    EXPECT_EQ(app().selected_app, selected);
    EXPECT_EQ(app().details_shown, details);
    EXPECT_EQ(app().settings, before);
  }
  EXPECT_TRUE(state.host->transcript.empty());
}

// ---- the feed alert ----

TEST_F(DispatchTest, AlertsShowOneAtATimeAndOnlyOkDismisses) {
  app().alerts = {alert("alert:1:First", "First"), alert("alert:2:Second", "Second")};
  settle();
  EXPECT_TRUE(shows("First"));
  EXPECT_FALSE(shows("Second"));
  EXPECT_FALSE(shows("Open link"));

  // The two ways that close the dialogs of the slot, tried on an alert. Neither may hide it or
  // mark it as dismissed.
  driver.click(kBackdrop, draw());
  press(keys::kEscape);
  settle();
  EXPECT_TRUE(shows("First"));
  EXPECT_TRUE(app().settings.dismissed_notices.empty());

  ASSERT_TRUE(driver.click("OK", draw(), WidgetType::Button));
  // "OK" stores the notice's key in the settings. The test leaves the list of alerts as it is, so
  // the second alert comes up because the first one's key is now among the dismissed.
  EXPECT_EQ(app().settings.dismissed_notices, std::set<std::string>{"alert:1:First"});
  settle();
  EXPECT_TRUE(shows("Second"));
  EXPECT_FALSE(shows("First"));
  ASSERT_TRUE(driver.click("OK", draw(), WidgetType::Button));
  driver.run(draw());
  EXPECT_TRUE(driver.gui().accessibility().empty());
  EXPECT_EQ(app().settings.dismissed_notices.size(), 2u);
}

TEST_F(DispatchTest, AlertWaitsWhileADialogIsOpenAndShowsTheFrameAfter) {
  app().alerts = {alert("alert:1:First", "First")};
  app().open_dialog = open::Settings{};
  // The alert is in the list from the first frame on but has to wait for the slot to become empty.
  settle();
  EXPECT_FALSE(shows("First"));
  EXPECT_TRUE(shows("Done"));
  ASSERT_TRUE(driver.click("Done", draw(), WidgetType::Button));
  EXPECT_FALSE(app().open_dialog.has_value());
  // The frame of the click still belonged to the settings, so the alert is looked for one frame
  // later.
  driver.run(draw());
  EXPECT_TRUE(shows("First"));
  EXPECT_TRUE(app().settings.dismissed_notices.empty());
}

TEST_F(DispatchTest, OpenLinkOpensTheLinkAndKeepsTheAlert) {
  app().alerts = {alert("alert:1:First", "First", "https://example.org/notice")};
  settle();
  (void)driver.gui().take_opened_urls();
  const auto ok = driver.record("OK", WidgetType::Button);
  const auto link = driver.record("Open link", WidgetType::Button);
  ASSERT_TRUE(ok && link);
  EXPECT_LE(link->rect.max.x, ok->rect.min.x);  // "OK" rightmost
  ASSERT_TRUE(driver.click("Open link", draw(), WidgetType::Button));
  // The list holds the address exactly once, so one click must not open it twice.
  EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{"https://example.org/notice"});
  driver.run(draw());
  EXPECT_TRUE(shows("First"));
  EXPECT_TRUE(app().settings.dismissed_notices.empty());
}

TEST_F(DispatchTest, AlertLinkThatIsNoWebAddressOpensNothing) {
  // The alert still offers its button for a file address, as the click below finds it. The refusal
  // comes with the press, which opens nothing and leaves the alert in place.
  app().alerts = {alert("alert:1:First", "First", "file:///etc/passwd")};
  settle();
  (void)driver.gui().take_opened_urls();
  ASSERT_TRUE(driver.click("Open link", draw(), WidgetType::Button));
  EXPECT_TRUE(driver.gui().take_opened_urls().empty());
  EXPECT_TRUE(shows("First"));
}

struct AlertSizeCase {
  const char* name;
  Vec2 screen;
  int body_lines;
  float width;  // the content's
};

class AlertSizeTest : public ::testing::TestWithParam<AlertSizeCase> {};

// The alert is the window's width less 80, at most 440; a body taller than
// half the window scrolls in its area, so "OK" stays on screen.
TEST_P(AlertSizeTest, WidthFollowsTheWindowAndALongBodyScrolls) {
  const AlertSizeCase& c = GetParam();
  StateFixture state;
  LibraryDriver driver(c.screen);
  state::Notice long_alert = alert("alert:1:First", "First");
  // alert() has already filled in a body, which must go before the counted lines are added.
  long_alert.body.clear();
  for (int line = 0; line < c.body_lines; ++line) long_alert.body += "Line " + std::to_string(line) + "\n";
  state.app.alerts = {long_alert};
  const auto draw = [&](Ui& root) {
    testing::show_dialogs_applied(root, state::testing::current_view(&palette(root.context())), state.app,
                                  state.shell);
  };
  for (int pass = 0; pass < 4; ++pass) driver.run(draw);
  const auto ok = driver.record("OK", WidgetType::Button);
  const auto title = driver.record("First", WidgetType::Label);
  ASSERT_TRUE(ok && title);
  // The content is centred on the screen. For the wide window it runs from 560 - 220 = 340 to 780,
  // for the narrow one from 200 - 160 = 40 to 360.
  const float left = c.screen.x / 2 - c.width / 2;
  EXPECT_NEAR(ok->rect.max.x, left + c.width, 0.5f);
  EXPECT_NEAR(title->rect.min.x, left, 0.5f);
  EXPECT_LE(ok->rect.max.y, c.screen.y);
  // The gaps of 6 and 14 px and the area's item spacing besides the capped area.
  EXPECT_LE(ok->rect.min.y - title->rect.max.y, c.screen.y / 2 + 40);
}

// 1120 less 80 is 1040, which is capped at 440; 400 less 80 is 320 and stays. In the third case
// 400 lines are far taller than half of 500, so "OK" may start at most 250 + 40 = 290 px below the
// title.
INSTANTIATE_TEST_SUITE_P(Windows, AlertSizeTest,
                         ::testing::Values(AlertSizeCase{"Wide", {1120, 760}, 3, 440},
                                           AlertSizeCase{"Narrow", {400, 600}, 3, 320},
                                           AlertSizeCase{"LongBody", {1120, 500}, 400, 440}),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts' colours, read from the vertices inside each text's rectangle.
TEST_F(DispatchTest, TextsTakeTheirPaletteColours) {
  struct TextCase {
    std::optional<state::OpenDialog> dialog;  // none: the alert
    std::string label;
    // A pointer to the palette's member rather than a colour, so the value is looked up in the
    // palette that the drawn frame uses.
    Colour ThemePalette::*colour;
  };
  const std::vector<TextCase> table{
      {open::Uninstall{std::string(kPhoto)}, "The app will be removed. Your documents and settings stay.",
       &ThemePalette::text_muted},
      {std::nullopt, "First", &ThemePalette::text_strong},
      {std::nullopt, "Body of First", &ThemePalette::text_muted},
  };
  // The alert stays in the list for the whole table. The first row's dialog holds it back, and the
  // rows without a dialog empty the slot and so bring it up.
  app().alerts = {alert("alert:1:First", "First")};
  for (const TextCase& c : table) {
    SCOPED_TRACE(c.label);
    app().open_dialog = c.dialog;
    settle();
    const auto text = driver.record(c.label, WidgetType::Label);
    ASSERT_TRUE(text.has_value());
    const Colour wanted = palette(driver.gui()).*c.colour;  // drawn unpremultiplied
    // Draws once more after the record was read. Nothing moves any longer after settle(), so the
    // recorded rectangle still fits these vertices.
    const ImDrawData& frame = driver.run(draw());
    int seen = 0;
    for (int l = 0; l < frame.CmdListsCount; ++l) {
      for (const ImDrawVert& v : frame.CmdLists[l]->VtxBuffer) {
        // Half a pixel is taken off each side, so vertices lying just on the edge are left out.
        // The corners of a fill that reaches beyond the text fall outside as well.
        if (!text->rect.shrink(0.5f).contains(Vec2{v.pos.x, v.pos.y})) continue;
        ++seen;
        ASSERT_EQ(v.col, colour_to_imgui(wanted)) << "at " << v.pos.x << ", " << v.pos.y;
      }
    }
    // A glyph is drawn from four vertices, so more than eight means at least three glyphs were
    // compared. With none found, the loop above would have checked nothing.
    EXPECT_GT(seen, 8);
  }
}

// ---- the removal confirmation ----

class UninstallDialogTest : public DispatchTest {
 public:
  // The base class has built the app by now, so each of these tests starts with the removal of the
  // photo app open, though not yet drawn.
  UninstallDialogTest() { app().open_dialog = open::Uninstall{std::string(kPhoto)}; }
  // The transcript is not emptied between calls, so a later call also vouches for the steps before
  // it in the same test.
  void expect_closed_without_request() {
    EXPECT_FALSE(app().open_dialog.has_value());
    EXPECT_TRUE(state.host->transcript.empty());
  }
};

TEST_F(UninstallDialogTest, UninstallByClickSendsOneRequestAndClosesThatFrame) {
  settle();
  EXPECT_TRUE(shows("Uninstall Vakro Photo?"));
  EXPECT_TRUE(shows("The app will be removed. Your documents and settings stay."));
  ASSERT_TRUE(driver.click("Uninstall", draw(), WidgetType::Button));
  // The one request must carry the id of the app the dialog was opened for. The size of the whole
  // transcript then rules out a second request of another kind.
  EXPECT_EQ(state.host->sent<requests::Uninstall>(), std::vector<requests::Uninstall>{{std::string(kPhoto)}});
  EXPECT_EQ(state.host->transcript.size(), 1u);
  EXPECT_FALSE(app().open_dialog.has_value());
}

TEST_F(UninstallDialogTest, UninstallByTabAndEnter) {
  settle();
  press(keys::kTab);
  const auto focused = driver.record("Uninstall", WidgetType::Button);
  ASSERT_TRUE(focused.has_value());
  // One Tab from a dialog without focus must reach "Uninstall". This is asserted first, because
  // Enter would otherwise act on some other control or on none.
  ASSERT_TRUE(focused->focused);
  press(keys::kEnter);
  EXPECT_EQ(state.host->sent<requests::Uninstall>(), std::vector<requests::Uninstall>{{std::string(kPhoto)}});
  EXPECT_EQ(state.host->transcript.size(), 1u);
  EXPECT_FALSE(app().open_dialog.has_value());
}

TEST_F(UninstallDialogTest, CancelEscAndBackdropSendNothing) {
  settle();
  ASSERT_TRUE(driver.click("Cancel", draw(), WidgetType::Button));
  expect_closed_without_request();

  app().open_dialog = open::Uninstall{std::string(kPhoto)};
  settle();
  press(keys::kEscape);
  expect_closed_without_request();

  app().open_dialog = open::Uninstall{std::string(kPhoto)};
  settle();
  driver.click(kBackdrop, draw());
  expect_closed_without_request();
}

TEST_F(UninstallDialogTest, AppNoLongerListedClosesThatFrame) {
  // Replaces the dialog set by the constructor before any frame has drawn it, so the single frame
  // below is the first to look the app up and the one that closes.
  app().open_dialog = open::Uninstall{"no-such-app"};
  driver.run(draw());
  expect_closed_without_request();
  EXPECT_FALSE(shows("Uninstall"));
}

TEST_F(UninstallDialogTest, SentenceFollowsTheInstalledRecord) {
  AppRow* row = app().find_row(kPhoto);
  ASSERT_NE(row, nullptr);
  // The whole record is replaced first and its origin set afterwards; the other way round, the
  // origin would be overwritten.
  row->installed = installed_at("1.0.0");
  row->installed->source = backend::InstallOrigin::DebianPackage;
  settle();
  EXPECT_TRUE(
      shows("Your system's package manager will remove it, and may ask for your password. Your documents and "
            "settings stay."));
}

// Widgets are found by the text they show, so each case spells out the title and both buttons in
// its own language.
struct LayoutCase {
  const char* name;
  const char* language;
  bool icon;
  const char* title;
  const char* uninstall;
  const char* cancel;
  float title_edge;  // from the content's start edge
};

class UninstallLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The buttons keep to the right edge in every language, "Uninstall"
// rightmost; the title follows the icon, or the icon's gap when there is none.
TEST_P(UninstallLayoutTest, ButtonsAtTheRightEdgeTitleAfterTheIcon) {
  const LayoutCase& c = GetParam();
  if (!c.icon) {
    // Static, so the brand without icons lives until the program ends, whether or not
    // install_brand keeps a reference to it. The copy is made once, however many cases ask for it.
    static const catalog::Brand bare = [] {
      catalog::Brand copy = catalog::builtin_brand();
      copy.icons.clear();
      return copy;
    }();
    catalog::install_brand(bare);
  }
  // The brand and the language are in place before the fixture and the driver are built, so the
  // first frame already uses them.
  text::set_language(*text::language_by_code(c.language));
  StateFixture state;
  LibraryDriver driver(kScreen);
  state.app.open_dialog = open::Uninstall{std::string(kPhoto)};
  const auto draw = [&](Ui& root) {
    testing::show_dialogs_applied(root, state::testing::current_view(&palette(root.context())), state.app,
                                  state.shell);
  };
  driver.run(draw);
  driver.run(draw);
  const auto title = driver.record(c.title, WidgetType::Label);
  const auto uninstall = driver.record(c.uninstall, WidgetType::Button);
  const auto cancel = driver.record(c.cancel, WidgetType::Button);
  ASSERT_TRUE(title && uninstall && cancel);
  // The right edge of the centred content: half the dialog's width to the right of 560. It is the
  // same for both reading directions.
  const float right = kScreen.x / 2 + kUninstallWidth / 2;
  EXPECT_NEAR(uninstall->rect.max.x, right, 0.5f);
  EXPECT_LE(cancel->rect.max.x, uninstall->rect.min.x);
  EXPECT_GE(uninstall->rect.width(), 110.0f);
  EXPECT_GE(cancel->rect.width(), 90.0f);
  const bool rtl = std::string_view(c.language) == "ar";
  // Measured from the side where reading starts: from the right edge for Arabic, otherwise from
  // the left edge, which is the right one less the dialog's width.
  const float edge = rtl ? right - title->rect.max.x : title->rect.min.x - (right - kUninstallWidth);
  EXPECT_NEAR(edge, c.title_edge, 0.5f);
}

// With an icon the title starts at 44, without one at 4, so the icon and its space take 40 px. The
// Arabic case expects the same 44, counted from the right.
INSTANTIATE_TEST_SUITE_P(Languages, UninstallLayoutTest,
                         ::testing::Values(LayoutCase{"English", "en", true, "Uninstall Vakro Photo?",
                                                      "Uninstall", "Cancel", 44},
                                           LayoutCase{"EnglishNoIcon", "en", false, "Uninstall Vakro Photo?",
                                                      "Uninstall", "Cancel", 4},
                                           LayoutCase{"Arabic", "ar", true, "إزالة تثبيت Vakro Photo؟",
                                                      "إزالة التثبيت", "إلغاء", 44}),
                         [](const auto& info) { return std::string(info.param.name); });

// The title and the Danger button read from the right: the title's first
// letter stands beside the icon at the right, its "؟" at the far left.
TEST(UninstallInArabic, TheTitleAndTheButtonReadFromTheRight) {
  text::set_language(*text::language_by_code("ar"));
  StateFixture state;
  LibraryDriver driver(kScreen);
  // Switched on before the first frame, as the checks below need the characters that the frames
  // paint.
  driver.gui().record_painted_text(true);
  state.app.open_dialog = open::Uninstall{std::string(kPhoto)};
  const auto draw = [&](Ui& root) {
    testing::show_dialogs_applied(root, state::testing::current_view(&palette(root.context())), state.app,
                                  state.shell);
  };
  driver.run(draw);
  driver.run(draw);
  // Written as code points in reading order, U+0625 first and U+061F last, so the order does not
  // depend on how an editor displays mixed directions.
  const std::string title = "\u0625\u0632\u0627\u0644\u0629 \u062A\u062B\u0628\u064A\u062A Vakro Photo\u061F";
  const std::string button = "\u0625\u0632\u0627\u0644\u0629 \u0627\u0644\u062A\u062B\u0628\u064A\u062A";
  const auto title_record = driver.record(title, WidgetType::Label);
  const auto button_record = driver.record(button, WidgetType::Button);
  ASSERT_TRUE(title_record && button_record);
  // Arabic letters change their shape with their neighbours, so the painted character may have
  // another code than the stored one. The comparison therefore goes through first_letter_form.
  EXPECT_EQ(test_support::rightmost_character(driver.gui(), title_record->rect),
            test_support::first_letter_form(title));
  // The question mark does not join with other letters and can be compared as it stands.
  EXPECT_EQ(test_support::leftmost_character(driver.gui(), title_record->rect), U'\u061F');
  EXPECT_EQ(test_support::rightmost_character(driver.gui(), button_record->rect),
            test_support::first_letter_form(button));
  // The language is not part of the fixture and outlasts it. English is put back for tests that
  // look for English labels.
  text::set_language(text::english());
}

}  // namespace
}  // namespace vakro::ui::dialogs
