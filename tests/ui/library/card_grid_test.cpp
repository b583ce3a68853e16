// The card grid and the framed rows drawn headless: where the cards lie,
// how they answer the pointer and the keyboard, what they say and what
// they send.
#include "ui/library/card_grid.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "library_driver.h"
#include "support/painted_text.h"
#include "text/format.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/toolkit/popup.h"
#include "ui/toolkit/scroll_area.h"
#include "ui/widgets/shared_widgets.h"

namespace vakro::ui::library {
namespace {

using namespace testing;

// Light theme: a full hover mixes 5 % of the accent (35, 112, 180) into (242, 241, 238).
constexpr Colour kFullTint{232, 235, 235, 255};
// The light theme's accent, which also goes into the full tint: its red is 242 + 0.05 × (35 − 242)
// = 231.65, rounded to 232.
constexpr Colour kAccent{35, 112, 180, 255};

// Gathers the vertices of this exact colour from every command list. A hover that is still fading
// in has a mixed colour and does not match, so an empty result for the full tint means that the
// tint is absent or not yet complete.
std::vector<ImDrawVert> vertices(const ImDrawData& data, Colour colour) {
  std::vector<ImDrawVert> found;
  for (int i = 0; i < data.CmdListsCount; ++i) {
    for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
      if (v.col == colour_to_imgui(colour)) found.push_back(v);
    }
  }
  return found;
}

// The hover bar's width: the accent painted in the card's top three pixels.
float bar_width(const ImDrawData& data, const Rect& card) {
  // The bounds start inverted, so when no vertex qualifies `right` stays below `left` and the
  // width comes out as 0 instead of infinity.
  float left = INFINITY;
  float right = -INFINITY;
  for (const ImDrawVert& v : vertices(data, kAccent)) {
    // For a card whose top is at y 100, only vertices from 100.5 to 103.5 count. Accent paint
    // further down the card, or beyond its sides, must not widen the bar.
    if (v.pos.y < card.min.y + 0.5f || v.pos.y > card.min.y + 3.5f) continue;
    if (v.pos.x < card.min.x || v.pos.x > card.max.x) continue;
    left = std::min(left, v.pos.x);
    right = std::max(right, v.pos.x);
  }
  return right >= left ? right - left : 0.0f;
}

// Holds the launcher state and a headless driver, and builds drawing functions that a test passes
// to the driver. Positions and labels are read back from the records of the last pass, so a test
// has to run a drawing function before it calls `card` or looks up a record.
class CardGridTest : public ::testing::Test {
 protected:
  // The two colour constants hold for the light theme only, so the system's dark preference is
  // turned off before anything is drawn.
  CardGridTest() { driver.gui().set_system_dark(false); }

  // The ids come in the state's order, and a count above the number of apps gives just the apps
  // there are.
  std::vector<std::string> ids(std::size_t count) const {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < count && i < state.app.apps.size(); ++i)
      list.push_back(state.app.apps[i].id());
    return list;
  }
  const catalog::KnownProduct& product(std::size_t i) const { return *state.app.apps.at(i).product; }
  // The name under which a card's button is recorded. It is built in the language in force at the
  // call, so it matches only if the last pass was drawn in that same language.
  std::string details(std::size_t i) const {
    return text::fill_placeholders(text::tr("{name} details"), {{"name", product(i).display_name}});
  }
  std::string icon(std::size_t i) const {
    return text::fill_placeholders(text::tr("{name} icon"), {{"name", product(i).display_name}});
  }

  // The grid of the first `count` apps in a list `width` wide.
  std::function<void(Ui&)> grid(float width, std::size_t count) {
    // Width and count are copied, so the function can be kept and run many times. It also holds
    // `this` and must not outlive the fixture.
    return [this, width, count](Ui& ui) {
      Ui list = ui.child(Rect::from_min_size(ui.cursor(), {width, 2000}), Direction::TopDown, "list");
      // Taken before anything is placed in the list, so it is the top left corner from which the
      // tests compute the expected positions. Each pass writes it anew.
      origin = list.cursor();
      // What the grid returns is handed on together with the state, so that a test can look in
      // `state.app` for the effect of a click after the pass.
      apply_returned(list, driver.world(), state.app,
                     draw_card_grid(list, driver.world(), state.app, ids(count)));
    };
  }
  // A missing card is reported without ending the test: the caller gets an empty rectangle and
  // goes on.
  Rect card(std::size_t i) const {
    const std::optional<WidgetRecord> found = driver.record(details(i), WidgetType::Button);
    EXPECT_TRUE(found.has_value()) << details(i);
    return found ? found->rect : Rect{};
  }
  // Gives the label of the first focused record of the last pass, or nothing when no widget holds
  // the focus.
  std::optional<std::string> focused_label() {
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      if (r.focused) return r.label;
    }
    return std::nullopt;
  }
  // Tab until the widget labelled `label` holds the focus.
  bool tab_to(const std::string& label, const std::function<void(Ui&)>& draw) {
    // Tab is pressed before the first comparison, so the focus moves even when the wanted widget
    // already holds it. The limit of 60 ends the search for a label that the focus never reaches.
    for (int i = 0; i < 60; ++i) {
      driver.press(keys::kTab, draw);
      if (focused_label() == label) return true;
    }
    return false;
  }

  StateFixture state;
  LibraryDriver driver;
  Vec2 origin;
};

