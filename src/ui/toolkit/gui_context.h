#pragma once
// The GUI context of one window: Dear ImGui's context with its font atlas,
// and the parts a pass runs on: the repaint scheduler (the one part any
// thread may call), the layer stack with its hit testing, the input state
// with keyboard focus, per-id memory, animation, the theme, cursor and link
// requests, window commands and the accessibility record of every widget
// of a pass. Shared by reference count; everything but the scheduler
// belongs to the window thread, and builds with assertions check that.
#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
#include "ui/toolkit/input_state.h"
#include "ui/toolkit/layer_stack.h"
#include "ui/toolkit/repaint_scheduler.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/window_thread.h"

namespace vakro::ui {

enum class CursorIcon : std::uint8_t {
  Default,
  PointingHand,
  Text,
  ResizeHorizontal,
  ResizeVertical,
  NotAllowed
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
enum class WidgetType : std::uint8_t {
  Label,
  Button,
  Link,
  CheckBox,
  RadioButton,
  TextEdit,
  Image,
  Other,
  ToggleSwitch,
  ComboBox,
  MenuButton,
  ScrollBar,
};
struct WidgetRecord {
  WidgetType type = WidgetType::Other;
  std::string label;
  bool enabled = true;
  std::optional<bool> selected;
  Rect rect;
  Id id;
  std::string value = {};  // a text field's text, a combo box's choice
  bool focused = false;    // filled in by the context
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

class GuiContext : public std::enable_shared_from_this<GuiContext> {
 public:
  static std::shared_ptr<GuiContext> create();
  ~GuiContext();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  // ---- any thread: the repaint scheduler ----
  RepaintScheduler& scheduler() { return scheduler_; }
  void request_repaint() { scheduler_.request_repaint(); }
  void request_repaint_after(std::chrono::nanoseconds delay) { scheduler_.request_repaint_after(delay); }
  void set_repaint_callback(std::function<void(std::chrono::nanoseconds)> callback) {
    scheduler_.set_repaint_callback(std::move(callback));
  }
  void set_waker(std::function<void()> waker) { scheduler_.set_waker(std::move(waker)); }
  std::optional<Clock::time_point> repaint_deadline() const { return scheduler_.deadline(); }
  void push_input(InputEvent event) { scheduler_.push_input(std::move(event)); }

  // ---- window thread: the pass ----
  // Runs the raw-input hook over the queued events, keeps back what must
  // wait for the next pass (a button's release after its press in this
  // pass), feeds the rest to ImGui and begins the frame. `delta` is the
  // pass's frame time.
  void begin_pass(const RawInput& host_input, double delta_seconds);
  // Ends the frame; the draw data then holds every layer in order.
  ImDrawData& end_pass();
  bool in_pass() const { return in_pass_; }
  LayerStack& layers() {
    thread_.check();
    return layers_;
  }
  InputState& input() {
    thread_.check();
    return input_;
  }

  void set_raw_input_hook(std::function<void(GuiContext&, RawInput&)> hook) {
    raw_input_hook_ = std::move(hook);
  }
  // This pass's events after the hook and the trickle.
  const std::vector<InputEvent>& events() const { return events_; }
  bool close_requested() const;
  const PointerState& pointer() const { return input_.pointer(); }
  double input_time() const { return input_time_; }
  float pixels_per_point() const { return pixels_per_point_; }
  Rect screen_rect() const { return screen_rect_; }
  const ViewportInfo& viewport() const { return viewport_; }
  void set_viewport(const ViewportInfo& viewport) { viewport_ = viewport; }

  // ---- memory, per id and type ----
  template <typename T>
  T& memory(Id id, T initial = T{}) {
    std::any& slot = memory_slot(id, typeid(T));
    if (!slot.has_value()) slot = std::move(initial);
    return std::any_cast<T&>(slot);
  }
  // The value of type T under `id`, or null.
  template <typename T>
  T* find_memory(Id id) {
    const auto found = memory_.find({id, std::type_index(typeid(T))});
    return found != memory_.end() ? std::any_cast<T>(&found->second) : nullptr;
  }
  template <typename T>
  void forget(Id id) {
    forget(id, typeid(T));
  }
  // The typed slot itself (empty when new), for callers that hold the type
  // as a value, such as the window state's frame context.
  std::any& memory_slot(Id id, std::type_index type);
  std::any* find_memory_slot(Id id, std::type_index type);
  void forget(Id id, std::type_index type);
  // Everything kept under `id`, of any type.
  void forget_all(Id id);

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
  // The last finished pass's record; the focused widget's entry says so.
  const std::vector<WidgetRecord>& accessibility() const { return finished_record_; }

  // ---- keyboard ----
  // Whether `key` with exactly these modifiers was pressed this pass and
  // not taken yet; consume_key takes it, so no later view or widget sees it.
  [[nodiscard]] bool key_pressed(int key, Modifiers modifiers = {}) const {
    return input_.key_pressed(key, modifiers);
  }
  [[nodiscard]] bool consume_key(int key, Modifiers modifiers = {});

