// The details drawer's header and body drawn headless: what they say and
// where, in which order, the links they open and the selection the close
// button clears.
#include "ui/library/details_drawer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "library_driver.h"
#include "support/details_record.h"
#include "support/painted_text.h"
#include "text/bilingual_text.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/context/gui_frame_context.h"
#include "ui/state/details_click.h"
#include "ui/state/status_texts.h"
#include "ui/widgets/area.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using vakro::testing::details_record;
using vakro::testing::DetailsRecordOptions;

// The drawer is drawn 480 wide, and kMargin is taken off both sides, which leaves 480 - 2 * 24 =
// 432 for content. The expected widths of the links and of the release facts are worked out from
// these two values.
constexpr float kWidth = 480;
constexpr float kMargin = 24;
// The run of four newlines matters: the body must show this text as two labels, one for each
// paragraph, while the identity row is looked up by the whole string as a single label.
constexpr std::string_view kSummary = "First paragraph.\n\n\n\nSecond paragraph.";

// The first product without pictures, its summary of two paragraphs.
catalog::Brand drawer_record(bool runtime_catalog, std::size_t highlights = 2, bool hosted = true) {
  // Pictures are set to zero so that the summary is the first thing in the body. runtime_catalog
  // picks the road under test: true gives the signed road, false the feed road.
  DetailsRecordOptions options;
  options.pictures = 0;
  options.highlights = highlights;
  options.runtime_catalog = runtime_catalog;
  catalog::Brand record = details_record(options);
  record.details.front().summary = std::string(kSummary);
  // An empty repo stands for a product without a repository, which must lose its GitHub and
  // Releases links but keep the website.
  if (!hosted) record.products.front().repo.clear();
  return record;
}

// Built on the first call and kept for the rest of the run, so the returned reference stays valid
// from one test to the next.
const catalog::Brand& signed_record() {
  static const catalog::Brand record = drawer_record(true);
  return record;
}
const catalog::Brand& feed_record() {
  static const catalog::Brand record = drawer_record(false);
  return record;
}

// Searches all draw lists for vertices of exactly this colour inside the rectangle. Colours are
// not checked through the widget records, so this is how the tests prove that something was
// painted. The match includes alpha: the same hue at another opacity does not count. Callers only
// ask whether the result is empty, so one vertex is enough.
std::vector<ImDrawVert> vertices_in(const ImDrawData& data, Colour colour, const Rect& within) {
  std::vector<ImDrawVert> found;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
      // The rectangle grows by 0.01 so that vertices lying on its edge are not lost to float
      // rounding.
      if (v.col == colour_to_imgui(colour) && within.expand(0.01f).contains(Vec2{v.pos.x, v.pos.y})) {
        found.push_back(v);
      }
    }
  }
  return found;
}

// Fixture that draws the real drawer against a fresh app state. A test calls open() first, then
// applies events such as offer_release(), then show(), and only then reads rectangles through
// rect_of() or the driver's records. Setting the theme or the language also has to come before
// show(), because both are read while drawing.
class DrawerTest : public ::testing::Test {
 protected:
  // The surface is 3000 high and the drawer column 2800, so the whole column fits in it. The light
  // theme is set here so that colours do not depend on the host; tests that need the dark one
  // switch it themselves.
  DrawerTest() : driver({1120, 3000}) { driver.gui().set_system_dark(false); }

  // The record goes in before the window state is built from it.
  void open(const catalog::Brand& record) {
    vakro::testing::install_details_record(record);
    // Replaces any earlier state, so a test can call open() again inside a loop and start each
    // round with fresh app data, while the driver lives on.
    state.emplace();
    id = record.products.front().id;
    // The drawer's product is selected up front; the close tests rely on this, since they check
    // that the selection is gone afterwards.
    state->app.selected_app = id;
  }
  // Looks the row up by id on each call instead of keeping a reference, because open() destroys
  // the state that an older reference would point into.
  AppRow& row() {
    const auto it = std::ranges::find_if(state->app.apps, [&](const AppRow& r) { return r.id() == id; });
    EXPECT_NE(it, state->app.apps.end());
    return *it;
  }
  const catalog::KnownProduct& product() { return *row().product; }
  // Reads the installed catalogue by id, so open() must have run before.
  const catalog::ProductDetails& details() { return *catalog::product_details(id); }