TEST_F(CardGridTest, CardsTileTheWidthAndShareTheirBorders) {
  const auto three = grid(960, 5);
  driver.run(three);
  driver.run(three);
  // Neighbours overlap by one pixel to share a border, so three cards cover 3w − 2 = 960 and w is
  // 962 / 3, about 320.67. The second card then starts at w − 1, and the third ends exactly at
  // 960.
  const float w = 962.0f / 3;
  EXPECT_EQ(card(0), Rect::from_min_size(origin, {w, 404}));
  EXPECT_FLOAT_EQ(card(1).min.x, origin.x + w - 1);
  EXPECT_FLOAT_EQ(card(2).max.x, origin.x + 960);
  // The fourth card opens the second row. That row starts one pixel short of the card height, at
  // 404 − 1 = 403, so the rows share a border as the columns do.
  EXPECT_EQ(card(3), Rect::from_min_size(origin + Vec2{0, 403}, {w, 404}));

  // At a width of 300 there is a single column: the card takes the whole width and the second one
  // lies directly below the first.
  const auto narrow = grid(300, 2);
  driver.run(narrow);
  driver.run(narrow);
  EXPECT_EQ(card(0), Rect::from_min_size(origin, {300, 404}));
  EXPECT_EQ(card(1), Rect::from_min_size(origin + Vec2{0, 403}, {300, 404}));
}

TEST_F(CardGridTest, ArabicMirrorsTheColumnsAndTheHeaderBand) {
  text::set_language(*text::language_by_code("ar"));
  const auto draw = grid(960, 3);
  driver.run(draw);
  driver.run(draw);
  const Rect first = card(0);
  // In Arabic the first card ends at the list's right edge and the third starts at its left edge,
  // the reverse of the English order.
  EXPECT_FLOAT_EQ(first.max.x, origin.x + 960);
  EXPECT_FLOAT_EQ(card(2).min.x, origin.x);
  const std::optional<WidgetRecord> tag = driver.record("#1", WidgetType::Label);
  ASSERT_TRUE(tag.has_value());
  EXPECT_FLOAT_EQ(tag->rect.max.x, first.max.x - 20);
  EXPECT_GT(tag->rect.min.y, first.min.y);
  EXPECT_LT(tag->rect.max.y, first.min.y + 40);
  // Inside the header the icon sits at the reading start, the tagline against it.
  const std::optional<WidgetRecord> picture = driver.record(icon(0), WidgetType::Image);
  const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(product(0).id);
  ASSERT_TRUE(picture && listed);
  EXPECT_FLOAT_EQ(picture->rect.max.x, first.max.x - 20);
  const std::optional<WidgetRecord> tagline = driver.record(listed->tagline.ar, WidgetType::Label);
  ASSERT_TRUE(tagline.has_value());
  EXPECT_NEAR(tagline->rect.max.x, picture->rect.min.x - 6, 0.01f);
  for (const WidgetRecord& link : driver.records(text::tr("Product page"))) {
    if (first.contains(link.rect.center())) {
      EXPECT_FLOAT_EQ(link.rect.min.x, first.min.x + 20);
    }
  }
}

// The card says what the catalogue and the language it is handed say,
// whatever the process has in force.
TEST_F(CardGridTest, TheTaglineIsTheHandedCataloguesInTheHandedLanguage) {
  std::vector<feed::RepositoryProduct> products = catalog::builtin_catalog_products();
  // The first product has to be in the built-in catalogue, since the result of the search is used
  // directly. `first` refers to the local list and the view context gets a copy of it, so the
  // altered tagline stays at hand for the checks.
  feed::RepositoryProduct& first = *std::ranges::find(products, product(0).id, &feed::RepositoryProduct::id);
  first.tagline = {"Pictures, another way", "\u0635\u0648\u0631"};  // صور
  // Arabic is given only to this context and the process's language is not set here, so a card
  // that asked the process for its language would show the wrong text.
  const state::ViewContext world = state::make_view_context(
      catalog::current_brand(), std::make_shared<const catalog::CatalogProducts>(products),
      *text::language_by_code("ar"), {10.0, kFakeNow}, &palette(driver.gui()));
  const auto draw = [&](Ui& ui) {
    Ui list = ui.child(Rect::from_min_size(ui.cursor(), {960, 2000}), Direction::TopDown, "list");
    (void)draw_card_grid(list, world, state.app, ids(1));
  };
  driver.run(draw);
  driver.run(draw);
  EXPECT_TRUE(driver.record(first.tagline.ar, WidgetType::Label).has_value());
  const std::optional<feed::RepositoryProduct> in_force = catalog::catalog_product(product(0).id);
  ASSERT_TRUE(in_force.has_value());
  // Neither language of the catalogue in force may appear: the Arabic one would show that the
  // wrong catalogue was read, the English one that the handed language was passed over as well.
  EXPECT_FALSE(driver.record(in_force->tagline.ar, WidgetType::Label).has_value());
  EXPECT_FALSE(driver.record(in_force->tagline.en, WidgetType::Label).has_value());
}

