// Installs, updates, roll backs and removals of Vakro Photo started from
// the window, in that order, the launcher killed at a random moment of each
// and started again: once the restarted launcher's check has finished, the
// card, installed.json, the rollback history and the Uninstall entry name
// the same build, or all say Photo is not installed. The installer itself
// is not killed: it runs to its end, as Windows Installer does when the
// program that started it dies.
//
// VAKRO_KILL_ROUNDS sets how many kills (4 by default: one of each job),
// VAKRO_KILL_SEED the random moments; each kill's findings go to the test's
// output.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "e2e/window/story.h"
#include "platform/file_version.h"
#include "support/read_file.h"

namespace vakro::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPhotoProductId = "daduded";

enum class Job : std::uint8_t { Install, Update, RollBack, Removal };
constexpr std::string_view kJobNames[] = {"install", "update", "roll back", "removal"};
// The longest a kill waits after the click, by job: the demo's download,
// the checks and the installers' runs take about this long.
constexpr int kLatestKillMs[] = {1500, 1500, 1500, 1000};

unsigned number_from_environment(const char* name, unsigned otherwise) {
  const char* text = std::getenv(name);
  unsigned value = 0;
  if (text == nullptr) return otherwise;
  const std::string_view view(text);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() && end == view.data() + view.size() ? value : otherwise;
}

// What one side says is installed, as the release name's version ("1.0.0 r1"),
// or "-" for nothing.
struct Findings {
  std::string uninstall_entry;
  std::string record;
  std::string history;
  std::string card;

  bool agree() const { return uninstall_entry == record && record == history && history == card; }
  std::string text() const {
    return fmt::format("Uninstall entry {}, installed.json {}, history {}, card {}", uninstall_entry, record,
                       history, card);
  }
};

// "1.0.1" as the channel names it becomes "1.0.0 r1".
std::string shown(std::string_view machine) {
  unsigned major = 0, minor = 0, patch = 0;
  if (std::sscanf(std::string(machine).c_str(), "%u.%u.%u", &major, &minor, &patch) != 3)
    return std::string(machine);
  if (patch % 100 == 0) return fmt::format("{}.{}.{}", major, minor, patch / 100);
  return fmt::format("{}.{}.{} r{}", major, minor, patch / 100, patch % 100);
}

// "Retry install" when a killed install left its download.
bool is_install_button(const Widget& widget) {
  return widget.type == "button" && (widget.label == "Install" || widget.label == "Retry install");
}

class KillStory : public Story {
 protected:
  // What the launchers wrote, kept beside the gallery's screens for a look afterwards.
  ~KillStory() override {
    std::error_code ignored;
    const fs::path kept = fs::path(VAKRO_STORY_GALLERY) / "KillStory.launcher.txt";
    fs::copy_file(home() / "launcher.txt", kept, fs::copy_options::overwrite_existing, ignored);
  }

  fs::path launcher_data() const { return data() / "VeZuzorari"; }

  // What every launcher of the story wrote on its standard error, one after
  // the other (the log file itself rotates at each start).
  std::string launcher_output() const {
    return test_support::read_file_if_present(home() / "launcher.txt").value_or("");
  }

  std::size_t finished_checks() const {
    const std::string log = launcher_output();
    std::size_t count = 0;
    for (std::size_t at = log.find("Vakro update check finished"); at != std::string::npos;
         at = log.find("Vakro update check finished", at + 1))
      ++count;
    return count;
  }

