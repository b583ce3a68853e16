// The drawer's pictures drawn headless: the lead with its arrows, counter
// and thumbnails, the placeholders for pictures not there or not
// decodable, and the lightbox over the window, read back through the
// accessibility record, the cursor and the window state.
#include "ui/library/screenshot_gallery.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "gallery_pictures.h"
#include "library_driver.h"
#include "support/details_record.h"
#include "text/translate.h"
#include "ui/library/details_geometry.h"
#include "ui/toolkit/window_host.h"
#include "ui/widgets/area.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using vakro::testing::details_record;
using vakro::testing::first_product_id;
using vakro::testing::install_details_record;

// With these sizes the body spans x 40 to 470, and a lead at 16:10 is 430 by 268.75, so y runs
// from 40 to 308.75. The points the cases aim at, such as the resting pointer at (1, 700), rely on
// this.
constexpr Vec2 kScreen{1120, 760};
constexpr Vec2 kBodyOrigin{40, 40};
constexpr float kBodyWidth = 430;
constexpr Colour kAccent{35, 112, 180, 255};

// Widgets are found by exact label, so these must match the drawn words to the last character. The
// drawer and the lightbox share the arrows' labels: a lookup by label alone gives the drawer's,
// drawn first, and `records(...).back()` the lightbox's.
const std::string kLoading = "Loading pictures…";
const std::string kCouldNotLoad = "Pictures couldn't be loaded. Reopen this page to try again.";
const std::string kPrevious = "Previous picture (←)";
const std::string kNext = "Next picture (→)";
const std::string kEnlarge = "Enlarge picture";
const std::string kClose = "Close (Esc)";

// The record with the first product's pictures, kept alive for the case.
const catalog::Brand& record_with(std::size_t pictures) {
  // One record per picture count, filled on its first use. A std::map never moves its elements, so
  // a reference handed out earlier stays good when another count is added.
  static std::map<std::size_t, catalog::Brand> records;
  auto [at, made] = records.try_emplace(pictures);
  if (made)
    at->second = details_record(
        {.pictures = pictures, .highlights = 2, .runtime_catalog = true, .screenshot_base = {}});
  return at->second;
}

// Holds the window state and the headless driver side by side: a case sets the state, runs the
// pass that `draw` makes, then reads the accessibility record or the state back. Members are
// public because some cases reach them through a `GalleryTest&` in a lambda, which C++ refuses a
// derived class for protected members.
class GalleryTest : public ::testing::Test {
 public:
  // The record goes in before any gallery is drawn, since `details` looks the product up on each
  // call. The system theme is set to light because the colour case compares with kLightPalette.
  explicit GalleryTest(std::size_t pictures = 3, Vec2 screen = kScreen) : driver(screen) {
    install_details_record(record_with(pictures));
    driver.gui().set_system_dark(false);
  }

  std::string id() const { return first_product_id(); }
  const catalog::ProductDetails& details() const { return *catalog::product_details(id()); }
  void put(std::string_view name, state::ScreenshotEntry entry) {
    // Replaces an entry already under the key, so a case can give the same picture a new state
    // between passes.
    state.app.screenshots.insert_or_assign(state::ScreenshotKey{id(), std::string(name)}, std::move(entry));
  }
  void load(std::string_view name, SharedBytes bytes) {
    put(name, state::screenshots::Loaded{std::move(bytes)});
  }

