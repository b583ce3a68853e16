// The banners: their texts and sizes, the requests and window-state
// changes of their buttons (pointer and keyboard), the announcements'
// selection and dismissal, and where links go.
#include "ui/frame/banners.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "catalog/launcher_identity.h"
#include "catalog/va_version.h"
#include "support/state_fakes.h"
#include "text/language.h"
#include "ui/frame/notice_and_banner_fixture.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui::frame {
namespace {

using state::Notice;
using state::testing::current_view;
using state::testing::release_of;
using state::testing::StateFixture;
namespace progress = backend::progress;
namespace requests = backend::requests;

// Drives the launcher's banners without a real window and compares widget records, rectangles and
// host requests with fixed expectations. The plain tests first pin the pure helpers that make
// texts, colours and addresses. The fixture tests then run a draw lambda pass by pass. Most of
// those lambdas hand the click a banner returns to the state layer, which changes the app or sends
// a request. App state, the request transcript and the opened addresses outlive a pass, so the
// order of clicks, clears and redraws within a test matters.
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// The unit is chosen from the raw byte count, before rounding: one byte short of a mebibyte still
// reads "1024 KB", not "1 MB". Anything under a kibibyte, zero included, is shown as "1 KB", and
// gigabytes alone carry a decimal.
TEST(LauncherSizeText, CountsIn1024sWithTheUnitsOwnPrecision) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases{
      {0, "1 KB"},
      {512, "1 KB"},
      {300 * 1024, "300 KB"},
      {kMiB - 1, "1024 KB"},
      {kMiB, "1 MB"},
      {5 * kMiB, "5 MB"},
      {kGiB - kMiB, "1023 MB"},
      {kGiB, "1.0 GB"},
      {3 * kGiB, "3.0 GB"},
      {5 * kGiB / 2, "2.5 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(launcher_size_text(bytes), text) << bytes;
}

// The middle value is the fraction done, and nullopt means that no fraction is known. The last
// flag is true for Waiting alone, the stage in which the drawn banner offers "Cancel update".
TEST(LauncherProgressView, NamesEachStage) {
  using View = LauncherProgressView;
  // 5 MiB of 2.5 GiB is 5 of 2560 MiB, hence 5/2560. A total of zero gives no fraction, which
  // avoids a division by zero, and Reconnecting drops the fraction although it carries two counts.
  // Removing shares the text of Installing.
  const std::vector<std::pair<state::InstallProgress, View>> cases{
      {progress::Downloading{5 * kMiB, 5 * kGiB / 2}, {"Downloading 5 MB of 2.5 GB", 5.0f / 2560.0f, false}},
      {progress::Downloading{512, 300 * 1024}, {"Downloading 1 KB of 300 KB", 512.0f / (300 * 1024), false}},
      {progress::Downloading{5, 0}, {"Downloading…", std::nullopt, false}},
      {progress::Reconnecting{5, 10}, {"Downloading…", std::nullopt, false}},
      {progress::Verifying{}, {"Verifying…", std::nullopt, false}},
      {progress::Waiting{}, {"Waiting for other installs…", std::nullopt, true}},
      {progress::Installing{}, {"Installing, then restarting…", std::nullopt, false}},
      {progress::Removing{}, {"Installing, then restarting…", std::nullopt, false}},
      {progress::AwaitingApproval{backend::ElevationReason::RemoveAllUsersCopy},
       {"Approve removing the old copy for all users…", std::nullopt, false}},
      {progress::AwaitingApproval{backend::ElevationReason::AllUsersInstall},
       {"Waiting for administrator approval…", std::nullopt, false}},
  };
  for (const auto& [job, view] : cases) EXPECT_EQ(launcher_progress_view(job), view) << view.text;
}

// Without a target tag the title falls back to the launcher's name. The code keeps its sign, so -1
// must not turn into a large unsigned number, and without a code the whole parenthesis goes.
TEST(SelfUpdateFailureTitle, NamesTheTargetAndTheSignedCode) {
  using Report = backend::events::SelfUpdateFailed;
  EXPECT_EQ(self_update_failure_title(Report{"x", std::nullopt, std::nullopt, -1}),
            "Update to Vakro Launcher failed (Windows Installer code -1)");
  EXPECT_EQ(self_update_failure_title(Report{"x", "v0.5.0", std::nullopt, 1603}),
            "Update to v0.5.0 failed (Windows Installer code 1603)");
  EXPECT_EQ(self_update_failure_title(Report{"x", "v0.5.0", std::nullopt, std::nullopt}),
            "Update to v0.5.0 failed");
}

// The colour channels are scaled together with alpha, then rounded. At a tenth, 200, 100, 51 and
// 255 become 20, 10, 5 and 26. The stroke takes six tenths, so 51 gives 30.6 and rounds to 31. The
// light theme's fill is weaker, at seven hundredths: 255 gives 17.85, so 18.
TEST(TintedBannerFrame, IsThePremultipliedTintWithItsStroke) {
  const Colour c{200, 100, 51, 255};
  const Frame dark = tinted_banner_frame(c, true);
  EXPECT_EQ(dark.fill, (Colour{20, 10, 5, 26}));
  EXPECT_EQ(dark.stroke.colour, (Colour{120, 60, 31, 153}));
  EXPECT_EQ(dark.stroke.width, 1.0f);
  EXPECT_EQ(tinted_banner_frame(c, false).fill, (Colour{14, 7, 4, 18}));
  EXPECT_EQ(dark.inner_margin, (Margin{16, 16, 10, 10}));
}

// The launcher's name is cut from the front of the release title. If what remains is just the
// version, or the title is empty, the version is shown in build form: the last part 120 splits
// into 1 and r20. The old version on the left passes through as given.
TEST(LauncherVersionChangeText, ShowsTheTitleOrTheBuildFormOfTheVersion) {
  catalog::Release named = release_of("0.5.0");
  named.name = "Vakro Launcher Spring Update";
  EXPECT_EQ(launcher_version_change_text(current_view(), "0.4.1 r10", named),
            "0.4.1 r10 \u2192 Spring Update");
  catalog::Release plain = release_of("0.5.120");
  plain.name = "Vakro Launcher 0.5.120";
  EXPECT_EQ(launcher_version_change_text(current_view(), "0.4.1 r10", plain), "0.4.1 r10 \u2192 0.5.1 r20");
  plain.name.clear();
  EXPECT_EQ(launcher_version_change_text(current_view(), "0.4.1", plain), "0.4.1 \u2192 0.5.1 r20");
}

TEST(LauncherDownloadUrl, IsThisMachinesFileElseTheReleasePage) {
  StateFixture fixture;  // Windows x64
  catalog::Release release = release_of("0.5.0", 0);
  release.html_url = "https://vakro.example/releases/0.5.0";
  release.assets = {{"VakroLauncher-0.5.0-linux-x86_64.deb", 10, "https://vakro.example/l.deb", std::nullopt},
                    {"VakroLauncher-0.5.0-windows-x64.msi", 20, "https://vakro.example/w.msi", std::nullopt}};
  EXPECT_EQ(launcher_download_url(current_view(), fixture.app, release), "https://vakro.example/w.msi");
  // Removes the Windows asset, which is last in the list. The Linux package that stays must not be
  // offered to this machine, so the release page is used.
  release.assets.pop_back();
  EXPECT_EQ(launcher_download_url(current_view(), fixture.app, release),
            "https://vakro.example/releases/0.5.0");
}

// Keys, titles and bodies share one number from 1 to 5, so a test can tell from a drawn label
// which notice it came from. None has a link.
std::vector<Notice> five_notices() {
  std::vector<Notice> notices;
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    notices.push_back({std::nullopt, "key-" + n, "Title " + n, "Body " + n, std::nullopt});
  }
  return notices;
}

// Shared ground for the drawing tests: an app state with a recording host, and readers for what
// the last pass drew.
class BannerDrawing : public testing::HeadlessFixture {
 protected:
  // Keeps the labels in recorded order and picks them by the prefix that five_notices gives its
  // titles, so bodies and button texts stay out.
  std::vector<std::string> titles_drawn() const {
    std::vector<std::string> titles;
    for (const WidgetRecord& r : records(WidgetType::Label)) {
      if (r.label.starts_with("Title ")) titles.push_back(r.label);
    }
    return titles;
  }
  // Takes the addresses rather than peeking at them, so each call returns what was opened since
  // the previous one.
  std::vector<std::string> opened() { return context_->take_opened_urls(); }
  state::ViewContext world() const { return current_view(&kDarkPalette); }

