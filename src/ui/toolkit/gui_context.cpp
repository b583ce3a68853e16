#include "ui/toolkit/gui_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include <utility>

#include "base/ascii.h"
#include "platform/free_memory.h"
#include "ui/toolkit/painter.h"

namespace vakro::ui {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv(std::uint64_t seed, std::string_view bytes) {
  std::uint64_t hash = seed;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

class CurrentContext {
 public:
  explicit CurrentContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~CurrentContext() {
    if (previous_ != nullptr) ImGui::SetCurrentContext(previous_);
  }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  ImGuiContext* previous_;
};

int button_index(PointerButton button) {
  return static_cast<int>(button);
}

void apply_modifiers(ImGuiIO& io, const Modifiers& modifiers) {
  io.KeyCtrl = modifiers.ctrl;
  io.KeyShift = modifiers.shift;
  io.KeyAlt = modifiers.alt;
  io.KeySuper = modifiers.super;
}

void sync_imgui_style(const Style& style) {
  ImGuiStyle& s = ImGui::GetStyle();
  const Visuals& v = style.visuals;
  s.ItemSpacing = {style.spacing.item_spacing.x, style.spacing.item_spacing.y};
  s.FramePadding = {style.spacing.button_padding.x, style.spacing.button_padding.y};
  s.WindowPadding = {style.spacing.window_margin, style.spacing.window_margin};
  s.ItemInnerSpacing = {style.spacing.icon_spacing, style.spacing.item_spacing.y};
  s.WindowRounding = v.window_rounding;
  s.PopupRounding = v.menu_rounding;
  s.ChildRounding = v.window_rounding;
  s.FrameRounding = v.inactive.rounding;
  s.GrabRounding = v.inactive.rounding;
  s.TabRounding = v.inactive.rounding;
  s.ScrollbarRounding = v.inactive.rounding;
  s.WindowBorderSize = v.window_stroke.width;
  s.FrameBorderSize = v.inactive.bg_stroke.width;
  auto set = [&s](ImGuiCol slot, Colour colour) { s.Colors[slot] = colour_to_imgui_vec4(colour); };
  set(ImGuiCol_Text, v.text_colour());
  set(ImGuiCol_TextDisabled, v.noninteractive.fg_stroke.colour);
  set(ImGuiCol_WindowBg, v.window_fill);
  set(ImGuiCol_ChildBg, v.panel_fill);
  set(ImGuiCol_PopupBg, v.window_fill);
  set(ImGuiCol_Border, v.window_stroke.colour);
  set(ImGuiCol_FrameBg, v.text_edit_bg_colour.value_or(v.extreme_bg_colour));
  set(ImGuiCol_FrameBgHovered, v.hovered.bg_fill);
  set(ImGuiCol_FrameBgActive, v.active.bg_fill);
  set(ImGuiCol_Button, v.inactive.weak_bg_fill);
  set(ImGuiCol_ButtonHovered, v.hovered.weak_bg_fill);
  set(ImGuiCol_ButtonActive, v.active.weak_bg_fill);
  set(ImGuiCol_Header, v.selection.bg_fill);
  set(ImGuiCol_HeaderHovered, v.hovered.bg_fill);
  set(ImGuiCol_HeaderActive, v.active.bg_fill);
  set(ImGuiCol_CheckMark, v.inactive.fg_stroke.colour);
  set(ImGuiCol_TextSelectedBg, v.selection.bg_fill);
  set(ImGuiCol_Separator, v.noninteractive.bg_stroke.colour);
  set(ImGuiCol_MenuBarBg, v.panel_fill);
  set(ImGuiCol_ScrollbarBg, v.extreme_bg_colour);
}

// Whether an atlas built for `have` draws everything `want` asks for.
bool covers(const AtlasRequest& have, const AtlasRequest& want) {
  return have.pixels_per_point == want.pixels_per_point && have.definitions == want.definitions &&
         (have.glyphs.arabic || !want.glyphs.arabic) &&
         std::includes(have.fonts.begin(), have.fonts.end(), want.fonts.begin(), want.fonts.end()) &&
         std::includes(have.glyphs.characters.begin(), have.glyphs.characters.end(),
                       want.glyphs.characters.begin(), want.glyphs.characters.end());
}

bool valid_url(std::string_view url) {
  std::string_view rest;
  if (url.size() > 7 && equals_ignoring_ascii_case(url.substr(0, 7), "http://")) {
    rest = url.substr(7);
  } else if (url.size() > 8 && equals_ignoring_ascii_case(url.substr(0, 8), "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  // One argument for the opener: no white space or control characters.
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return false;
  }
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  return !host.empty() && host.front() != '@' && host.front() != ':';
}

}  // namespace

Id Id::from(std::string_view source) {
  return {fnv(kFnvOffset, source)};
}

Id Id::with(std::string_view child) const {
  return {fnv(value ^ 0x9E3779B97F4A7C15ull, child)};
}

Id Id::with(std::uint64_t child) const {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(child >> (8 * i));
  return {fnv(value ^ 0xC2B2AE3D27D4EB4Full, std::string_view(bytes, 8))};
}

std::shared_ptr<GuiContext> GuiContext::create() {
  return std::shared_ptr<GuiContext>(new GuiContext());
}

GuiContext::GuiContext()
    : atlas_(std::make_unique<FontAtlas>()), atlas_builder_([this] { request_repaint(); }) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // The atlas is ours, swapped as builds finish; ImGui never frees it.
  imgui_ = ImGui::CreateContext(&atlas_->imgui());
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the host keeps its own state
  io.LogFilename = nullptr;
  font_definitions_ = FontDefinitions::toolkit_defaults();
  // Without a renderer, textures are numbers that only tell pictures apart.
  auto next = std::make_shared<std::intptr_t>(2);
  images_.set_texture_functions(
      {.create = [next](const DecodedImage&) { return reinterpret_cast<ImTextureID>((*next)++); },
       .destroy = {},
       .allocate = [next](int, int) { return reinterpret_cast<ImTextureID>((*next)++); },
       .upload_rows = [](ImTextureID, const DecodedImage&, int, int) {}});
  images_.set_on_decoded([this] { request_repaint(); });
  {
    const std::lock_guard lock(link_reports_->mutex_);
    link_reports_->scheduler_ = &scheduler_;
  }
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

GuiContext::~GuiContext() {
  {
    const std::lock_guard lock(link_reports_->mutex_);
    link_reports_->scheduler_ = nullptr;
  }
  ImGui::DestroyContext(imgui_);
}

void LinkReports::report(UnopenedLink link) {
  const std::lock_guard lock(mutex_);
  links_.push_back(std::move(link));
  if (scheduler_ != nullptr) scheduler_->request_repaint();
}

std::vector<UnopenedLink> LinkReports::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(links_, {});
}

bool GuiContext::close_requested() const {
  return std::any_of(events_.begin(), events_.end(),
                     [](const InputEvent& e) { return std::holds_alternative<CloseRequested>(e); });
}

void GuiContext::begin_pass(const RawInput& host_input, double delta_seconds) {
  thread_.check();
  ImGui::SetCurrentContext(imgui_);
  RawInput raw = host_input;
  std::vector<InputEvent> queued = scheduler_.take_for_pass();
  raw.events.insert(raw.events.end(), std::make_move_iterator(queued.begin()),
                    std::make_move_iterator(queued.end()));
  if (raw_input_hook_) raw_input_hook_(*this, raw);

  // ImGui 1.86 sees one state per button a pass: a button that changes a
  // second time waits, with everything after it, for the next pass.
  events_.clear();
  bool changed[3] = {false, false, false};
  std::size_t taken = 0;
  for (; taken < raw.events.size(); ++taken) {
    if (const auto* button = std::get_if<PointerButtonEvent>(&raw.events[taken])) {
      const int index = button_index(button->button);
      if (changed[index]) break;
      changed[index] = true;
    }
    events_.push_back(raw.events[taken]);
  }
  scheduler_.put_back({raw.events.begin() + static_cast<std::ptrdiff_t>(taken), raw.events.end()});

  input_time_ = raw.time;
  pixels_per_point_ = raw.pixels_per_point > 0 ? raw.pixels_per_point : 1.0f;
  if (raw.screen_rect) screen_rect_ = *raw.screen_rect;
  panel_space_ = screen_rect_;
  scroll_target_ = std::exchange(next_scroll_target_, std::nullopt);
  prepare_fonts(pixels_per_point_);
  if (images_.create_textures(picture_budget_)) request_repaint();  // the rest in the next pass
  sync_imgui_style(style());
  input_.begin_pass(events_, input_time_, style().spacing.scroll_line, screen_rect_.height());
  layers_.begin_pass(screen_rect_, input_.pointer().position);
  // Esc belongs to the modal or popup on top.
  if (const auto top = top_scope()) input_.reserve_key(keys::kEscape, top->value);
  feed_imgui(events_, delta_seconds);
  record_.clear();
  painted_.clear();
  focusables_.clear();
  scopes_.clear();
  scroll_request_.reset();
  press_claimed_ = false;
  ids_this_pass_.clear();
  cursor_ = CursorIcon::Default;
  in_pass_ = true;
  ImGui::NewFrame();
}

void GuiContext::feed_imgui(const std::vector<InputEvent>& events, double delta_seconds) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {screen_rect_.width(), screen_rect_.height()};
  io.DisplayFramebufferScale = {pixels_per_point_, pixels_per_point_};
  io.DeltaTime = static_cast<float>(std::max(delta_seconds, 1e-4));
  for (const InputEvent& event : events) {
    if (const auto* button = std::get_if<PointerButtonEvent>(&event)) {
      apply_modifiers(io, button->modifiers);
    } else if (const auto* wheel = std::get_if<MouseWheel>(&event)) {
      apply_modifiers(io, wheel->modifiers);
    } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
      if (key->key >= 0 && key->key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[key->key] = key->pressed;
      apply_modifiers(io, key->modifiers);
    } else if (const auto* text = std::get_if<TextEvent>(&event)) {
      io.AddInputCharactersUTF8(text->text.c_str());
    } else if (const auto* focus = std::get_if<FocusEvent>(&event)) {
      io.AddFocusEvent(focus->focused);
    }
  }
  const PointerState& pointer = input_.pointer();
  for (int i = 0; i < 3; ++i) io.MouseDown[i] = pointer.down[i];
  io.MousePos =
      pointer.position ? ImVec2(pointer.position->x, pointer.position->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  const float line = style().spacing.scroll_line;
  io.MouseWheel = line > 0 ? pointer.scroll_delta.y / line : 0;
  io.MouseWheelH = line > 0 ? -pointer.scroll_delta.x / line : 0;
}

ImDrawData& GuiContext::end_pass() {
  thread_.check();
  ImGui::SetCurrentContext(imgui_);
  finish_focus();
  ImGui::Render();
  ImDrawData& data = layers_.finish(ImGui::GetDrawData(), screen_rect_, pixels_per_point_);
  for (WidgetRecord& record : record_) record.focused = focus_.id == record.id;
  finished_record_ = std::move(record_);
  record_.clear();
  finished_painted_ = std::move(painted_);
  painted_.clear();
  last_scopes_ = std::move(scopes_);
  scopes_.clear();
  const PointerState& pointer = input_.pointer();
  if (!pointer.down[0]) active_id_.reset();
  if (!pointer.down[1]) secondary_id_.reset();
  in_pass_ = false;
  return data;
}

bool GuiContext::consume_key(int key, Modifiers modifiers) {
  thread_.check();
  return input_.consume_key(key, modifiers);
}

bool GuiContext::consume_shortcut(int key, Modifiers modifiers) {
  thread_.check();
  return input_.consume_shortcut(key, modifiers);
}

void GuiContext::request_focus(Id id) {
  thread_.check();
  focus_ = {id, false, true};
  request_repaint();
}

void GuiContext::focus_by_press(Id id) {
  press_claimed_ = true;
  if (focus_.id != id) focus_ = {id, false, false};
  focus_.by_pointer = true;
}

Id GuiContext::claim_id(Id id) {
  const std::uint32_t before = ids_this_pass_[id]++;
  return before == 0 ? id : id.with(std::uint64_t{before});
}

void GuiContext::surrender_focus(Id id) {
  thread_.check();
  if (focus_.id == id) focus_ = {};
}

void GuiContext::register_focusable(Id id, std::optional<Id> scope, const LayerId& layer, const Rect& rect,
                                    const Rect& clip) {
  thread_.check();
  focusables_.push_back({id, scope, layer, rect, clip, std::nullopt, true});
}

GuiContext::Focusable* GuiContext::last_focusable(Id id) {
  const auto found =
      std::find_if(focusables_.rbegin(), focusables_.rend(), [id](const Focusable& f) { return f.id == id; });
  return found != focusables_.rend() ? &*found : nullptr;
}

void GuiContext::set_focus_fill(Id id, Colour fill) {
  thread_.check();
  if (Focusable* focusable = last_focusable(id)) focusable->fill = fill;
}

void GuiContext::hide_focus_ring(Id id) {
  thread_.check();
  if (Focusable* focusable = last_focusable(id)) focusable->ring = false;
}

void GuiContext::draw_focus_ring(const Focusable& focusable) {
  // Inside what shows of the widget, so no clip cuts a side off, and on
  // whole pixels, so each side is two solid pixels wide.
  const Rect shown = focusable.rect.intersect(focusable.clip);
  const float ppp = pixels_per_point_;
  const Rect ring{{std::ceil(shown.min.x * ppp - 1e-3f) / ppp, std::ceil(shown.min.y * ppp - 1e-3f) / ppp},
                  {std::floor(shown.max.x * ppp + 1e-3f) / ppp, std::floor(shown.max.y * ppp + 1e-3f) / ppp}};
  if (!ring.is_positive()) return;
  const Visuals& visuals = style().visuals;
  const Stroke stroke{kFocusRingWidth, focus_ring_colour(visuals, focusable.fill)};
  Painter(*this, focusable.layer, ring).rect_stroke(ring, 0, stroke);
}

void GuiContext::note_focused_rect(Id id, std::optional<Id> scroll, const Rect& rect) {
  if (focus_.id != id || !focus_.scroll_into_view) return;
  focus_.scroll_into_view = false;
  if (scroll) scroll_request_ = {scroll, rect};
}

std::optional<Rect> GuiContext::take_scroll_request(Id scroll) {
  if (!scroll_request_ || scroll_request_->first != scroll) return std::nullopt;
  const Rect rect = scroll_request_->second;
  scroll_request_.reset();
  return rect;
}

std::vector<Id> GuiContext::focusables_in(std::optional<Id> scope) const {
  std::vector<Id> ids;
  for (const Focusable& f : focusables_) {
    if (f.scope == scope) ids.push_back(f.id);
  }
  return ids;
}

void GuiContext::move_focus_by_tab() {
  for (KeyPress& press : input_.key_presses()) {
    if (press.key != keys::kTab || press.consumed || press.reserved_for || press.modifiers.ctrl ||
        press.modifiers.alt) {
      continue;
    }
    press.consumed = true;
    move_focus(!press.modifiers.shift);
  }
}

void GuiContext::move_focus(bool forward) {
  // Within the modal or popup on top, else among the widgets outside any.
  const std::optional<Id> scope = scopes_.empty() ? std::nullopt : std::optional(scopes_.back());
  const std::vector<Id> order = focusables_in(scope);
  if (order.empty()) return;
  const auto at = focus_.id ? std::find(order.begin(), order.end(), *focus_.id) : order.end();
  std::size_t next = 0;
  if (at == order.end()) {
    next = forward ? 0 : order.size() - 1;
  } else {
    const auto index = static_cast<std::size_t>(at - order.begin());
    next = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
  }
  focus_ = {order[next], false, true};
  input_.set_keyboard_used(true);
  request_repaint();
}

void GuiContext::finish_focus() {
  const PointerState& pointer = input_.pointer();
  if (pointer.pressed[0] && !press_claimed_) focus_ = {};
  const auto drawn = focus_.id ? std::find_if(focusables_.begin(), focusables_.end(),
                                              [&](const Focusable& f) { return f.id == *focus_.id; })
                               : focusables_.end();
  if (focus_.id && drawn == focusables_.end()) {
    // Kept through one pass without its widget, for a list that redraws.
    if (focus_.missed_last_pass) {
      focus_ = {};
    } else {
      focus_.missed_last_pass = true;
      request_repaint();
    }
  } else if (focus_.id) {
    focus_.missed_last_pass = false;
  }
  focus_in_top_scope_ = drawn != focusables_.end() &&
                        (scopes_.empty() ? !drawn->scope.has_value() : drawn->scope == scopes_.back());
  if (drawn != focusables_.end() && drawn->ring && focus_visible()) draw_focus_ring(*drawn);
  move_focus_by_tab();
}

bool GuiContext::dark_mode() const {
  switch (preference_) {
    case ThemePreference::Dark:
      return true;
    case ThemePreference::Light:
      return false;
    case ThemePreference::FollowSystem:
      break;
  }
  return system_dark_.load() != 0;  // no preference: dark
}

void GuiContext::set_system_dark(std::optional<bool> dark) {
  const int value = dark ? (*dark ? 1 : 0) : -1;
  if (system_dark_.exchange(value) != value) request_repaint();
}

void GuiContext::request_screenshot() {
  screenshot_wanted_ = true;
  request_repaint();
}

void GuiContext::deliver_screenshot(Screenshot screenshot) {
  screenshot_wanted_ = false;
  screenshot_ = std::move(screenshot);
}

void GuiContext::edit_styles(const std::function<void(Style&, Style&, ThemePreference&)>& edit) {
  edit(dark_style_, light_style_, preference_);
  fonts_dirty_ = true;  // the styles' text fonts may have changed
  request_repaint();
}

void GuiContext::set_fonts(FontDefinitions definitions) {
  if (definitions != font_definitions_) {
    font_definitions_ = std::move(definitions);
    fonts_dirty_ = true;
    request_repaint();
  }
  submit_fonts();
}

void GuiContext::declare_fonts(std::span<const FontId> fonts) {
  for (const FontId& id : fonts) {
    if (declared_fonts_.insert(id).second) fonts_dirty_ = true;
  }
}

bool GuiContext::need_glyph(char32_t c) {
  if (c < 0x20 || c > 0xFFFF || in_general_ranges(c)) return false;
  if (in_arabic_ranges(c)) return !std::exchange(glyph_needs_.arabic, true);
  std::vector<char32_t>& characters = glyph_needs_.characters;
  const auto at = std::lower_bound(characters.begin(), characters.end(), c);
  if (at != characters.end() && *at == c) return false;
  if (characters.size() >= kMaxNeededCharacters) return false;
  characters.insert(at, c);
  return true;
}

void GuiContext::require_glyphs(GlyphSet set) {
  if (set == GlyphSet::Arabic && !std::exchange(glyph_needs_.arabic, true)) {
    fonts_dirty_ = true;
    request_repaint();
  }
}

void GuiContext::require_glyphs(std::u32string_view characters) {
  bool changed = false;
  for (const char32_t c : characters) changed = need_glyph(c) || changed;
  if (changed) {
    fonts_dirty_ = true;
    request_repaint();
  }
}

void GuiContext::note_missing_glyph(char32_t c) {
  if (late_glyphs_.size() < kMaxNeededCharacters) late_glyphs_.insert(c);
  if (need_glyph(c)) {
    fonts_dirty_ = true;
    request_repaint();
  }
}

ImFont* GuiContext::font(const FontId& id) {
  if (ImFont* built = atlas_->find(id)) return built;
  if (asked_fonts_.insert(id).second) {
    fonts_dirty_ = true;
    request_repaint();
  }
  return atlas_->nearest(id);
}

ImFontAtlas& GuiContext::imgui_atlas() {
  ImGui::SetCurrentContext(imgui_);
  return *ImGui::GetIO().Fonts;
}

void GuiContext::submit_fonts() {
  if (!fonts_dirty_) return;
  fonts_dirty_ = false;
  // Fonts of earlier styles are left out unless a pass asked for them.
  std::set<FontId> fonts = declared_fonts_;
  fonts.insert(asked_fonts_.begin(), asked_fonts_.end());
  for (const Style* style : {&dark_style_, &light_style_}) {
    for (const auto& [text_style, id] : style->text_styles) fonts.insert(id);
  }
  AtlasRequest request{font_definitions_, std::move(fonts), glyph_needs_, atlas_pixels_per_point_};
  if (requested_ && covers(*requested_, request)) return;  // fewer fonts than built are no reason to build
  requested_ = request;
  atlas_builder_.submit(std::move(request));
}

void GuiContext::take_atlas(std::unique_ptr<FontAtlas> atlas) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts = &atlas->imgui();
  io.FontDefault = atlas->nearest(style().font(TextStyle::Body));
  // The old atlas goes; the upload below replaces its texture.
  atlas_ = std::move(atlas);
  ++atlas_generation_;
  atlas_uploaded_ = false;
  atlas_texture_lost_ = false;
}

