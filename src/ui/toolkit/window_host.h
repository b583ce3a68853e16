#pragma once
// The window host: one undecorated GLFW window with an OpenGL 3 context,
// drawn through Dear ImGui's GLFW and OpenGL 3 back-ends. It opens the
// window, hands the app a creation context, runs passes only when a repaint
// is due (the loop sleeps in GLFW's event wait until the nearest deadline;
// any thread wakes it through the GUI context), draws nothing while the
// window is hidden or minimised, carries out the app's window commands
// (moves and resizes follow the pointer while the primary button stays
// down), gives the context the system clipboard and its pixels per point
// (the window's content scale), keeps its persisted state
// ("window-state.txt": the app's entries and the window's place, fitted to
// the monitors there are when it opens) and saves it at the app's
// interval, at the end of a pass that changed the app's settings, while
// hidden, at close and when the display connection is lost. Its debug
// records tell the first frame on screen and the first that drew anything
// but the window's background.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/persisted_state.h"
#include "ui/toolkit/gui_context.h"
#include "ui/toolkit/ui.h"

namespace vakro::ui {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// GLFW has no zoom-in cursor: the host makes this one, a magnifier with a
// plus in black on a white rim, its hot spot the lens's centre.
struct CursorImage {
  WindowIcon image;
  int hot_x = 0;
  int hot_y = 0;
};
[[nodiscard]] CursorImage zoom_in_cursor_image();

struct WindowOptions {
  std::string title;
  std::string app_id;  // the X11 class, and the storage folder's name
  Vec2 inner_size{1120, 760};
  Vec2 min_inner_size{720, 500};
  // The strip at the window's top that a person moves it by, in points.
  float title_bar_height = 0;
  bool decorations = false;
  bool visible = true;
  std::optional<WindowIcon> icon;
};

// The kind of the native window handle; this build draws through X11.
enum class HandleKind : std::uint8_t { Xlib, Wayland };

struct CreationContext {
  std::shared_ptr<GuiContext> gui;
  settings::PersistedState* storage = nullptr;  // null without a storage folder
  HandleKind handle_kind = HandleKind::Xlib;
};

// The app the host drives, in slot order.
class WindowAppInterface {
 public:
  virtual ~WindowAppInterface() = default;
  virtual void pass_logic(GuiContext& context) = 0;
  virtual void draw_pass(Ui& root) = 0;
  virtual void store_settings(settings::TextStore& storage) = 0;
  // Whether the settings changed since store_settings last stored them:
  // the host then saves at the end of the pass (or, while the primary
  // button is held, at the end of the pass that lets it go, so a drag
  // writes once).
  virtual bool settings_changed() const { return false; }
  virtual void at_exit() {}
  virtual std::chrono::nanoseconds save_interval() const { return std::chrono::seconds(30); }
  virtual std::array<float, 4> background_colour(const Visuals& visuals) const;
  virtual bool keeps_gui_memory() const { return true; }
  virtual void rewrite_input(GuiContext& context, RawInput& input) {
    (void)context;
    (void)input;
  }
};

using AppCreator = std::function<std::unique_ptr<WindowAppInterface>(CreationContext&)>;

// Where the window stands on the screen after a pass: its top-left corner
// and how many screen units a point takes.
struct ScreenPlacement {
  int x = 0;
  int y = 0;
  float units_per_point = 1.0f;
};
using PassObserver = std::function<void(const GuiContext&, const ScreenPlacement&)>;

struct HostOptions {
  // Where "window-state.txt" lives; none: no storage.
  std::optional<std::filesystem::path> storage_folder;
  // The GUI context to draw with; a new one when null.
  std::shared_ptr<GuiContext> gui;
  // Reads the desktop's colour scheme and follows its changes.
  bool follow_desktop_theme = true;
  // Called after every pass with its finished accessibility record.
  PassObserver after_pass;
  // Called with the failure's text once the display connection is lost and
  // the state was saved; the process then ends with code 1, as Xlib lets
  // nothing carry on.
  std::function<void(std::string_view)> display_lost;
  // Asked once the window and its OpenGL context exist, before anything
  // draws: the GUI context to draw with, in place of `gui`. What makes it
  // may build it on another thread meanwhile and wait here for it; the
  // window's thread takes it over.
  std::function<std::shared_ptr<GuiContext>()> await_gui;
};

// OpenGL 3 runs but cannot draw the window. A display that is missing or
// cannot give the window OpenGL 3 says "no display: set DISPLAY ...".
inline constexpr std::string_view kNoAdapter = "no graphics adapter can draw to the window";
inline constexpr std::string_view kGeometryKey = "window";
inline constexpr std::string_view kMaximizedKey = "window-maximized";

// Runs until the window closes; the error text when no window could be
// opened or drawn to. Main thread (GLFW's rule).
[[nodiscard]] std::expected<void, std::string> run_window(const WindowOptions& options,
                                                          const HostOptions& host, const AppCreator& creator);

}  // namespace vakro::ui