  StateFixture fixture_;
};

TEST_F(BannerDrawing, ThreeAnnouncementsShowAndADismissalBringsTheFourth) {
  const std::vector<Notice> notices = five_notices();
  std::set<std::string> dismissed;
  // The selection is made anew in each pass from the dismissed set, and the banner's close button
  // writes into that same set. This loop is what lets the fourth notice move up.
  const auto draw = [&](Ui& root) {
    for (const Notice& notice : announcements_to_show(notices, dismissed)) {
      draw_notice_banner(root, world(), dismissed, notice, Colour::white(), Colour::white());
      root.add_space(8);
    }
  };
  run(draw);
  EXPECT_EQ(titles_drawn(), (std::vector<std::string>{"Title 1", "Title 2", "Title 3"}));
  // The banners stack without overlapping.
  EXPECT_LT(record("Body 1")->rect.max.y, record("Title 2")->rect.min.y);
  click("Dismiss", draw);  // the first banner's
  EXPECT_EQ(dismissed, (std::set<std::string>{"key-1"}));
  // A fresh pass is needed because the click is handled while a pass is already drawing its
  // selection. With key-1 in the set from the start, the first three left are 2, 3 and 4.
  run(draw);
  EXPECT_EQ(titles_drawn(), (std::vector<std::string>{"Title 2", "Title 3", "Title 4"}));
}

// Dismissal goes by key: notice 2 stays away although its title has changed. Five notices less two
// leaves three, in their original order, so notice 5 gets in.
TEST(AnnouncementsToShow, SkipsDismissedKeysWhateverTheirText) {
  std::vector<Notice> notices = five_notices();
  notices[1].title = "A new title";
  const std::vector<Notice> shown = announcements_to_show(notices, {"key-2", "key-4"});
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].key, "key-1");
  EXPECT_EQ(shown[1].key, "key-3");
  EXPECT_EQ(shown[2].key, "key-5");
  EXPECT_TRUE(announcements_to_show({}, {}).empty());
}