void GuiContext::prepare_fonts(float pixels_per_point) {
  if (in_pass_) return;  // ImGui holds the atlas until the pass ends
  ImGui::SetCurrentContext(imgui_);
  if (pixels_per_point > 0 && pixels_per_point != atlas_pixels_per_point_) {
    atlas_pixels_per_point_ = pixels_per_point;
    fonts_dirty_ = true;
  }
  submit_fonts();
  const bool nothing_to_draw_with = atlas_generation_ == 0 || atlas_texture_lost_;
  std::unique_ptr<FontAtlas> finished =
      nothing_to_draw_with || (passes_wait_for_fonts_ && atlas_builder_.pending()) ? atlas_builder_.wait()
                                                                                   : atlas_builder_.take();
  if (!finished && nothing_to_draw_with) {
    // The atlas thread failed (logged there): build here rather than draw nothing.
    finished = FontAtlas::build(requested_.value_or(AtlasRequest{}));
  }
  if (finished) take_atlas(std::move(finished));
  if (atlas_uploaded_) return;
  ImFontAtlas& pixels = atlas_->imgui();
  if (atlas_uploader_) {
    atlas_uploader_(pixels);
  } else {
    // Without a renderer the texture is a number that only tells it apart.
    pixels.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  }
  pixels.ClearTexData();
  atlas_uploaded_ = true;
  // The build's faces and pixels are freed by now, on two threads' arenas.
  platform::return_free_memory();
}