  // ---- keyboard focus ----
  std::optional<Id> focused() const { return focus_.id; }
  // Focuses `id` from the next pass on; a widget kept in a scroll area is
  // scrolled into view.
  void request_focus(Id id);
  void surrender_focus(Id id);
  // The focus ring shows: the keyboard was used since the last press.
  bool focus_visible() const { return input_.keyboard_used() && focus_.id.has_value(); }
  // A focusable widget of this pass, in drawing order (used by Ui).
  void register_focusable(Id id, std::optional<Id> scope, const LayerId& layer, const Rect& rect,
                          const Rect& clip);
  // The focused widget was drawn at `rect` inside the scroll area
  // `scroll`, and asked to be brought into view.
  void note_focused_rect(Id id, std::optional<Id> scroll, const Rect& rect);
  // The rectangle to bring into view in the scroll area `scroll`, once.
  std::optional<Rect> take_scroll_request(Id scroll);
  // A press of the primary button landed on this focusable widget.
  void focus_by_press(Id id);
  // The id itself the first time in a pass; again, it is told apart by
  // how many came before, so twins in one area do not share state.
  Id claim_id(Id id);

  // ---- modals and popups: keyboard scopes ----
  // A modal or popup shows this pass; the last one opened is on top. Tab
  // and the arrows move within the top one, Esc goes to it alone, and
  // keys activate only widgets inside it.
  void open_scope(Id scope) { scopes_.push_back(scope); }
  // It closes this pass: the next pass's keys go to what lies below.
  void close_scope(Id scope) { std::erase(scopes_, scope); }
  std::optional<Id> top_scope() const {
    return last_scopes_.empty() ? std::nullopt : std::optional(last_scopes_.back());
  }
  bool scope_active(std::optional<Id> scope) const { return top_scope() == scope; }
  // The Esc reserved for `scope` as the topmost modal or popup.
  [[nodiscard]] bool consume_escape(Id scope) {
    return input_.consume_reserved_key(keys::kEscape, scope.value);
  }
  // The focusable widgets drawn in `scope` this pass, in drawing order.
  std::vector<Id> focusables_in(std::optional<Id> scope) const;

  // ---- scroll areas ----
  // The innermost scroll area under the pointer in the last pass takes the
  // wheel; each one offers itself while the pointer is over it.
  std::optional<Id> scroll_target() const { return scroll_target_; }
  void offer_scroll_target(Id id) { next_scroll_target_ = id; }

  // ---- panels ----
  // What the panels of this pass have left of the screen.
  Rect& panel_space() {
    thread_.check();
    return panel_space_;
  }

  // ---- layers and interaction (used by Ui) ----
  ImDrawList& layer_draw_list(const LayerId& layer) { return layers().draw_list(layer); }
  void set_layer_area(const LayerId& layer, const Rect& rect) { layers().set_area(layer, rect); }
  // The top layer whose area (from the last pass) holds the point.
  std::optional<LayerId> layer_at(Vec2 point) const { return layers_.layer_at(point); }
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

  void move_focus_by_tab();
  void move_focus(bool forward);
  void finish_focus();

  ImGuiContext* imgui_ = nullptr;
  WindowThread thread_;
  RepaintScheduler scheduler_;

  std::function<void(GuiContext&, RawInput&)> raw_input_hook_;
  std::vector<InputEvent> events_;
  InputState input_;
  double input_time_ = 0;
  float pixels_per_point_ = 1.0f;
  Rect screen_rect_;
  ViewportInfo viewport_;
  bool in_pass_ = false;

  std::map<std::pair<Id, std::type_index>, std::any> memory_;
  Rect panel_space_;
  std::optional<Id> scroll_target_;
  std::optional<Id> next_scroll_target_;

  struct Focusable {
    Id id;
    std::optional<Id> scope;
    LayerId layer;
    Rect rect;
    Rect clip;
  };
  struct FocusState {
    std::optional<Id> id;
    bool missed_last_pass = false;  // not drawn in the last pass
    bool scroll_into_view = false;
  };
  FocusState focus_;
  std::vector<Focusable> focusables_;
  std::optional<std::pair<std::optional<Id>, Rect>> scroll_request_;
  bool press_claimed_ = false;
  std::unordered_map<Id, std::uint32_t, IdHash> ids_this_pass_;
  std::vector<Id> scopes_;
  std::vector<Id> last_scopes_;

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

  LayerStack layers_;
  std::optional<Id> active_id_;
  std::optional<Id> secondary_id_;
  ImageCache images_;
  bool screenshot_wanted_ = false;
  std::optional<Screenshot> screenshot_;
};

// The default font of the toolkit's text, for the current style.
[[nodiscard]] FontId text_font(const GuiContext& context, TextStyle style);

}  // namespace vakro::ui