  // Whether a msiexec.exe that a launcher of this home started still runs
  // (its command line comes through the environment, which names the home).
  bool installer_running() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code unreadable;
      const fs::path program = fs::read_symlink(entry.path() / "exe", unreadable);
      if (unreadable || program.filename() != "msiexec.exe") continue;
      const std::string environment =
          test_support::read_file_if_present(entry.path() / "environ").value_or("");
      if (environment.contains(home().string())) return true;
    }
    return false;
  }

  // The launcher killed now; the installer it may have started runs on to its end.
  void kill_launcher() {
    launcher()->kill_at_once();
    EXPECT_TRUE(wait_true("the installer's end", [&] { return !installer_running(); }));
  }

  // The launcher again, up to the end of its first check.
  bool restart_and_check() {
    const std::size_t before = finished_checks();
    if (!restart_launcher()) return false;
    return wait_true("the check after the restart", [&] { return finished_checks() > before; }) &&
           wait_until("the card settled", [](const std::vector<Widget>& widgets) {
             const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
             if (!card) return false;
             const std::vector<Widget> in_card = inside(widgets, *card);
             return std::ranges::any_of(in_card, [](const Widget& w) {
               return is_install_button(w) ||
                      (w.type == "button" && (w.label == "Open" || w.label.contains("pdate to ")));
             });
           });
  }

  std::vector<Widget> card() {
    const std::vector<Widget> widgets = record();
    const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
    return card ? inside(widgets, *card) : std::vector<Widget>{};
  }

  Findings findings() {
    Findings found;
    // Windows Installer's word: the registered version, and the revision
    // the program's file version carries.
    const std::optional<std::string> registered = uninstall_value(kPhoto, "DisplayVersion");
    found.uninstall_entry = "-";
    if (registered) {
      found.uninstall_entry = *registered;
      if (const std::optional<fs::path> program = program_file("VakroPhoto.exe")) {
        const std::string file_version = platform::read_file_version(*program);
        if (file_version.starts_with(*registered + "."))
          found.uninstall_entry += " r" + file_version.substr(registered->size() + 1);
      }
    }
    found.record = "-";
    rapidjson::Document manifest;
    const std::string text =
        test_support::read_file_if_present(launcher_data() / "installed.json").value_or("");
    manifest.Parse(text.data(), text.size());
    if (!manifest.HasParseError() && manifest.IsObject() && manifest.HasMember("apps") &&
        manifest["apps"].IsObject() && manifest["apps"].HasMember(kPhotoProductId.data())) {
      const auto& photo = manifest["apps"][kPhotoProductId.data()];
      if (photo.IsObject() && photo.HasMember("version") && photo["version"].IsString())
        found.record = shown(photo["version"].GetString());
    }
    found.history = "-";
    if (const auto kept = history(kPhotoProductId); kept && !kept->first.empty()) {
      found.history = kept->first.starts_with("Vakro Photo ") ? kept->first.substr(12) : kept->first;
    }
    // The card offers Install when nothing is there; installed, it names
    // the version ("Installed 1.0.1") beside the size of the build on offer.
    found.card = "-";
    const std::vector<Widget> in_card = card();
    if (!std::ranges::any_of(in_card, is_install_button)) {
      found.card = "?";
      for (const Widget& w : in_card) {
        if (w.type == "label" && w.label.starts_with("Installed ") && !w.label.starts_with("Installed ·"))
          found.card = shown(std::string_view(w.label).substr(10));
      }
    }
    return found;
  }

  // Nothing is offered that the app has: an update only to a newer build.
  bool offers_only_newer(std::string_view installed) {
    for (const Widget& w : card()) {
      if (w.type == "button" && w.label.contains("pdate to ")) return installed == "1.0.0 r1";
    }
    return true;
  }

  std::size_t corrections() const {
    const std::string log = launcher_output();
    std::size_t count = 0;
    for (std::size_t at = log.find("the install record said"); at != std::string::npos;
         at = log.find("the install record said", at + 1))
      ++count;
    return count;
  }

  void check_agreement(unsigned round, std::string_view job, int killed_after, std::size_t corrected_before) {
    const Findings found = findings();
    const bool healed = corrections() > corrected_before;
    std::cout << fmt::format("kill {} ({} killed after {} ms): {}{}\n", round + 1, job, killed_after,
                             found.text(), healed ? "; the record was corrected" : "")
              << std::flush;
    EXPECT_TRUE(found.agree()) << "kill " << round + 1 << ": " << found.text();
    EXPECT_TRUE(offers_only_newer(found.card)) << "kill " << round + 1 << ": " << found.text();
    if (!found.agree()) shot(fmt::format("kill {} disagrees", round + 1));
  }

  // Waits for the card's Install or Open; true for Open.
  bool photo_installed() {
    bool installed = false;
    EXPECT_TRUE(
        wait_until("Install, Open or Update on Photo's card", [&](const std::vector<Widget>& widgets) {
          const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
          if (!card) return false;
          for (const Widget& w : inside(widgets, *card)) {
            const bool there = w.type == "button" && (w.label == "Open" || w.label.contains("pdate to "));
            if (there) installed = true;
            if (there || is_install_button(w)) return true;
          }
          return false;
        }));
    return installed;
  }

  void start_removal() {
    wait_toasts_gone(
        {"Vakro Photo installed", "Vakro Photo updated", "Vakro Photo: previous version restored"});
    // Where the card's buttons settle once the launcher has started.
    ASSERT_TRUE(click_in_card(kPhoto, "More actions", "menu_button"));
    ASSERT_TRUE(click("Uninstall…"));
    ASSERT_TRUE(click_last("Uninstall", "button"));
  }

  void ensure_removed() {
    if (!photo_installed()) return;
    ASSERT_NO_FATAL_FAILURE(start_removal());
    ASSERT_TRUE(wait_until("Photo removed", [](const std::vector<Widget>& widgets) {
      const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
      return card && std::ranges::any_of(inside(widgets, *card), is_install_button);
    }));
  }

  // Clicks the card's Install, or its Retry install.
  bool click_install() {
    const std::vector<Widget> in_card = card();
    const auto button = std::ranges::find_if(in_card, is_install_button);
    return button != in_card.end() && click_in_card(kPhoto, button->label, "button");
  }

  void ensure_installed() {
    if (photo_installed()) return;
    ASSERT_TRUE(click_install());
    ASSERT_TRUE(wait_in_card(kPhoto, "Open", "button"));
  }

  // A launcher started in the second stage is offered its own 0.5.1 by its
  // first check; the dialog goes first. It opens with the check's other
  // news, so Photo's card shows that check's offer afterwards.
  void dismiss_launcher_offer() {
    ASSERT_TRUE(wait_for("Later", "button"));
    ASSERT_TRUE(click_last("Later", "button"));
    ASSERT_TRUE(wait_gone("Later"));
  }

  // The second stage's Photo 1.1.0 r1 installed, from whatever the last
  // kill left.
  void ensure_latest() {
    std::optional<Widget> update, install;
    ASSERT_TRUE(
        wait_until("Install, Open or Update on Photo's card", [&](const std::vector<Widget>& widgets) {
          const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
          if (!card) return false;
          bool open = false;
          for (const Widget& w : inside(widgets, *card)) {
            if (w.type == "button" && w.label.ends_with("pdate to 1.1.0 r1")) update = w;
            if (is_install_button(w)) install = w;
            if (w.type == "button" && w.label == "Open") open = true;
          }
          return update || install || open;
        }));
    if (!update && !install) return;
    ASSERT_TRUE(click_in_card(kPhoto, update ? update->label : install->label, "button"));
    if (update) {
      ASSERT_TRUE(click("Update now", "button"));
    }
    ASSERT_TRUE(wait_true("Photo 1.1.0 installed",
                          [&] { return uninstall_value(kPhoto, "DisplayVersion") == "1.1.0"; }));
    ASSERT_TRUE(wait_in_card(kPhoto, "Open", "button"));
  }

  bool automatic_updates_stored_off() const {
    const std::string policy =
        test_support::read_file_if_present(launcher_data() / "update-policy.json").value_or("");
    return policy.contains(fmt::format("\"{}\": false", kPhotoProductId));
  }

  // The update is to be started from the window, not by the launcher: the
  // card's switch goes off. The switch may show the old consent a moment
  // after a check, so it is clicked once it shows on.
  void automatic_updates_off() {
    ASSERT_TRUE(
        wait_until("the switch on, or automatic updates off", [&](const std::vector<Widget>& widgets) {
          if (automatic_updates_stored_off()) return true;
          const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
          if (!card) return false;
          const std::optional<Widget> box = find(inside(widgets, *card), "Update automatically", "check_box");
          return box && box->selected.value_or(false);
        }));
    if (automatic_updates_stored_off()) return;
    ASSERT_TRUE(click_in_card(kPhoto, "Update automatically", "check_box"));
    ASSERT_TRUE(wait_true("automatic updates off in update-policy.json",
                          [&] { return automatic_updates_stored_off(); }));
  }
};

