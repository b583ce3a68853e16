// Vakro Photo through its life in the demo: installed from its card, opened,
// the second stage published, the launcher's own update offered, the app
// updated, rolled back and removed.
#include <gtest/gtest.h>

#include "e2e/window/story.h"
#include "support/read_file.h"

namespace vakro::e2e {
namespace {

// The folder name that rollback_folder() and history() look for on disk. The cards and the
// registry are searched by the shown name, kPhoto, so the two can't be swapped.
constexpr std::string_view kPhotoId = "daduded";

using MainStory = Story;

// Matches the start of a label, where find() wants the whole of it: "Vakro Launcher 0.5.1" is
// found whatever text follows the version.
bool starts_with_label(const std::vector<Widget>& widgets, std::string_view prefix) {
  return std::ranges::any_of(widgets, [&](const Widget& w) { return w.label.starts_with(prefix); });
}

// Searches depth first: a node is tried before its children, and its children before the next
// node, so of two items with the same label the first in that order is returned. The result is a
// copy, which outlives the menu it came from.
std::optional<test_support::TrayWatcher::MenuNode> tray_item(
    const std::vector<test_support::TrayWatcher::MenuNode>& nodes, std::string_view label) {
  for (const auto& node : nodes) {
    if (node.label == label) return node;
    if (auto inner = tray_item(node.children, label)) return inner;
  }
  return std::nullopt;
}

// One long story, in which each stage starts from the state the stage before it left on disk and
// on screen. Steps the rest depends on are therefore ASSERTs, and checks that leave the way on
// open are EXPECTs.
TEST_F(MainStory, PhotoIsInstalledUpdatedRolledBackAndRemoved) {
  // The installer takes a moment, so that the card's progress shows.
  ASSERT_NO_FATAL_FAILURE(start({.scenario = "msiexec install: delay 1500\n"}));
  ASSERT_TRUE(wait_in_card(kPhoto, "Install", "button"));
  shot("Photo installable");
  ASSERT_TRUE(click_in_card(kPhoto, "Install", "button"));
  // The record is looked at about every 50 ms, so one short phase may slip by unseen. Any of the
  // three labels will do, and the delayed installer keeps the progress up long enough to be
  // caught.
  ASSERT_TRUE(wait_until("the install's progress", [](const std::vector<Widget>& widgets) {
    const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
    if (!card) return false;
    const std::vector<Widget> in_card = inside(widgets, *card);
    return std::ranges::any_of(in_card, [](const Widget& w) {
      return w.label.starts_with("Downloading") || w.label.starts_with("Installing") ||
             w.label.starts_with("Verifying");
    });
  }));
  shot("installing");
  ASSERT_TRUE(wait_in_card(kPhoto, "Open", "button"));
  shot("installed");
  EXPECT_EQ(uninstall_value(kPhoto, "DisplayVersion"), "1.0.0");
  EXPECT_TRUE(program_file("VakroPhoto.exe")) << installed_state();

  // The update is to be offered, not made at once.
  const std::optional<Widget> automatic = wait_in_card(kPhoto, "Update automatically", "check_box");
  ASSERT_TRUE(automatic);
  // The click toggles the box, so it is made only when the box is on. A box without a selected
  // state counts as off here.
  if (automatic->selected.value_or(false)) {
    ASSERT_TRUE(click_in_card(kPhoto, "Update automatically", "check_box"));
    ASSERT_TRUE(wait_until("automatic updates off", [](const std::vector<Widget>& widgets) {
      const std::optional<Widget> box = find(widgets, "Update automatically", "check_box");
      // An empty selected does not equal false, so a record that lacks the state keeps the wait
      // going.
      return box && box->selected == false;
    }));
  }

  ASSERT_TRUE(click_in_card(kPhoto, "Open", "button"));
  ASSERT_TRUE(wait_true("the app's window", [&] { return !windows("Vakro Photo 1.0.0").empty(); }));
  shot("Photo open");
  // Taken while the program is installed, because program_running() compares the full path of the
  // executable and not its name.
  const std::optional<std::filesystem::path> photo = program_file("VakroPhoto.exe");
  ASSERT_TRUE(photo);
  close_windows("Vakro Photo 1.0.0");
  // An app still running would stop the update and the roll back.
  ASSERT_TRUE(wait_true("Photo 1.0.0 ended", [&] { return !program_running(*photo); }));

  // The second stage: Photo 1.1.0 and the launcher's 0.5.1.
  ASSERT_TRUE(tell_server("next"));
  // tell_server() returns once the line is written, not once it is acted on. Were the check
  // started before the log shows stage 2, it could still get the first stage's answers.
  ASSERT_TRUE(wait_true("the second stage", [&] { return server_log().contains("stage 2"); }));
  key("ctrl+r");
  ASSERT_TRUE(wait_until("the launcher's update", [](const auto& widgets) {
    return starts_with_label(widgets, "Vakro Launcher 0.5.1");
  }));
  shot("the launcher's update offered");
  // The dialog's Download (the banner behind it has one too).
  ASSERT_TRUE(click_last("Download", "button"));
  ASSERT_TRUE(wait_true("the download page opened", [&] { return opened_pages().contains(".msi"); }))
      << "opened: " << opened_pages();
  // The record of opened pages is read from its start, so this checks the first address opened in
  // the whole story.
  EXPECT_TRUE(opened_pages().starts_with("https://127.0.0.1:47480/")) << opened_pages();
  ASSERT_TRUE(wait_until("the launcher's dialog closed", [](const auto& widgets) {
    return !starts_with_label(widgets, "Vakro Launcher 0.5.1");
  }));

  // The build's revision follows the version: "Update to 1.1.0 r1".
  std::optional<Widget> update;
  ASSERT_TRUE(wait_until("Update to 1.1.0 on Photo's card", [&](const std::vector<Widget>& widgets) {
    const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
    if (!card) return false;
    for (const Widget& w : inside(widgets, *card)) {
      // The label's ending is not known beforehand, so the button is kept from the look that found
      // it. The click below needs its exact label and looks up its position anew.
      if (w.type == "button" && w.label.starts_with("Update to 1.1.0")) update = w;
    }
    return update.has_value();
  }));
  shot("update offered");
  ASSERT_TRUE(click(update->label, "button"));
  ASSERT_TRUE(wait_for("Update now", "button"));
  EXPECT_TRUE(find(record(), std::string(kPhoto)));
  shot("the update's review");
  ASSERT_TRUE(click("Update now", "button"));
  ASSERT_TRUE(wait_true("Photo 1.1.0 installed",
                        [&] { return uninstall_value(kPhoto, "DisplayVersion") == "1.1.0"; }));
  ASSERT_TRUE(wait_in_card(kPhoto, "Open", "button"));
  ASSERT_TRUE(wait_true("history 1.1.0 over 1.0.0",
                        [&] {
                          // history() gives the current release first and the previous one second.
                          // After the roll back the same two names are expected in swapped places.
                          return history(kPhotoId) == std::pair<std::string, std::string>{
                                                          "Vakro Photo 1.1.0 r1", "Vakro Photo 1.0.0 r1"};
                        }))
      << test_support::read_file_if_present(rollback_folder(kPhotoId) / "history.json")
             .value_or("no history");
  ASSERT_TRUE(wait_true("the tray's Update all (0), disabled", [&] {
    const auto item = tray_item(tray().menu(), "Update all (0)");
    return item && !item->enabled;
  }));
  shot("updated");

  // A timeout here is recorded as a failure but does not stop the story, since the method returns
  // nothing to assert on.
  wait_toasts_gone({"Vakro Photo updated", "Vakro Photo installed"});
  ASSERT_TRUE(open_card_menu(kPhoto));
  ASSERT_TRUE(click("Roll back to previous version"));
  ASSERT_TRUE(
      wait_true("Photo 1.0.0 again", [&] { return uninstall_value(kPhoto, "DisplayVersion") == "1.0.0"; }));
  ASSERT_TRUE(wait_true("history 1.0.0 over 1.1.0", [&] {
    return history(kPhotoId) ==
           std::pair<std::string, std::string>{"Vakro Photo 1.0.0 r1", "Vakro Photo 1.1.0 r1"};
  }));
  shot("rolled back");

  wait_toasts_gone(
      {"Vakro Photo updated", "Vakro Photo installed", "Vakro Photo: previous version restored"});
  ASSERT_TRUE(open_card_menu(kPhoto));
  ASSERT_TRUE(click("Uninstall…"));
  ASSERT_TRUE(wait_for("The app will be removed. Your documents and settings stay."));
  shot("the removal asked");
  ASSERT_TRUE(click_last("Uninstall", "button"));
  ASSERT_TRUE(wait_in_card(kPhoto, "Install", "button"));
  EXPECT_EQ(uninstall_value(kPhoto, "DisplayName"), std::nullopt);
  EXPECT_FALSE(program_file("VakroPhoto.exe"));
  EXPECT_FALSE(std::filesystem::exists(programs_folder() / kPhoto)) << installed_state();
  // With no rollback folder left, rollback_folder() returns a path where none exists, so this
  // check also holds when the search finds nothing.
  EXPECT_FALSE(std::filesystem::exists(rollback_folder(kPhotoId)));
  shot("removed");
}

}  // namespace
}  // namespace vakro::e2e
