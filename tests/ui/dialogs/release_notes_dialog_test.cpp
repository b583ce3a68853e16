// The release notes dialog drawn headless in both forms: the notes in the
// interface language, the links it opens, when it closes, and notes far
// taller than the window scrolling inside their area.
#include "ui/dialogs/release_notes_dialog.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/library/library_driver.h"
#include "ui/widgets/area.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;

constexpr std::string_view kNotesPhoto = "daduded";  // "Vakro Photo" in the built-in record
constexpr std::string_view kNotesPage = "https://code.example/tandemora/lumivorn/releases/tag/v3.1.0";
// The window size behind the numbers below: 1120 wide leaves a frame of 1040, and 760 high leaves
// one of 720 and sets the height of the notes area.
constexpr Vec2 kNotesScreen{1120, 760};

// An unknown code fails the test but returns only from here, leaving the language as it was.
void use_notes_language(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  ASSERT_NE(language, nullptr) << code;
  text::set_language(*language);
}

// A test calls open, then offer if there should be a release, then show, and reads the result from
// the driver's widget records. The order matters: offer writes into the state that open creates,
// and drawing dereferences the record that open chooses.
class ReleaseNotesDialogTest : public ::testing::Test {
 protected:
  ReleaseNotesDialogTest() : driver(kNotesScreen) {}

  // The dialog is handed the release-feed record when `feed`.
  void open(bool feed = false) {
    // Kept as a pointer, so the brand must outlive the fixture's drawing. It is null until the
    // first open.
    record = feed ? &release_feed_record() : &catalog::current_brand();
    // Replaces any earlier state, so a second open in the same test starts without a release. It
    // does not reset `closed`; tests that loop do that themselves.
    state.emplace();
  }
  void offer(std::string_view notes, std::string_view name = "",
             std::optional<std::int64_t> published_at = std::nullopt) {
    // Always version 3.1.0, which is why the tests look for the title "Vakro Photo 3.1.0".
    catalog::Release release = release_of("3.1.0", 1, notes, name);
    release.html_url = std::string(kNotesPage);
    release.published_at = published_at;
    state->apply(status_event(std::string(kNotesPhoto), std::move(release)));
  }
  // The content in the frame's place, reading right to left in Arabic as
  // the frame does; `closed` keeps whether any pass set the close flag.
  std::function<void(Ui&)> dialog(std::string_view id = kNotesPhoto) {
    // Keeps the id as a view, so its text must live as long as the returned function. The tests
    // pass literals and constants.
    return [this, id](Ui& root) {
      Ui frame =
          root.child(Rect::from_min_size({40, 20}, kNotesScreen - Vec2{80, 40}), Direction::TopDown, "frame");
      const bool rtl = text::current_language().code == "ar";
      frame.set_rtl(rtl);
      frame.set_layout({rtl ? CrossAlign::End : CrossAlign::Start, std::nullopt});
      bool close = false;
      release_notes_dialog(frame, driver.world(*record), close, state->app, id);
      // Adds up over passes because one click or key press can take several, and the flag may be
      // set in any of them.
      closed = closed || close;
      // Overwritten on every pass, so it describes the last one. Empty means that the dialog
      // placed nothing at all, which is different from a rectangle of size zero.
      taken = frame.placed_any() ? std::optional<Rect>(frame.min_rect()) : std::nullopt;
    };
  }
  // Draws twice, so the records the tests read come from a pass that could already use the sizes
  // left by the first.
  void show(std::string_view id = kNotesPhoto) {
    driver.run(dialog(id));
    driver.run(dialog(id));
  }
  // A missing widget is recorded as a failure but does not stop the test; the caller goes on with
  // an empty rectangle, so later position checks may fail as a consequence. Without a type, any
  // widget with the label counts.
  Rect rect_of(std::string_view label, std::optional<WidgetType> type = std::nullopt) {
    const std::optional<WidgetRecord> found = driver.record(label, type);
    EXPECT_TRUE(found.has_value()) << label;
    return found ? found->rect : Rect{};
  }
  // Widgets of type Link are not included, so the feed form's "Open on GitHub" would not appear in
  // this list.
  std::vector<std::string> buttons() {
    std::vector<std::string> labels;
    for (const WidgetRecord& r : driver.records(WidgetType::Button)) labels.push_back(r.label);
    return labels;
  }

  LibraryDriver driver;
  std::optional<StateFixture> state;
  const catalog::Brand* record = nullptr;
  bool closed = false;
  std::optional<Rect> taken;
};

