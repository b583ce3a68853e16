#pragma once
// The GUI context of one window: Dear ImGui's context and the pass that
// runs on it, made of parts that each keep one concern:
//   - RepaintScheduler: repaint requests, the host's wake and the input
//     queue (the one part any thread may call);
//   - InputState and KeyboardFocus: the pass's pointer and keys, and which
//     widget has the keyboard focus within which modal or popup;
//   - LayerStack: the layers with their draw lists, and hit testing;
//   - FontStore: the fonts and the atlas built between passes;
//   - Themes and Animations: the two styles, and values moving over time;
//   - IdMemory: values kept between passes by id;
//   - ImageCache: pictures decoded off the window thread;
//   - WindowRequests and PassRecord: what a pass asks of its window, and
//     what it leaves for accessibility and tests.
// The context begins and ends a pass and hands the parts to the widgets;
// the calls views make most are here too, each passed on to its part.
// Shared by reference count; everything but the scheduler belongs to the
// window thread, and builds with assertions check that.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/animations.h"
#include "ui/toolkit/font_store.h"
#include "ui/toolkit/id_memory.h"
#include "ui/toolkit/image_cache.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/input_state.h"
#include "ui/toolkit/keyboard_focus.h"
#include "ui/toolkit/layer_stack.h"
#include "ui/toolkit/pass_record.h"
#include "ui/toolkit/repaint_scheduler.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/themes.h"
#include "ui/toolkit/window_requests.h"
#include "ui/toolkit/window_thread.h"

namespace vakro::ui {

// What the host learnt about its window at the start of a pass.
struct ViewportInfo {
  Rect inner_rect;
  bool visible = true;  // mapped on the screen
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
};

class GuiContext : public std::enable_shared_from_this<GuiContext> {
 public:
  static std::shared_ptr<GuiContext> create();
  ~GuiContext();
  // The calling thread becomes the window thread: a context built beside
  // the window's opening is handed to the thread that draws the window. The
  // thread that built it must be done with it.
  void take_over_thread();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  // ---- the pass (window thread) ----
  // Runs the raw-input hook over the queued events, keeps back what must
  // wait for the next pass (a button's release after its press in this
  // pass), feeds the rest to ImGui, readies the fonts and the pictures'
  // textures and begins the frame. `delta` is the pass's frame time.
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
  double input_time() const { return input_time_; }
  float pixels_per_point() const { return pixels_per_point_; }
  Rect screen_rect() const { return screen_rect_; }
  const ViewportInfo& viewport() const { return viewport_; }
  void set_viewport(const ViewportInfo& viewport) { viewport_ = viewport; }
  // What the panels of this pass have left of the screen.
  Rect& panel_space() {
    thread_.check();
    return panel_space_;
  }
  // The id itself the first time in a pass; again, it is told apart by
  // how many came before, so twins in one area do not share state.
  Id claim_id(Id id);
  ImGuiContext* imgui() const { return imgui_; }

  // ---- the parts ----
  RepaintScheduler& scheduler() { return scheduler_; }
  InputState& input() {
    thread_.check();
    return input_;
  }
  KeyboardFocus& focus() {
    thread_.check();
    return focus_;
  }
  const KeyboardFocus& focus() const { return focus_; }
  LayerStack& layers() {
    thread_.check();
    return layers_;
  }
  FontStore& font_store() {
    thread_.check();
    return fonts_;
  }
  const FontStore& font_store() const { return fonts_; }
  Themes& themes() { return themes_; }
  const Themes& themes() const { return themes_; }
  IdMemory& id_memory() { return memory_; }
  // Decoded on the cache's thread; a finished decode asks for a pass, which
  // makes its texture within the picture budget.
  ImageCache& images() { return images_; }
  // The time a pass may spend making textures before it starts (at least
  // one is made each pass).
  void set_picture_budget(std::chrono::nanoseconds budget) { picture_budget_ = budget; }
  WindowRequests& requests() { return requests_; }
  PassRecord& pass_record() { return record_; }
  const PassRecord& pass_record() const { return record_; }