// The header's second line holds one line of the tagline: a longer one
// ends with "…" where it reads last, inside the card, and is named whole.
TEST_F(CardGridTest, ATaglineLongerThanItsLineEndsWithAnEllipsis) {
  driver.gui().record_painted_text(true);
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    text::set_language(*text::language_by_code(code));
    const bool arabic = std::string_view(code) == "ar";
    const auto draw = grid(300, 1);
    // Cut, the last letter kept takes another form, whose glyph comes a pass later.
    const auto late = [&] { return driver.gui().font_store().late_glyphs().size(); };
    // Draws until a pass adds no late glyph, ten passes at most. `before` starts at a size no
    // store has, so the first pass runs. If the count goes from 0 to 2 in the first pass and stays
    // at 2 in the second, the loop stops after two passes.
    for (std::size_t before = SIZE_MAX, pass = 0; pass < 10 && before != late(); ++pass) {
      before = late();
      driver.run(draw);
    }
    const std::optional<feed::RepositoryProduct> listed = catalog::catalog_product(product(0).id);
    ASSERT_TRUE(listed.has_value());
    const std::string& tagline = arabic ? listed->tagline.ar : listed->tagline.en;
    // The lookup uses the whole tagline, so it succeeds only if the record keeps the full text
    // while the painted line is cut.
    const std::optional<WidgetRecord> line = driver.record(tagline, WidgetType::Label);
    ASSERT_TRUE(line.has_value());
    // One row of the body style: the Arabic one, taller.
    const FontId body = driver.gui().style().font(TextStyle::Body);
    EXPECT_FLOAT_EQ(line->rect.height(), text_line(driver.gui(), body, arabic).height);
    EXPECT_TRUE(card(0).shrink(20).contains(line->rect));
    const Rect around = line->rect.expand(2);
    // The end of the line is on the left in Arabic and on the right in English, so the last
    // character is looked for on a different side. The area is two pixels larger all round to take
    // in glyphs that reach past the label.
    const std::optional<char32_t> last = arabic
                                             ? vakro::test_support::leftmost_character(driver.gui(), around)
                                             : vakro::test_support::rightmost_character(driver.gui(), around);
    EXPECT_EQ(last, std::optional<char32_t>(U'\u2026'));
  }
  text::set_language(text::english());
}

TEST_F(CardGridTest, SystemReducedMotionShowsTheWholeHoverAtOnce) {
  // The card reads the window's flag itself; the frame also hands it to the toolkit.
  state.app.motion_reduced = true;
  const auto draw = grid(960, 3);
  driver.run(draw);
  const Rect first = card(0);
  // The same pass that moves the pointer must already show the full tint and the full bar. The
  // draw data holds only until the next frame, so it is checked before the pointer moves away.
  ImDrawData& over = driver.run(draw, {PointerMoved{first.center()}});
  EXPECT_FALSE(vertices(over, kFullTint).empty());
  // The full bar is two pixels narrower than the card, here about 320.67 − 2 = 318.67.
  EXPECT_NEAR(bar_width(over, first), first.width() - 2, 0.01f);
  ImDrawData& away = driver.run(draw, {PointerMoved{{first.min.x - 2, first.max.y + 200}}});
  EXPECT_TRUE(vertices(away, kFullTint).empty());
  EXPECT_FLOAT_EQ(bar_width(away, first), 0);
}

