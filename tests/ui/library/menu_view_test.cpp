// The "…" menu's items and effects and the build-status block's view, as
// tables of the rows that decide them.
#include "ui/state/menu_view.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "catalog/catalog_lookup.h"
#include "library_driver.h"
#include "text/format.h"
#include "text/language.h"

namespace vakro::ui::state {
namespace {

using namespace library::testing;
using backend::ReleaseError;
using backend::Unlisted;

// A release of `version` with `files` files that suit no platform.
catalog::Release release(std::string_view version, std::size_t files = 1) {
  // The tag gets a leading "v" and the version is parsed from the bare text, so "2.0.0" gives the
  // tag "v2.0.0". With `files` at 0 the release exists but lists nothing, a case the build-status
  // table needs.
  catalog::Release offered;
  offered.tag.append("v").append(version);
  offered.version = catalog::parse_semantic_version(version);
  for (std::size_t i = 0; i < files; ++i) {
    offered.assets.push_back(
        {.name = fmt::format("file-{}.bin", i), .size = 1000, .url = "", .sha256 = std::nullopt});
  }
  return offered;
}

// "—" a separator, "(x)" greyed, "!x" in red.
std::vector<std::string> shown(const MenuView& view) {
  // Turns a menu into strings so that a whole table row can be compared at once. An item that is
  // both greyed and red would come out as "(!x)", since the mark is added inside the bracket.
  std::vector<std::string> out;
  for (const MenuItem& item : view.items) {
    if (item.separator()) {
      out.emplace_back("—");
      continue;
    }
    std::string text = item.enabled ? "" : "(";
    if (item.danger) text.append("!");
    text.append(item.label);
    if (!item.enabled) text.append(")");
    out.push_back(std::move(text));
  }
  return out;
}

// The facts about a row that a case can set. The defaults describe a row with nothing known and
// nothing kept, so a case names just what differs.
struct RowFacts {
  std::optional<std::size_t> release_files{};  // none: no release information
  bool check_failed = false;
  std::optional<bool> verdict_blocked{};
  bool kept = false;
  bool partial = false;
  bool rollback = false;
};

// Builds a fresh row from the facts, leaving `base` untouched. A release and a failed check both
// go through offer, and no case sets the two together.
AppRow row_with(const AppRow& base, const RowFacts& facts) {
  AppRow row = clone_app_row(base);
  if (facts.release_files) row.offer(release("2.0.0", *facts.release_files), state::testing::kTestMachine);
  if (facts.check_failed) row.offer(ReleaseError{"E"}, state::testing::kTestMachine);
  if (facts.verdict_blocked) row.requirement_verdict = RequirementVerdict{{}, *facts.verdict_blocked};
  row.download_kept = facts.kept;
  if (facts.partial) row.download_state = {1, 10, 100};
  row.rollback_available = facts.rollback;
  return row;
}

// The update state is handed to menu_view as an argument and not worked out from the row, so a
// case can pair a state with a row that has no installed version.
TEST(MenuView, ItemsFollowTheRowTheUpdateStateAndTheHost) {
  struct Case {
    const char* name;
    RowFacts facts;
    UpdateState state;
    bool with_links;
    std::vector<std::string> expected;
  };
  using enum UpdateState;
  // Read together, the cases give the rules. "Release notes" needs a release; "Download again"
  // needs a kept download, no partial one, no block and a state of Installable or UpdateAvailable.
  // "Reinstall" shows for UpToDate and is greyed by a block, while "Roll back" is greyed without a
  // previous revision. "Hide App" comes last behind a separator, even when nothing stands before
  // it.
  const std::vector<Case> cases{
      {"no release information", {}, Checking, false, {"—", "Hide App"}},
      {"no release information, links", {}, Checking, true, {"—", "Product page", "—", "Hide App"}},
      {"available, nothing kept",
       {.release_files = 1},
       Installable,
       false,
       {"Release notes", "—", "Hide App"}},
      {"available, download kept",
       {.release_files = 1, .kept = true},
       Installable,
       false,
       {"Release notes", "Download again", "—", "Hide App"}},
      {"kept beside a partial download",
       {.release_files = 1, .kept = true, .partial = true},
       UpdateAvailable,
       false,
       {"Release notes", "Open", "Show in Explorer", "(Roll back to previous version)", "—", "!Uninstall…",
        "—", "Hide App"}},
      {"update kept, a previous revision kept",
       {.release_files = 1, .kept = true, .rollback = true},
       UpdateAvailable,
       false,
       {"Release notes", "Download again", "Open", "Show in Explorer", "Roll back to previous version", "—",
        "!Uninstall…", "—", "Hide App"}},
      {"up to date",
       {.release_files = 1},
       UpToDate,
       true,
       {"Release notes", "Open", "Show in Explorer", "Reinstall", "(Roll back to previous version)", "—",
        "!Uninstall…", "—", "Product page", "—", "Hide App"}},
      {"up to date, build blocked",
       {.release_files = 1, .verdict_blocked = true, .kept = true},
       UpToDate,
       false,
       {"Release notes", "Open", "Show in Explorer", "(Reinstall)", "(Roll back to previous version)", "—",
        "!Uninstall…", "—", "Hide App"}},
      {"update blocked with a kept download",
       {.release_files = 1, .verdict_blocked = true, .kept = true},
       UpdateAvailable,
       false,
       {"Release notes", "Open", "Show in Explorer", "(Roll back to previous version)", "—", "!Uninstall…",
        "—", "Hide App"}},
      {"installed, nothing comparable",
       {},
       InstalledUnknown,
       false,
       {"Open", "Show in Explorer", "(Roll back to previous version)", "—", "!Uninstall…", "—", "Hide App"}},
      {"check failed", {.check_failed = true}, NotAvailable, false, {"—", "Hide App"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case keeps one case from affecting the next.
    StateFixture state;
    const AppRow row = row_with(state.app.apps.front(), c.facts);
    EXPECT_EQ(shown(menu_view(current_view(), state.app, row, c.state, c.with_links)), c.expected);
  }
}

TEST(MenuView, ActionsCarryTheProductAndPageAddresses) {
  StateFixture state;
  // These facts, with UpdateAvailable and links on, bring up each entry checked below. Reinstall
  // is absent because it belongs to UpToDate.
  const AppRow row = row_with(state.app.apps.front(), {.release_files = 1, .kept = true, .rollback = true});
  const std::string id = row.id();
  const MenuView view = menu_view(current_view(), state.app, row, UpdateState::UpdateAvailable, true);
  // Looks an item up by its label, so the checks do not depend on positions in the menu.
  const auto action_of = [&](std::string_view label) -> MenuAction {
    for (const MenuItem& item : view.items) {
      if (item.label == label) return item.action;
    }
    // The failure is recorded without ending the test, and the Separator returned after it gives
    // the caller a value that equals none of the expected actions.
    ADD_FAILURE() << "no item " << label;
    return menu_actions::Separator{};
  };
  using namespace menu_actions;
  EXPECT_EQ(action_of("Release notes"), MenuAction(Dialog{dialogs::Notes{id}}));
  // The order inside Send matters: the kept download is cancelled before the new install is asked
  // for.
  EXPECT_EQ(action_of("Download again"), MenuAction(Send{{requests::Cancel{id}, requests::Install{id}}}));
  EXPECT_EQ(action_of("Open"), MenuAction(Send{{requests::Open{id}}}));
  EXPECT_EQ(action_of("Show in Explorer"), MenuAction(Send{{requests::Reveal{id}}}));
  EXPECT_EQ(action_of("Roll back to previous version"), MenuAction(Send{{requests::Rollback{id}}}));
  EXPECT_EQ(action_of("Uninstall…"), MenuAction(Dialog{dialogs::Uninstall{id}}));
  EXPECT_EQ(action_of("Product page"), MenuAction(Link{text::product_page_url(id, "en")}));
  EXPECT_EQ(action_of("Hide App"), MenuAction(ToggleHidden{id}));
}

TEST(MenuView, WithoutTheSignedChannelFlagThereIsNoRollBackAndThreeWebLinks) {
  // Installed before the fixture is built, so the state is made with this product record already
  // in place.
  install_release_feed_record();
  StateFixture state;
  // The row does have a previous revision to go back to, so the missing "Roll back" entry below
  // comes from the product record and not from the row.
  const AppRow row = row_with(state.app.apps.front(), {.release_files = 1, .rollback = true});
  const MenuView view = menu_view(current_view(), state.app, row, UpdateState::UpToDate, true);
  EXPECT_EQ(shown(view), (std::vector<std::string>{"Release notes", "Open", "Show in Explorer", "Reinstall",
                                                   "—", "!Uninstall…", "—", "Website", "GitHub repository",
                                                   "All releases", "—", "Hide App"}));
  // Separators count as items: after four entries, a separator, "Uninstall…" and another
  // separator, "Website" is at index 7 and "All releases" at 9.
  EXPECT_EQ(view.items[7].action, MenuAction(menu_actions::Link{catalog::product_home_url(*row.product)}));
  EXPECT_EQ(view.items[9].action,
            MenuAction(menu_actions::Link{catalog::product_releases_url(*row.product)}));
}

TEST(MenuView, AHostThatCannotInstallListsTheReleaseFilesForItsPlatform) {
  StateFixture state;
  // With installing switched off, the menu offers the release's files as links in place of the
  // install entries.
  state.app.can_install = false;
  AppRow row = clone_app_row(state.app.apps.front());
  const std::string id = row.id();
  // Starts without files; the lambda below adds named ones whose names and sizes decide what is
  // listed.
  catalog::Release offered = release("2.0.0", 0);
  const auto file = [&](std::string name, std::uint64_t size) {
    // The file name carries the product id and version, while the address keeps just the short
    // name, which lets a check tell which file was picked.
    offered.assets.push_back({.name = id + "-2.0.0-" + name,
                              .size = size,
                              .url = "https://dl.example/" + name,
                              .sha256 = std::nullopt});
  };
  // The portable archive is added before the installer, yet the installer must be listed first, so
  // the order comes from the view and not from the release.
  file("windows-x64-portable.zip", 512 * 1024);
  file("linux-x86_64.AppImage", 3 * 1024 * 1024);
  file("windows-x86.msi", 120 * 1024 * 1024 + 5);
  file("windows-x64.msi", 54 * 1024 * 1024);
  // Both steps are needed. platform_download_links gets the row alone, so after the machine
  // changes the row has to pick its builds again.
  const auto on = [&](std::optional<model::PlatformOs> os, model::PlatformArch arch) {
    state.app.set_build_machine({os, arch});
    row.pick_builds(state.app.build_machine());
  };
  row.offer(offered, state::testing::kTestMachine);

  // Of the three Windows files, the x86 installer is left out on an x64 machine. 54 * 1024 * 1024
  // bytes read as 54 MB and 512 * 1024 as 512 KB.
  on(model::PlatformOs::Windows, model::PlatformArch::X64);
  EXPECT_EQ(shown(menu_view(current_view(), state.app, row, UpdateState::Installable, false)),
            (std::vector<std::string>{"Release notes", "—", "Installer (.msi) · 54 MB",
                                      "Portable (.zip) · 512 KB", "—", "Hide App"}));
  EXPECT_EQ(platform_download_links(row).front().url, "https://dl.example/windows-x64.msi");
  // The same row now yields the Linux file alone: 3 * 1024 * 1024 bytes, shown as 3 MB.
  on(model::PlatformOs::Linux, model::PlatformArch::X64);
  EXPECT_EQ(platform_download_links(row),
            (std::vector<DownloadLink>{{"AppImage · 3 MB", "https://dl.example/linux-x86_64.AppImage"}}));
  // No file for the host, or no platform at all: no download section.
  on(model::PlatformOs::MacOs, model::PlatformArch::Arm64);
  EXPECT_TRUE(platform_download_links(row).empty());
  on(std::nullopt, model::PlatformArch::X64);
  // With no links the section's separator goes too, leaving the one before "Hide App".
  EXPECT_EQ(shown(menu_view(current_view(), state.app, row, UpdateState::Installable, false)),
            (std::vector<std::string>{"Release notes", "—", "Hide App"}));
}

TEST(MenuView, DownloadSizesUseBinaryUnits) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Sizes round down to whole units, with 1 KB as the least: 1048575 bytes are 1023.99 KB and show
  // as "1023 KB", and one byte more shows as "1 MB". From 1024 MB on there is one decimal, so 1536
  // MB gives 1536 / 1024 = "1.5 GB".
  const std::pair<std::uint64_t, const char*> cases[]{
      {0, "1 KB"},
      {1023, "1 KB"},
      {kMiB - 1, "1023 KB"},
      {kMiB, "1 MB"},
      {120 * kMiB, "120 MB"},
      {1024 * kMiB - 1, "1023 MB"},
      {1024 * kMiB, "1.0 GB"},
      {1536 * kMiB, "1.5 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(download_size_text(bytes), text) << bytes;
}

TEST(MenuView, PerformedActionsSendReplaceTheDialogAndHide) {
  StateFixture state;
  const std::string id = state.app.apps.front().id();
  // A dialog is open beforehand to show that a Dialog action overwrites it.
  state.app.open_dialog = dialogs::Settings{};
  perform_menu_action(current_view(), state.app, menu_actions::Dialog{dialogs::Uninstall{id}});
  EXPECT_EQ(state.app.open_dialog, OpenDialog(dialogs::Uninstall{id}));

  perform_menu_action(current_view(), state.app,
                      menu_actions::Send{{requests::Cancel{id}, requests::Install{id}}});
  EXPECT_EQ(state.host->transcript,
            (std::vector<backend::Request>{requests::Cancel{id}, requests::Install{id}}));

  perform_menu_action(current_view(), state.app, menu_actions::ToggleHidden{id});
  EXPECT_TRUE(state.app.settings.hidden.contains(id));
  perform_menu_action(current_view(), state.app, menu_actions::Link{"https://example.com/"});
  // Still the Cancel and Install from above: neither hiding the app nor following a link sends the
  // host a request.
  EXPECT_EQ(state.host->transcript.size(), 2u);
}

TEST(MenuView, ShowingTheLastHiddenAppLeavesTheHiddenFilter) {
  using settings::Filter;
  struct Case {
    std::set<std::string> hidden;
    Filter filter;
    std::set<std::string> hidden_after;
    Filter filter_after;
  };
  // The toggle is applied to "a" in each case. With {"a"} under Hidden the set becomes empty and
  // the filter turns to All; with {"a", "b"} one app is left to show, so the filter stays.
  // Emptying the set under Installed changes no filter.
  const Case cases[]{
      {{}, Filter::All, {"a"}, Filter::All},
      {{"a"}, Filter::Hidden, {}, Filter::All},
      {{"a", "b"}, Filter::Hidden, {"b"}, Filter::Hidden},
      {{"a"}, Filter::Installed, {}, Filter::Installed},
      {{"A"}, Filter::Hidden, {"A", "a"}, Filter::Hidden},  // ids compare exactly
  };
  for (const Case& c : cases) {
    settings::Settings settings;
    settings.hidden = c.hidden;
    settings.filter = c.filter;
    toggle_hidden(settings, "a");
    EXPECT_EQ(settings.hidden, c.hidden_after);
    EXPECT_EQ(settings.filter, c.filter_after);
  }
}

TEST(BuildStatusView, ShowsForAFileListingReleaseOrAFailedCheckWithABlockOrIssues) {
  const model::Localized first{"Needs more memory", "يحتاج ذاكرة أكبر"};
  const model::Localized second{"A GPU is recommended; none was detected", "يُنصح بمعالج رسوميات"};
  struct Case {
    const char* name;
    ReleaseState status;
    std::optional<RequirementVerdict> verdict;
    std::optional<BuildStatusKind> kind;  // none: nothing drawn
  };
  // Two conditions have to hold. The release state must be a release with at least one file or a
  // failed check, and the verdict must block or list an issue. A block wins over a warning, and it
  // shows even without issues.
  const std::vector<Case> cases{
      {"no verdict", release("1.0.0"), std::nullopt, std::nullopt},
      {"neither blocked nor issues", release("1.0.0"), RequirementVerdict{{}, false}, std::nullopt},
      {"blocked, one file", release("1.0.0", 1), RequirementVerdict{{first}, true}, BuildStatusKind::Blocked},
      {"blocked without issues", release("1.0.0", 1), RequirementVerdict{{}, true}, BuildStatusKind::Blocked},
      {"blocked, no file", release("1.0.0", 0), RequirementVerdict{{first}, true}, std::nullopt},
      {"warning", release("1.0.0", 1), RequirementVerdict{{first}, false}, BuildStatusKind::Warning},
      {"failed check", ReleaseError{"E"}, RequirementVerdict{{first}, true}, BuildStatusKind::Blocked},
      {"unlisted", Unlisted{}, RequirementVerdict{{first}, true}, std::nullopt},
      {"nothing known yet", std::nullopt, RequirementVerdict{{first}, true}, std::nullopt},
  };
  StateFixture state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRow row = clone_app_row(state.app.apps.front());
    row.offer(c.status, state::testing::kTestMachine);
    row.requirement_verdict = c.verdict;
    const std::optional<BuildStatusView> view = build_status_view(current_view(), row);
    // Asserted rather than expected, because the lines below read the view and the kind.
    ASSERT_EQ(view.has_value(), c.kind.has_value());
    if (!view) continue;
    EXPECT_EQ(view->kind, *c.kind);
    EXPECT_EQ(view->heading, *c.kind == BuildStatusKind::Blocked ? "Build blocked" : "Build warning");
  }

  AppRow row = clone_app_row(state.app.apps.front());
  row.offer(release("1.0.0", 1), state::testing::kTestMachine);
  row.requirement_verdict = RequirementVerdict{{first, second}, false};
  // The issues are joined by line breaks in the verdict's order, with none after the last.
  EXPECT_EQ(build_status_view(current_view(), row)->issues,
            "Needs more memory\nA GPU is recommended; none was detected");
  EXPECT_FALSE(build_status_view(current_view(), row)->rtl);
  // A line made of both halves keeps the interface language's.
  row.requirement_verdict = RequirementVerdict{{{"Disk full / القرص ممتلئ", "القرص ممتلئ"}}, false};
  // The English text holds both languages around a slash, and the half in the interface language
  // is kept: "Disk full" here.
  EXPECT_EQ(build_status_view(current_view(), row)->issues, "Disk full");

  text::set_language(*text::language_by_code("ar"));
  // Two issues again, now read in Arabic: the texts come from the `ar` fields, in the same order,
  // and the view is marked right to left.
  row.requirement_verdict = RequirementVerdict{{first, second}, true};
  const BuildStatusView arabic = *build_status_view(current_view(), row);
  EXPECT_TRUE(arabic.rtl);
  EXPECT_EQ(arabic.issues, first.ar + "\n" + second.ar);
  EXPECT_NE(arabic.heading, "Build blocked");
  // The issues carry English and Arabic texts, so under German they fall back to English and read
  // left to right. The row still has the verdict set above.
  text::set_language(*text::language_by_code("de"));
  EXPECT_EQ(build_status_view(current_view(), row)->issues, first.en + "\n" + second.en);
  EXPECT_FALSE(build_status_view(current_view(), row)->rtl);
}

}  // namespace
}  // namespace vakro::ui::state
