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
  bool need_glyph(char32_t c);
  void submit_fonts();
  void take_atlas(std::unique_ptr<FontAtlas> atlas);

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
  std::set<FontId> declared_fonts_;
  std::set<FontId> asked_fonts_;  // by passes, beyond the declared ones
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
  std::chrono::nanoseconds picture_budget_ = std::chrono::milliseconds(4);
  bool screenshot_wanted_ = false;
  std::optional<Screenshot> screenshot_;
};

// The default font of the toolkit's text, for the current style.
[[nodiscard]] FontId text_font(const GuiContext& context, TextStyle style);

}  // namespace vakro::ui
