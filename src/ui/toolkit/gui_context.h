#pragma once
// The GUI context of one window: Dear ImGui's context with its font atlas,
// the repaint schedule (asked from any thread), the input event queue with
// its raw-input hook, per-id memory, layers, animation, the theme, cursor
// and link requests, window commands and the accessibility record of every
// widget of a pass. Shared by reference count; everything but the repaint
// requests belongs to the window thread.
#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/font_atlas.h"
#include "ui/toolkit/font_definitions.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/theme.h"

namespace vakro::ui {

using Clock = std::chrono::steady_clock;

// A widget's or an area's identity: a hash of its source and its parent's.
struct Id {
  std::uint64_t value = 0;
  static Id from(std::string_view source);
  Id with(std::string_view child) const;
  Id with(std::uint64_t child) const;
  auto operator<=>(const Id&) const = default;
};
struct IdHash {
  std::size_t operator()(Id id) const { return static_cast<std::size_t>(id.value); }
};

// Layers from the bottom up; within one order, the first painted this
// pass lies lowest.
enum class LayerOrder : std::uint8_t { Background, Middle, Foreground, Tooltip, Modal };
struct LayerId {
  LayerOrder order = LayerOrder::Middle;
  Id id;
  auto operator<=>(const LayerId&) const = default;
  static LayerId background() { return {LayerOrder::Background, Id::from("background")}; }
};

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

// What a widget tells assistive technology, and tests.
enum class WidgetType : std::uint8_t { Label, Button, Link, CheckBox, RadioButton, TextEdit, Image, Other };
struct WidgetRecord {
  WidgetType type = WidgetType::Other;
  std::string label;
  bool enabled = true;
  std::optional<bool> selected;
  Rect rect;
  Id id;
};

// What the host learnt about its window at the start of a pass.
struct ViewportInfo {
  Rect inner_rect;
  bool visible = true;  // mapped on the screen
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
};

// The window's pixels after a pass, top row first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The pass's pointer, as widgets read it.
struct PointerState {
  std::optional<Vec2> position;
  bool down[3] = {false, false, false};
  bool pressed[3] = {false, false, false};   // went down this pass
  bool released[3] = {false, false, false};  // went up this pass
  Vec2 scroll_delta;                         // points
};

class GuiContext : public std::enable_shared_from_this<GuiContext> {
 public:
  static std::shared_ptr<GuiContext> create();
  ~GuiContext();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  // ---- any thread ----
  void request_repaint();
  void request_repaint_after(std::chrono::nanoseconds delay);
  // Gets the delay of every repaint request (the shell's channel).
  void set_repaint_callback(std::function<void(std::chrono::nanoseconds)> callback);
  // Wakes the host's wait (glfwPostEmptyEvent); set by the host.
  void set_waker(std::function<void()> waker);
  // The nearest time a pass is due; none when nothing asked for one.
  std::optional<Clock::time_point> repaint_deadline() const;
  // Queues input for the next pass and asks for it.
  void push_input(InputEvent event);

  // ---- window thread: the pass ----
  // Runs the raw-input hook over the queued events, keeps back what must
  // wait for the next pass (a button's release after its press in this
  // pass), feeds the rest to ImGui and begins the frame. `delta` is the
  // pass's frame time.
  void begin_pass(const RawInput& host_input, double delta_seconds);
  // Ends the frame; the draw data then holds every layer in order.
  ImDrawData& end_pass();
  bool in_pass() const { return in_pass_; }

  void set_raw_input_hook(std::function<void(GuiContext&, RawInput&)> hook) {
    raw_input_hook_ = std::move(hook);
  }
  // This pass's events after the hook and the trickle.
  const std::vector<InputEvent>& events() const { return events_; }
  bool close_requested() const;
  const PointerState& pointer() const { return pointer_; }
  double input_time() const { return input_time_; }
  float pixels_per_point() const { return pixels_per_point_; }
  Rect screen_rect() const { return screen_rect_; }
  const ViewportInfo& viewport() const { return viewport_; }
  void set_viewport(const ViewportInfo& viewport) { viewport_ = viewport; }

  // ---- memory, per id and type ----
  template <typename T>
  T& memory(Id id, T initial = T{}) {
    auto& slot = memory_[{id, std::type_index(typeid(T))}];
    if (!slot.has_value()) slot = std::move(initial);
    return std::any_cast<T&>(slot);
  }
  template <typename T>
  void forget(Id id) {
    memory_.erase({id, std::type_index(typeid(T))});
  }

  // ---- theme ----
  const Style& style() const { return dark_mode() ? dark_style_ : light_style_; }
  const Style& dark_style() const { return dark_style_; }
  const Style& light_style() const { return light_style_; }
  ThemePreference theme_preference() const { return preference_; }
  bool dark_mode() const;
  // The desktop's preference: none when it has none (the fallback is dark).
  void set_system_dark(std::optional<bool> dark);
  void edit_styles(const std::function<void(Style& dark, Style& light, ThemePreference& preference)>& edit);