bool GuiContext::fonts_pending() const {
  return fonts_dirty_ || atlas_builder_.pending() || !atlas_uploaded_;
}

void GuiContext::invalidate_atlas_texture() {
  // The pixels were dropped after the upload: the same atlas is built again.
  atlas_texture_lost_ = true;
  atlas_uploaded_ = false;
  requested_.reset();
  fonts_dirty_ = true;
}

float GuiContext::animate_bool(Id id, bool value) {
  return animate_value(id, value ? 1.0f : 0.0f, style().animation_time);
}

float GuiContext::animate_value(Id id, float target, float seconds) {
  auto [entry, inserted] = animations_.try_emplace(id, Animation{target, target, target, input_time_});
  Animation& a = entry->second;
  if (inserted || reduce_motion_ || seconds <= 0) {
    a = {target, target, target, input_time_};
    return target;
  }
  if (a.target != target) a = {a.current, target, a.current, input_time_};
  // Linear from where it stood when the target changed; one that stands
  // at its target asks for no pass.
  const float t = static_cast<float>(std::clamp((input_time_ - a.start_time) / seconds, 0.0, 1.0));
  a.current = t >= 1.0f ? a.target : a.start + (a.target - a.start) * t;
  if (t < 1.0f && a.start != a.target) request_repaint();
  return a.current;
}

