// The add-repository page: when it may fetch, what it sends, when a
// verified repository may join the list, and the page drawn headless (its
// texts and enabled states from the accessibility record, requests from the
// fake backend's transcript, its column's width and edge, the keyboard).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/repository_list.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/library/add_repository_modal.h"
#include "ui/library/library_driver.h"
#include "ui/state/add_repository.h"

namespace vakro::ui::library {
namespace {

using namespace testing;
using model::RepositoryConfig;
using state::AddOutcome;
using state::AddRepositoryState;

// These texts are how the tests find widgets in the accessibility record, so they must match the
// drawn English texts to the letter.
constexpr std::string_view kUrlLabel = "Repository URL (HTTPS)";
constexpr std::string_view kKeyLabel = "Ed25519 public key (base64, 32 bytes)";
constexpr std::string_view kFetch = "Fetch and verify";
constexpr std::string_view kAlreadyAdded = "This repository has already been added.";
// The 15 leaves the core entry out: a full list holds 16 entries, the core one and fifteen others.
constexpr std::string_view kTooMany = "At most 15 repositories can be added. Remove one first.";
constexpr std::string_view kKey = "MCowBQYDK2VwAyEAq83vEjzeZ0mIK1Yt0bpVfzFJ0g8=";

// Only the id and the address vary, so a test can make two entries clash in one of them and differ
// in the other.
RepositoryConfig repository(std::string id, std::string url) {
  RepositoryConfig config;
  config.id = std::move(id);
  config.name = {.en = "Tools", .ar = "أدوات"};
  config.url = std::move(url);
  config.public_key = std::string(kKey);
  config.product_count = 3;
  return config;
}

RepositoryConfig verified() {
  return repository("tools", "https://h/r.json");
}

// The core entry, then `count` others.
std::vector<RepositoryConfig> configured(std::size_t count, bool with_core = true) {
  std::vector<RepositoryConfig> list;
  if (with_core) list.push_back(settings::builtin_repository());
  // No id or address here repeats another or matches verified(), so only the number of entries can
  // get an add refused. configured(2) gives the core entry, other-0 and other-1.
  for (std::size_t i = 0; i < count; ++i)
    list.push_back(
        repository("other-" + std::to_string(i), "https://h/other-" + std::to_string(i) + ".json"));
  return list;
}

// Counted rather than searched for, so that a doubled core entry shows up as 2. The cast turns the
// signed count into the type the tests compare with 1u.
std::size_t core_entries(const std::vector<RepositoryConfig>& list) {
  return static_cast<std::size_t>(std::ranges::count_if(
      list, [](const RepositoryConfig& entry) { return entry.id == settings::kCoreRepositoryId; }));
}

// --- The rules ---------------------------------------------------------------

TEST(AddRepositoryRules, FetchNeedsBothTrimmedTextsAndNoWaitingRequest) {
  struct Case {
    const char* name;
    std::string url;
    std::string key;
    bool waiting;
    bool can_fetch;
  };
  // Tabs and newlines are trimmed like spaces: "   \t" shrinks to nothing and blocks the fetch
  // even beside a good key, while "  QUJD " still counts as a text. A waiting request blocks it
  // whatever the texts are.
  const std::vector<Case> cases{
      {"both texts", "https://h/r.json", "QUJD", false, true},
      {"texts with spaces around", "\t https://h/r.json \n", "  QUJD ", false, true},
      {"address of spaces only", "   \t", "QUJD", false, false},
      {"empty key", "https://h/r.json", "", false, false},
      {"key of spaces only", "https://h/r.json", " \n ", false, false},
      {"a request waits", "https://h/r.json", "QUJD", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddRepositoryState page;
    page.url = c.url;
    page.public_key = c.key;
    page.waiting = c.waiting;
    EXPECT_EQ(state::can_fetch(page), c.can_fetch);
  }
}

TEST(AddRepositoryRules, SendingTrimsTheTextsWaitsForThatAnswerAndClearsTheError) {
  StateFixture fixture;
  AddRepositoryState page;
  page.open = true;
  page.url = "  https://h/r.json  ";
  page.public_key = "\tQUJD \n";
  page.error = "An earlier failure";
  state::send_add_repository(current_view(), fixture.app, page, page.url, page.public_key);
  EXPECT_EQ(fixture.host->sent<requests::AddRepository>(),
            (std::vector<requests::AddRepository>{{"https://h/r.json", "QUJD"}}));
  EXPECT_TRUE(page.waiting);
  // The trimmed texts are stored apart from the typed ones, so the page holds on to exactly what
  // it asked for while its fields keep the user's spaces.
  EXPECT_EQ(page.sent_url, "https://h/r.json");
  EXPECT_EQ(page.sent_public_key, "QUJD");
  EXPECT_FALSE(page.error.has_value());
  // The typed texts stay as typed.
  EXPECT_EQ(page.url, "  https://h/r.json  ");
}

TEST(AddRepositoryRules, AVerifiedRepositoryJoinsANormalListOnlyOnceAndWithinTheCap) {
  struct Case {
    const char* name;
    std::vector<RepositoryConfig> list;
    AddOutcome outcome;
    std::optional<std::string_view> error;
  };
  // Index 3 is other-2, since the core entry sits at 0. With its id made invalid, only fourteen of
  // the fifteen others count, and the verified repository still fits as the fifteenth.
  std::vector<RepositoryConfig> invalid_among_fifteen = configured(15);
  invalid_among_fifteen[3].id = "Not_A_Valid_Id";
  // A matching id or a matching address is enough to refuse. The cap counts the others, not the
  // list's size: fifteen entries without the core one are refused, while the core entry with
  // fourteen others, also fifteen entries, has room for one more.
  const std::vector<Case> cases{
      {"a configured id at another address",
       {settings::builtin_repository(), repository("tools", "https://h/elsewhere.json")},
       AddOutcome::AlreadyAdded,
       kAlreadyAdded},
      {"the verified address under another id",
       {settings::builtin_repository(), repository("mirror", "https://h/r.json")},
       AddOutcome::AlreadyAdded,
       kAlreadyAdded},
      {"fifteen others", configured(15), AddOutcome::TooMany, kTooMany},
      {"fifteen others before the core entry is listed", configured(15, false), AddOutcome::TooMany,
       kTooMany},
      {"fourteen others", configured(14), AddOutcome::Added, std::nullopt},
      {"an entry the list cannot keep does not count", invalid_among_fifteen, AddOutcome::Added,
       std::nullopt},
      {"an empty list", {}, AddOutcome::Added, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case keeps an add in one row from filling the list of the next.
    StateFixture fixture;
    fixture.app.settings.vakro.repositories = c.list;
    AddRepositoryState page;
    page.open = true;
    page.result = verified();
    EXPECT_EQ(state::add_verified_repository(fixture.app, page), c.outcome);
    const std::vector<RepositoryConfig>& after = fixture.app.settings.vakro.repositories;
    if (c.outcome == AddOutcome::Added) {
      EXPECT_FALSE(page.open);
      EXPECT_FALSE(page.error.has_value());
      // The core entry is put first even when the list came without it: an empty list ends as the
      // core entry followed by "tools".
      EXPECT_EQ(core_entries(after), 1u);
      EXPECT_EQ(after.front().id, settings::kCoreRepositoryId);
      EXPECT_EQ(after.back(), verified());
      // The largest list allowed is the cap on others plus the core entry. In the row with the
      // invalid id, sixteen entries lose one and gain one, which meets this bound exactly.
      EXPECT_LE(after.size(), settings::kMaxOtherRepositories + 1);
    } else {
      // A refusal changes nothing but the error. The page keeps its result, so the verified view
      // stays and the user can try again after making room.
      EXPECT_TRUE(page.open);
      EXPECT_EQ(page.error, c.error);
      EXPECT_EQ(after, c.list);
      EXPECT_EQ(page.result, verified());
    }
  }
}

TEST(AddRepositoryClicks, EachClickDoesItsOneThingAfterTheTypedTexts) {
  struct Case {
    const char* name;
    state::AddRepositoryClick click;
    bool verified_view;
    std::string url_after;
    std::size_t sent;
    bool result_after;
    bool open_after;
    std::size_t repositories_after;
  };
  const std::string typed = "  https://h/new.json ";
  // Each row starts with only the core entry listed, so 2 in the last column means that the add
  // went through. The rows for back and add start from a verified result, because those two
  // buttons belong to that view.
  const std::vector<Case> cases{
      {"nothing", {}, false, "https://h/r.json", 0, false, true, 1},
      {"an address typed", {.url = typed}, false, typed, 0, false, true, 1},
      {"typed, then fetch", {.url = typed, .fetch = true}, false, typed, 1, false, true, 1},
      {"back", {.back = true}, true, "https://h/r.json", 0, false, true, 1},
      {"add", {.add = true}, true, "https://h/r.json", 0, true, false, 2},
      {"cancel", {.cancel = true}, false, "https://h/r.json", 0, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture fixture;
    fixture.app.settings.vakro.repositories = configured(0);
    AddRepositoryState page;
    page.open = true;
    page.url = "https://h/r.json";
    page.public_key = std::string(kKey);
    if (c.verified_view) page.result = verified();
    // The click is handed over as plain data and nothing is drawn, so this tests the handling of
    // clicks apart from the widgets that report them.
    state::apply_add_repository_click(current_view(), fixture.app, page, c.click);
    EXPECT_EQ(page.url, c.url_after);
    const auto sent = fixture.host->sent<requests::AddRepository>();
    ASSERT_EQ(sent.size(), c.sent);
    if (!sent.empty()) {
      EXPECT_EQ(sent.front().url, "https://h/new.json");
    }
    EXPECT_EQ(page.waiting, c.sent > 0);
    // Of the two rows that start with a result, back drops it and keeps the page open, while add
    // closes the page and leaves the result in place.
    EXPECT_EQ(page.result.has_value(), c.result_after);
    EXPECT_EQ(page.open, c.open_after);
    EXPECT_EQ(fixture.app.settings.vakro.repositories.size(), c.repositories_after);
  }
}

// --- The page drawn -----------------------------------------------------------

// The open page on the fakes, drawn in a window of `screen`.
struct PageHarness {
  // Opened once here; a test that resets the page with `page = {}` has to set open again itself.
  explicit PageHarness(Vec2 screen = {1120, 760}) : driver(screen) { page.open = true; }

  // One pass of the page without the frame around it. The closure holds `this`, so it must not
  // outlive the harness, and it reads the page afresh in each pass, so a test can change the page
  // between passes.
  std::function<void(Ui&)> draw() {
    return [this](Ui& ui) {
      // Read before the page draws, while the left edge is still that of the untouched inside.
      column_left = ui.available_rect().min.x;
      const state::ViewContext world = driver.world();
      // The page is drawn first, as an argument, and the click it returns is then applied to the
      // same page and settings, so state changes only after the widgets have been laid out.
      state::apply_add_repository_click(world, state.app, page,
                                        draw_add_repository_modal(ui, world, page, state.app));
    };
  }
  void settle() {
    driver.run(draw());
    driver.run(draw());
  }
  bool shown(std::string_view label) const { return driver.record(label).has_value(); }
  // A missing widget fails the test and also counts as disabled, so the empty record is never
  // read.
  bool enabled(std::string_view label, std::optional<WidgetType> type = std::nullopt) const {
    const std::optional<WidgetRecord> found = driver.record(label, type);
    EXPECT_TRUE(found.has_value()) << label;
    return found && found->enabled;
  }
  std::optional<std::string> focused_label() {
    for (const WidgetRecord& r : driver.gui().accessibility()) {
      if (r.focused) return r.label;
    }
    return std::nullopt;
  }
  // Tab until the widget labelled `label` holds the focus.
  bool tab_to(std::string_view label) {
    // The bound ends the search when no Tab leads to the label. Focus is checked only after a
    // press, so a control that is focused at the start has to be reached again on the way round.
    for (int i = 0; i < 12; ++i) {
      driver.press(keys::kTab, draw());
      if (focused_label() == label) return true;
    }
    return false;
  }

  StateFixture state;
  LibraryDriver driver;
  AddRepositoryState page;
  float column_left = 0;  // the modal's inside, where the column starts
};

// Inheriting the harness lets the tests name page, state and driver directly. A test that needs
// another window size builds its own PageHarness instead.
class AddRepositoryPage : public ::testing::Test, public PageHarness {};

TEST_F(AddRepositoryPage, FetchAndVerifyIsEnabledOnlyWhenTheTextsAllowIt) {
  struct Case {
    const char* name;
    std::string url;
    std::string key;
    bool enabled;
  };
  const std::vector<Case> cases{
      {"spaces only", "    ", std::string(kKey), false},
      {"no key", "https://h/r.json", "", false},
      {"both", "https://h/r.json", std::string(kKey), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.url = c.url;
    page.public_key = c.key;
    settle();
    EXPECT_EQ(enabled(kFetch), c.enabled);
    EXPECT_TRUE(enabled(kUrlLabel, WidgetType::TextEdit));
    // The click is made on the disabled button as well, and must then send nothing.
    ASSERT_TRUE(driver.click(kFetch, draw()));
    EXPECT_EQ(state.host->sent<requests::AddRepository>().size(), c.enabled ? 1u : 0u);
    // The cases share one fixture. Without this the requests would add up from case to case, and a
    // page left waiting would disable the next case's button.
    state.host->transcript.clear();
    page.waiting = false;
  }
}

TEST_F(AddRepositoryPage, TheClickSendsTheTrimmedTextsAndTheFormWaitsDisabled) {
  page.url = "  https://h/r.json  ";
  page.public_key = " " + std::string(kKey) + "\t";
  settle();
  EXPECT_FALSE(shown("Verifying repository…"));
  ASSERT_TRUE(driver.click(kFetch, draw()));
  EXPECT_EQ(state.host->sent<requests::AddRepository>(),
            (std::vector<requests::AddRepository>{{"https://h/r.json", std::string(kKey)}}));
  EXPECT_TRUE(page.waiting);

  // The click changed the page; this further pass draws the form from the waiting state before its
  // widgets are checked.
  driver.run(draw());
  EXPECT_FALSE(enabled(kUrlLabel, WidgetType::TextEdit));
  EXPECT_FALSE(enabled(kKeyLabel, WidgetType::TextEdit));
  EXPECT_FALSE(enabled(kFetch));
  const std::optional<WidgetRecord> waiting = driver.record("Verifying repository…");
  ASSERT_TRUE(waiting.has_value());
  // The waiting line has to start below the button's lower edge, so the two cannot overlap.
  EXPECT_GE(waiting->rect.min.y, driver.record(kFetch)->rect.max.y);
  // A second click sends nothing more.
  ASSERT_TRUE(driver.click(kFetch, draw()));
  EXPECT_EQ(state.host->sent<requests::AddRepository>().size(), 1u);
}

TEST_F(AddRepositoryPage, TheVerifiedViewShowsTheRepositoryAndBackKeepsTheTypedTexts) {
  page.url = "  https://h/r.json  ";
  page.public_key = std::string(kKey);
  page.result = verified();
  settle();
  // "3 apps" comes from the product_count of 3, and the key is looked up as one whole label, so a
  // shortened key would not be found.
  for (const std::string_view label :
       std::vector<std::string_view>{"Verified repository", "Tools", "https://h/r.json", "3 apps",
                                     "This public key will be pinned for future refreshes.", kKey,
                                     "Add repository", "Back", "Cancel"}) {
    EXPECT_TRUE(shown(label)) << label;
  }
  EXPECT_FALSE(shown(kUrlLabel));
  // The buttons stand below the key, whole.
  const float key_bottom = driver.record(kKey)->rect.max.y;
  for (const std::string_view button : {"Add repository", "Back"}) {
    EXPECT_GE(driver.record(button)->rect.min.y, key_bottom) << button;
    EXPECT_FLOAT_EQ(driver.record(button)->rect.height(), 28) << button;
  }
  EXPECT_FLOAT_EQ(driver.record("Cancel")->rect.height(), 30);
  EXPECT_GE(driver.record("Cancel")->rect.width(), 100);

  ASSERT_TRUE(driver.click("Back", draw()));
  EXPECT_FALSE(page.result.has_value());
  EXPECT_TRUE(page.open);
  driver.run(draw());
  const std::optional<WidgetRecord> url = driver.record(kUrlLabel, WidgetType::TextEdit);
  ASSERT_TRUE(url.has_value());
  // Back returns to the fields exactly as typed, spaces included, not to the trimmed address that
  // a request carries.
  EXPECT_EQ(url->value, "  https://h/r.json  ");
  EXPECT_EQ(driver.record(kKeyLabel, WidgetType::TextEdit)->value, kKey);
}

TEST_F(AddRepositoryPage, AddRepositoryClosesThePageOrSaysWhyItStaysOpen) {
  struct Case {
    const char* name;
    std::vector<RepositoryConfig> list;
    std::optional<std::string_view> shown_error;
  };
  const std::vector<Case> cases{
      {"room for it", configured(2), std::nullopt},
      {"fifteen added", configured(15), kTooMany},
      {"already added", {settings::builtin_repository(), verified()}, kAlreadyAdded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case adds an entry to this list, so each case puts its own list in place before it
    // starts.
    state.app.settings.vakro.repositories = c.list;
    // Resetting the page drops the error of the case before, which would otherwise still be on
    // show.
    page = {};
    page.open = true;
    page.result = verified();
    settle();
    ASSERT_TRUE(driver.click("Add repository", draw()));
    driver.run(draw());
    const std::vector<RepositoryConfig>& after = state.app.settings.vakro.repositories;
    if (!c.shown_error) {
      EXPECT_FALSE(page.open);
      EXPECT_EQ(core_entries(after), 1u);
      EXPECT_EQ(after.back(), verified());
      continue;
    }
    // A refused add stays in the verified view and shows two texts: the general heading and the
    // reason for this refusal.
    EXPECT_TRUE(page.open);
    EXPECT_EQ(after, c.list);
    EXPECT_TRUE(shown("The repository could not be added."));
    EXPECT_TRUE(shown(*c.shown_error));
    EXPECT_TRUE(shown("Verified repository"));
  }
}

TEST_F(AddRepositoryPage, AClickShowsItsEffectInItsOwnPass) {
  // A refused add says why at once.
  state.app.settings.vakro.repositories = {settings::builtin_repository(), verified()};
  page.result = verified();
  settle();
  // No further pass is run between the click and the check, unlike in the test above, so an effect
  // that showed only one pass later would fail here.
  ASSERT_TRUE(driver.click("Add repository", draw()));
  EXPECT_TRUE(shown(kAlreadyAdded));
  // A fetch waits at once, and its old error goes.
  page = {};
  page.open = true;
  page.url = "https://h/r.json";
  page.public_key = std::string(kKey);
  // The old error is drawn by settle() first, so its absence after the click is the fetch's doing.
  page.error = "An earlier failure";
  settle();
  ASSERT_TRUE(driver.click(kFetch, draw()));
  EXPECT_TRUE(shown("Verifying repository…"));
  EXPECT_FALSE(shown("An earlier failure"));
}

TEST_F(AddRepositoryPage, TheBackendsErrorIsShownWholeInBothViews) {
  // The message holds both languages and is looked up by its full text, so cutting it short or
  // picking one half would make the lookup fail.
  const std::string error = "The key is not 32 bytes of base64 / المفتاح ليس 32 بايت بترميز base64";
  for (const bool with_result : {false, true}) {
    SCOPED_TRACE(with_result ? "verified view" : "form view");
    page.error = error;
    // The form view is checked first because the result, once set, stays on the page and switches
    // it to the verified view.
    if (with_result) page.result = verified();
    settle();
    const std::optional<WidgetRecord> heading = driver.record("The repository could not be added.");
    const std::optional<WidgetRecord> text = driver.record(error, WidgetType::Label);
    ASSERT_TRUE(heading.has_value());
    ASSERT_TRUE(text.has_value());
    EXPECT_GE(text->rect.min.y, heading->rect.max.y);
  }
}

TEST_F(AddRepositoryPage, EveryControlIsReachedByTabAndActsOnEnterOrSpace) {
  struct Case {
    const char* name;
    bool verified_view;
    std::string_view control;
    int key;
    // Tells from the harness whether the key did its work. It is null for the two text fields,
    // which only have to be reached, and their key of 0 is never pressed.
    std::function<bool(const PageHarness&)> acted;
  };
  const std::vector<Case> cases{
      {"the address field", false, kUrlLabel, 0, nullptr},
      {"the key field", false, kKeyLabel, 0, nullptr},
      {"Fetch and verify by Enter", false, kFetch, keys::kEnter,
       [](const PageHarness& t) { return t.state.host->sent<requests::AddRepository>().size() == 1; }},
      {"Cancel by Space", false, "Cancel", keys::kSpace, [](const PageHarness& t) { return !t.page.open; }},
      {"Add repository by Space", true, "Add repository", keys::kSpace,
       [](const PageHarness& t) {
         // The case starts with the core entry alone, so a size of 2 together with a closed page
         // means the add succeeded.
         return !t.page.open && t.state.app.settings.vakro.repositories.size() == 2;
       }},
      {"Back by Enter", true, "Back", keys::kEnter,
       [](const PageHarness& t) { return t.page.open && !t.page.result.has_value(); }},
      {"Cancel by Enter", true, "Cancel", keys::kEnter, [](const PageHarness& t) { return !t.page.open; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests, list and page start over for each case, since the conditions count from a clean
    // start: one request sent, or two repositories listed. The driver is kept, and the focus with
    // it.
    state.host->transcript.clear();
    state.app.settings.vakro.repositories = configured(0);
    page = {};
    page.open = true;
    page.url = "https://h/r.json";
    page.public_key = std::string(kKey);
    if (c.verified_view) page.result = verified();
    settle();
    ASSERT_TRUE(tab_to(c.control));
    if (!c.acted) continue;
    // Checked before the key as well, so that reaching the control by Tab is shown not to set it
    // off, and the change afterwards is due to the key.
    EXPECT_FALSE(c.acted(*this));
    driver.press(c.key, draw());
    EXPECT_TRUE(c.acted(*this));
    driver.press(keys::kTab, draw());  // leaves the focus where the next case starts afresh
  }
}

TEST(AddRepositoryColumn, ItsWidthFollowsTheWindowBetweenItsBounds) {
  struct Case {
    float window_width;
    float column;
  };
  // At 1120 the column stops at its upper bound of 510. At 560 it is 480, which is 80 less than
  // the window. At 150 the same 80 would leave only 70, so the lower bound of 100 holds.
  for (const Case& c : {Case{1120, 510}, Case{560, 480}, Case{150, 100}}) {
    SCOPED_TRACE(c.window_width);
    // The window size is fixed when the harness is built, so each width needs a new one.
    PageHarness t({c.window_width, 700});
    t.page.url = "https://h/r.json";
    t.settle();
    // The fields take the column's whole width.
    const std::optional<WidgetRecord> url = t.driver.record(kUrlLabel, WidgetType::TextEdit);
    ASSERT_TRUE(url.has_value());
    EXPECT_FLOAT_EQ(url->rect.min.x, t.column_left);
    EXPECT_FLOAT_EQ(url->rect.width(), c.column);
  }
}

TEST_F(AddRepositoryPage, InArabicTheItemsSitAtTheColumnsRightEdge) {
  // The language is set for the text module, not for the page, so tr("Back") below gives the same
  // Arabic label that the page draws.
  text::set_language(*text::language_by_code("ar"));
  for (const bool with_result : {false, true}) {
    SCOPED_TRACE(with_result ? "verified view" : "form view");
    page.result = with_result ? std::optional(verified()) : std::nullopt;
    page.error = "Bad key / مفتاح غير صالح";
    settle();
    // 510 is the column's width in the harness's default window of 1120, as the width test shows;
    // another window size would need another number here.
    const float right = column_left + 510;
    const std::vector<WidgetRecord> items = driver.gui().accessibility();
    // Guards the loop below, which would pass without checking anything if no widgets were
    // recorded.
    ASSERT_GE(items.size(), 5u);
    for (const WidgetRecord& item : items) {
      // The second button of the verified row sits beside the first.
      if (item.label == text::tr("Back")) {
        EXPECT_LT(item.rect.max.x, right);
        continue;
      }
      // Each item has to end at the right edge, whatever its own width; the small tolerance allows
      // for rounding in the float positions.
      EXPECT_NEAR(item.rect.max.x, right, 0.01) << item.label;
    }
  }
}

}  // namespace
}  // namespace vakro::ui::library