  // Returns one drawing pass as a callback for the driver. The pass also applies the click it gets
  // back, so a test sees the effect of a press in state->app once the driver call returns. The
  // callback holds a pointer to the fixture and must not outlive it.
  std::function<void(Ui&)> drawer() {
    return [this](Ui& ui) {
      Ui column = ui.child(Rect::from_min_size(ui.cursor(), {kWidth, 2800}), Direction::TopDown, "drawer");
      // The direction is taken from the current language on each pass, which is how the Arabic
      // tests get a mirrored drawer without any other setup.
      column.set_rtl(text::current_language().code == "ar");
      // Kept for the tests, which state expected positions relative to this rectangle. It is empty
      // until the first pass has run.
      area = column.max_rect();
      const state::ViewContext world = driver.world();
      state::DrawerClick click =
          draw_details_drawer(column, world, state->app, state->app.picture_index, row(), details());
      // The click changes a drawer state taken from the app, and put_drawer_state then stores the
      // result back, so the next pass and the test's checks see it.
      state::DrawerState drawer = state::drawer_state(state->app);
      state::apply_drawer_click(drawer, click);
      state::put_drawer_state(state->app, drawer);
      // Not each click carries an action. One that does goes on to the library's click handling,
      // which needs the memory of the current GUI frame.
      if (click.action) {
        GuiFrameContext memory(ui.context());
        state::apply_library_click(world, state->app, memory, *click.action);
      }
    };
  }
  // Two passes: the second sees the first's layout.
  ImDrawData& show() {
    driver.run(drawer());
    return driver.run(drawer());
  }
  // A missing label fails the test by name but returns an empty rectangle, so the remaining checks
  // still run instead of reading an empty optional. Pass the type when the same label can belong
  // to widgets of different kinds.
  Rect rect_of(std::string_view label, std::optional<WidgetType> type = std::nullopt) {
    const std::optional<WidgetRecord> found = driver.record(label, type);
    EXPECT_TRUE(found.has_value()) << label;
    return found ? found->rect : Rect{};
  }
  // Feeds the release in as a status event instead of writing to the row. It needs the state and
  // id that open() sets.
  void offer_release(catalog::Release release) { state->apply(status_event(id, std::move(release))); }
  // Gives nullopt when no widget has the focus. That compares unequal to any label, so the Tab
  // loop can test the result directly.
  std::optional<std::string> focused_label() {
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      if (r.focused) return r.label;
    }
    return std::nullopt;
  }

  // Optional because it may only be built once the record is installed, which happens in open()
  // and not in the fixture's constructor.
  std::optional<StateFixture> state;
  LibraryDriver driver;
  std::string id;
  Rect area;
};

TEST_F(DrawerTest, TheTitleRowNamesTheDrawerAndItsCloseButtonClearsTheSelection) {
  open(signed_record());
  show();
  const Rect title = rect_of(text::tr("App details"), WidgetType::Button);
  const Rect close = rect_of(text::tr("Close (Esc)"), WidgetType::Button);
  EXPECT_FLOAT_EQ(title.min.x, area.min.x + kMargin);
  EXPECT_FLOAT_EQ(close.max.x, area.max.x - kMargin);
  EXPECT_FLOAT_EQ(close.min.y, area.min.y + kMargin);
  // Centres are compared, not tops, so the title and the button may differ in height and still
  // count as aligned.
  EXPECT_NEAR(title.center().y, close.center().y, 0.5f);

  ASSERT_TRUE(driver.click(text::tr("Close (Esc)"), drawer(), WidgetType::Button));
  EXPECT_FALSE(state->app.selected_app.has_value());
}

TEST_F(DrawerTest, TheCloseButtonTakesTheFocusAndActsOnEnterAndSpace) {
  for (const int key : {keys::kEnter, keys::kSpace}) {
    // Reopened for each key, because the press in the first round clears the selection that the
    // second round checks.
    open(signed_record());
    show();
    bool reached = false;
    // At most 20 Tab presses: if the focus never gets to the button, the loop ends and the
    // assertion below fails instead of the test hanging.
    for (int i = 0; i < 20 && !reached; ++i) {
      driver.press(keys::kTab, drawer());
      reached = focused_label() == text::tr("Close (Esc)");
    }
    ASSERT_TRUE(reached) << key;
    driver.press(key, drawer());
    EXPECT_FALSE(state->app.selected_app.has_value()) << key;
  }
}