  // The gallery in a body `width` wide, and the lightbox while it is open.
  std::function<void(Ui&)> draw(float width = kBodyWidth) {
    // The gallery's click is applied before `lightbox_open` is tested. A click on the lead
    // therefore draws the lightbox in that same pass, while a click in the lightbox shows in the
    // drawer one pass later.
    return [this, width](Ui& root) {
      Ui body = root.child(Rect::from_min_size(kBodyOrigin, {width, 2000}), Direction::TopDown, "body");
      const state::ViewContext world = driver.world();
      state::apply_picture_click(
          state.app,
          draw_picture_gallery(body, world, state.app, state.app.picture_index, details(), kAccent));
      if (state.app.lightbox_open)
        state::apply_picture_click(state.app,
                                   draw_lightbox(root, world, state.app, state.app.picture_index, details()));
    };
  }
  // Passes until every picture asked for has been decoded and made.
  void settle(const std::function<void(Ui&)>& pass) {
    // The first pass asks for the pictures and the last draws with what has arrived. The wait is
    // bounded at 30000 rounds of at least 2 ms, about a minute. Running out is not reported here,
    // so it shows up in the assertions that follow.
    driver.run(pass);
    for (int i = 0; i < 30000 && driver.gui().images().busy(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      driver.run(pass);
    }
    driver.run(pass);
  }
  Rect rect_of(std::string_view label) const {
    const std::optional<WidgetRecord> found = driver.record(label);
    // EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value. A label
    // not found gives a default Rect after the failure is recorded.
    EXPECT_TRUE(found.has_value()) << label;
    return found ? found->rect : Rect{};
  }
  std::optional<std::string> focused_label() {
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      if (r.focused) return r.label;
    }
    return std::nullopt;
  }

  StateFixture state;
  LibraryDriver driver;
};

// ---- placeholders ----

TEST_F(GalleryTest, PlaceholderSaysLoadingOrCouldNotLoadButNeverTheFailureItself) {
  // An empty `entry` means the map holds nothing for the picture, which must read the same as a
  // request under way.
  struct Case {
    const char* name;
    std::optional<state::ScreenshotEntry> entry;
    const std::string& shown;
  };
  const Case cases[] = {
      {"not asked yet", std::nullopt, kLoading},
      {"asked", state::screenshots::Loading{}, kLoading},
      {"failed", state::screenshots::Failed{"HTTP 404 from https://h/secret-path"}, kCouldNotLoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the entry of the case before would remain, as `put` runs only for cases that
    // have one.
    state.app.screenshots.clear();
    if (c.entry) put("shot-1", *c.entry);
    driver.run(draw());
    const std::optional<WidgetRecord> placeholder = driver.record(c.shown, WidgetType::Label);
    ASSERT_TRUE(placeholder.has_value());
    // The lead's whole place: the body's width at 16:10.
    EXPECT_FLOAT_EQ(placeholder->rect.width(), kBodyWidth);
    EXPECT_FLOAT_EQ(placeholder->rect.height(), 0.625f * kBodyWidth);
    EXPECT_FALSE(driver.record(kEnlarge).has_value()) << "a placeholder cannot be enlarged";
    // The failure's reason holds "secret-path", so finding that in any label would mean the raw
    // error had reached the window.
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      EXPECT_EQ(r.label.find("secret-path"), std::string::npos) << r.label;
    }
  }
}

TEST_F(GalleryTest, BytesThatAreNotADecodableJpegEndAsTheFailurePlaceholder) {
  struct Case {
    const char* name;
    SharedBytes bytes;
  };
  // The PNG is a proper picture of the wrong format, and the wide JPEG is well formed but 8200
  // pixels across. It is only 8 rows high to keep it small: 196,800 bytes before encoding.
  const Case cases[] = {
      {"a PNG file", solid_png(32, 20, {10, 200, 10})},
      {"plain text", std::make_shared<const std::vector<std::uint8_t>>(5, std::uint8_t('x'))},
      {"a JPEG's first bytes and nothing after",
       std::make_shared<const std::vector<std::uint8_t>>(
           std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 2})},
      {"a JPEG wider than the pixel caps", solid_jpeg(8200, 8, {200, 10, 10})},
      {"no bytes at all", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.app.screenshots.clear();
    load("shot-1", c.bytes);
    // The entry says Loaded in each case, so the failure can only come to light once the bytes
    // have been tried. That is why a single pass isn't enough here.
    settle(draw());
    EXPECT_TRUE(driver.record(kCouldNotLoad, WidgetType::Label).has_value());
    EXPECT_FALSE(driver.record(kEnlarge).has_value());
  }
}

