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
#include <mutex>
#include <optional>
#include <set>
#include <span>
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
  Alert,  // a notice that shows for a while (a toast)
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

// One text block as the painter placed it: its characters in the order
// they are drawn, each with its glyph's rectangle on the layer. Spaces and
// other glyphs without ink are left out.
struct PaintedText {
  std::u32string characters;
  std::vector<Rect> glyphs;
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
  friend class GuiContext;
  std::mutex mutex_;
  std::vector<UnopenedLink> links_;        // guarded by mutex_
  RepaintScheduler* scheduler_ = nullptr;  // guarded by mutex_; cleared when the context goes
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
  // Installs the font definitions and starts building their atlas on the
  // atlas thread at once, so the build overlaps what the caller does next
  // (opening the window).
  void set_fonts(FontDefinitions definitions);
  const FontDefinitions& fonts() const { return font_definitions_; }
  // The families and sizes the views draw with, besides the styles' text
  // fonts: declared before the first pass, they are all in the first atlas.
  void declare_fonts(std::span<const FontId> fonts);
  // Glyphs beyond the general ranges that texts will need: the Arabic
  // ranges, or single characters such as a language's ideographs.
  void require_glyphs(GlyphSet set);
  void require_glyphs(std::u32string_view characters);
  // Text layout found no glyph for `c`: it is asked of the fonts by the next
  // build, once.
  void note_missing_glyph(char32_t c);
  // The ImGui font of this family and size. A font not in the atlas is added
  // by one build between passes, with every other font asked for meanwhile;
  // until then the nearest size stands in.
  ImFont* font(const FontId& id);
  // The fonts passes asked for that no atlas had: each cost a build after
  // the first frame, so the views should have declared them.
  [[nodiscard]] const std::set<FontId>& late_fonts() const { return asked_fonts_; }
  // The characters passes drew without their glyph (the fallback "?" in its
  // place): each a build later, so the views should have asked for them.
  [[nodiscard]] const std::set<char32_t>& late_glyphs() const { return late_glyphs_; }
  const FontAtlas& atlas() const { return *atlas_; }
  ImFontAtlas& imgui_atlas();
  // Counts the atlases taken into use; text laid out on an older one is stale.
  std::uint64_t atlas_generation() const { return atlas_generation_; }
  // Uploads the atlas's texture; called between passes when an atlas was
  // taken into use. Its pixels are dropped afterwards.
  void set_atlas_uploader(std::function<void(ImFontAtlas&)> uploader) {
    atlas_uploader_ = std::move(uploader);
  }
  // Between passes: asks for the atlas the fonts, glyphs and scale now need
  // and takes a finished one into use. It waits only while there is no atlas
  // to draw with (the first pass, or after the texture was lost), or when
  // passes wait for fonts. begin_pass does this.
  void prepare_fonts(float pixels_per_point);
  // Headless passes wait for every atlas build, so each pass draws the fonts
  // it asked for in the pass before; a window's pass never waits once it
  // has an atlas.
  void set_passes_wait_for_fonts(bool wait) { passes_wait_for_fonts_ = wait; }
  // An atlas is asked for, being built or not in use yet: text drawn now may
  // lack glyphs or stand in a near size. Tests and benchmarks wait on it.
  bool fonts_pending() const;
  // The atlas's texture is gone (its renderer closed): the next pass waits
  // for the atlas to be built and uploaded again.
  void invalidate_atlas_texture();

  // ---- pictures ----
  // Decoded on the cache's thread; a finished decode asks for a pass, which
  // makes its texture within the picture budget.
  ImageCache& images() { return images_; }
  // The time a pass may spend making textures before it starts (at least
  // one is made each pass).
  void set_picture_budget(std::chrono::nanoseconds budget) { picture_budget_ = budget; }

  // ---- animation ----
  void set_reduce_motion(bool reduce) { reduce_motion_ = reduce; }
  bool reduce_motion() const { return reduce_motion_; }
  // 0 to 1, moving towards `value` over the style's animation time.
  float animate_bool(Id id, bool value);
  float animate_value(Id id, float target, float seconds);

  // ---- output of the pass ----
  void set_cursor(CursorIcon cursor) { cursor_ = cursor; }
  CursorIcon cursor() const { return cursor_; }
  // Only absolute http: and https: addresses; false for anything else,
  // which is told as a refused link.
  bool open_url(std::string_view url);
  std::vector<std::string> take_opened_urls();
  // Where the host tells of the links it could not open (any thread).
  [[nodiscard]] std::shared_ptr<LinkReports> link_reports() const { return link_reports_; }
  // The links refused or told of since the last call.
  [[nodiscard]] std::vector<UnopenedLink> take_unopened_links() { return link_reports_->take(); }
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

