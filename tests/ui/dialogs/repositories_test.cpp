// The settings' repositories list: the texts and enabled controls as
// tables, the edits of a frame, and the groups drawn headless on a window
// state, down to the one list request each edit causes at the next poll.
#include "ui/dialogs/repository_group.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/repository_list.h"
#include "text/language.h"
#include "text/translate.h"
#include "ui/dialogs/content_column.h"
#include "ui/library/library_driver.h"
#include "ui/state/repository_view.h"

namespace vakro::ui::dialogs {
namespace {

using namespace library::testing;
using model::RepositoryConfig;
using model::RepositoryStatus;

// A failed ASSERT leaves this helper alone, so an unknown code keeps the language as it was and
// the calling test goes on with the failure recorded.
void use_repositories_language(std::string_view code) {
  const text::Language* language = text::language_by_code(code);
  ASSERT_NE(language, nullptr) << code;
  text::set_language(*language);
}

RepositoryConfig added(std::string id, std::string name = "Community apps") {
  RepositoryConfig repository;
  // Uses id before the next line moves it away; with the two lines swapped the address would be
  // built from a moved-from string.
  repository.url = "https://apps.example/" + id + ".json";
  repository.id = std::move(id);
  // Both languages are filled in with different texts, so a test can tell which of the two a
  // language code picked.
  repository.name = {.en = std::move(name), .ar = "تطبيقات المجتمع"};
  repository.public_key = "key";
  return repository;
}

// Times before 1970 are where rounding matters. For -1 a division that truncates gives minute 0,
// the epoch itself, while floor gives minute -1, which is 23:59 of the day before. In the same way
// -61 lies in minute -2, 23:58.
TEST(RepositoryView, UtcMinuteTextCountsBackWithFloorDivisionAndNeverOverflows) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The rows also cover a leap day in a year divisible by 400, a year that needs a fifth digit,
  // and the years 0 and -1. The two limits fail if the calculation negates the seconds or adds an
  // offset before it divides, as both overflow there.
  const struct {
    std::int64_t seconds;
    std::string_view text;
  } cases[] = {
      {0, "1970-01-01 00:00 UTC"},
      {-1, "1969-12-31 23:59 UTC"},
      {-60, "1969-12-31 23:59 UTC"},
      {-61, "1969-12-31 23:58 UTC"},
      {-86'400, "1969-12-31 00:00 UTC"},
      {1'741'338'300, "2025-03-07 09:05 UTC"},
      {951'825'600, "2000-02-29 12:00 UTC"},
      {253'402'300'799, "9999-12-31 23:59 UTC"},
      {253'402'300'800, "10000-01-01 00:00 UTC"},
      {-62'167'219'200, "0000-01-01 00:00 UTC"},
      {-62'167'219'201, "-0001-12-31 23:59 UTC"},
      {kMax, "292277026596-12-04 15:30 UTC"},
      {kMin, "-292277022657-01-27 08:29 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(state::utc_minute_text(c.seconds), c.text) << c.seconds;
}

TEST(RepositoryView, StatusLabelsAreArabicForArabicCodesAndEnglishForEveryOther) {
  const struct {
    RepositoryStatus status;
    std::string_view english;
    std::string_view arabic;
  } cases[] = {
      {RepositoryStatus::Ok, "OK", "محدّث"},
      {RepositoryStatus::OfflineCached, "Offline (cached)", "غير متصل (نسخة محفوظة)"},
      {RepositoryStatus::SignatureInvalid, "Signature not valid", "التوقيع غير صالح"},
      {RepositoryStatus::Expired, "Expired", "منتهي الصلاحية"},
      {RepositoryStatus::Unsupported, "Not supported by this Vakro Launcher version",
       "غير مدعوم في هذا الإصدار من Vakro Launcher"},
      {RepositoryStatus::Offline, "Offline", "غير متصل"},
      {RepositoryStatus::Disabled, "Disabled", "معطّل"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state::repository_status_label(c.status, "ar"), c.arabic);
    // A code with its own translations elsewhere, such as "de" or "ja", still gets the English
    // status label; only "ar" picks the other column.
    for (const std::string_view code : {"en", "de", "ja", "zh-CN"}) {
      EXPECT_EQ(state::repository_status_label(c.status, code), c.english) << code;
    }
  }
}

// The line joins two independent parts, the refresh time and the status label, so the time is
// checked both unset and set.
TEST(RepositoryView, RefreshLineNameAndCount) {
  RepositoryConfig repository = added("one");
  repository.status = RepositoryStatus::Ok;
  EXPECT_EQ(state::repository_refresh_line(repository, "en"), "Never refreshed \u00B7 OK");
  // -1 is a real time one second before the epoch. It must not be taken as a mark for a list that
  // was never refreshed.
  repository.last_refresh = -1;
  repository.status = RepositoryStatus::Offline;
  EXPECT_EQ(state::repository_refresh_line(repository, "ar"), "1969-12-31 23:59 UTC \u00B7 غير متصل");
  EXPECT_EQ(state::repository_name(repository, "ar"), "تطبيقات المجتمع");
  EXPECT_EQ(state::repository_name(repository, "de"), "Community apps");
  // The text has no singular form, so one app also reads "apps".
  EXPECT_EQ(state::repository_app_count(1), "1 apps");
  // This is the largest 64-bit unsigned value; going through a signed type on the way to text
  // would turn it into -1.
  EXPECT_EQ(state::repository_app_count(18'446'744'073'709'551'615u), "18446744073709551615 apps");
}

// Place 0 belongs to the core entry, which shapes the buttons of its neighbour: the entry at index
// 1 cannot go up, because that would put it in place 0.
TEST(RepositoryView, ControlsKeepTheCoreEntryFirstAndFixed) {
  RepositoryConfig core = settings::builtin_repository();
  const RepositoryConfig other = added("one");
  using Controls = state::RepositoryControls;
  // The rows hold references, so core and other have to outlive the table. Index 1 of 3 may go
  // down because index 2 exists; index 1 of 2 is first and last of the added ones at once and can
  // only be toggled or removed.
  const struct {
    const RepositoryConfig& repository;
    std::size_t index;
    std::size_t length;
    Controls expected;
  } cases[] = {
      {core, 0, 3, {}},
      {other, 1, 3, {.toggle = true, .up = false, .down = true, .remove = true}},
      {other, 1, 2, {.toggle = true, .up = false, .down = false, .remove = true}},
      {other, 2, 3, {.toggle = true, .up = true, .down = false, .remove = true}},
      {other, 2, 4, {.toggle = true, .up = true, .down = true, .remove = true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state::repository_controls(c.repository, c.index, c.length), c.expected)
        << c.index << " of " << c.length;
  }
}

// A frame can carry one removal and one move together, and the order in which they are applied
// decides the result. An index outside the list drops that edit without touching the other.
TEST(RepositoryView, EditsRemoveFirstThenMoveAndIgnoreWhatFallsOutside) {
  using Move = std::optional<std::pair<std::size_t, std::size_t>>;
  using Removal = std::optional<std::size_t>;
  // In "both", removing index 1 leaves vakro, b, c, and moving 1 to 2 then gives vakro, c, b.
  // Moving first would end in vakro, a, c. In "move now outside" index 3 was valid before the
  // removal but not in the three entries left, so only the removal counts.
  const struct {
    std::string_view name;
    Move move;
    Removal removal;
    std::vector<std::string> ids;
  } cases[] = {
      {"nothing", {}, {}, {"vakro", "a", "b", "c"}},
      {"move down", Move{{1, 2}}, {}, {"vakro", "b", "a", "c"}},
      {"removal", {}, 2, {"vakro", "a", "c"}},
      // The move's indices are read after the removal shifted the list.
      {"both", Move{{1, 2}}, 1, {"vakro", "c", "b"}},
      {"move now outside", Move{{2, 3}}, 1, {"vakro", "b", "c"}},
      {"removal outside", {}, 4, {"vakro", "a", "b", "c"}},
      {"never into the first place", Move{{1, 0}}, {}, {"vakro", "a", "b", "c"}},
      {"never out of it", Move{{0, 1}}, {}, {"vakro", "a", "b", "c"}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, since the edits change the list in place.
    std::vector<RepositoryConfig> list{settings::builtin_repository(), added("a"), added("b"), added("c")};
    state::apply_repository_edits(list, {.move = c.move, .removal = c.removal});
    std::vector<std::string> ids;
    for (const RepositoryConfig& repository : list) ids.push_back(repository.id);
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

// Only a word wider than the given width is broken, and line breaks are the only thing added. A
// text of short words comes back unchanged even when the whole of it is wider than the width.
TEST(RepositoryView, LongWordsBreakAfterAddressPunctuationOrAnywhere) {
  // Ten points a byte.
  const auto measure = [](std::string_view piece) { return 10.0f * static_cast<float>(piece.size()); };
  const struct {
    std::string_view text;
    float width;
    std::string_view broken;
  } cases[] = {
      {"short words stay as they are", 60, "short words stay as they are"},
      {"https://apps.example/a.json", 100, "https://\napps.\nexample/a.\njson"},
      {"abcdefghij", 30, "abc\ndef\nghi\nj"},
      // What follows the break character still overflows: it breaks again.
      {"aaaa/bbbbbbbbbb", 50, "aaaa/\nbbbbb\nbbbbb"},
      {"ab/cdefghij", 50, "ab/\ncdefg\nhij"},
      {"one abcdefgh two", 40, "one abcd\nefgh two"},
      {"x", 1, "x"},
      {"", 10, ""},
      // A code point is never split, however narrow the width.
      {"ééé", 15, "é\né\né"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(state::break_long_words(c.text, c.width, measure), c.broken) << c.text;
}

constexpr float kRepositoriesColumnWidth = 420;

// A window state whose repositories the list draws, one group per entry in
// its own id scope, the frame's edits applied after the last.
class RepositoryListTest : public ::testing::Test {
 public:
  // The tests count on this order: index 0 is the core entry, 1 is "one" and 2 is "two". Records
  // of a repeated label are read with the same indices.
  RepositoryListTest() { repositories() = {settings::builtin_repository(), added("one"), added("two")}; }

  // Returns the settings' own list, so what a test changes here is what the next frame draws and
  // what the next poll sees.
  std::vector<RepositoryConfig>& repositories() { return state.app.settings.vakro.repositories; }
  std::function<void(Ui&)> draw() {
    return [this](Ui& root) {
      std::vector<RepositoryConfig>& live = repositories();
      // Done before the copy is taken, so that an index into the snapshot means the same entry in
      // the live list.
      settings::ensure_core_repository(live);
      // The loop runs over a copy, so a group that changes the live list in mid-frame cannot alter
      // the length or the entries still to be drawn.
      const std::vector<RepositoryConfig> snapshot = state::clone_repository_configs(live);
      // Shared by all groups of the frame. They note a move or a removal here instead of carrying
      // it out, which keeps the indices of the later groups valid.
      state::RepositoryEdits edits;
      const state::ViewContext world = driver.world();
      Ui column = content_column(root, kRepositoriesColumnWidth, world.right_to_left, "list");
      for (std::size_t i = 0; i < snapshot.size(); ++i) {
        // The scope is keyed by the repository's id and not its index, so widget ids follow an
        // entry when it changes place.
        Ui entry = column.child(column.available_rect(), Direction::TopDown, snapshot[i].id);
        entry.set_clip_rect(column.clip_rect());
        repository_group(entry, {.world = world,
                                 .repository = snapshot[i],
                                 .live = live,
                                 .index = i,
                                 .length = snapshot.size(),
                                 .edits = edits});
        // The next round asks the column for its available rectangle, so this entry's space has to
        // be taken first or the groups would overlap.
        reserve_column(column, entry);
      }
      state::apply_repository_edits(live, edits);
      reserve_column(root, column);
    };
  }
  // Two frames, so that the records a test reads come from a frame that already had one before it.
  void settle() {
    driver.run(draw());
    driver.run(draw());
  }
  // The requests of the polls so far.
  std::size_t list_requests() const { return state.host->sent<requests::SetRepositories>().size(); }

  // The member shares its name with the namespace. Inside the class state::name still finds the
  // namespace, because a name in front of :: is looked up only among namespaces and types.
  StateFixture state;
  LibraryDriver driver;
};

TEST_F(RepositoryListTest, TheCoreGroupShowsItsMarkerAndNoControlTakesInput) {
  settle();
  ASSERT_TRUE(driver.record("Core"));
  ASSERT_TRUE(driver.record("Vakro repository"));
  // Picked by type, because the text beside each mark carries the label "Enabled" as well and
  // would double the count.
  const auto toggles = driver.records(WidgetType::CheckBox);
  ASSERT_EQ(toggles.size(), 3u);
  EXPECT_EQ(toggles[0].label, "Enabled");
  EXPECT_FALSE(toggles[0].enabled);
  // Compared as an optional, so a mark that reports no selection at all fails just like one that
  // is off.
  EXPECT_EQ(toggles[0].selected, std::optional<bool>(true));
  EXPECT_EQ(toggles[0].value, "checked");
  EXPECT_TRUE(toggles[1].enabled);

  const auto up = driver.records("Move repository up");
  const auto down = driver.records("Move repository down");
  const auto remove = driver.records("Remove");
  ASSERT_EQ(up.size(), 3u);
  ASSERT_EQ(down.size(), 3u);
  ASSERT_EQ(remove.size(), 3u);
  // Core; the first added one cannot pass the core entry; the last has nothing below.
  EXPECT_EQ((std::vector<bool>{up[0].enabled, up[1].enabled, up[2].enabled}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ((std::vector<bool>{down[0].enabled, down[1].enabled, down[2].enabled}),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ((std::vector<bool>{remove[0].enabled, remove[1].enabled, remove[2].enabled}),
            (std::vector<bool>{false, true, true}));
  EXPECT_EQ(driver.records("Never refreshed \u00B7 Offline").size(), 3u);
  EXPECT_EQ(driver.records("0 apps").size(), 3u);
  EXPECT_TRUE(driver.record("https://apps.example/one.json"));

  // Clicking the greyed controls edits nothing.
  const std::vector<RepositoryConfig> before = repositories();
  // The rectangles were recorded before the first click. They remain usable for the next ones
  // because a click without effect moves nothing.
  driver.click(toggles[0].rect.center(), draw());
  driver.click(up[0].rect.center(), draw());
  driver.click(remove[0].rect.center(), draw());
  EXPECT_EQ(repositories(), before);
}

// The two added entries differ on purpose: one has a status but no time, the other a time and
// conflicts. Each part of a group must therefore appear without the others.
TEST_F(RepositoryListTest, ShowsRefreshTimeStatusCountAndConflicts) {
  repositories()[1].status = RepositoryStatus::Ok;
  repositories()[1].product_count = 1;
  repositories()[2].last_refresh = -1;
  repositories()[2].status = RepositoryStatus::SignatureInvalid;
  repositories()[2].conflicts = {"Vezuzorari", "Dadeza"};
  settle();
  EXPECT_TRUE(driver.record("Never refreshed \u00B7 OK"));
  EXPECT_TRUE(driver.record("1 apps"));
  EXPECT_TRUE(driver.record("1969-12-31 23:59 UTC \u00B7 Signature not valid"));
  EXPECT_TRUE(driver.record("Product conflicts — an earlier repository takes priority:"));
  EXPECT_TRUE(driver.record("Vezuzorari, Dadeza"));
  // Only the entry with conflicts draws the heading; the other two leave it out instead of showing
  // it over an empty list.
  EXPECT_EQ(driver.records("Product conflicts — an earlier repository takes priority:").size(), 1u);
}

TEST_F(RepositoryListTest, LongNamesAndAddressesWrapInsideTheColumn) {
  repositories()[1].name.en = std::string(300, 'N');
  repositories()[2].name.en = "A repository with a very long name that goes on and on across the column";
  repositories()[1].url = "https://apps.example/" + std::string(200, 'u') + "/list.json";
  settle();
  // The first record stands for the column's left edge; the right limit is this edge plus the
  // column width, with half a point for rounding.
  const float left = driver.gui().accessibility().front().rect.min.x;
  std::size_t labels = 0;
  for (const WidgetRecord& record : driver.gui().accessibility()) {
    EXPECT_LE(record.rect.max.x, left + kRepositoriesColumnWidth + 0.5f) << record.label;
    // A run of four letters is enough to find the label, even if line breaks were put into the
    // long word. The name made of ordinary words is not counted here; it only has to keep within
    // the width.
    if (record.label.find("NNNN") != std::string::npos || record.label.find("uuuu") != std::string::npos) {
      EXPECT_GT(record.rect.height(), 40) << "not wrapped: " << record.label.substr(0, 40);
      ++labels;
    }
  }
  // Without this count the height checks would pass unnoticed if neither long label had been
  // found.
  EXPECT_EQ(labels, 2u);
}

TEST_F(RepositoryListTest, ArabicInterfaceReadsRightToLeftWithArabicLabels) {
  use_repositories_language("ar");
  settle();
  EXPECT_TRUE(driver.record("مستودع Vakro"));
  // Both added entries share the same Arabic name, hence two.
  EXPECT_EQ(driver.records("تطبيقات المجتمع").size(), 2u);
  EXPECT_EQ(driver.records(std::string(text::tr("Never refreshed")) + " \u00B7 غير متصل").size(), 3u);
  // Rows end at the column's right edge.
  const auto remove = driver.records(text::tr("Remove"));
  ASSERT_EQ(remove.size(), 3u);
  const auto checks = driver.records(WidgetType::CheckBox);
  ASSERT_EQ(checks.size(), 3u);
  // Read from right to left a row starts with the mark, so Remove lies wholly to the left of it.
  EXPECT_GT(checks[1].rect.min.x, remove[1].rect.max.x);
}

TEST_F(RepositoryListTest, OtherLanguagesTranslateTheTextsButKeepEnglishStatusLabels) {
  for (const std::string_view code : {"de", "ja"}) {
    use_repositories_language(code);
    settle();
    const std::string line = std::string(text::tr("Never refreshed")) + " \u00B7 Offline";
    EXPECT_EQ(driver.records(line).size(), 3u) << code;
    // Makes sure that the language has its own text. With the English one returned, the line above
    // would match without any translation at work.
    EXPECT_NE(text::tr("Never refreshed"), "Never refreshed") << code;
  }
}

// Every edit reaches the backend as one list request at the next poll;
// a refresh that changes only what the list shows sends none.
TEST_F(RepositoryListTest, EachEditSendsTheListOnceAtTheNextPoll) {
  // The first poll sends the starting list. It is the one request from which the cumulative counts
  // below go on.
  state.poll();
  settle();
  ASSERT_EQ(list_requests(), 1u);

  // Clicks the widget at index which among those with the label. The type is needed where a mark
  // and its text share one, as with "Enabled".
  const auto act = [&](std::string_view label, std::size_t which, std::optional<WidgetType> type = {}) {
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& record : driver.records(label)) {
      if (!type || record.type == *type) found.push_back(record);
    }
    ASSERT_GT(found.size(), which) << label;
    // The records in found are copies, so they survive the frames that the click draws.
    driver.click(found[which].rect.center(), draw());
    // One more frame shows the edited list, so the next call finds its widgets at their new
    // places.
    driver.run(draw());
  };

  act("Enabled", 1, WidgetType::CheckBox);
  EXPECT_FALSE(repositories()[1].enabled);
  EXPECT_EQ(list_requests(), 1u);  // nothing until the poll
  state.poll();
  // The second poll must find nothing left to send; an edit that stayed marked as pending would
  // raise the count to 3.
  state.poll();
  EXPECT_EQ(list_requests(), 2u);
  EXPECT_FALSE(state.host->sent<requests::SetRepositories>().back().repositories[1].enabled);

  act("Move repository down", 1);
  ASSERT_EQ(repositories()[1].id, "two");
  state.poll();
  EXPECT_EQ(list_requests(), 3u);

  // After the move the order is core, "two", "one", so index 2 removes "one".
  act("Remove", 2);
  ASSERT_EQ(repositories().size(), 2u);
  EXPECT_EQ(repositories()[1].id, "two");
  state.poll();
  state.poll();
  EXPECT_EQ(list_requests(), 4u);
  EXPECT_EQ(state.host->sent<requests::SetRepositories>().back().repositories.size(), 2u);

  // These three fields only describe the last refresh. If they took part in deciding whether the
  // list changed, each refresh would send it again.
  repositories()[1].status = RepositoryStatus::Ok;
  repositories()[1].product_count = 3;
  repositories()[1].last_refresh = 1'741'338'300;
  settle();
  state.poll();
  EXPECT_EQ(list_requests(), 4u);
  EXPECT_TRUE(driver.record("2025-03-07 09:05 UTC \u00B7 OK"));
}

// The mark alone toggles; the text beside it is a plain label.
TEST_F(RepositoryListTest, OnlyTheMarkTogglesAndKeysWorkOnIt) {
  settle();
  const auto labels = driver.records("Enabled");
  std::vector<WidgetRecord> texts;
  for (const WidgetRecord& record : labels) {
    if (record.type == WidgetType::Label) texts.push_back(record);
  }
  ASSERT_EQ(texts.size(), 3u);
  // Clicks the text of the first added entry, whose mark could be toggled, so a click that leaked
  // through would show.
  driver.click(texts[1].rect.center(), draw());
  EXPECT_TRUE(repositories()[1].enabled);

  // Focus the mark with Tab presses and toggle it with Space.
  bool toggled = false;
  // The number of Tab presses before the mark is left open; the limit only ends the loop if the
  // focus never arrives.
  for (int tab = 0; tab < 12 && !toggled; ++tab) {
    driver.press(keys::kTab, draw());
    for (const WidgetRecord& record : driver.records(WidgetType::CheckBox)) {
      if (record.focused && record.enabled) {
        driver.press(keys::kSpace, draw());
        toggled = true;
        // The press has drawn new frames, so the records in this loop are out of date. Going on
        // could also press Space again and undo the toggle.
        break;
      }
    }
  }
  ASSERT_TRUE(toggled);
  EXPECT_FALSE(repositories()[1].enabled);
}

}  // namespace
}  // namespace vakro::ui::dialogs
