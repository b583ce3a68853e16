#pragma once
// A whole-window story: the demo copy of the launcher as make run starts it
// (the demo server, SSL_CERT_FILE on the demo authority, a home of its own),
// on an Xvfb display of its own with a session bus and a tray host, driven
// through XTEST at the rectangles of the window's record. Every step's
// screen goes to the build folder's gallery/<story>/ with an index.html.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/screen_image.h"
#include "support/session_bus.h"
#include "support/temporary_folder.h"
#include "support/tray_watcher.h"
#include "support/xvfb_display.h"

namespace vakro::e2e {

using namespace std::chrono_literals;

// The app the stories install, update and remove.
inline constexpr std::string_view kPhoto = "Vakro Photo";

// The longest one step may wait: VAKRO_STORY_STEP_SECONDS (60 when unset or
// not a positive number of seconds), so a slow machine can be given longer.
std::chrono::milliseconds step_limit();

// One entry of the window's record.
struct Widget {
  std::string type;
  std::string label;
  bool enabled = false;
  std::optional<bool> selected;
  int x = 0, y = 0, width = 0, height = 0;

  int centre_x() const { return x + width / 2; }
  int centre_y() const { return y + height / 2; }
};

// The entries of a record file's text; none when it does not parse.
std::vector<Widget> parse_record(std::string_view json);
// The first entry with this label (and type, when given).
std::optional<Widget> find(const std::vector<Widget>& widgets, std::string_view label,
                           std::string_view type = {});
// The entries wholly inside `container`'s rectangle (an app's card, say).
std::vector<Widget> inside(const std::vector<Widget>& widgets, const Widget& container);
// Whether the screen shows more than a plain fill in the widget's rectangle.
bool inked(const test_support::ScreenImage& screen, const Widget& widget);

// A program's exit status and what it wrote on standard output.
struct Captured {
  int status = -1;
  std::string output;
};
Captured run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit = step_limit());