// ---- the lead picture ----

TEST_F(GalleryTest, LoadedLeadZoomsUnderThePointerAndAClickOpensTheLightbox) {
  load("shot-1", solid_jpeg(160, 100, {30, 90, 200}));
  settle(draw());
  const Rect lead = rect_of(kEnlarge);
  EXPECT_FLOAT_EQ(lead.width(), kBodyWidth);
  EXPECT_FLOAT_EQ(lead.height(), 0.625f * kBodyWidth);
  EXPECT_FALSE(driver.record(kLoading).has_value());

  // Away from the arrows, which lie over the lead's sides.
  const Vec2 over{lead.center().x, lead.min.y + 20};
  driver.run(draw(), {PointerMoved{over}});
  EXPECT_EQ(driver.gui().cursor(), CursorIcon::ZoomIn);
  // The hint needn't come in the first pass under a still pointer, so up to 40 passes are given
  // for it.
  for (int i = 0; i < 40 && !driver.record("Click to enlarge"); ++i) driver.run(draw());
  EXPECT_TRUE(driver.record("Click to enlarge", WidgetType::Label).has_value());

  driver.click(over, draw());
  EXPECT_TRUE(state.app.lightbox_open);
  driver.run(draw());
  // The lead, its thumbnail and the lightbox draw from one decode: none is
  // asked at another size.
  EXPECT_EQ(driver.gui().images().size(), 1u);
  EXPECT_FALSE(driver.gui().images().busy());
  // Asking for a Label picks out the lightbox's caption, because the drawer's caption with the
  // same words is a Button.
  EXPECT_TRUE(driver.record("Caption 1 · 1/3", WidgetType::Label).has_value());
}

TEST_F(GalleryTest, ArrowsStepThroughThePicturesAndWrapFromTheLeadShown) {
  struct Case {
    std::uint64_t from;
    const std::string& arrow;
    std::uint64_t to;
  };
  // With three pictures index 7 is first brought down to 2, so next gives 0 and previous gives 1.
  // Wrapping the raw 7 would give 2 and 0 instead, and the last two rows would fail.
  const Case cases[] = {
      {0, kNext, 1},
      {2, kNext, 0},
      {0, kPrevious, 2},
      {1, kPrevious, 0},
      // Past the list the last picture leads, so the steps start there.
      {7, kNext, 0},
      {7, kPrevious, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrow + " from " + std::to_string(c.from));
    state.app.picture_index = c.from;
    driver.run(draw());
    // The click takes its place from the record of the pass just run, so that pass must come
    // first. It returns false when no such button was drawn.
    ASSERT_TRUE(driver.click(c.arrow, draw(), WidgetType::Button));
    EXPECT_EQ(state.app.picture_index, c.to);
    EXPECT_FALSE(state.app.lightbox_open);
  }
}

TEST_F(GalleryTest, ArrowsSitTenPixelsInsideTheLeadsEdgesAtItsMiddle) {
  driver.run(draw());
  // No picture is loaded, so the placeholder's label finds the lead's place. With the lead from x
  // 40 to 470, the previous arrow starts at 50 and the next one ends at 460.
  const Rect lead = rect_of(kLoading);
  const Rect previous = rect_of(kPrevious);
  const Rect next = rect_of(kNext);
  EXPECT_EQ(previous.size(), (Vec2{36, 36}));
  EXPECT_EQ(next.size(), (Vec2{36, 36}));
  EXPECT_FLOAT_EQ(previous.min.x, lead.min.x + 10);
  EXPECT_FLOAT_EQ(next.max.x, lead.max.x - 10);
  EXPECT_FLOAT_EQ(previous.center().y, lead.center().y);
  EXPECT_FLOAT_EQ(next.center().y, lead.center().y);
}

