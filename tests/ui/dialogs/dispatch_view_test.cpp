// The presenters behind the dialog dispatcher: which window each dialog
// lives in, which feed alert shows, and what the removal confirmation says
// and sends.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/state_fakes.h"
#include "ui/state/dialog_view.h"
#include "ui/state/dialogs_click.h"
#include "ui/state/feed_alert_view.h"
#include "ui/state/uninstall_view.h"

namespace vakro::ui::state {
namespace {

using namespace testing;

// The set keeps one copy of equal keys, so it ends up as large as the list only if no two dialogs
// share a key. The list pairs the same payload under different words, and different payloads under
// the same word, so a key that ignores either half fails.
TEST(DialogWindowKeyTest, EachWordAndPayloadGetsItsOwnWindow) {
  const std::vector<OpenDialog> dialogs{
      dialogs::Notes{"daduded"},
      dialogs::Notes{"other"},
      dialogs::Uninstall{"daduded"},
      dialogs::Uninstall{"other"},
      dialogs::Settings{},
      dialogs::About{},
      dialogs::LauncherUpdate{release_of("0.5.0")},
      dialogs::LauncherUpdate{release_of("0.6.0")},
      // A payload that spells another dialog's word must not meet its key.
      dialogs::Notes{""},
      dialogs::Uninstall{"notes"},
  };
  std::set<std::string> keys;
  for (const OpenDialog& dialog : dialogs) {
    // The key has to follow from the dialog's value alone. A copy sits at another address, so a
    // key built from identity would differ here and the window would change between frames.
    EXPECT_EQ(dialog_window_key(dialog), dialog_window_key(OpenDialog(dialog)));
    keys.insert(dialog_window_key(dialog));
  }
  EXPECT_EQ(keys.size(), dialogs.size());
  // Notes and Uninstall in the list carry the same "daduded", so this fails if an alert's key were
  // its text without a mark of its own kind.
  EXPECT_FALSE(keys.contains(feed_alert_window_key("daduded")));
  EXPECT_NE(feed_alert_window_key("alert::A"), feed_alert_window_key("alert::B"));

  EXPECT_EQ(dialog_word(dialogs::About{}), "vakro-about");
  EXPECT_EQ(dialog_word(dialogs::LauncherUpdate{}), "launcher-update");
  // A release made from "0.5.0" gives the payload "v0.5.0", which is what separates the windows of
  // two offered versions. Settings has no payload and yields an empty one.
  EXPECT_EQ(dialog_payload(dialogs::LauncherUpdate{release_of("0.5.0")}), "v0.5.0");
  EXPECT_EQ(dialog_payload(dialogs::Settings{}), "");
}

// Each alert gets the same title, so only the key can tell two of them apart in the tests below.
Notice alert(std::string key) {
  Notice notice;
  notice.key = std::move(key);
  notice.title = "T";
  return notice;
}

struct AlertCase {
  const char* name;
  std::vector<std::string> keys;
  std::set<std::string> dismissed;
  // Index into `keys` of the alert expected to show; empty when none should.
  std::optional<std::size_t> shown;
};

class FirstAlertTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(FirstAlertTest, FirstUndismissedInListOrder) {
  const AlertCase& c = GetParam();
  std::vector<Notice> alerts;
  for (const std::string& key : c.keys) alerts.push_back(alert(key));
  const Notice* found = first_undismissed_alert(alerts, c.dismissed);
  if (!c.shown) {
    EXPECT_EQ(found, nullptr);
  } else {
    // Addresses are compared, not contents: the result must point into the list that was passed
    // in. That list therefore has to stay alive and unchanged for as long as the pointer is used.
    EXPECT_EQ(found, &alerts.at(*c.shown));
  }
}

// In "FirstDismissed" the search passes over index 0, whose key is in the set, and stops at 1.
// "AllDismissed" runs off the end and gives null, the same answer as an empty list.
INSTANTIATE_TEST_SUITE_P(
    Lists, FirstAlertTest,
    ::testing::Values(
        AlertCase{"Empty", {}, {}, std::nullopt}, AlertCase{"FirstOfTwo", {"alert:1:A", "alert:2:B"}, {}, 0},
        AlertCase{"FirstDismissed", {"alert:1:A", "alert:2:B"}, {"alert:1:A"}, 1},
        AlertCase{"AllDismissed", {"alert:1:A", "alert:2:B"}, {"alert:2:B", "alert:1:A"}, std::nullopt},
        // The same title published again has another key and shows again.
        AlertCase{"RepublishedTitle", {"alert:1:A", "alert:9:A"}, {"alert:1:A"}, 1},
        // Keys compare exactly: no trimming, no case folding.
        AlertCase{"ExactComparison", {"alert:1:A"}, {"alert:1:A ", "ALERT:1:A"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The open button's label and its link come together: both are empty without a link and both are
// set with one, while the OK button has its text regardless.
TEST(FeedAlertButtonsTest, OpenLinkOnlyWithALink) {
  const FeedAlertButtons plain = feed_alert_buttons_view(std::nullopt);
  EXPECT_EQ(plain.ok, "OK");
  EXPECT_FALSE(plain.open.has_value());
  EXPECT_FALSE(plain.link.has_value());
  const FeedAlertButtons linked = feed_alert_buttons_view(std::string("https://example.org/a"));
  // Comparing an optional with a plain value fails when the optional is empty, so no separate
  // check for a value is needed.
  EXPECT_EQ(linked.open, "Open link");
  EXPECT_EQ(linked.link, "https://example.org/a");
}

// The expected sentences are spelled out here instead of being taken from the presenter, so a
// change of wording has to be made in both places.
constexpr std::string_view kRemoved = "The app will be removed. Your documents and settings stay.";
constexpr std::string_view kTrash = "The app will be moved to the Trash. Your documents and settings stay.";
constexpr std::string_view kWindows =
    "Windows will remove it like any installed program. Your documents and settings stay.";
constexpr std::string_view kPackages =
    "Your system's package manager will remove it, and may ask for your password. Your documents and "
    "settings "
    "stay.";

struct OriginCase {
  // Held as a plain number so that the table can walk the origins by value; the test casts it to
  // the enum.
  std::optional<int> origin;  // none: no installed record
  std::string_view sentence;
};

class UninstallSentenceTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(UninstallSentenceTest, SentenceFollowsHowTheCopyWasInstalled) {
  const OriginCase& c = GetParam();
  std::optional<backend::DetectedInstall> installed;
  if (c.origin) {
    installed = installed_at("1.0.0");
    // Replaces whatever source `installed_at` filled in. Since the cast goes by number, giving an
    // `InstallOrigin` another value changes which row of the table it meets.
    installed->source = static_cast<backend::InstallOrigin>(*c.origin);
  }
  EXPECT_EQ(uninstall_sentence(installed), c.sentence);
}

// Origins 1 and 2 each have a sentence of their own and 3 to 5 share the package manager's. The
// rest, 0 and 6 to 8, get the same general sentence as an app with no record.
INSTANTIATE_TEST_SUITE_P(Origins, UninstallSentenceTest,
                         ::testing::Values(OriginCase{std::nullopt, kRemoved}, OriginCase{0, kRemoved},
                                           OriginCase{1, kTrash}, OriginCase{2, kWindows},
                                           OriginCase{3, kPackages}, OriginCase{4, kPackages},
                                           OriginCase{5, kPackages}, OriginCase{6, kRemoved},
                                           OriginCase{7, kRemoved}, OriginCase{8, kRemoved}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants them unique, hence "Origin3" and "NoRecord" without a
                           // space.
                           return info.param.origin ? "Origin" + std::to_string(*info.param.origin)
                                                    : std::string("NoRecord");
                         });

TEST(UninstallViewTest, NamesTheAppAndSendsOneUninstallForIt) {
  StateFixture state;
  AppRow* row = state.app.find_row("daduded");
  ASSERT_NE(row, nullptr);
  row->installed = installed_at("1.0.0");
  row->installed->source = backend::InstallOrigin::WindowsInstaller;
  const std::optional<UninstallView> view = uninstall_view(state.app, "daduded");
  ASSERT_TRUE(view.has_value());
  // The title shows the app's display name, while the request below carries its id, "daduded".
  EXPECT_EQ(view->title, "Uninstall Vakro Photo?");
  EXPECT_EQ(view->sentence, kWindows);
  EXPECT_EQ(view->request, backend::Request(requests::Uninstall{"daduded"}));
  // An id with no row gives no view at all, so a caller has to check before it draws or applies a
  // click.
  EXPECT_FALSE(uninstall_view(state.app, "no-such-app").has_value());
}

// Only "Uninstall" sends; the dispatcher closes on either.
TEST(UninstallViewTest, EachClickDoesItsOwnThing) {
  struct Case {
    UninstallClick click;
    std::vector<backend::Request> sent;
  };
  for (const Case& c : {Case{UninstallClick::Uninstall, {requests::Uninstall{"daduded"}}},
                        Case{UninstallClick::Cancel, {}}}) {
    SCOPED_TRACE(static_cast<int>(c.click));
    // Each case starts from a new state, so the transcript holds only what this one click sent.
    StateFixture state;
    state.app.find_row("daduded")->installed = installed_at("1.0.0");
    const std::optional<UninstallView> view = uninstall_view(state.app, "daduded");
    ASSERT_TRUE(view.has_value());
    apply_uninstall_click(current_view(), state.app, *view, c.click);
    EXPECT_EQ(state.host->transcript, c.sent);
    // No dialog was open to begin with, so this shows that neither answer opens one. Closing is
    // covered by the dispatcher's test below.
    EXPECT_FALSE(state.app.open_dialog);
  }
}

// What the dispatcher returned, carried out: each part does its one thing,
// and a dialog that closed takes with it any dialog its content stored.
TEST(DialogsClickTest, EachPartDoesItsOwnThing) {
  const auto about = [] {
    SettingsClick settings;
    settings.about = true;
    return settings;
  };
  struct Case {
    std::string_view name;
    std::optional<OpenDialog> open;
    DialogsClick click;
    std::optional<std::string_view> open_after;  // the word of the dialog left open
    // Keys this click should add to those the fixture already had, not the whole expected set.
    std::set<std::string> dismissed;
    std::vector<backend::Request> sent;
  };
  // A click holds the key of a dismissed alert, the answer from the dialog's content, and whether
  // the dialog closed. In "about stored as the settings close" the content puts About in place of
  // Settings and the close then clears it, so nothing is left open; closing first would leave
  // About behind. The uninstall row has blank texts because only its request matters for sending.
  const std::vector<Case> table{
      {"nothing", dialogs::Settings{}, DialogsClick{}, "settings", {}, {}},
      {"alert dismissed", std::nullopt, DialogsClick{"feed:one", {}, false}, std::nullopt, {"feed:one"}, {}},
      {"closed", dialogs::Notes{"daduded"}, DialogsClick{std::nullopt, {}, true}, std::nullopt, {}, {}},
      {"settings open the about page",
       dialogs::Settings{},
       DialogsClick{std::nullopt, about(), false},
       "vakro-about",
       {},
       {}},
      {"about stored as the settings close",
       dialogs::Settings{},
       DialogsClick{std::nullopt, about(), true},
       std::nullopt,
       {},
       {}},
      {"uninstall confirmed",
       dialogs::Uninstall{"daduded"},
       DialogsClick{std::nullopt,
                    UninstallAnswer{UninstallView{"", "", "", requests::Uninstall{"daduded"}},
                                    UninstallClick::Uninstall},
                    true},
       std::nullopt,
       {},
       {requests::Uninstall{"daduded"}}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    StateFixture state;
    state.app.open_dialog = c.open;
    // Taken before the click, so the comparison below also notices a key that was lost, not just
    // one that was added.
    const std::set<std::string> before = state.app.settings.dismissed_notices;
    apply_dialogs_click(feed_view(), state.app, state.context, state.shell, c.click);
    if (c.open_after) {
      ASSERT_TRUE(state.app.open_dialog);
      EXPECT_EQ(dialog_word(*state.app.open_dialog), *c.open_after);
    } else {
      EXPECT_FALSE(state.app.open_dialog);
    }
    std::set<std::string> dismissed = before;
    dismissed.insert(c.dismissed.begin(), c.dismissed.end());
    EXPECT_EQ(state.app.settings.dismissed_notices, dismissed);
    EXPECT_EQ(state.host->transcript, c.sent);
  }
}

}  // namespace
}  // namespace vakro::ui::state
