#pragma once
// What a pass asks of its window, for the host to carry out after it: the
// pointer's icon, web addresses to open (and the reports of those that did
// not open), window commands and resize drags, the clipboard and a
// screenshot of the next pass. Window thread only, but for the link
// reports, which the host's openers send from threads of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/toolkit/repaint_scheduler.h"

namespace vakro::ui {

enum class CursorIcon : std::uint8_t {
  Default,
  PointingHand,
  Text,
  ResizeHorizontal,
  ResizeVertical,
  NotAllowed,
  ResizeNorthEast,
  ResizeNorthWest,
  ResizeSouthEast,
  ResizeSouthWest,
  // A magnifier with a plus: the window host draws its own.
  ZoomIn,
};

// The edge or corner of the window a resize drag holds.
enum class ResizeEdge : std::uint8_t { North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest };

enum class WindowCommand : std::uint8_t {
  Close,
  CancelClose,
  VisibleOn,
  VisibleOff,
  MinimizedOn,
  MinimizedOff,
  Focus,
  RequestAttention,
  MaximizedOn,
  MaximizedOff,
  // The window follows the pointer while the primary button stays down.
  StartMove,
};

// A resize drag of one edge or corner, followed while the primary button
// stays down.
struct BeginResize {
  ResizeEdge edge = ResizeEdge::SouthEast;
};

// The system clipboard as the host offers it; without a host (headless
// passes, tests) the context keeps the text in memory.
struct Clipboard {
  std::function<std::string()> get;
  std::function<void(std::string_view)> set;
};

// The window's pixels after a pass, top row first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Why a link did not open in the browser.
enum class LinkFailure : std::uint8_t {
  Refused,       // not an http: or https: address
  NoOpener,      // no program that opens web pages is installed
  OpenerBroken,  // that program could not start
  NoBrowser,     // it found no browser
  Failed,        // it or the browser gave up
};

struct UnopenedLink {
  std::string address;
  LinkFailure failure = LinkFailure::Failed;
  bool operator==(const UnopenedLink&) const = default;
};

// Where links that did not open are told, from any thread: the host's
// openers end on threads of their own. A report asks the context for a
// pass while the context lives.
class LinkReports {
 public:
  void report(UnopenedLink link);
  [[nodiscard]] std::vector<UnopenedLink> take();

 private:
  friend class WindowRequests;
  std::mutex mutex_;
  std::vector<UnopenedLink> links_;        // guarded by mutex_
  RepaintScheduler* scheduler_ = nullptr;  // guarded by mutex_; cleared when the context goes
};

class WindowRequests {
 public:
  explicit WindowRequests(RepaintScheduler& scheduler);
  ~WindowRequests();
  WindowRequests(const WindowRequests&) = delete;
  WindowRequests& operator=(const WindowRequests&) = delete;

  // The pointer's icon for this pass; the default unless a widget sets one.
  void set_cursor(CursorIcon cursor) { cursor_ = cursor; }
  CursorIcon cursor() const { return cursor_; }

  // Only absolute http: and https: addresses; false for anything else,
  // which is told as a refused link.
  bool open_url(std::string_view url);
  std::vector<std::string> take_opened_urls() { return std::exchange(opened_urls_, {}); }
  // Where the host tells of the links it could not open (any thread).
  [[nodiscard]] std::shared_ptr<LinkReports> link_reports() const { return link_reports_; }
  // The links refused or told of since the last call.
  [[nodiscard]] std::vector<UnopenedLink> take_unopened_links() { return link_reports_->take(); }

  void send_window_command(WindowCommand command) { commands_.push_back(command); }
  std::vector<WindowCommand> take_window_commands() { return std::exchange(commands_, {}); }
  void begin_resize(ResizeEdge edge) { resizes_.push_back({edge}); }
  std::vector<BeginResize> take_resizes() { return std::exchange(resizes_, {}); }

  void set_clipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }
  [[nodiscard]] std::string clipboard_text() const;
  void copy_text(std::string_view text);

  // The host reads the pixels back after the next pass.
  void request_screenshot();
  bool screenshot_requested() const { return screenshot_wanted_; }
  void deliver_screenshot(Screenshot screenshot);
  std::optional<Screenshot> take_screenshot() { return std::exchange(screenshot_, std::nullopt); }

 private:
  RepaintScheduler& scheduler_;
  CursorIcon cursor_ = CursorIcon::Default;
  std::vector<std::string> opened_urls_;
  std::shared_ptr<LinkReports> link_reports_ = std::make_shared<LinkReports>();
  std::vector<WindowCommand> commands_;
  std::vector<BeginResize> resizes_;
  Clipboard clipboard_;
  std::string clipboard_memory_;
  bool screenshot_wanted_ = false;
  std::optional<Screenshot> screenshot_;
};

}  // namespace vakro::ui