TEST_F(DrawerTest, TheIdentityRowShowsTheIconBesideTheNameSummaryAndVersion) {
  open(feed_record());
  // An installed 1.2.0 and an offered 2.0.0 give the version line something to say.
  state->apply(installed_event(id, "1.2.0"));
  offer_release(release_of("2.0.0"));
  show();
  const Rect title = rect_of(text::tr("App details"), WidgetType::Button);
  const Rect icon =
      rect_of(text::fill_placeholders(text::tr("{name} icon"), {{"name", product().display_name}}),
              WidgetType::Image);
  EXPECT_FLOAT_EQ(icon.width(), 112);
  EXPECT_FLOAT_EQ(icon.height(), 112);
  EXPECT_FLOAT_EQ(icon.min.x, area.min.x + kMargin);
  EXPECT_GT(icon.min.y, title.max.y + 10);

  const Rect name = rect_of(product().display_name, WidgetType::Label);
  // Counted from the column's left edge, the name starts at 24 + 112 + 8 = 144: margin, icon, gap.
  EXPECT_FLOAT_EQ(name.min.x, icon.max.x + 8);
  EXPECT_FLOAT_EQ(name.min.y, icon.min.y);
  const Rect summary = rect_of(kSummary, WidgetType::Label);
  EXPECT_FLOAT_EQ(summary.min.x, name.min.x);
  EXPECT_NEAR(summary.min.y, name.max.y + 5, 0.01f);

  // The expected text is built with the same state functions and not spelled out, so the test
  // checks the line's place and not its wording. It must not be empty, or the lookup would mean
  // nothing.
  const state::UpdateState update = state::update_target_of(current_view(), row(), state->app.can_install);
  const std::string version = state::app_version_text(current_view(), row(), update);
  ASSERT_FALSE(version.empty());
  const Rect line = rect_of(version, WidgetType::Label);
  EXPECT_NEAR(line.min.y, summary.max.y + 5, 0.01f);
  EXPECT_FLOAT_EQ(line.min.x, name.min.x);
}

TEST_F(DrawerTest, BuildStatusHeadingThenItsIssuesComeBeforeTheAction) {
  open(signed_record());
  offer_release(release_of("2.0.0"));
  // The verdict brings in both the heading and the issue text looked up below; the checks then
  // follow the column downwards from the name to the product page button.
  state->apply(verdict_event(id, true));
  show();
  const Rect heading = rect_of(text::tr("Build blocked"), WidgetType::Label);
  const Rect issue = rect_of("Needs more memory", WidgetType::Label);
  const Rect page = rect_of(text::tr("Product page"), WidgetType::Button);
  EXPECT_GT(heading.min.y, rect_of(product().display_name).max.y);
  EXPECT_GT(issue.min.y, heading.max.y);
  EXPECT_GT(page.min.y, issue.max.y);
}

TEST_F(DrawerTest, TheSignedRoadEndsTheHeaderWithTheProductPageAlone) {
  open(signed_record());
  show();
  EXPECT_TRUE(driver.record(text::tr("Product page"), WidgetType::Button).has_value());
  for (const char* label : {"Website", "GitHub", "Releases"}) {
    // The arrow is part of the link's label. Without it the lookup would find nothing even if the
    // link were drawn, and the check would pass for the wrong reason.
    EXPECT_FALSE(driver.record(std::string(text::tr(label)) + " \u2197").has_value()) << label;
  }
}