TEST_F(GalleryTest, CounterAndMarkedThumbnailFollowTheIndex) {
  struct Case {
    std::uint64_t index;
    const char* counter;
    std::optional<std::string> marked;
  };
  // `marked` is the label of the selected thumbnail. Index 7 is brought down for the lead and its
  // counter but not for the strip, where it matches none of the three.
  const Case cases[] = {
      {0, "Caption 1 · 1/3", "Caption 1"},
      {2, "Caption 3 · 3/3", "Caption 3"},
      // Past the list: the last picture with its counter, and no thumbnail marked.
      {7, "Caption 3 · 3/3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    state.app.picture_index = c.index;
    driver.run(draw());
    EXPECT_TRUE(driver.record(c.counter, WidgetType::Button).has_value());
    std::optional<std::string> marked;
    int thumbnails = 0;
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      // Thumbnails and the lead's caption are both buttons beginning with "Caption ". Only the
      // lead's has a slash, from its "1/3", so the slash sorts it out.
      if (r.type != WidgetType::Button || !r.label.starts_with("Caption ") || r.label.contains("/")) continue;
      ++thumbnails;
      // A thumbnail that isn't marked must still say so: `selected` has to hold false rather than
      // nothing.
      ASSERT_TRUE(r.selected.has_value()) << r.label;
      if (*r.selected) marked = r.label;
    }
    EXPECT_EQ(thumbnails, 3);
    EXPECT_EQ(marked, c.marked);
  }
}

// The lead drawn before its arrows act shows the new picture in the next
// pass: its caption comes with it, the position at once.
TEST_F(GalleryTest, TheCaptionChangesWithTheLeadAndThePositionWithTheArrow) {
  state.app.picture_index = 0;
  driver.run(draw());
  ASSERT_TRUE(driver.click(kNext, draw(), WidgetType::Button));
  ASSERT_EQ(state.app.picture_index, 1u);
  // The record is that of the release pass, the last of the click's three. The lead was already
  // drawn with picture 1 when the arrow moved the index to 1, hence the old caption beside the new
  // position.
  EXPECT_TRUE(driver.record("Caption 1 · 2/3", WidgetType::Button).has_value());
  EXPECT_FALSE(driver.record("Caption 2 · 2/3").has_value());
  driver.run(draw());
  EXPECT_TRUE(driver.record("Caption 2 · 2/3", WidgetType::Button).has_value());
}

// The lightbox's caption and position are those of the picture it shows.
TEST_F(GalleryTest, TheLightboxCaptionChangesWithItsPicture) {
  state.app.picture_index = 0;
  state.app.lightbox_open = true;
  driver.run(draw());
  driver.run(draw());
  driver.click(driver.records(kNext).back().rect.center(), draw());  // the lightbox's, drawn last
  ASSERT_EQ(state.app.picture_index, 1u);
  ASSERT_TRUE(state.app.lightbox_open);
  // Unlike the drawer's, this position waits along with the caption, so the pass of the click
  // still reads 1/3 although the index is already 1.
  EXPECT_TRUE(driver.record("Caption 1 · 1/3", WidgetType::Label).has_value());
  EXPECT_FALSE(driver.record("Caption 2 · 2/3", WidgetType::Label).has_value());
  driver.run(draw());
  EXPECT_TRUE(driver.record("Caption 2 · 2/3", WidgetType::Label).has_value());
}

TEST_F(GalleryTest, AClickOnAThumbnailLeadsWithItsPicture) {
  // Starting past the list shows that a thumbnail sets its own index outright and takes no step
  // from the old one.
  state.app.picture_index = 7;
  driver.run(draw());
  ASSERT_TRUE(driver.click("Caption 2", draw(), WidgetType::Button));
  EXPECT_EQ(state.app.picture_index, 1u);
  driver.run(draw());
  EXPECT_TRUE(driver.record("Caption 2 · 2/3").has_value());
}