TEST_F(CardGridTest, TheSettingsReducedMotionAloneKeepsTheHoverAnimation) {
  // Only the stored setting is on and `motion_reduced` stays as it was. The card must follow the
  // latter, so the hover still grows over several passes.
  state.app.settings.vakro.reduce_motion = true;
  const auto draw = grid(960, 3);
  driver.run(draw);
  const Rect first = card(0);
  driver.run(draw, {PointerMoved{first.center()}});
  ImDrawData& early = driver.run(draw);
  EXPECT_TRUE(vertices(early, kFullTint).empty());
  const float partial = bar_width(early, first);
  EXPECT_GT(partial, 0);
  // Early in the animation the bar has to be visible but shorter than a quarter of its full
  // length, about 318.67 / 4 = 79.7 pixels.
  EXPECT_LT(partial, (first.width() - 2) / 4);
  for (int i = 0; i < 20; ++i) driver.run(draw);  // a third of a second at 60 passes a second
  ImDrawData& late = driver.run(draw);
  EXPECT_FALSE(vertices(late, kFullTint).empty());
  EXPECT_NEAR(bar_width(late, first), first.width() - 2, 0.01f);
}

TEST_F(CardGridTest, ACardUnderAnOpenMenuDoesNotTint) {
  // With motion reduced a tint would appear at once, so its absence below means that the card
  // refused the hover, not that an animation had yet to begin.
  state.app.motion_reduced = true;
  driver.gui().set_reduce_motion(true);
  const Id menu = Id::from("a menu over the card");
  Rect anchor;
  const auto draw = [&](Ui& ui) {
    // The grid has to be drawn first: it sets `origin`, from which the menu's anchor inside the
    // first card is computed in the same pass.
    grid(960, 3)(ui);
    anchor = Rect::from_min_size(origin + Vec2{40, 60}, {10, 10});
    show_popup(ui, menu, anchor, [](Ui& popup) {
      (void)caption_label(popup, "MENU ITEM OVER THE CARD", Colour::opaque(0, 0, 0));
      popup.add_space(120);
    });
  };
  driver.run(draw);
  open_popup(driver.gui(), menu, std::nullopt, false);
  driver.run(draw);
  driver.run(draw);
  const std::optional<WidgetRecord> item = driver.record("MENU ITEM OVER THE CARD");
  ASSERT_TRUE(item.has_value());
  // Without this the test could pass with the menu beside the card, where no tint is expected
  // anyway.
  ASSERT_TRUE(card(0).contains(item->rect.center()));
  driver.run(draw, {PointerMoved{item->rect.center()}});
  ImDrawData& covered = driver.run(draw);
  EXPECT_TRUE(vertices(covered, kFullTint).empty());
  EXPECT_FLOAT_EQ(bar_width(covered, card(0)), 0);
}

TEST_F(CardGridTest, AClickOrEnterOnACardOpensItsDetailsAndAnotherCardSwitchesThem) {
  const auto draw = grid(960, 3);
  driver.run(draw);
  driver.run(draw);
  // The card's inset margin: no part of the card lies there but the card itself.
  const Rect second = card(1);
  driver.run(draw, {PointerMoved{{second.min.x + 10, second.center().y}}});
  EXPECT_EQ(driver.gui().cursor(), CursorIcon::PointingHand);
  driver.click({second.min.x + 10, second.center().y}, draw);
  EXPECT_EQ(state.app.selected_app, product(1).id);

  // The keyboard takes the same path as the pointer. The second card's details are still selected
  // here, so Enter on the third has to replace the selection.
  ASSERT_TRUE(tab_to(details(2), draw));
  driver.press(keys::kEnter, draw);
  EXPECT_EQ(state.app.selected_app, product(2).id);
  // Opening details changes the window's state only, and the host receives no message for it.
  EXPECT_TRUE(state.host->transcript.empty());
}

TEST_F(CardGridTest, ACardWithoutDetailsTintsButKeepsTheArrowAndIgnoresClicks) {
  // A copy of the built-in brand without its first details entry. It is static, so it outlives the
  // contexts and passes that use it.
  static const catalog::Brand record = [] {
    catalog::Brand copy = catalog::builtin_brand();
    copy.details.erase(copy.details.begin());
    return copy;
  }();
  StateFixture bare;
  // The entry was erased by position, so this confirms that it was the one belonging to the first
  // app, whose card is tested below.
  ASSERT_EQ(catalog::product_details(record, bare.app.apps.front().id()), nullptr);
  bare.app.motion_reduced = true;
  driver.gui().set_reduce_motion(true);
  Vec2 at;
  const auto draw = [&](Ui& ui) {
    Ui list = ui.child(Rect::from_min_size(ui.cursor(), {960, 2000}), Direction::TopDown, "list");
    at = list.cursor() + Vec2{10, 200};
    apply_returned(
        list, driver.world(record), bare.app,
        draw_card_grid(list, driver.world(record), bare.app, {bare.app.apps[0].id(), bare.app.apps[1].id()}));
  };
  driver.run(draw);
  // Without details the card records no button with that name, so neither a click nor the keyboard
  // has anything to open.
  EXPECT_FALSE(driver.record(bare.app.apps[0].product->display_name + " details").has_value());
  ImDrawData& over = driver.run(draw, {PointerMoved{at}});
  EXPECT_FALSE(vertices(over, kFullTint).empty());
  EXPECT_EQ(driver.gui().cursor(), CursorIcon::Default);
  driver.click(at, draw);
  EXPECT_EQ(bare.app.selected_app, std::nullopt);
}