TEST_F(BannerDrawing, AnAnnouncementKeepsItsTextsPlainAndOpensOnlyWebAddresses) {
  // A vector, unlike a set, would show a key that was added twice, which the last check of this
  // test relies on.
  std::vector<std::string> dismissed;
  // Each link is paired with the addresses that a click on it should open. The script and file
  // schemes must open none.
  const std::vector<std::pair<std::string, std::vector<std::string>>> links{
      {"https://vakro.example/news", {"https://vakro.example/news"}},
      {"javascript:alert(1)", {}},
      {"file:///etc/passwd", {}},
  };
  for (const auto& [link, expected] : links) {
    SCOPED_TRACE(link);
    const Notice notice{std::nullopt, "k", "<b>{name}</b>", "[x](https://elsewhere.example)", link};
    const auto draw = [&](Ui& root) {
      draw_notice_banner(root, world(), dismissed, notice, Colour::white(), Colour::white());
    };
    run(draw);
    EXPECT_TRUE(record("<b>{name}</b>"));
    EXPECT_TRUE(record("[x](https://elsewhere.example)"));
    // The link is drawn for all three addresses, refused ones included. The scheme is therefore
    // judged at the click and not by leaving the link out.
    const auto learn_more = records(WidgetType::Link);
    ASSERT_EQ(learn_more.size(), 1u);
    click_at(learn_more.front().rect.center(), draw);
    EXPECT_EQ(opened(), expected);
    EXPECT_TRUE(dismissed.empty());
  }
  // The close button keeps the right end; a second dismissal adds nothing.
  const Notice notice{std::nullopt, "k", "Title", "Body", std::nullopt};
  // Draws the notice without asking announcements_to_show, so the banner is still there for a
  // second click after its key has been dismissed.
  const auto draw = [&](Ui& root) {
    draw_notice_banner(root, world(), dismissed, notice, Colour::white(), Colour::white());
  };
  run(draw);
  EXPECT_GT(record("Dismiss")->rect.min.x, record("Title")->rect.max.x);
  click("Dismiss", draw);
  click("Dismiss", draw);
  EXPECT_EQ(dismissed, (std::vector<std::string>{"k"}));
}