// GoogleTest builds a fixture without arguments, so another picture count or screen size needs a
// small class of its own that passes it to GalleryTest.
class TenPictures : public GalleryTest {
 protected:
  TenPictures() : GalleryTest(10) {}
};

TEST_F(TenPictures, ThumbnailsShareTheWidthEightPixelsApart) {
  struct Case {
    float width;
    float thumbnail;
  };
  // Ten thumbnails have nine gaps of 8, 72 in all. A width of 430 leaves 358, or 35.8 each, and
  // 400 leaves 328, or 32.8 each. Both are rounded down to whole pixels, giving 35 and 32.
  for (const Case c : {Case{430, 35}, Case{400, 32}}) {
    SCOPED_TRACE(c.width);
    driver.run(draw(c.width));
    const Rect first = rect_of("Caption 1");
    const Rect second = rect_of("Caption 2");
    EXPECT_FLOAT_EQ(first.width(), c.thumbnail);
    EXPECT_FLOAT_EQ(first.height(), 0.625f * c.thumbnail);
    EXPECT_FLOAT_EQ(second.min.x - first.max.x, 8);
    EXPECT_FLOAT_EQ(first.min.x, kBodyOrigin.x);
  }
}

class OnePicture : public GalleryTest {
 protected:
  OnePicture() : GalleryTest(1) {}
};

TEST_F(OnePicture, ShowsItsCaptionAloneWithoutArrowsOrStrip) {
  // An index past the end still leads with the one picture there is.
  state.app.picture_index = 4;
  driver.run(draw());
  EXPECT_TRUE(driver.record("Caption 1", WidgetType::Button).has_value());
  // A thumbnail would carry the same "Caption 1" as the lead's caption, so a second record with
  // that label would give the strip away.
  EXPECT_EQ(driver.records("Caption 1").size(), 1u) << "no thumbnail";
  EXPECT_FALSE(driver.record(kPrevious).has_value());
  EXPECT_FALSE(driver.record(kNext).has_value());
  EXPECT_FALSE(driver.record("Caption 1 · 1/1").has_value());
}

// Whether any vertex of `colour` lies inside `rect`.
bool painted(const ImDrawData& data, Colour colour, const Rect& rect) {
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
      if (v.col == colour_to_imgui(colour) && rect.expand(0.5f).contains(Vec2{v.pos.x, v.pos.y})) return true;
    }
  }
  return false;
}