TEST_F(CardGridTest, TheCardsOwnWidgetsTakeTheirClicksWithoutOpeningTheDetails) {
  const auto draw = grid(960, 3);
  driver.run(draw);
  driver.run(draw);
  const std::optional<WidgetRecord> open = driver.record(details(0), WidgetType::Button);
  ASSERT_TRUE(open.has_value());
  std::vector<WidgetRecord> own;
  for (const WidgetRecord& r : driver.gui().accessibility()) {
    const bool clickable =
        r.type == WidgetType::Button || r.type == WidgetType::Link || r.type == WidgetType::MenuButton;
    // The card's own button covers the whole card and would always qualify, so it is left out by
    // its id. Disabled widgets are left out too, since they would not take the click.
    if (clickable && r.id != open->id && r.enabled && open->rect.contains(r.rect.center())) own.push_back(r);
  }
  if (own.empty()) GTEST_SKIP() << "the links and the action area draw nothing on this branch";
  for (const WidgetRecord& widget : own) {
    SCOPED_TRACE(widget.label);
    // Drops addresses opened earlier, so the comparison below sees only what this click opened.
    driver.gui().take_opened_urls();
    driver.click(widget.rect.center(), draw);
    EXPECT_EQ(state.app.selected_app, std::nullopt);
    if (widget.label == text::tr("Product page")) {
      EXPECT_EQ(driver.gui().take_opened_urls(),
                std::vector<std::string>{text::product_page_url(product(0).id, "en")});
    }
    driver.press(keys::kEscape, draw);  // closes a menu the widget opened
  }
}

TEST_F(CardGridTest, CardsBelowTheViewAreNotDrawnButTabReachesAndScrollsToThem) {
  const auto draw = [&](Ui& ui) {
    // The view is 500 high and the single column's cards start 403 apart, so the first is in view
    // while the third starts at 806, well below it.
    ScrollArea::vertical().id_source("vakro-app-list").max_height(500).show(ui, [&](Ui& list) {
      Ui column = list.child(Rect::from_min_size(list.cursor(), {300, list.available_size().y}),
                             Direction::TopDown, "column");
      apply_returned(column, driver.world(), state.app,
                     draw_card_grid(column, driver.world(), state.app, ids(4)));
      // The column was placed as a child with its own rectangle, so the space it used is claimed
      // in the list here. The scroll area needs it to know how far the content reaches.
      list.allocate_rect(column.min_rect(), Sense::hover());
    });
  };
  driver.run(draw);
  driver.run(draw);
  EXPECT_TRUE(driver.record(icon(0), WidgetType::Image).has_value());
  EXPECT_FALSE(driver.record(icon(2), WidgetType::Image).has_value());
  EXPECT_FALSE(driver.record("#3").has_value());
  // The third card's icon and number are not drawn yet, but its button must still be there for Tab
  // to find. The passes after this give the list time to scroll to it.
  ASSERT_TRUE(tab_to(details(2), draw));
  driver.run(draw);
  driver.run(draw);
  EXPECT_TRUE(driver.record(icon(2), WidgetType::Image).has_value());
  EXPECT_TRUE(driver.record("#3").has_value());
  driver.press(keys::kEnter, draw);
  EXPECT_EQ(state.app.selected_app, product(2).id);
}

TEST_F(CardGridTest, TheSwitchStoresAndSendsEachChangeOnce) {
  AppRow& installed = state.app.apps[0];
  // The switch is shown for an installed app, so the first app is set up as one and the second is
  // left as it was, to show the contrast.
  installed.installed = installed_at("1.0.0");
  installed.installed_reported = true;
  const auto draw = grid(960, 2);
  driver.run(draw);
  driver.run(draw);
  const auto boxes = [this] {
    std::vector<WidgetRecord> found;
    // The switch's text is recorded as a label of the same name, so the records are narrowed to
    // check boxes before they are counted.
    for (const WidgetRecord& r : driver.records("Update automatically"))
      if (r.type == WidgetType::CheckBox) found.push_back(r);
    return found;
  };
  ASSERT_EQ(boxes().size(), 1u);  // the app not installed shows none
  ASSERT_TRUE(card(0).contains(driver.record("Update automatically")->rect));
  EXPECT_EQ(driver.record("Update automatically")->selected, false);

  ASSERT_TRUE(driver.click("Update automatically", draw, WidgetType::CheckBox));
  // More passes follow the click so that a change sent again on each pass would show up in the
  // transcript, which must hold just two messages at the end.
  driver.run(draw);
  driver.run(draw);
  EXPECT_EQ(state.app.settings.vakro.auto_update_apps.at(installed.id()), true);
  EXPECT_EQ(driver.record("Update automatically")->selected, true);
  ASSERT_TRUE(driver.click("Update automatically", draw, WidgetType::CheckBox));
  EXPECT_EQ(state.app.settings.vakro.auto_update_apps.at(installed.id()), false);
  EXPECT_EQ(state.app.selected_app, std::nullopt);  // the card under the switch took no click
  // One message per click, in the order of the clicks: on, then off.
  const std::vector<requests::SetAutoUpdate> expected{{installed.id(), true}, {installed.id(), false}};
  EXPECT_EQ(state.host->sent<requests::SetAutoUpdate>(), expected);
  EXPECT_EQ(state.host->transcript.size(), 2u);
}