// Both buttons clear the stored failure, but just one of them talks to the host.
TEST_F(BannerDrawing, TheFailureBannerSendsTheInstallerOrIsDismissed) {
  // The message holds two languages around a slash, and the English view must show the first half
  // alone. The installer path is what the manual install sends on.
  backend::events::SelfUpdateFailed report{"Checksum mismatch / عدم تطابق", std::nullopt, "C:\\x\\setup.msi",
                                           -1};
  // Drawing only reports a click, and apply_banner_click carries it out. The tests of the update
  // banner keep the same two steps.
  const auto draw = [&](Ui& root) {
    if (const auto click = draw_self_update_failure_banner(root, world(), fixture_.app))
      state::apply_banner_click(world(), fixture_.app, *click);
  };
  fixture_.app.self_update_failure = report;
  run(draw);
  EXPECT_TRUE(record("Update to Vakro Launcher failed (Windows Installer code -1)"));
  EXPECT_TRUE(record("Checksum mismatch"));
  EXPECT_FALSE(record("عدم تطابق"));
  click("Install manually", draw);
  EXPECT_FALSE(fixture_.app.self_update_failure);
  EXPECT_EQ(fixture_.host->sent<requests::InstallManually>(),
            (std::vector<requests::InstallManually>{{"C:\\x\\setup.msi"}}));
  // With the failure cleared, the next pass must draw no banner, so the same installer cannot be
  // sent twice from it.
  run(draw);
  EXPECT_FALSE(record("Install manually"));

  fixture_.app.self_update_failure = report;
  run(draw);
  click("Dismiss", draw);
  EXPECT_FALSE(fixture_.app.self_update_failure);
  // The single entry is the earlier InstallManually request, so dismissing added nothing to the
  // transcript.
  EXPECT_EQ(fixture_.host->transcript.size(), 1u);
}

// Starts each test with an update on offer and two painters for it, the full banner and the
// compact one. Both painters read the app afresh in each pass and draw nothing once the offer is
// gone.
struct LauncherBanner : BannerDrawing {
  LauncherBanner() {
    update_.html_url = "https://vakro.example/releases/0.5.0";
    update_.assets = {
        {"VakroLauncher-0.5.0-windows-x64.msi", 20, "https://vakro.example/w.msi", std::nullopt}};
    fixture_.app.offer_launcher_update(catalog::current_brand().launcher, update_);
    draw_ = [this](Ui& root) {
      if (!fixture_.app.launcher_update) return;
      // A copy, because applying a dismissal empties launcher_update, and the banner's release
      // must not vanish while the pass still uses it.
      const catalog::Release copy = *fixture_.app.launcher_update;
      // Arabic's layout with the English texts, so the labels stay findable.
      const state::ViewContext shown = rtl_ ? state::testing::view_in(*text::language_by_code("ar"),
                                                                      catalog::current_brand(), &kDarkPalette)
                                            : world();
      if (const auto click = draw_launcher_update_banner(root, shown, fixture_.app, copy))
        state::apply_banner_click(shown, fixture_.app, *click);
    };
    compact_ = [this](Ui& root) {
      if (!fixture_.app.launcher_update) return;
      const catalog::Release copy = *fixture_.app.launcher_update;
      if (const auto click = draw_launcher_update_banner_compact(root, world(), fixture_.app, copy))
        state::apply_banner_click(world(), fixture_.app, *click);
    };
  }
  catalog::Release update_ = release_of("0.5.0", 0);
  // Read by the full painter at each pass, so a test can switch direction midway. The compact
  // painter ignores it.
  bool rtl_ = false;
  std::function<void(Ui&)> draw_;
  std::function<void(Ui&)> compact_;
};