TEST_F(ReleaseNotesDialogTest, BilingualNotesShowTheInterfaceLanguagesHalf) {
  struct Case {
    const char* language;
    const char* shown;
    const char* hidden;
  };
  // German has no text of its own in the notes and gets the English one. Each round opens anew, so
  // the notes from the previous language cannot linger.
  for (const Case c : {Case{"ar", "ع", "E"}, Case{"de", "E", "ع"}}) {
    use_notes_language(c.language);
    open();
    offer(R"({"en":"E","ar":"ع"})");
    show();
    EXPECT_TRUE(driver.record(c.shown, WidgetType::Label).has_value()) << c.language;
    // Searched without a type: the other language must not appear in any kind of widget.
    EXPECT_FALSE(driver.record(c.hidden).has_value()) << c.language;
  }
}

TEST_F(ReleaseNotesDialogTest, TitleNamesTheAppOnceAboveTheNotesAndButtons) {
  open();
  offer("Plain notes", "Vakro Photo 3.1.0");
  show();
  const Rect title = rect_of("Vakro Photo 3.1.0", WidgetType::Label);
  // Guards against putting the app's name before a release name that already starts with it.
  EXPECT_FALSE(driver.record("Vakro Photo Vakro Photo 3.1.0").has_value());
  const Rect notes = rect_of("Plain notes", WidgetType::Label);
  const Rect page = rect_of("Product page", WidgetType::Button);
  const Rect close = rect_of("Close", WidgetType::Button);
  // The signed form is one column, from top to bottom: title, notes, product page, Close.
  EXPECT_GT(notes.min.y, title.max.y);
  EXPECT_GT(page.min.y, notes.max.y);
  EXPECT_GT(close.min.y, page.max.y);
  EXPECT_GE(close.height(), 28);
  // Everything at the start edge.
  EXPECT_FLOAT_EQ(title.min.x, page.min.x);
  EXPECT_FLOAT_EQ(close.min.x, page.min.x);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FLOAT_EQ(taken->width(), 560);  // 1120 − 80, at most 560
}

TEST_F(ReleaseNotesDialogTest, ArabicProductPageOpensTheArabicPageAndStaysOpen) {
  use_notes_language("ar");
  open();
  offer(R"({"en":"E","ar":"ع"})");
  show();
  // The interface is Arabic here, so the label has to be looked up through the translation.
  const std::string page_label(text::tr("Product page"));
  const Rect page = rect_of(page_label, WidgetType::Button);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FLOAT_EQ(page.max.x, taken->max.x);  // right-aligned in Arabic
  ASSERT_TRUE(driver.click(page_label, dialog(), WidgetType::Button));
  // Taking the addresses also empties the list, so the check after Close sees only what Close
  // itself opened.
  EXPECT_EQ(driver.gui().take_opened_urls(),
            std::vector<std::string>{text::product_page_url(kNotesPhoto, "ar")});
  EXPECT_FALSE(closed);
  ASSERT_TRUE(driver.click(std::string(text::tr("Close")), dialog(), WidgetType::Button));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(driver.gui().take_opened_urls().empty());
}

// The signed form stays open and waits for the user, both for a row without a release and for an
// unknown id. The feed form closes in the same two situations.
TEST_F(ReleaseNotesDialogTest, WithoutAReleaseOnlyCloseShows) {
  open();
  for (const char* id : {"daduded", "no-such-app"}) {
    show(id);
    EXPECT_EQ(buttons(), std::vector<std::string>{"Close"}) << id;
    EXPECT_FALSE(closed) << id;
  }
}

TEST_F(ReleaseNotesDialogTest, CloseTakesTheFocusAndActsOnEnterAndSpace) {
  for (const int key : {keys::kEnter, keys::kSpace}) {
    open();
    closed = false;
    show();
    bool reached = false;
    // Stops as soon as Close has the focus, as one more Tab could move it on. The limit of ten
    // makes a button that cannot be reached fail at the assertion below instead of looping for
    // ever.
    for (int i = 0; i < 10 && !reached; ++i) {
      driver.press(keys::kTab, dialog());
      const auto close = driver.record("Close", WidgetType::Button);
      reached = close && close->focused;
    }
    ASSERT_TRUE(reached) << key;
    driver.press(key, dialog());
    EXPECT_TRUE(closed) << key;
  }
}

TEST_F(ReleaseNotesDialogTest, LongNotesScrollInsideSixTenthsOfTheWindowHeight) {
  std::string notes;
  // The blank line after each entry makes 200 paragraphs, far more than the window can show.
  for (int i = 0; i < 200; ++i) notes += "Line " + std::to_string(i) + " of the changes.\n\n";
  open();
  offer(notes);
  show();
  const Rect title = rect_of("Vakro Photo 3.1.0", WidgetType::Label);
  const Rect page = rect_of("Product page", WidgetType::Button);
  const float spacing = driver.gui().style().spacing.item_spacing.y;
  // The gap between title and button holds the notes area and one spacing on each side of it,
  // hence the two spacings taken off.
  const float area = page.min.y - title.max.y - 2 * spacing;
  // The share is taken from the window's height and not from the frame's 720 points; a share of
  // 0.6 would give 456. Half a point is allowed for rounding.
  EXPECT_LE(area, kNotesScreen.y * kNotesAreaShare + 0.5f);
  EXPECT_GE(area, kNotesScreen.y * kNotesAreaShare - 0.5f);  // long notes fill it
  ASSERT_TRUE(taken.has_value());
  EXPECT_LT(taken->height(), kNotesScreen.y - 40);
}

