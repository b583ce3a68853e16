// What the demo does when things go wrong: a tampered installer, a bad
// index signature, an installer that fails, downloaded again, and a
// downloads folder planted by someone else.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/window/story.h"
#include "text/format.h"

namespace vakro::e2e {
namespace {

using FaultsStory = Story;

// The lines of the server's log that fetch an installer ("GET <path>",
// with " Range: ..." when the request asked for part of it).
std::vector<std::string> installer_fetches(const std::string& log) {
  std::vector<std::string> fetches;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("GET ") && line.contains(".msi")) fetches.push_back(line);
  }
  return fetches;
}

TEST_F(FaultsStory, ATamperedInstallerABadSignatureAndAFailedInstall) {
  ASSERT_NO_FATAL_FAILURE(start({.server_arguments = {"--tamper", "daduded"}}));
  ASSERT_TRUE(wait_in_card(kPhoto, "Install", "button"));
  const std::string before = installed_state();
  ASSERT_TRUE(click_in_card(kPhoto, "Install", "button"));
  // The download's check fails: an error toast, and nothing runs.
  ASSERT_TRUE(wait_until("the verification error", [](const std::vector<Widget>& widgets) {
    return std::ranges::any_of(widgets, [](const Widget& w) {
      return w.label == "the download doesn't match its published checksum, so it wasn't installed";
    });
  }));
  shot("the tampered installer refused");
  ASSERT_TRUE(wait_in_card(kPhoto, "Install", "button"));
  EXPECT_EQ(installed_state(), before);

  // Every offered app reads its channel's failure, with "Retry".
  ASSERT_TRUE(restart_with_server({"--bad-signature"})) << server_log();
  for (const std::string_view app : {"Vakro Photo", "Vakro PDF"}) {
    ASSERT_TRUE(wait_in_card(app, "Couldn't verify"));
    ASSERT_TRUE(
        wait_in_card(app, "The download index signature is invalid. Installing and updating are disabled."));
    ASSERT_TRUE(wait_in_card(app, "Retry", "button"));
  }
  shot("the index signature refused");
  EXPECT_EQ(installed_state(), before);

  // Windows Installer fails (1603): the installer is kept for the retry.
  set_scenario("msiexec install: failure\n");
  ASSERT_TRUE(restart_with_server({})) << server_log();
  ASSERT_TRUE(click_in_card(kPhoto, "Install", "button"));
  ASSERT_TRUE(wait_in_card(kPhoto, "Retry install", "button"));
  ASSERT_TRUE(wait_for("Windows Installer stopped with error 1603", "label"));
  shot("the install failed");
  ASSERT_EQ(installer_fetches(server_log()).size(), 1u) << server_log();
  std::optional<std::uintmax_t> kept;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(data() / "VeZuzorari" / "downloads")) {
    if (entry.is_regular_file() && entry.path().extension() == ".msi") kept = entry.file_size();
  }
  ASSERT_TRUE(kept);
  ASSERT_TRUE(click("Settings", "button"));
  // The cache's size stands after its "Clear cache" button.
  const std::string size = text::format_size_localized(*kept, "en");
  ASSERT_TRUE(wait_until("the cache's size " + size, [&](const std::vector<Widget>& widgets) {
    const auto clear =
        std::ranges::find_if(widgets, [](const Widget& w) { return w.label == "Clear cache"; });
    return clear != widgets.end() && clear + 1 != widgets.end() && (clear + 1)->label == size;
  }));
  shot("the kept installer in the cache");
  ASSERT_TRUE(click("Done", "button"));

  wait_toasts_gone({"Windows Installer stopped"});
  ASSERT_TRUE(open_card_menu(kPhoto));
  ASSERT_TRUE(click("Download again"));
  ASSERT_TRUE(wait_true("a second fetch of the installer",
                        [&] { return installer_fetches(server_log()).size() == 2; }));
  ASSERT_TRUE(wait_in_card(kPhoto, "Retry install", "button"));
  const std::vector<std::string> fetches = installer_fetches(server_log());
  EXPECT_FALSE(fetches.back().contains("Range")) << server_log();
  shot("downloaded again");
}

// The downloads folder planted as a link, then given to another user: each
// install fails with the message naming the folder, the installer is never
// fetched, nothing is written behind or in the folder, and nothing runs.
TEST_F(FaultsStory, ADownloadsFolderThatIsALinkOrAnotherUsersIsNamed) {
  namespace fs = std::filesystem;
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(wait_in_card(kPhoto, "Install", "button"));
  const std::string before = installed_state();
  const fs::path downloads = data() / "VeZuzorari" / "downloads";
  const fs::path elsewhere = home() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(downloads);
  fs::create_directory_symlink(elsewhere, downloads);
  ASSERT_TRUE(click_in_card(kPhoto, "Install", "button"));
  ASSERT_TRUE(wait_for("The folder " + downloads.string() + " must be a real directory, not a link."));
  shot("a downloads folder that is a link");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";

  fs::remove(downloads);
  fs::create_directory(downloads);
  ASSERT_EQ(::chown(downloads.c_str(), 65534, 65534), 0);
  wait_toasts_gone({"The folder"});
  // The card offers the install again, however it words it after a failure.
  std::string again;
  ASSERT_TRUE(wait_until("the install offered again", [&](const std::vector<Widget>& widgets) {
    const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
    if (!card) return false;
    for (const Widget& widget : inside(widgets, *card)) {
      if (widget.type == "button" && (widget.label == "Install" || widget.label == "Retry install")) {
        again = widget.label;
        return true;
      }
    }
    return false;
  }));
  ASSERT_TRUE(click_in_card(kPhoto, again, "button"));
  ASSERT_TRUE(wait_for("The folder " + downloads.string() + " belongs to another user."));
  shot("a downloads folder of another user");
  EXPECT_TRUE(fs::is_empty(downloads));
  EXPECT_TRUE(installer_fetches(server_log()).empty()) << server_log();
  EXPECT_EQ(installed_state(), before);
}

}  // namespace
}  // namespace vakro::e2e