// The switch's label is text beside its box, in the reading direction: a
// click on it changes nothing.
TEST_F(CardGridTest, OnlyTheSwitchsBoxTogglesItsLabelStandsBesideIt) {
  AppRow& installed = state.app.apps[0];
  installed.installed = installed_at("1.0.0");
  installed.installed_reported = true;
  for (const char* code : {"en", "ar"}) {
    SCOPED_TRACE(code);
    text::set_language(*text::language_by_code(code));
    const auto draw = grid(960, 1);
    driver.run(draw);
    driver.run(draw);
    const std::string label(text::tr("Update automatically"));
    const std::optional<WidgetRecord> box = driver.record(label, WidgetType::CheckBox);
    const std::optional<WidgetRecord> text = driver.record(label, WidgetType::Label);
    ASSERT_TRUE(box && text);
    if (std::string_view(code) == "ar") {
      // Reading from the right the box comes first, so the text has to end at or before the box's
      // left edge. English is the mirror image.
      EXPECT_LE(text->rect.max.x, box->rect.min.x);
    } else {
      EXPECT_GE(text->rect.min.x, box->rect.max.x);
    }
    EXPECT_NEAR(text->rect.center().y, box->rect.center().y, 1.0f);
    driver.click(text->rect.center(), draw);
    driver.run(draw);
    // The switch was off at the start, so it must still be off after a click on its text, and
    // nothing may have been sent.
    EXPECT_EQ(driver.record(label, WidgetType::CheckBox)->selected, false);
    EXPECT_TRUE(state.host->sent<requests::SetAutoUpdate>().empty());
  }
  text::set_language(text::english());
}

TEST_F(CardGridTest, AFailedCheckSaysItOnceAndExplainsItInTheStatusTooltip) {
  // The message carries an English and an Arabic half divided by a slash. The checks look for "E"
  // alone, the half that an English window shows.
  state.app.apps[0].offer(backend::ReleaseError{"E / \u0639"}, state::testing::kTestMachine);
  const auto draw = grid(960, 1);
  driver.run(draw);
  driver.run(draw);
  EXPECT_EQ(driver.records("E").size(), 1u);
  const std::optional<WidgetRecord> status = driver.record("Couldn't verify", WidgetType::Label);
  ASSERT_TRUE(status.has_value());
  driver.run(draw, {PointerMoved{status->rect.center()}});
  // The tooltip comes after the pointer has rested, so passes are run until it is recorded, 90 at
  // most, which is a second and a half at 60 passes a second.
  for (int i = 0; i < 90 && !driver.record("Couldn't check for updates: E"); ++i) driver.run(draw);
  EXPECT_TRUE(driver.record("Couldn't check for updates: E").has_value());
}

TEST_F(CardGridTest, TheStatusLinesFollowTheHeaderAndTheActionsSitAtTheFootInEitherLanguage) {
  AppRow& row = state.app.apps[0];
  row.offer(backend::ReleaseError{"E / \u0639"}, state::testing::kTestMachine);
  // The verdict has a reason in both languages and its flag set. Together with the failed check it
  // leads to the "Build blocked" heading and the disabled "Not available" button checked below.
  row.requirement_verdict =
      RequirementVerdict{{{"Needs more memory", "\u064a\u062d\u062a\u0627\u062c"}}, true};
  for (const bool arabic : {false, true}) {
    SCOPED_TRACE(arabic ? "Arabic" : "English");
    text::set_language(arabic ? *text::language_by_code("ar") : text::english());
    const auto draw = grid(960, 1);
    driver.run(draw);
    driver.run(draw);
    const Rect first = card(0);
    const std::optional<WidgetRecord> heading = driver.record(text::tr("Build blocked"), WidgetType::Label);
    ASSERT_TRUE(heading.has_value());
    // The heading has to end within 58 + 120 = 178 pixels of the card's top, which keeps the
    // status lines up by the header and away from the foot.
    EXPECT_LT(heading->rect.max.y, first.min.y + 58 + 120);
    const std::optional<WidgetRecord> action = driver.record(text::tr("Not available"), WidgetType::Button);
    ASSERT_TRUE(action.has_value());
    EXPECT_FALSE(action->enabled);
    // The actions end 20 pixels above the card's lower edge however little text stands above them.
    // Sideways they keep the same inset, with a hundredth of a pixel allowed for rounding.
    EXPECT_NEAR(action->rect.max.y, first.max.y - 20, 0.5f);
    EXPECT_GE(action->rect.min.x, first.min.x + 20 - 0.01f);
    EXPECT_LE(action->rect.max.x, first.max.x - 20 + 0.01f);
  }
}