  // ---- repaints and input, from any thread ----
  void request_repaint() { scheduler_.request_repaint(); }
  void request_repaint_after(std::chrono::nanoseconds delay) { scheduler_.request_repaint_after(delay); }
  // Only `rect` changes by then (an animation of its own); see RepaintScheduler.
  void request_repaint_of(Rect rect, std::chrono::nanoseconds delay) {
    scheduler_.request_repaint_of(rect, delay);
  }
  void set_repaint_callback(std::function<void(std::chrono::nanoseconds)> callback) {
    scheduler_.set_repaint_callback(std::move(callback));
  }
  std::optional<Clock::time_point> repaint_deadline() const { return scheduler_.deadline(); }
  // What the pass under way redraws: none, the whole window.
  std::optional<Rect> pass_damage() const { return scheduler_.pass_damage(); }
  void push_input(InputEvent event) { scheduler_.push_input(std::move(event)); }

  // ---- input and focus ----
  const PointerState& pointer() const { return input_.pointer(); }
  // Whether `key` with exactly these modifiers was pressed this pass and
  // not taken yet; consume_key takes it, so no later view or widget sees it.
  [[nodiscard]] bool key_pressed(int key, Modifiers modifiers = {}) const {
    return input_.key_pressed(key, modifiers);
  }
  [[nodiscard]] bool consume_key(int key, Modifiers modifiers = {});
  // Takes every press of the key, repeats included; true for a fresh one.
  [[nodiscard]] bool consume_shortcut(int key, Modifiers modifiers);
  // The Esc reserved for `scope` as the topmost modal or popup; with
  // `modifiers`, only a press with exactly those.
  [[nodiscard]] bool consume_escape(Id scope, std::optional<Modifiers> modifiers = std::nullopt) {
    return input_.consume_reserved_key(keys::kEscape, scope.value, modifiers);
  }
  std::optional<Id> focused() const { return focus_.focused(); }
  void request_focus(Id id) { focus_.request_focus(id); }
  bool keyboard_focus() const { return focus_.keyboard_focus(); }
  void open_scope(Id scope) { focus_.open_scope(scope); }
  void close_scope(Id scope) { focus_.close_scope(scope); }
  std::optional<Id> top_scope() const { return focus_.top_scope(); }

  // ---- layers ----
  void set_layer_area(const LayerId& layer, const Rect& rect) { layers().set_area(layer, rect); }
  // The top layer whose area (from the last pass) holds the point.
  std::optional<LayerId> layer_at(Vec2 point) const { return layers_.layer_at(point); }

  // ---- memory, per id and type ----
  template <typename T>
  T& memory(Id id, T initial = T{}) {
    return memory_.get<T>(id, std::move(initial));
  }
  // The value of type T under `id`, or null.
  template <typename T>
  T* find_memory(Id id) {
    return memory_.find<T>(id);
  }
  template <typename T>
  void forget(Id id) {
    memory_.forget(id, typeid(T));
  }
  std::any& memory_slot(Id id, std::type_index type) { return memory_.slot(id, type); }
  std::any* find_memory_slot(Id id, std::type_index type) { return memory_.find_slot(id, type); }
  void forget(Id id, std::type_index type) { memory_.forget(id, type); }
  void forget_all(Id id) { memory_.forget_all(id); }

  // ---- theme and motion ----
  const Style& style() const { return themes_.style(); }
  const Style& dark_style() const { return themes_.dark_style(); }
  const Style& light_style() const { return themes_.light_style(); }
  ThemePreference theme_preference() const { return themes_.preference(); }
  bool dark_mode() const { return themes_.dark_mode(); }
  void set_system_dark(std::optional<bool> dark) { themes_.set_system_dark(dark); }
  // The styles' text fonts may change with them: the fonts look again.
  void edit_styles(const std::function<void(Style& dark, Style& light, ThemePreference& preference)>& edit);
  void set_reduce_motion(bool reduce) { animations_.set_reduce_motion(reduce); }
  bool reduce_motion() const { return animations_.reduce_motion(); }
  // 0 to 1, moving towards `value` over the style's animation time.
  float animate_bool(Id id, bool value) {
    return animate_value(id, value ? 1.0f : 0.0f, style().animation_time);
  }
  float animate_value(Id id, float target, float seconds) {
    return animations_.animate(id, target, seconds, input_time_);
  }