  // ---- painted text (for tests: the order glyphs reach the screen in) ----
  void record_painted_text(bool on) { painted_on_ = on; }
  bool recording_painted_text() const { return painted_on_; }
  void note_painted_text(PaintedText text) { painted_.push_back(std::move(text)); }
  // The last finished pass's blocks, in painting order; empty unless recorded.
  const std::vector<PaintedText>& painted_text() const { return finished_painted_; }

  // ---- keyboard ----
  // Whether `key` with exactly these modifiers was pressed this pass and
  // not taken yet; consume_key takes it, so no later view or widget sees it.
  [[nodiscard]] bool key_pressed(int key, Modifiers modifiers = {}) const {
    return input_.key_pressed(key, modifiers);
  }
  [[nodiscard]] bool consume_key(int key, Modifiers modifiers = {});
  // Takes every press of the key, repeats included; true for a fresh one.
  [[nodiscard]] bool consume_shortcut(int key, Modifiers modifiers);

  // ---- keyboard focus ----
  std::optional<Id> focused() const { return focus_.id; }
  // Focuses `id` from the next pass on; a widget kept in a scroll area is
  // scrolled into view.
  void request_focus(Id id);
  void surrender_focus(Id id);
  // The focus ring shows: the keyboard was used since the last press.
  bool focus_visible() const { return input_.keyboard_used() && focus_.id.has_value(); }
  // A widget has the keyboard focus: the keyboard or the program gave it the
  // focus, not a press of the pointer, and it was drawn in the last pass
  // inside the modal or popup on top (outside them all when none is open),
  // where keys reach it. One left behind a modal opened since does not.
  bool keyboard_focus() const { return focus_.id.has_value() && !focus_.by_pointer && focus_in_top_scope_; }
  // A focusable widget of this pass, in drawing order (used by Ui).
  void register_focusable(Id id, std::optional<Id> scope, const LayerId& layer, const Rect& rect,
                          const Rect& clip);
  // What the widget `id` drawn last in this pass is filled with, which its
  // focus ring must stand out from (none told: the panel's fill).
  void set_focus_fill(Id id, Colour fill);
  // The widget `id` drawn last in this pass shows no focus ring of its own.
  void hide_focus_ring(Id id);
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
  // The Esc reserved for `scope` as the topmost modal or popup; with
  // `modifiers`, only a press with exactly those.
  [[nodiscard]] bool consume_escape(Id scope, std::optional<Modifiers> modifiers = std::nullopt) {
    return input_.consume_reserved_key(keys::kEscape, scope.value, modifiers);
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
  bool need_glyph(char32_t c);
  void submit_fonts();
  void take_atlas(std::unique_ptr<FontAtlas> atlas);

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
    std::optional<Colour> fill;
    bool ring = true;
  };
  Focusable* last_focusable(Id id);
  void draw_focus_ring(const Focusable& focusable);
  struct FocusState {
    std::optional<Id> id;
    bool missed_last_pass = false;  // not drawn in the last pass
    bool scroll_into_view = false;
    bool by_pointer = false;  // a press gave it
  };
  FocusState focus_;
  std::vector<Focusable> focusables_;
  bool focus_in_top_scope_ = false;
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
  std::set<FontId> declared_fonts_;
  std::set<FontId> asked_fonts_;  // by passes, beyond the declared ones
  std::set<char32_t> late_glyphs_;
  GlyphNeeds glyph_needs_;
  bool fonts_dirty_ = true;
  float atlas_pixels_per_point_ = 1.0f;
  std::optional<AtlasRequest> requested_;  // the last one handed to the atlas thread
  std::unique_ptr<FontAtlas> atlas_;       // an empty one until the first build arrives
  std::uint64_t atlas_generation_ = 0;
  bool atlas_uploaded_ = false;
  bool atlas_texture_lost_ = false;
  bool passes_wait_for_fonts_ = false;
  std::function<void(ImFontAtlas&)> atlas_uploader_;
  // After the repaint schedule, which its builds wake: destroyed (joined) before it.
  AtlasBuilder atlas_builder_;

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
  std::shared_ptr<LinkReports> link_reports_ = std::make_shared<LinkReports>();
  std::vector<WindowCommand> commands_;
  std::vector<BeginResize> resizes_;
  Clipboard clipboard_;
  std::string clipboard_memory_;

  std::vector<WidgetRecord> record_;
  std::vector<WidgetRecord> finished_record_;
  bool painted_on_ = false;
  std::vector<PaintedText> painted_;
  std::vector<PaintedText> finished_painted_;

  LayerStack layers_;
  std::optional<Id> active_id_;
  std::optional<Id> secondary_id_;
  ImageCache images_;
  std::chrono::nanoseconds picture_budget_ = std::chrono::milliseconds(4);
  bool screenshot_wanted_ = false;
  std::optional<Screenshot> screenshot_;
};

// The default font of the toolkit's text, for the current style.
[[nodiscard]] FontId text_font(const GuiContext& context, TextStyle style);

}  // namespace vakro::ui