TEST_F(ReleaseNotesDialogTest, AMebibyteOfNotesScrollsWithoutMovingTheButtons) {
  std::string notes;
  // Grows to at least 1,048,576 bytes. The lines follow each other without a blank line, so the
  // text offers no paragraph ends.
  for (int i = 0; notes.size() < (1u << 20); ++i) {
    notes += "- Change " + std::to_string(i) + " came from outside and is told at some length here.\n";
  }
  const std::string first = "Change 0 came from outside and is told at some length here.";
  // Where the first change shows, if it shows at all.
  auto first_change = [&]() -> std::optional<Rect> {
    // Searches within the labels, because one label can hold many lines of the notes.
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      if (r.label.find(first) != std::string::npos) return r.rect;
    }
    return std::nullopt;
  };
  open();
  offer(notes);
  show();
  const Rect page = rect_of("Product page", WidgetType::Button);
  const Rect title = rect_of("Vakro Photo 3.1.0", WidgetType::Label);
  const std::optional<Rect> before = first_change();
  ASSERT_TRUE(before.has_value());
  EXPECT_GT(before->min.y, title.max.y);

  // Halfway between the title and the button, so the pointer is over the notes and the wheel
  // reaches their area.
  const Vec2 inside{page.center().x, (title.max.y + page.min.y) / 2};
  driver.run(dialog(), {PointerMoved{inside}});
  for (int i = 0; i < 5; ++i)
    driver.run(dialog(), {MouseWheel{WheelUnit::Page, {0, -2}, WheelPhase::Moving, {}}});
  show();
  // Exact equality: scrolling may not shift the button or the title even slightly.
  EXPECT_EQ(rect_of("Product page", WidgetType::Button), page);
  EXPECT_EQ(rect_of("Vakro Photo 3.1.0", WidgetType::Label), title);
  const std::optional<Rect> after = first_change();
  // Two results count as scrolled: the first change is no longer recorded, or it lies wholly above
  // the lower edge of the title.
  EXPECT_TRUE(!after || after->max.y <= title.max.y) << "the notes did not scroll";
  EXPECT_FALSE(closed);
}

// Only the part in view is laid out; the rest keeps its room, so the end
// of the notes is still reached and shows whole.
TEST_F(ReleaseNotesDialogTest, TheEndOfHugeNotesComesIntoView) {
  std::string notes;
  int count = 0;
  while (notes.size() < (1u << 20)) {
    notes += "Paragraph " + std::to_string(count++) + " of notes that nobody trimmed.\n\n";
  }
  // The counter has already moved past the last paragraph when the loop ends, hence the minus one.
  const std::string last = "Paragraph " + std::to_string(count - 1) + " of notes that nobody trimmed.";
  open();
  offer(notes);
  show();
  // Before scrolling, the last paragraph must not even have a record, which shows that it was not
  // laid out.
  EXPECT_FALSE(driver.record(last).has_value());
  const Rect page = rect_of("Product page", WidgetType::Button);
  const Rect title = rect_of("Vakro Photo 3.1.0", WidgetType::Label);
  driver.run(dialog(), {PointerMoved{{page.center().x, (title.max.y + page.min.y) / 2}}});
  // Each step asks for 100,000 pages, far beyond the end, so the scrolling has to stop at the end
  // by itself. Repeating it keeps the view there if the height changes once the last part is laid
  // out.
  for (int i = 0; i < 4; ++i) {
    driver.run(dialog(), {MouseWheel{WheelUnit::Page, {0, -1e5f}, WheelPhase::Moving, {}}});
  }
  show();
  const Rect end = rect_of(last, WidgetType::Label);
  // Both edges are checked, so the paragraph must lie completely between the title and the button.
  EXPECT_GT(end.min.y, title.max.y);
  EXPECT_LT(end.max.y, page.min.y);
}