  // Whether the interface reads right to left (Arabic): the widgets then
  // lay out every text but plain ASCII right to left. The window's frame
  // sets it from its pass's view context.
  void set_interface_rtl(bool rtl) { interface_rtl_ = rtl; }
  bool interface_rtl() const { return interface_rtl_; }

  // ---- fonts ----
  const FontDefinitions& fonts() const { return fonts_.definitions(); }
  void set_fonts(FontDefinitions definitions);
  void require_glyphs(std::u32string_view characters) { fonts_.require_glyphs(characters); }
  ImFont* font(const FontId& id) { return fonts_.font(id); }
  // The atlas in use, with the context's ImGui context made current.
  ImFontAtlas& imgui_atlas();
  // Between passes: the atlas the fonts now need (begin_pass does this).
  void prepare_fonts(float pixels_per_point);
  bool fonts_pending() const { return fonts_.pending(); }

  // ---- what the pass asks of its window ----
  void set_cursor(CursorIcon cursor) { requests_.set_cursor(cursor); }
  CursorIcon cursor() const { return requests_.cursor(); }
  bool open_url(std::string_view url) { return requests_.open_url(url); }
  std::vector<std::string> take_opened_urls() { return requests_.take_opened_urls(); }
  [[nodiscard]] std::vector<UnopenedLink> take_unopened_links() { return requests_.take_unopened_links(); }
  void send_window_command(WindowCommand command) { requests_.send_window_command(command); }
  std::vector<WindowCommand> take_window_commands() { return requests_.take_window_commands(); }
  void begin_resize(ResizeEdge edge) { requests_.begin_resize(edge); }
  [[nodiscard]] std::string clipboard_text() const { return requests_.clipboard_text(); }
  void copy_text(std::string_view text) { requests_.copy_text(text); }
  void request_screenshot() { requests_.request_screenshot(); }
  std::optional<Screenshot> take_screenshot() { return requests_.take_screenshot(); }

  // ---- what the pass leaves for accessibility and tests ----
  void record_widget(WidgetRecord record);
  const std::vector<WidgetRecord>& accessibility() const { return record_.accessibility(); }
  void record_painted_text(bool on) { record_.record_painted_text(on); }

 private:
  GuiContext();
  void feed_imgui(const std::vector<InputEvent>& events, double delta_seconds);
  void draw_focus_ring(const FocusRing& ring);

  ImGuiContext* imgui_ = nullptr;
  WindowThread thread_;
  RepaintScheduler scheduler_;

  std::function<void(GuiContext&, RawInput&)> raw_input_hook_;
  std::vector<InputEvent> events_;
  InputState input_;
  KeyboardFocus focus_{input_, scheduler_};
  double input_time_ = 0;
  float pixels_per_point_ = 1.0f;
  Rect screen_rect_;
  ViewportInfo viewport_;
  bool in_pass_ = false;
  bool interface_rtl_ = false;
  Rect panel_space_;
  std::unordered_map<Id, std::uint32_t, IdHash> ids_this_pass_;

  IdMemory memory_;
  Themes themes_{scheduler_};
  Animations animations_{scheduler_};
  WindowRequests requests_{scheduler_};
  PassRecord record_;
  LayerStack layers_;
  ImageCache images_;
  std::chrono::nanoseconds picture_budget_ = std::chrono::milliseconds(4);
  // After the repaint schedule, which its builds wake: destroyed (joined) before it.
  FontStore fonts_{scheduler_};
};

// The default font of the toolkit's text, for the current style.
[[nodiscard]] FontId text_font(const GuiContext& context, TextStyle style);

}  // namespace vakro::ui