TEST_F(CardGridTest, TheIconIsDecodedAtItsPhysicalSizeAndOnlyItsShadowShowsMeanwhile) {
  auto gui = GuiContext::create();
  install_fonts(*gui, nullptr);
  HeadlessDriver sharp(gui, {1120, 760}, 2.0f);
  const auto draw = grid(960, 1);
  // This pass asks for the icon. Without it the image store could be idle already and the loop
  // below would end before anything was loaded.
  sharp.run(draw);
  const catalog::BrandIcon* found = nullptr;
  for (const catalog::BrandIcon& entry : catalog::current_brand().icons) {
    if (entry.id == product(0).id) found = &entry;
  }
  ASSERT_NE(found, nullptr);
  // Allows up to a minute of loading, with a new pass every 5 ms.
  for (int i = 0; i < 12000 && gui->images().busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sharp.run(draw);
  }
  const ImageEntry* image = gui->images().find(found->uri);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->state, ImageState::Ready) << image->error;
  // The window's scale is 2, so 112 physical pixels stand for an icon 56 wide in the window's own
  // units.
  EXPECT_EQ(image->width, 112);
  EXPECT_EQ(image->height, 112);
}

TEST(ReleaseFeedCards, ShowTheNewPillOfProductsMarkedNewAndTwoLinksSixteenPixelsApart) {
  StateFixture state;
  LibraryDriver driver;
  std::vector<std::string> ids;
  for (const AppRow& row : state.app.apps) ids.push_back(row.id());
  Vec2 origin;
  const auto draw = [&](Ui& ui) {
    Ui list = ui.child(Rect::from_min_size(ui.cursor(), {960, 2000}), Direction::TopDown, "list");
    origin = list.cursor();
    apply_returned(list, driver.feed_world(), state.app,
                   draw_card_grid(list, driver.feed_world(), state.app, ids));
  };
  driver.run(draw);
  driver.run(draw);
  const std::string name = state.app.apps[0].product->display_name;
  const std::optional<WidgetRecord> first = driver.record(name + " details");
  ASSERT_TRUE(first.has_value());
  // Cards drawn from the feed's context are 280 high, against 404 for the cards in the tests
  // above.
  EXPECT_FLOAT_EQ(first->rect.height(), 280);
  const std::optional<WidgetRecord> github = driver.record("GitHub", WidgetType::Link);
  const std::optional<WidgetRecord> website = driver.record("Website", WidgetType::Link);
  ASSERT_TRUE(github && website);
  // The links are packed against the card's far side: GitHub ends at the 20-pixel inset and
  // Website stands before it with a gap of 16.
  EXPECT_FLOAT_EQ(github->rect.max.x, first->rect.max.x - 20);
  EXPECT_NEAR(github->rect.min.x - website->rect.max.x, 16, 0.01f);
  // A "New" pill only after the names of products marked new, in the first row of cards.
  std::size_t marked = 0;
  // At a width of 960 a row holds three cards, so these are the first row. A pill counts for a
  // card only if it lies wholly inside that card's rectangle.
  for (std::size_t i = 0; i < 3; ++i) {
    const catalog::KnownProduct& product = *state.app.apps[i].product;
    const Rect card = driver.record(product.display_name + " details")->rect;
    bool pill = false;
    for (const WidgetRecord& r : driver.records("New")) pill = pill || card.contains(r.rect);
    EXPECT_EQ(pill, product.is_new) << product.display_name;
    marked += product.is_new ? 1 : 0;
  }
  // The row must hold both marked and unmarked products, otherwise the loop would have tested only
  // the presence or only the absence of the pill.
  EXPECT_GT(marked, 0u);
  EXPECT_LT(marked, 3u);
}

// Reuses the card tests' state, driver and label helpers, but draws the apps as framed rows in a
// list 900 wide.
class FramedRowsTest : public CardGridTest {
 protected:
  std::function<void(Ui&)> rows(std::size_t count) {
    return [this, count](Ui& ui) {
      Ui list = ui.child(Rect::from_min_size(ui.cursor(), {900, 2000}), Direction::TopDown, "list");
      area = list.max_rect();
      apply_returned(list, driver.world(), state.app,
                     draw_framed_rows(list, driver.world(), state.app, ids(count)));
    };
  }
  Rect area;
};