bool GuiContext::open_url(std::string_view url) {
  if (!valid_url(url)) {
    link_reports_->report({std::string(url), LinkFailure::Refused});
    return false;
  }
  opened_urls_.emplace_back(url);
  return true;
}

std::vector<std::string> GuiContext::take_opened_urls() {
  return std::exchange(opened_urls_, {});
}

std::vector<WindowCommand> GuiContext::take_window_commands() {
  return std::exchange(commands_, {});
}

std::vector<BeginResize> GuiContext::take_resizes() {
  return std::exchange(resizes_, {});
}

void GuiContext::set_clipboard(Clipboard clipboard) {
  clipboard_ = std::move(clipboard);
}

std::string GuiContext::clipboard_text() const {
  return clipboard_.get ? clipboard_.get() : clipboard_memory_;
}

void GuiContext::copy_text(std::string_view text) {
  if (clipboard_.set) {
    clipboard_.set(text);
  } else {
    clipboard_memory_.assign(text);
  }
}

void GuiContext::record_widget(WidgetRecord record) {
  thread_.check();
  record_.push_back(std::move(record));
}

std::any& GuiContext::memory_slot(Id id, std::type_index type) {
  thread_.check();
  return memory_[{id, type}];
}

std::any* GuiContext::find_memory_slot(Id id, std::type_index type) {
  thread_.check();
  const auto found = memory_.find({id, type});
  return found != memory_.end() ? &found->second : nullptr;
}

void GuiContext::forget(Id id, std::type_index type) {
  thread_.check();
  memory_.erase({id, type});
}

void GuiContext::forget_all(Id id) {
  thread_.check();
  std::erase_if(memory_, [id](const auto& entry) { return entry.first.first == id; });
}

FontId text_font(const GuiContext& context, TextStyle style) {
  return context.style().font(style);
}

}  // namespace vakro::ui