TEST_F(KillStory, JobsKilledAtRandomMomentsLeaveTheStateAgreedAfterOneCheck) {
  const unsigned rounds = number_from_environment("VAKRO_KILL_ROUNDS", 4);
  const unsigned seed = number_from_environment("VAKRO_KILL_SEED", std::random_device{}());
  std::cout << "kill moments from seed " << seed << "\n";
  std::mt19937 random(seed);
  // The installers take a moment, as real ones do, so that some kills land
  // while they run: a roll back's removal among them.
  start({.scenario = "msiexec install: delay 600\nmsiexec uninstall: delay 400\n"});
  for (unsigned round = 0; round < rounds && !HasFatalFailure(); ++round) {
    const auto job = static_cast<Job>(round % 4);
    switch (job) {
      case Job::Install:
        // Stage 1 again: Photo 1.0.0 r1 on offer, and nothing installed.
        ASSERT_TRUE(restart_with_server({}));
        ASSERT_NO_FATAL_FAILURE(ensure_removed());
        ASSERT_TRUE(click_install());
        break;
      case Job::Update: {
        ASSERT_NO_FATAL_FAILURE(ensure_installed());
        ASSERT_NO_FATAL_FAILURE(automatic_updates_off());
        ASSERT_TRUE(tell_server("next"));
        ASSERT_TRUE(wait_true("the second stage", [&] { return server_log().contains("stage 2"); }));
        key("ctrl+r");
        ASSERT_NO_FATAL_FAILURE(dismiss_launcher_offer());
        std::optional<Widget> offered;
        // "Retry update to 1.1.0 r1" when an earlier killed update left its download.
        ASSERT_TRUE(wait_until("Update to 1.1.0 r1 on Photo's card", [&](const std::vector<Widget>& widgets) {
          const std::optional<Widget> card = find(widgets, "Vakro Photo details", "button");
          if (!card) return false;
          for (const Widget& w : inside(widgets, *card))
            if (w.type == "button" && w.label.ends_with("pdate to 1.1.0 r1")) offered = w;
          return offered.has_value();
        }));
        ASSERT_TRUE(click(offered->label, "button"));
        ASSERT_TRUE(click("Update now", "button"));
        break;
      }
      case Job::RollBack:
        ASSERT_NO_FATAL_FAILURE(dismiss_launcher_offer());
        ASSERT_NO_FATAL_FAILURE(ensure_latest());
        wait_toasts_gone({"Vakro Photo installed", "Vakro Photo updated"});
        ASSERT_TRUE(open_card_menu(kPhoto));
        ASSERT_TRUE(click("Roll back to previous version"));
        break;
      case Job::Removal:
        ASSERT_NO_FATAL_FAILURE(dismiss_launcher_offer());
        ASSERT_NO_FATAL_FAILURE(ensure_installed());
        ASSERT_NO_FATAL_FAILURE(start_removal());
        break;
    }
    const auto index = static_cast<std::size_t>(job);
    const int killed_after = std::uniform_int_distribution<int>(0, kLatestKillMs[index])(random);
    std::this_thread::sleep_for(std::chrono::milliseconds(killed_after));
    kill_launcher();
    const std::size_t corrected_before = corrections();
    ASSERT_TRUE(restart_and_check());
    check_agreement(round, kJobNames[index], killed_after, corrected_before);
  }
}

}  // namespace
}  // namespace vakro::e2e