TEST_F(DrawerTest, TheFeedRoadShowsThreeEqualLinksThatOpenTheirAddresses) {
  open(feed_record());
  show();
  // Three links with two gaps of 8 share the content width: (480 - 48 - 16) / 3 = 138.67, rounded
  // down to 138.
  const float width = std::floor((kWidth - 2 * kMargin - 2 * 8) / 3);
  const std::pair<const char*, std::string> links[]{
      {"Website", catalog::product_home_url(product())},
      {"GitHub", catalog::product_source_url(product())},
      {"Releases", catalog::product_releases_url(product())},
  };
  // Moves on by width and gap with each link, so from the column's edge the links start at 24, 170
  // and 316.
  float left = area.min.x + kMargin;
  for (const auto& [label, address] : links) {
    const std::string shown = std::string(text::tr(label)) + " \u2197";
    const Rect button = rect_of(shown, WidgetType::Button);
    EXPECT_FLOAT_EQ(button.width(), width) << label;
    EXPECT_FLOAT_EQ(button.min.x, left) << label;
    left = button.max.x + 8;
    (void)driver.gui().take_opened_urls();
    ASSERT_TRUE(driver.click(shown, drawer(), WidgetType::Button));
    // The whole list is compared, so a click that opened a second address would fail too. The list
    // was emptied just before the click, which keeps earlier openings out.
    EXPECT_EQ(driver.gui().take_opened_urls(), std::vector<std::string>{address}) << label;
  }
  EXPECT_FALSE(driver.record(text::tr("Product page")).has_value());

  // A link's address shows in its tooltip.
  const Rect releases = rect_of(std::string(text::tr("Releases")) + " \u2197", WidgetType::Button);
  driver.run(drawer(), {PointerMoved{releases.center()}});
  // The pointer rests on the link for 40 passes without new input, so a tooltip that waits before
  // opening has time to appear.
  for (int pass = 0; pass < 40; ++pass) driver.run(drawer());
  EXPECT_TRUE(driver.record(catalog::product_releases_url(product()), WidgetType::Label).has_value());
}

TEST_F(DrawerTest, AProductWithoutARepositoryKeepsOnlyItsWebsiteLink) {
  static const catalog::Brand record = drawer_record(false, 2, /*hosted=*/false);
  open(record);
  show();
  EXPECT_TRUE(driver.record(std::string(text::tr("Website")) + " \u2197").has_value());
  EXPECT_FALSE(driver.record(std::string(text::tr("GitHub")) + " \u2197").has_value());
  EXPECT_FALSE(driver.record(std::string(text::tr("Releases")) + " \u2197").has_value());
}

TEST_F(DrawerTest, TheHeaderIsTintedWithTheAccentUnderAStrip) {
  for (const bool dark : {false, true}) {
    // Set before the drawer is drawn, since the tint's strength depends on the theme: 18 of 255 in
    // light, 23 of 255 in dark.
    driver.gui().set_system_dark(dark);
    open(signed_record());
    const ImDrawData& data = show();
    const catalog::RgbColour& a = product().accent;
    const Colour accent = Colour::opaque(a.red, a.green, a.blue);
    const Colour tint = accent.gamma_multiply((dark ? 23.0f : 18.0f) / 255.0f);
    // The strip is the top 2 units of the drawer in the full accent. The tint is searched for in a
    // larger area that reaches 40 below the title.
    const Rect strip{area.min, {area.max.x, area.min.y + 2}};
    EXPECT_FALSE(vertices_in(data, accent, strip).empty()) << dark;
    const Rect title = rect_of(text::tr("App details"), WidgetType::Button);
    EXPECT_FALSE(vertices_in(data, tint, Rect{area.min, {area.max.x, title.max.y + 40}}).empty()) << dark;
  }
}

TEST_F(DrawerTest, TheBodyWithoutPicturesStartsWithTheSummaryThenFeaturesAndTheRelease) {
  open(signed_record());
  offer_release(release_of("2.0.0"));
  show();
  const Rect page = rect_of(text::tr("Product page"), WidgetType::Button);
  const Rect first = rect_of("First paragraph.", WidgetType::Label);
  const Rect second = rect_of("Second paragraph.", WidgetType::Label);
  EXPECT_FLOAT_EQ(first.min.x, area.min.x + kMargin);
  // The header's frame ends 24 px below its last row; the body's 24 px margin follows.
  EXPECT_GE(first.min.y, page.max.y + 2 * kMargin);
  EXPECT_GT(second.min.y, first.max.y);
  const Rect features = rect_of(text::tr("Features"), WidgetType::Label);
  EXPECT_GT(features.min.y, second.max.y + 14);
  const Rect number = rect_of("01", WidgetType::Button);
  const Rect title = rect_of("Title 1", WidgetType::Label);
  const Rect text = rect_of("Text 1", WidgetType::Label);
  EXPECT_GT(number.min.y, features.max.y);
  // A highlight is inset by 14 from the margin, so its number starts at 24 + 14 = 38 from the
  // column's edge.
  EXPECT_FLOAT_EQ(number.min.x, area.min.x + kMargin + 14);
  EXPECT_GT(title.min.x, number.max.x);
  EXPECT_FLOAT_EQ(title.min.y, number.min.y);
  // The text starts 3 below whichever of number and title reaches further down, so neither can
  // overlap it.
  EXPECT_NEAR(text.min.y, std::max(number.max.y, title.max.y) + 3, 0.01f);
  EXPECT_GT(rect_of("02", WidgetType::Button).min.y, text.max.y);
  const Rect latest = rect_of(text::tr("Latest release"), WidgetType::Label);
  EXPECT_GT(latest.min.y, rect_of("Text 2").max.y + 14);
}