  // ---- fonts ----
  void set_fonts(FontDefinitions definitions);
  const FontDefinitions& fonts() const { return font_definitions_; }
  // The ImGui font of this family and size; a size not built yet is built
  // before the next pass, and meanwhile the nearest one stands in.
  ImFont* font(const FontId& id);
  const FontAtlas& atlas() const { return atlas_; }
  ImFontAtlas& imgui_atlas();
  // Called after the atlas was rebuilt, to upload its texture.
  void set_atlas_uploader(std::function<void(ImFontAtlas&)> uploader) {
    atlas_uploader_ = std::move(uploader);
  }
  // Builds the atlas now when fonts or scale changed (begin_pass does this too).
  void prepare_fonts(float pixels_per_point);
  // The atlas's texture is gone (its renderer closed): upload it again.
  void invalidate_atlas_texture() { fonts_dirty_ = true; }

  // ---- pictures ----
  ImageCache& images() { return images_; }

  // ---- animation ----
  void set_reduce_motion(bool reduce) { reduce_motion_ = reduce; }
  bool reduce_motion() const { return reduce_motion_; }
  // 0 to 1, moving towards `value` over the style's animation time.
  float animate_bool(Id id, bool value);
  float animate_value(Id id, float target, float seconds);

  // ---- output of the pass ----
  void set_cursor(CursorIcon cursor) { cursor_ = cursor; }
  CursorIcon cursor() const { return cursor_; }
  // Only absolute http: and https: addresses; false for anything else.
  bool open_url(std::string_view url);
  std::vector<std::string> take_opened_urls();
  void send_window_command(WindowCommand command) { commands_.push_back(command); }
  std::vector<WindowCommand> take_window_commands();
  void begin_resize(ResizeEdge edge) { resizes_.push_back({edge}); }
  std::vector<BeginResize> take_resizes();

  // ---- clipboard ----
  void set_clipboard(Clipboard clipboard);
  [[nodiscard]] std::string clipboard_text() const;
  void copy_text(std::string_view text);

  // ---- accessibility ----
  void record_widget(WidgetRecord record);
  // The last finished pass's record.
  const std::vector<WidgetRecord>& accessibility() const { return finished_record_; }

  // ---- layers and interaction (used by Ui) ----
  ImDrawList& layer_draw_list(const LayerId& layer);
  void set_layer_area(const LayerId& layer, const Rect& rect);
  // The top layer whose area (from the last pass) holds the point.
  std::optional<LayerId> layer_at(Vec2 point) const;
  std::optional<Id>& active_id() { return active_id_; }
  std::optional<Id>& secondary_id() { return secondary_id_; }

  // ---- screenshots (the host reads the pixels back after the next pass) ----
  void request_screenshot();
  bool screenshot_requested() const { return screenshot_wanted_; }
  void deliver_screenshot(Screenshot screenshot);
  std::optional<Screenshot> take_screenshot() { return std::exchange(screenshot_, std::nullopt); }

  ImGuiContext* imgui() const { return imgui_; }

 private:
  GuiContext();
  void feed_imgui(const std::vector<InputEvent>& events, double delta_seconds);

  ImGuiContext* imgui_ = nullptr;

  mutable std::mutex repaint_mutex_;
  std::optional<Clock::time_point> deadline_;
  std::function<void(std::chrono::nanoseconds)> repaint_callback_;
  std::function<void()> waker_;
  std::deque<InputEvent> queued_;

  std::function<void(GuiContext&, RawInput&)> raw_input_hook_;
  std::vector<InputEvent> events_;
  PointerState pointer_;
  double input_time_ = 0;
  float pixels_per_point_ = 1.0f;
  Rect screen_rect_;
  ViewportInfo viewport_;
  bool in_pass_ = false;

  std::map<std::pair<Id, std::type_index>, std::any> memory_;

  Style dark_style_ = Style::dark();
  Style light_style_ = Style::light();
  ThemePreference preference_ = ThemePreference::FollowSystem;
  std::atomic<int> system_dark_{-1};  // -1 none, 0 light, 1 dark; set from the portal's thread too

  FontDefinitions font_definitions_;
  FontAtlas atlas_;
  std::set<FontId> wanted_fonts_;
  bool fonts_dirty_ = true;
  float atlas_pixels_per_point_ = 0;
  std::function<void(ImFontAtlas&)> atlas_uploader_;

  bool reduce_motion_ = false;
  struct Animation {
    float start = 0;
    float target = 0;
    float current = 0;
    double start_time = 0;
  };
  std::unordered_map<Id, Animation, IdHash> animations_;

  CursorIcon cursor_ = CursorIcon::Default;
  std::vector<std::string> opened_urls_;
  std::vector<WindowCommand> commands_;
  std::vector<BeginResize> resizes_;
  Clipboard clipboard_;
  std::string clipboard_memory_;

  std::vector<WidgetRecord> record_;
  std::vector<WidgetRecord> finished_record_;

  struct Layer {
    std::unique_ptr<ImDrawList> list;
    Rect area = Rect::nothing();
    std::uint64_t pass = 0;  // the pass it was last painted in
    std::size_t sequence = 0;
  };
  std::map<LayerId, Layer> layers_;
  std::vector<std::pair<LayerId, Rect>> last_areas_;  // bottom first
  std::uint64_t pass_number_ = 0;
  std::size_t layer_sequence_ = 0;
  std::vector<ImDrawList*> draw_lists_;
  ImDrawData draw_data_;
  std::optional<Id> active_id_;
  std::optional<Id> secondary_id_;
  ImageCache images_;
  bool screenshot_wanted_ = false;
  std::optional<Screenshot> screenshot_;
};

// The default font of the toolkit's text, for the current style.
[[nodiscard]] FontId text_font(const GuiContext& context, TextStyle style);

}  // namespace vakro::ui