TEST_F(GalleryTest, ArrowsAndThumbnailsLightUpUnderThePointerAndMarkTheLead) {
  const ThemePalette& p = kLightPalette;
  struct Case {
    const char* what;
    std::string label;
    bool hovered;
    Colour shown;
    Colour not_shown;
  };
  // Each row names a colour that must appear within the control and one that must not, so a state
  // drawn on top of another fails as well. Index 0 makes "Caption 1" the marked thumbnail and
  // "Caption 2" an ordinary one.
  const Case cases[] = {
      // The light palette's text is the primary fill, and its background the text on it.
      {"a resting arrow", kNext, false, p.background.gamma_multiply(0.92f), p.on_primary},
      {"a hovered arrow", kNext, true, p.primary_fill, p.background.gamma_multiply(0.92f)},
      {"its arrow when hovered", kNext, true, p.on_primary, p.background.gamma_multiply(0.92f)},
      {"the marked thumbnail", "Caption 1", false, kAccent, p.background.gamma_multiply(0.55f)},
      {"a resting thumbnail", "Caption 2", false, p.background.gamma_multiply(0.55f), kAccent},
      {"a hovered thumbnail", "Caption 2", true, p.background.gamma_multiply(0.25f),
       p.background.gamma_multiply(0.55f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.app.picture_index = 0;
    // The pointer is parked left of the body first, so that hover from the row before doesn't
    // carry over. The place is then read, the pointer moved, and one more pass drawn whose
    // vertices are examined.
    driver.run(draw(), {PointerMoved{{1, 700}}});
    const Rect rect = rect_of(c.label);
    driver.run(draw(), {PointerMoved{c.hovered ? rect.center() : Vec2{1, 700}}});
    const ImDrawData& data = driver.run(draw());
    EXPECT_TRUE(painted(data, c.shown, rect));
    EXPECT_FALSE(painted(data, c.not_shown, rect));
  }
}

// ---- the keyboard ----

TEST_F(GalleryTest, TabReachesEveryControlAndEnterOrSpaceActs) {
  load("shot-1", solid_jpeg(160, 100, {30, 90, 200}));
  settle(draw());
  std::map<std::string, int> reached;
  // Twelve Tabs for the six controls checked below. The order of the stops isn't fixed here, only
  // that each control is reached.
  for (int i = 0; i < 12; ++i) {
    driver.press(keys::kTab, draw());
    if (const auto label = focused_label()) ++reached[*label];
  }
  for (const std::string& label : {kEnlarge, kPrevious, kNext, std::string("Caption 1"),
                                   std::string("Caption 2"), std::string("Caption 3")}) {
    // For a label that never had the focus, `operator[]` adds a zero, and the check fails with its
    // name.
    EXPECT_GT(reached[label], 0) << label;
  }

  struct Case {
    const char* name;
    const std::string& target;
    int key;
    std::uint64_t index;  // afterwards
    bool lightbox;
  };
  const std::string third = "Caption 3";
  // All rows start from index 0: previous wraps round to 2, and Enter on the lead leaves the index
  // alone and opens the lightbox.
  const Case cases[] = {
      {"Enter on next", kNext, keys::kEnter, 1, false},
      {"Space on previous", kPrevious, keys::kSpace, 2, false},
      {"Space on the third thumbnail", third, keys::kSpace, 2, false},
      {"Enter on the lead", kEnlarge, keys::kEnter, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.app.picture_index = 0;
    state.app.lightbox_open = false;
    driver.run(draw());
    // The focus stays where the row before left it, so the number of Tabs needed varies. The limit
    // keeps an unreachable control from looping for ever, and the assertion then names what had
    // the focus instead.
    for (int i = 0; i < 12 && focused_label() != c.target; ++i) driver.press(keys::kTab, draw());
    ASSERT_EQ(focused_label(), c.target);
    driver.press(c.key, draw());
    EXPECT_EQ(state.app.picture_index, c.index);
    EXPECT_EQ(state.app.lightbox_open, c.lightbox);
  }
}

// ---- the lightbox ----

TEST_F(GalleryTest, LightboxControlsSitAroundTheBoxAndTheCaptionBelowIt) {
  load("shot-1", solid_jpeg(160, 100, {30, 90, 200}));
  state.app.lightbox_open = true;
  settle(draw());
  // The expected box comes from the same geometry function the cases use throughout, so what is
  // checked here is how the controls lie relative to it.
  const Rect box = lightbox_box({{0, 0}, kScreen});
  const std::vector<WidgetRecord> previous = driver.records(kPrevious);
  const std::vector<WidgetRecord> next = driver.records(kNext);
  ASSERT_EQ(previous.size(), 2u);  // the lead's and the lightbox's
  ASSERT_EQ(next.size(), 2u);
  const Rect zoom_previous = previous.back().rect;
  const Rect zoom_next = next.back().rect;
  EXPECT_FLOAT_EQ(zoom_previous.max.x, box.min.x - 16);
  EXPECT_FLOAT_EQ(zoom_next.min.x, box.max.x + 16);
  EXPECT_FLOAT_EQ(zoom_previous.center().y, box.center().y);
  EXPECT_EQ(zoom_next.size(), (Vec2{36, 36}));

  const Rect close = rect_of(kClose);
  // On a screen 1120 wide the button runs from x 1070 to 1104 and from y 16 to 50.
  EXPECT_EQ(close, Rect::from_min_size({kScreen.x - 16 - 34, 16}, {34, 34}));

  const Rect caption = driver.records("Caption 1 · 1/3").back().rect;  // the lightbox's, drawn last
  EXPECT_FLOAT_EQ(caption.min.y, box.max.y + 14);
  EXPECT_NEAR(caption.center().x, box.center().x, 0.01f);
}

TEST_F(GalleryTest, LightboxClosesOnTheBackdropOrCloseButtonAndItsArrowsStep) {
  struct Case {
    const char* name;
    // A function rather than a point, since the buttons' places are known only once the lightbox
    // has been drawn. It is called after the two passes below.
    std::function<Vec2(GalleryTest&)> where;
    bool open_after;
    std::uint64_t index_after;
  };
  const Rect box = lightbox_box({{0, 0}, kScreen});
  const Case cases[] = {
      {"the backdrop's corner",
       [](GalleryTest&) {
         return Vec2{30, kScreen.y - 30};
       },
       false, 0},
      // The picture is painted, not a control: a click on it is the backdrop's.
      {"the picture", [box](GalleryTest&) { return box.center(); }, false, 0},
      // Where the drawer's lead lies under the lightbox.
      {"over the lead below",
       [](GalleryTest&) {
         // This is (255, 60), on the lead. Without the lightbox a click there would open it, so
         // ending up closed shows that the lead didn't take the click.
         return kBodyOrigin + Vec2{kBodyWidth / 2, 20};
       },
       false, 0},
      {"the close button", [](GalleryTest& t) { return t.rect_of(kClose).center(); }, false, 0},
      {"the lightbox's next arrow",
       [](GalleryTest& t) { return t.driver.records(kNext).back().rect.center(); }, true, 1},
      {"the lightbox's previous arrow",
       [](GalleryTest& t) { return t.driver.records(kPrevious).back().rect.center(); }, true, 2},
  };
  // With its picture loaded the lead is a live control beneath the lightbox and not just a
  // placeholder.
  load("shot-1", solid_jpeg(160, 100, {30, 90, 200}));
  settle(draw());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives the drawer something to lose: a click that got through and closed it would change this
    // value.
    state.app.selected_app = id();
    state.app.picture_index = 0;
    state.app.lightbox_open = true;
    driver.run(draw());
    driver.run(draw());
    driver.click(c.where(*this), draw());
    EXPECT_EQ(state.app.lightbox_open, c.open_after);
    EXPECT_EQ(state.app.picture_index, c.index_after);
    EXPECT_EQ(state.app.selected_app, id()) << "the drawer stays open";
  }
}

TEST_F(GalleryTest, TabStaysInsideTheOpenLightbox) {
  load("shot-1", solid_jpeg(160, 100, {30, 90, 200}));
  state.app.lightbox_open = true;
  settle(draw());
  std::map<std::string, int> reached;
  // Three controls take the focus in turn, so nine Tabs stop three times at each. One more stop
  // anywhere, or one lost, would upset the even counts.
  for (int i = 0; i < 9; ++i) {
    driver.press(keys::kTab, draw());
    if (const auto label = focused_label()) ++reached[*label];
  }
  EXPECT_EQ(reached[kClose], 3);
  EXPECT_EQ(reached[kPrevious], 3);
  EXPECT_EQ(reached[kNext], 3);
  EXPECT_EQ(reached[kEnlarge], 0);
  EXPECT_EQ(reached["Caption 1"], 0);

  // The focus may be on any of the three controls by now, and four Tabs are enough to come round
  // to the close button.
  for (int i = 0; i < 4 && focused_label() != kClose; ++i) driver.press(keys::kTab, draw());
  driver.press(keys::kEnter, draw());
  EXPECT_FALSE(state.app.lightbox_open);
}

TEST_F(GalleryTest, LightboxShowsTheFailureInItsOwnFormAndAClickOnItCloses) {
  put("shot-1", state::screenshots::Failed{"timed out"});
  state.app.lightbox_open = true;
  driver.run(draw());
  const std::vector<WidgetRecord> placeholders = driver.records(kCouldNotLoad);
  // The drawer's lead and the lightbox show the same words for the same failure, hence two
  // records, with the lightbox's last.
  ASSERT_EQ(placeholders.size(), 2u);
  EXPECT_EQ(placeholders.back().rect, lightbox_box({{0, 0}, kScreen}));
  // It takes no click from the backdrop.
  driver.run(draw());
  driver.click(placeholders.back().rect.center(), draw());
  EXPECT_FALSE(state.app.lightbox_open);
}

class NarrowWindow : public GalleryTest {
 protected:
  NarrowWindow() : GalleryTest(3, {200, 600}) {}
};

TEST_F(NarrowWindow, GivesTheLightboxBoxOnePixel) {
  state.app.lightbox_open = true;
  // Draws the lightbox without the drawer, so the loading label belongs to a single widget and
  // `rect_of` can't pick the lead's.
  driver.run([this](Ui& root) {
    state::apply_picture_click(
        state.app, draw_lightbox(root, driver.world(), state.app, state.app.picture_index, details()));
  });
  const Rect box = rect_of(kLoading);
  // The width stops at 1 instead of reaching zero or below, the height keeps 16:10 at 0.625, and
  // the centre stays at half of the 200 wide window.
  EXPECT_FLOAT_EQ(box.width(), 1);
  EXPECT_FLOAT_EQ(box.height(), 0.625f);
  EXPECT_NEAR(box.center().x, 100, 0.01f);
}

class NoPictures : public GalleryTest {
 protected:
  NoPictures() : GalleryTest(0) {}
};

TEST_F(NoPictures, DrawNothingAndCloseTheLightbox) {
  // Opened by hand, as there is no lead to click. Drawing has to close it again, and the checks
  // below see that it left neither a control nor a scope behind.
  state.app.lightbox_open = true;
  driver.run(draw());
  EXPECT_FALSE(state.app.lightbox_open);
  EXPECT_FALSE(driver.record(kLoading).has_value());
  EXPECT_FALSE(driver.record(kClose).has_value());
  EXPECT_FALSE(driver.gui().top_scope().has_value());
}

// ---- the zoom-in cursor's picture ----

TEST(ZoomInCursor, IsAMagnifierWithAPlusInBlackOnAWhiteRimAroundItsHotSpot) {
  const CursorImage cursor = zoom_in_cursor_image();
  ASSERT_EQ(cursor.image.width, 24);
  ASSERT_EQ(cursor.image.height, 24);
  ASSERT_EQ(cursor.image.rgba.size(), 24u * 24u * 4u);
  EXPECT_EQ(cursor.hot_x, 9);
  EXPECT_EQ(cursor.hot_y, 9);
  using Rgba = std::array<std::uint8_t, 4>;
  // Fully clear or fully opaque: the points probed are meant to lie away from any blended edge.
  constexpr Rgba kClear{0, 0, 0, 0}, kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};
  struct Case {
    const char* what;
    int x, y;
    Rgba colour;
  };
  const Case cases[] = {
      {"the plus at the hot spot", 9, 9, kBlack}, {"the plus's arm", 12, 9, kBlack},
      {"inside the lens", 6, 6, kWhite},          {"the rim", 9, 2, kBlack},
      {"the halo outside the rim", 9, 1, kWhite}, {"the handle", 19, 19, kBlack},
      {"the top left corner", 0, 0, kClear},      {"the top right corner", 23, 0, kClear},
      {"the bottom left corner", 0, 23, kClear},  {"past the handle's end", 23, 23, kClear},
  };
  for (const Case& c : cases) {
    // Pixels are stored row by row, four bytes each. The hot spot at (9, 9) is pixel 9 * 24 + 9 =
    // 225 and starts at byte 900.
    const std::uint8_t* p = &cursor.image.rgba[std::size_t(c.y * 24 + c.x) * 4];
    EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), c.colour) << c.what;
  }
}

}  // namespace
}  // namespace vakro::ui::library