TEST_F(LauncherBanner, OffersTheUpdateInEitherLayout) {
  for (const auto* layout : {&draw_, &compact_}) {
    SCOPED_TRACE(layout == &draw_ ? "full" : "compact");
    // Offered again for each layout, since the round before ends with a dismissal that clears the
    // offer.
    fixture_.app.offer_launcher_update(catalog::current_brand().launcher, update_);
    fixture_.app.can_self_update = true;
    run(*layout);
    run(*layout);
    click("Update and restart", *layout);
    EXPECT_EQ(fixture_.host->sent<requests::SelfUpdate>().size(), 1u);
    // Clearing keeps the count at one for the second layout, and lets the last check show that
    // Download, the release link and Dismiss send the host nothing.
    fixture_.host->transcript.clear();

    // Where the launcher cannot update itself, the download button takes the place of the update
    // button and opens this machine's own file.
    fixture_.app.can_self_update = false;
    run(*layout);
    EXPECT_FALSE(record("Update and restart"));
    click("Download", *layout);
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://vakro.example/w.msi"}));
    click("What's new", *layout);
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://vakro.example/releases/0.5.0"}));
    click("Dismiss", *layout);
    EXPECT_FALSE(fixture_.app.launcher_update);
    EXPECT_TRUE(fixture_.host->transcript.empty());
  }
}

// A running operation replaces the offer's buttons. While bytes are arriving there is no way to
// dismiss or cancel, and Waiting brings the cancel button back. The offer is never dismissed here,
// so both layouts can use the one made at construction.
TEST_F(LauncherBanner, ShowsTheRunningUpdateAndCancelsOnlyWhileItWaits) {
  for (const auto* layout : {&draw_, &compact_}) {
    SCOPED_TRACE(layout == &draw_ ? "full" : "compact");
    fixture_.app.launcher_operation = progress::Downloading{5 * kMiB, 5 * kGiB / 2};
    run(*layout);
    EXPECT_TRUE(record("Downloading 5 MB of 2.5 GB"));
    EXPECT_FALSE(record("Dismiss"));
    EXPECT_FALSE(record("Cancel update"));
    fixture_.app.launcher_operation = progress::Waiting{};
    run(*layout);
    click("Cancel update", *layout);
    EXPECT_EQ(fixture_.host->sent<requests::Cancel>(), (std::vector<requests::Cancel>{{"vezuzorari"}}));
    fixture_.host->transcript.clear();
  }
}

TEST_F(LauncherBanner, WorksByKeyboardAndRunsRightToLeftInArabic) {
  fixture_.app.can_self_update = true;
  run(draw_);
  // One Tab from no focus must land on the update button, so Enter starts the update without a
  // pointer.
  press_key(keys::kTab, draw_);
  press_key(keys::kEnter, draw_);
  EXPECT_EQ(fixture_.host->sent<requests::SelfUpdate>().size(), 1u);

  rtl_ = true;
  run(draw_);
  run(draw_);
  const auto update = record("Update and restart");
  const auto dismiss = record("Dismiss");
  const auto title = record("Vakro Launcher update");
  const auto pill = record("Update");
  // The expected text is built with the same function as the banner's, so this check is about
  // position and does not depend on the running version.
  const auto version = record(
      launcher_version_change_text(current_view(),
                                   catalog::display_version_with_build(catalog::kLauncherPackageVersion,
                                                                       catalog::launcher_build_version()),
                                   update_));
  ASSERT_TRUE(update && dismiss && title && pill && version);
  // Mirrored order: the update button lies to the right of Dismiss, and the pill, title and
  // version follow one another from right to left.
  EXPECT_GT(update->rect.min.x, dismiss->rect.max.x);
  EXPECT_GT(pill->rect.min.x, title->rect.max.x);
  EXPECT_GT(title->rect.min.x, version->rect.max.x);
}

TEST_F(BannerDrawing, TheUnsignedChannelBannerStatesTheBypass) {
  const auto draw = [this](Ui& root) { draw_unsigned_channel_banner(root, world()); };
  run(draw);
  const auto title = record("Unsigned test channel");
  const auto body =
      record("Signature checks are bypassed for local testing. Do not use this channel for normal installs.");
  ASSERT_TRUE(title && body);
  // The title must end above the body, with less than one pixel of overlap allowed.
  EXPECT_LT(title->rect.max.y, body->rect.min.y + 1);
  const Frame frame = unsigned_channel_frame();
  EXPECT_EQ(frame.fill, (Colour{150, 0, 0, 255}));
  EXPECT_EQ(frame.inner_margin, (Margin{20, 20, 8, 8}));
}

}  // namespace
}  // namespace vakro::ui::frame