// A child process started with an environment of its own; killed if it outlives its owner.
class Child {
 public:
  struct Options {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::filesystem::path output;  // standard output and error, appended
    bool input_pipe = false;       // standard input from write_line()
  };
  explicit Child(const Options& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool write_line(std::string_view line);
  // The exit code, or none while it still runs after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  void kill();
  // SIGKILL, with no chance to end cleanly, then reaped.
  void kill_at_once();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

struct StoryOptions {
  std::vector<std::string> server_arguments{};  // such as "--tamper", "daduded"
  bool server = true;                           // false: the demo port answers nobody
  std::string scenario{};                       // the stand-ins' scenario file's text
  std::string screen = "1280x1024x24";          // the display's size and depth
  std::optional<std::string> window_state{};    // window-state.txt before the first start
  // "NAME=value" for the launcher beyond the story's own (SystemRoot, say).
  std::vector<std::string> environment{};
};

class Story : public ::testing::Test {
 protected:
  Story();
  ~Story() override;
  // A story that failed prints the toasts it saw and the end of the launcher's log.
  void TearDown() override;

  // Brings up the display, bus, tray host, server and launcher. A failing
  // start is a fatal failure: callers wrap it in ASSERT_NO_FATAL_FAILURE, so
  // that it ends the case.
  void start(StoryOptions options = {});
  // The launcher again with `arguments` (a second start, say); its exit code.
  std::optional<int> run_again(const std::vector<std::string>& arguments,
                               std::chrono::milliseconds limit = step_limit());

  // The last record the window wrote; the toasts in it join those seen.
  std::vector<Widget> record();
  // Waits until `holds` is true of the record; a timeout fails the step,
  // names it, says how long it waited and lists the record's labels, and
  // gives false.
  bool wait_until(std::string_view step, const std::function<bool(const std::vector<Widget>&)>& holds,
                  std::chrono::milliseconds limit = step_limit(),
                  std::source_location where = std::source_location::current());
  // The first entry with this label (and type, when given) once it shows.
  std::optional<Widget> wait_for(std::string_view label, std::string_view type = {},
                                 std::chrono::milliseconds limit = step_limit(),
                                 std::source_location where = std::source_location::current());
  // The entry with this label inside the card of `app` ("Vakro Photo").
  std::optional<Widget> wait_in_card(std::string_view app, std::string_view label, std::string_view type = {},
                                     std::chrono::milliseconds limit = step_limit(),
                                     std::source_location where = std::source_location::current());
  // Waits until `holds` is true of the world outside the window (files,
  // windows, the server's log); a timeout fails the step as wait_until does.
  bool wait_true(std::string_view step, const std::function<bool()>& holds,
                 std::chrono::milliseconds limit = step_limit(),
                 std::source_location where = std::source_location::current());
  // Waits until no toast begins with one of `prefixes`, so that none lies
  // over what a later click aims at. (A click on a toast could meet the
  // toast's end and land on what lies under it.)
  void wait_toasts_gone(const std::vector<std::string_view>& prefixes,
                        std::source_location where = std::source_location::current());
  // Opens the "More actions" menu of the app's card.
  bool open_card_menu(std::string_view app, std::source_location where = std::source_location::current());
  // Waits until the widget `pick` finds is enabled and has stood still over
  // the window's passes, with the pointer on it; the widget then.
  std::optional<Widget> wait_settled(
      std::string_view step, const std::function<std::optional<Widget>(const std::vector<Widget>&)>& pick,
      std::source_location where = std::source_location::current());
  // Whether the record has no entry with this label within `limit`.
  bool wait_gone(std::string_view label, std::chrono::milliseconds limit = step_limit(),
                 std::source_location where = std::source_location::current());

  // Input through XTEST.
  void click(const Widget& widget);
  // Waits for the entry to be enabled and to stay put (click_settled),
  // then clicks it; false when it did not.
  bool click(std::string_view label, std::string_view type = {},
             std::source_location where = std::source_location::current());
  // As click(), on the entry of that label inside the card of `app`.
  bool click_in_card(std::string_view app, std::string_view label, std::string_view type = {},
                     std::source_location where = std::source_location::current());
  // As click(), on the last entry of that label: the one drawn on top (a
  // dialog's button over a banner's of the same label).
  bool click_last(std::string_view label, std::string_view type = {},
                  std::source_location where = std::source_location::current());
  void key(std::string_view keys);  // xdotool's names: "ctrl+r", "Escape"
  void move_to(int x, int y);
  // Wheel steps at (x, y): down when positive, up when negative.
  void wheel(int x, int y, int steps);

  // The clipboard's text (xclip).
  std::string clipboard() const;
  // The screen now; and the screen saved as the next step of the gallery.
  std::optional<test_support::ScreenImage> screen() const;
  void shot(std::string_view step);

  // Ids of the mapped windows whose name matches (xdotool search).
  std::vector<std::string> windows(std::string_view name, bool only_visible = false) const;
  // Ends the clients of the windows whose name matches.
  void close_windows(std::string_view name);

  std::string server_log() const;
  bool tell_server(std::string_view line);
  void stop_server();
  // Addresses the launcher gave xdg-open, one a line.
  std::string opened_pages() const;

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path data() const { return home() / "data"; }
  std::filesystem::path log_file() const;
  // The window host's persisted state ("window-state.txt").
  std::filesystem::path window_state_file() const;
  std::filesystem::path programs_folder() const { return data() / "Programs"; }
  std::filesystem::path rollback_folder(std::string_view product_id) const;
  // The release names ("Vakro Photo 1.1.0 r1") history.json of the
  // product's rollback folder holds as current and previous ("" for none;
  // none when there is no such file). Its version fields hold the channel's
  // machine version (1.1.1 for 1.1.0 r1).
  std::optional<std::pair<std::string, std::string>> history(std::string_view product_id) const;
  // The first file of this name under the programs folder.
  std::optional<std::filesystem::path> program_file(std::string_view name) const;
  // Whether a process runs the program at `path`.
  static bool program_running(const std::filesystem::path& path);
  // Replaces the stand-ins' scenario: the next installer run follows it.
  void set_scenario(std::string_view text);
  // The launcher and the demo server again, the server with these switches,
  // in the same home. The launcher ends first: a server that ends while the
  // launcher still holds connections to it leaves the port taken for a while.
  bool restart_with_server(const std::vector<std::string>& arguments);
  // The launcher again in the same home, the server left running.
  bool restart_launcher();
  // A value of the Uninstall entry whose DisplayName is `display_name`.
  std::optional<std::string> uninstall_value(std::string_view display_name, std::string_view value) const;
  // The files of the registry stand-in and the programs folder, as text.
  std::string installed_state() const;

  test_support::TrayWatcher& tray() { return *watcher_; }
  Child* launcher() { return launcher_.get(); }

 private:
  // A record file's identity: a new one for every pass that writes it.
  struct RecordStamp {
    ino_t inode = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const RecordStamp&) const = default;
  };

  std::vector<std::string> launcher_environment() const;
  // Moves the pointer onto the widget, to a point other than where it is,
  // so that the window sees a motion and makes a pass.
  void nudge_onto(const Widget& widget);
  bool click_settled(std::string_view step,
                     const std::function<std::optional<Widget>(const std::vector<Widget>&)>& pick,
                     std::source_location where);
  bool start_server(const std::vector<std::string>& arguments);
  void write_gallery_index() const;
  bool start_launcher();

  std::string name_;
  std::vector<std::string> environment_;  // the options' own variables
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  std::optional<RecordStamp> record_stamp_;     // of the record read last
  std::optional<std::pair<int, int>> pointer_;  // where the story put the pointer
  // A toast as the records read showed it, in seconds since the story began.
  struct SeenToast {
    std::string text;
    double shown = 0;
    std::optional<double> gone{};
  };
  std::vector<SeenToast> toasts_seen_;
  test_support::TemporaryFolder home_;
  test_support::TemporaryFolder screen_folder_;
  std::unique_ptr<test_support::XvfbDisplay> display_;
  std::unique_ptr<test_support::SessionBus> bus_;
  std::unique_ptr<test_support::TrayWatcher> watcher_;
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> launcher_;
  std::filesystem::path gallery_;
  std::vector<std::pair<std::string, std::string>> steps_;  // caption, file
};

}  // namespace vakro::e2e