TEST_F(DrawerTest, WithoutHighlightsTheFeaturesHeadingIsFollowedByTheRelease) {
  static const catalog::Brand record = drawer_record(false, 0);
  open(record);
  show();
  // A label reading "01" is there even without highlights. A highlight's own number is recorded as
  // a button, so only the type tells the two apart.
  EXPECT_TRUE(driver.record("01", WidgetType::Label).has_value());
  EXPECT_FALSE(driver.record("01", WidgetType::Button).has_value());
  const Rect features = rect_of(text::tr("Features"), WidgetType::Label);
  const Rect latest = rect_of(text::tr("Latest release"), WidgetType::Label);
  const Rect none = rect_of(text::tr("No release published yet"), WidgetType::Label);
  EXPECT_GT(latest.min.y, features.max.y);
  for (const WidgetRecord& r : driver.gui().accessibility()) {
    // Fails for a widget that lies wholly between the two headings. Larger widgets that merely
    // span the gap are not counted.
    EXPECT_FALSE(r.rect.min.y > features.max.y && r.rect.max.y < latest.min.y) << r.label;
  }
  EXPECT_GT(none.min.y, latest.max.y);
}

TEST_F(DrawerTest, TheHighlightNumberTakesTheProductsShadeForTheTheme) {
  for (const bool dark : {false, true}) {
    driver.gui().set_system_dark(dark);
    open(signed_record());
    const ImDrawData& data = show();
    // Entry 0 is the shade for the light theme and entry 1 the one for the dark theme.
    const catalog::RgbColour& shade = product().badge_colours[dark ? 1 : 0];
    EXPECT_FALSE(vertices_in(data, Colour::opaque(shade.red, shade.green, shade.blue),
                             rect_of("02", WidgetType::Button))
                     .empty())
        << dark;
  }
}