// In a window 80 points high even the full height would barely exceed 64, and a share of 0.6 would
// leave 48. The lower limit must therefore take over.
TEST(ReleaseNotesShortWindowTest, TheNotesKeepSixtyFourPointsToScrollIn) {
  LibraryDriver driver({1120, 80});
  StateFixture state;
  std::string notes;
  for (int i = 0; i < 50; ++i) notes += "Line " + std::to_string(i) + "\n\n";
  state.apply(status_event(std::string(kNotesPhoto), release_of("3.1.0", 1, notes)));
  const auto draw = [&](Ui& root) {
    // The frame is 2000 points high, so the room in it is not what limits the notes; only the
    // window's height can be.
    Ui frame = root.child(Rect::from_min_size({0, 0}, {1120, 2000}), Direction::TopDown, "frame");
    bool close = false;
    release_notes_dialog(frame, driver.world(), close, state.app, kNotesPhoto);
  };
  driver.run(draw);
  driver.run(draw);
  const auto title = driver.record("Vakro Photo 3.1.0", WidgetType::Label);
  const auto page = driver.record("Product page", WidgetType::Button);
  // Fatal, since both optionals are dereferenced below.
  ASSERT_TRUE(title && page);
  const float spacing = driver.gui().style().spacing.item_spacing.y;
  EXPECT_NEAR(page->rect.min.y - title->rect.max.y - 2 * spacing, 64, 0.5f);
}

// ---- the release-feed form ----

TEST_F(ReleaseNotesDialogTest, FeedFormClosesAtOnceWithoutARowOrRelease) {
  open(true);
  for (const char* id : {"daduded", "no-such-app"}) {
    // Must be cleared for each id, because dialog only ever adds to it and the first round leaves
    // it set.
    closed = false;
    show(id);
    EXPECT_TRUE(closed) << id;
    EXPECT_TRUE(buttons().empty()) << id;
    // Not even an empty frame may flash up: the dialog asks to close without placing anything.
    EXPECT_FALSE(taken.has_value()) << id;
  }
}

TEST_F(ReleaseNotesDialogTest, FeedFormHeaderSubtitleOnlyWithADate) {
  constexpr std::int64_t kMay = 1'778'000'000;
  const std::string released =
      text::fill_placeholders(text::tr("Released {date}"), {{"date", text::format_date(kMay)}});
  for (const bool dated : {true, false}) {
    open(true);
    offer("## Fixed\n- A crash", "Spring", dated ? std::optional<std::int64_t>(kMay) : std::nullopt);
    show();
    // The release is named "Spring", yet the title gives the version: this form ignores the
    // release's own name.
    EXPECT_TRUE(driver.record("Vakro Photo 3.1.0", WidgetType::Label).has_value()) << dated;
    // The subtitle is recorded as a button and not as a label, so looking for a label would miss
    // it even when the date is there.
    EXPECT_EQ(driver.record(released, WidgetType::Button).has_value(), dated);
  }
}

TEST_F(ReleaseNotesDialogTest, FeedFormEmptyNotesSayTheyWereNotFetched) {
  open(true);
  offer("");
  show();
  EXPECT_TRUE(driver
                  .record("These notes weren't fetched (GitHub's request limit was reached). They're on the "
                          "release page.",
                          WidgetType::Label)
                  .has_value());
}

TEST_F(ReleaseNotesDialogTest, FeedFormFooterOpensTheReleasePageThenCloses) {
  open(true);
  offer("Notes");
  show();
  const Rect link = rect_of("Open on GitHub", WidgetType::Link);
  const Rect close = rect_of("Close", WidgetType::Button);
  ASSERT_TRUE(taken.has_value());
  // Unlike the signed form's column, the footer is one row: the link at the start edge, Close at
  // the end edge, both centred on the same height.
  EXPECT_FLOAT_EQ(link.min.x, taken->min.x);
  EXPECT_FLOAT_EQ(close.max.x, taken->max.x);
  EXPECT_GE(close.width(), 90);
  EXPECT_NEAR(link.center().y, close.center().y, 0.5f);

  ASSERT_TRUE(driver.click("Open on GitHub", dialog(), WidgetType::Link));
  EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{std::string(kNotesPage)});
  // Opening the page leaves the dialog open; only Close ends it.
  EXPECT_FALSE(closed);
  ASSERT_TRUE(driver.click("Close", dialog(), WidgetType::Button));
  EXPECT_TRUE(closed);
}

// Notes are outside text: a link to a local file in them opens nothing.
TEST_F(ReleaseNotesDialogTest, FeedFormRefusesToOpenALocalAddress) {
  open(true);
  // Built by hand because offer would put the normal page address in.
  catalog::Release release = release_of("3.1.0", 1, "Notes");
  release.html_url = "file:///etc/passwd";
  state->apply(status_event(std::string(kNotesPhoto), std::move(release)));
  show();
  // The click itself must succeed: the link is still drawn and takes clicks, and only the opening
  // is refused.
  ASSERT_TRUE(driver.click("Open on GitHub", dialog(), WidgetType::Link));
  EXPECT_TRUE(driver.gui().take_opened_urls().empty());
}

}  // namespace
}  // namespace vakro::ui::dialogs