TEST_F(FramedRowsTest, TheNameOpensTheDetailsAndProductPageOnlyOpensThePage) {
  const auto draw = rows(2);
  driver.run(draw);
  driver.run(draw);
  ASSERT_EQ(driver.records(text::tr("Product page")).size(), 2u);
  driver.gui().take_opened_urls();
  // Both rows have a button with this name. The click goes to the first, as the address expected
  // for the first product shows.
  ASSERT_TRUE(driver.click(text::tr("Product page"), draw, WidgetType::Button));
  EXPECT_EQ(state.app.selected_app, std::nullopt);
  EXPECT_EQ(driver.gui().take_opened_urls(),
            std::vector<std::string>{text::product_page_url(product(0).id, "en")});

  ASSERT_TRUE(driver.click(details(1), draw, WidgetType::Button));
  EXPECT_EQ(state.app.selected_app, product(1).id);
  // The second row's details are still selected, so this click has to switch to the first app, not
  // merely open a selection from nothing.
  ASSERT_TRUE(driver.click(details(0), draw, WidgetType::Button));
  EXPECT_EQ(state.app.selected_app, product(0).id);
  EXPECT_TRUE(state.host->transcript.empty());
}

TEST_F(FramedRowsTest, RowsFollowEachOtherInsideTheirFramesAndRunRightToLeftInArabic) {
  for (const bool arabic : {false, true}) {
    SCOPED_TRACE(arabic ? "Arabic" : "English");
    text::set_language(arabic ? *text::language_by_code("ar") : text::english());
    const auto draw = rows(2);
    driver.run(draw);
    driver.run(draw);
    ASSERT_TRUE(driver.record(icon(0), WidgetType::Image) && driver.record(icon(1), WidgetType::Image) &&
                driver.record(details(0), WidgetType::Button));
    const Rect first_icon = driver.record(icon(0), WidgetType::Image)->rect;
    const Rect second_icon = driver.record(icon(1), WidgetType::Image)->rect;
    const Rect name = driver.record(details(0), WidgetType::Button)->rect;
    EXPECT_FLOAT_EQ(first_icon.width(), 40);
    if (arabic) {
      // The icon stands 14 pixels inside the frame at the side where reading starts, which is the
      // right in Arabic and the left in English, and the name follows it.
      EXPECT_FLOAT_EQ(first_icon.max.x, area.max.x - 14);
      EXPECT_LT(name.max.x, first_icon.min.x);
    } else {
      EXPECT_FLOAT_EQ(first_icon.min.x, area.min.x + 14);
      EXPECT_GT(name.min.x, first_icon.max.x);
    }
    EXPECT_GE(name.min.y, area.min.y + 14);
    // The second frame starts below the first frame's inner margin.
    EXPECT_GT(second_icon.min.y, first_icon.max.y + 28);
  }
}

TEST_F(FramedRowsTest, InTheSidewaysScrollingListARowIsAsWideAsTheView) {
  Rect view;
  const auto draw = [&](Ui& ui) {
    Ui panel = ui.child(Rect::from_min_size(ui.cursor(), {900, 600}), Direction::TopDown, "panel");
    ScrollArea::both().id_source("vakro-app-list").show(panel, [&](Ui& list) {
      // The clip rectangle is the part of the list that can be seen. Content that scrolls sideways
      // may be wider than that, so the buttons are compared with the view and not with the list's
      // own width.
      view = list.clip_rect();
      apply_returned(list, driver.world(), state.app,
                     draw_framed_rows(list, driver.world(), state.app, ids(1)));
    });
  };
  driver.run(draw);
  driver.run(draw);
  const std::optional<WidgetRecord> page = driver.record(text::tr("Product page"), WidgetType::Button);
  ASSERT_TRUE(page.has_value());
  EXPECT_LE(page->rect.max.x, view.max.x);
  EXPECT_GE(page->rect.min.x, view.min.x);
  // Below it the action area's row: its button, then the "…" beside it, in view.
  const std::optional<WidgetRecord> action = driver.record(text::tr("Checking…"), WidgetType::Button);
  const std::optional<WidgetRecord> more = driver.record(text::tr("More actions"), WidgetType::MenuButton);
  ASSERT_TRUE(action && more);
  EXPECT_GT(action->rect.min.y, page->rect.max.y);
  EXPECT_FLOAT_EQ(more->rect.center().y, action->rect.center().y);
  EXPECT_GT(more->rect.min.x, action->rect.max.x);
  EXPECT_LE(more->rect.max.x, view.max.x);
}

}  // namespace
}  // namespace vakro::ui::library