TEST_F(DrawerTest, TheFeedRoadListsTheReleaseFactsTwoARow) {
  open(feed_record());
  catalog::Release release = release_of("2.4.0");
  release.published_at = 1'700'000'000;
  release.assets = {
      {.name = id + "-2.4.0-windows-x64.msi", .size = 3 * 1024 * 1024, .url = "", .sha256 = {}}};
  offer_release(release);
  // The only file offered is for Windows, so the download fact appears only once the build machine
  // is set to Windows as well.
  state->app.set_build_machine({model::PlatformOs::Windows, state->app.platform_variant});
  show();
  // Two columns with a gap of 8: (480 - 48 - 8) / 2 = 212, so the second starts at 24 + 212 + 8 =
  // 244 from the column's edge.
  const float column = (kWidth - 2 * kMargin - 8) / 2;
  const float left = area.min.x + kMargin;
  // A fact's caption is recorded as a button and its value as a label, hence the two types in the
  // lookups here.
  const Rect version = rect_of(text::tr("Version"), WidgetType::Button);
  const Rect released = rect_of(text::tr("Released"), WidgetType::Button);
  const Rect download = rect_of(text::tr("Download"), WidgetType::Button);
  const Rect platforms = rect_of(text::tr("Platforms"), WidgetType::Button);
  EXPECT_FLOAT_EQ(version.min.x, left);
  EXPECT_FLOAT_EQ(released.min.x, left + column + 8);
  EXPECT_FLOAT_EQ(released.min.y, version.min.y);
  EXPECT_FLOAT_EQ(download.min.x, left);
  EXPECT_FLOAT_EQ(platforms.min.x, released.min.x);
  EXPECT_GT(download.min.y, version.max.y);
  EXPECT_FLOAT_EQ(platforms.min.y, download.min.y);
  const Rect value = rect_of("2.4.0", WidgetType::Label);
  EXPECT_NEAR(value.min.y, version.max.y + 2, 0.01f);
  EXPECT_TRUE(driver.record("3 MB", WidgetType::Label).has_value());
  EXPECT_TRUE(driver.record(text::format_date(1'700'000'000), WidgetType::Label).has_value());
  EXPECT_FALSE(driver.record(text::tr("No release published yet")).has_value());

  // Without a platform the download is left out and the platforms take its place.
  state->app.set_build_machine({std::nullopt, state->app.platform_variant});
  show();
  EXPECT_FALSE(driver.record(text::tr("Download"), WidgetType::Button).has_value());
  // With three facts left, Platforms becomes the third and so opens the second row at the left,
  // below the version's value.
  EXPECT_FLOAT_EQ(rect_of(text::tr("Platforms"), WidgetType::Button).min.x, left);
  EXPECT_GT(rect_of(text::tr("Platforms"), WidgetType::Button).min.y, rect_of("2.4.0").max.y);
}

TEST_F(DrawerTest, TheSignedRoadShowsTheStatusLineUnderLatestRelease) {
  open(signed_record());
  offer_release(release_of("2.0.0"));
  show();
  const Rect latest = rect_of(text::tr("Latest release"), WidgetType::Label);
  const std::string line = state::app_status_line(current_view(), row());
  ASSERT_FALSE(line.empty());
  // Takes the text before the first separator. If the line holds a single fact, find returns npos
  // and substr keeps the whole line.
  const std::string first_fact = line.substr(0, line.find(" \u00B7 "));
  // The version line in the header may share the fact; the body's sits under the title.
  const std::vector<WidgetRecord> facts = driver.records(first_fact);
  EXPECT_TRUE(std::ranges::any_of(facts, [&](const WidgetRecord& r) {
    return r.rect.min.y > latest.max.y && r.rect.min.y < latest.max.y + 40;
  }));
  EXPECT_FALSE(driver.record(text::tr("Version"), WidgetType::Button).has_value());
}

TEST_F(DrawerTest, ArabicSetsTheSummaryAndLatestReleaseAtTheRightEdge) {
  // Has to come before show(), because the drawing pass reads the language to choose its
  // direction.
  text::set_language(*text::language_by_code("ar"));
  open(signed_record());
  offer_release(release_of("2.0.0"));
  show();
  const float right = area.max.x - kMargin;
  EXPECT_FLOAT_EQ(rect_of("First paragraph.", WidgetType::Label).max.x, right);
  EXPECT_FLOAT_EQ(rect_of("Second paragraph.", WidgetType::Label).max.x, right);
  EXPECT_FLOAT_EQ(rect_of(text::tr("Latest release"), WidgetType::Label).max.x, right);
  // The header reads from the right: the title there, the close button at the left.
  EXPECT_FLOAT_EQ(rect_of(text::tr("App details"), WidgetType::Button).max.x, right);
  EXPECT_FLOAT_EQ(rect_of(text::tr("Close (Esc)"), WidgetType::Button).min.x, area.min.x + kMargin);
  const Rect icon =
      rect_of(text::fill_placeholders(text::tr("{name} icon"), {{"name", product().display_name}}),
              WidgetType::Image);
  EXPECT_FLOAT_EQ(icon.max.x, right);
  // The mirrored identity row keeps the same gap of 8, now between the name's right edge and the
  // icon's left edge.
  EXPECT_FLOAT_EQ(rect_of(product().display_name, WidgetType::Label).max.x, icon.min.x - 8);
}

// The caption "تفاصيل التطبيق" and the section headings are mono captions:
// their words read from the right too.
TEST_F(DrawerTest, ArabicCaptionsReadFromTheRight) {
  text::set_language(*text::language_by_code("ar"));
  open(signed_record());
  offer_release(release_of("2.0.0"));
  // Must be switched on before drawing, as the check below reads the characters painted by show().
  driver.gui().record_painted_text(true);
  show();
  for (const char* source : {"App details", "Latest release"}) {
    const std::string caption(text::tr(source));
    SCOPED_TRACE(caption);
    const std::optional<WidgetRecord> found = driver.record(caption);
    ASSERT_TRUE(found);
    // The caption's first letter must be the one painted furthest right. It is compared in the
    // form first_letter_form gives, since Arabic letters change shape with their place in a word.
    EXPECT_EQ(test_support::rightmost_character(driver.gui(), found->rect),
              test_support::first_letter_form(caption));
  }
}

}  // namespace
}  // namespace vakro::ui::library
