/*
 * Runs one window's pass around Dear ImGui. begin_pass joins the host's events to the queued ones,
 * holds back what this pass cannot take, then readies fonts, textures and style before input,
 * layers and focus, and last opens ImGui's frame. end_pass draws the focus ring, renders, and
 * closes the parts in turn. Both make this context's ImGui context current first, since ImGui
 * works on a global one. The remaining functions derive widget ids or pass calls on to a part
 * after a thread check.
 */
#include "ui/toolkit/gui_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/toolkit/painter.h"

namespace vakro::ui {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Xors each byte in before multiplying, so the order of bytes counts. Empty input gives the seed
// back unchanged. The cast to an unsigned byte keeps a negative char from flipping the upper bits.
std::uint64_t fnv(std::uint64_t seed, std::string_view bytes) {
  std::uint64_t hash = seed;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

// Callers index arrays of three with the result, so the enum's values must stay within 0 to 2.
int button_index(PointerButton button) {
  return static_cast<int>(button);
}

void apply_modifiers(ImGuiIO& io, const Modifiers& modifiers) {
  io.KeyCtrl = modifiers.ctrl;
  io.KeyShift = modifiers.shift;
  io.KeyAlt = modifiers.alt;
  io.KeySuper = modifiers.super;
}

// Copies one way, from the toolkit's style into the current ImGui context. begin_pass repeats it
// each pass, so a value set directly in one of these ImGui slots lasts until the next pass at
// most.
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

}  // namespace

Id Id::from(std::string_view source) {
  return {fnv(kFnvOffset, source)};
}

// The parent's value seeds the child's hash, so the same name under two parents gives different
// ids. Text and number children mix in different constants, which keeps a number apart from a
// string of the same eight bytes.
Id Id::with(std::string_view child) const {
  return {fnv(value ^ 0x9E3779B97F4A7C15ull, child)};
}

Id Id::with(std::uint64_t child) const {
  char bytes[8];
  // Lowest byte first by shifting, whatever the machine's byte order: 258 becomes 2, 1, then six
  // zeros.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(child >> (8 * i));
  return {fnv(value ^ 0xC2B2AE3D27D4EB4Full, std::string_view(bytes, 8))};
}

std::shared_ptr<GuiContext> GuiContext::create() {
  return std::shared_ptr<GuiContext>(new GuiContext());
}

GuiContext::GuiContext() {
  // Building a context must not change which one the caller is using, so the current one is put
  // back at the end. If there was none, the new one stays current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // The atlas is the font store's, swapped as builds finish; ImGui never frees it.
  imgui_ = ImGui::CreateContext(&fonts_.imgui_atlas());
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the host keeps its own state
  io.LogFilename = nullptr;
  // Without a renderer, textures are numbers that only tell pictures apart.
  auto next = std::make_shared<std::intptr_t>(2);
  // Both ways of making a texture draw on one counter, so a picture uploaded whole and one
  // uploaded in bands do not get the same number. Starting above zero keeps the handles distinct
  // from null.
  images_.set_texture_functions(
      {.create = [next](const DecodedImage&) { return reinterpret_cast<ImTextureID>((*next)++); },
       .destroy = {},
       .allocate = [next](int, int) { return reinterpret_cast<ImTextureID>((*next)++); },
       .upload_rows = [](ImTextureID, const DecodedImage&, int, int) {}});
  // The cache calls this on its decode thread. It may touch the scheduler alone, the one part open
  // to other threads.
  images_.set_on_decoded([this] { request_repaint(); });
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

GuiContext::~GuiContext() {
  // This runs before the members are destroyed, so the atlas in fonts_ still exists while ImGui
  // lets go of it.
  ImGui::DestroyContext(imgui_);
}

void GuiContext::take_over_thread() {
  thread_.take_over();
  memory_.take_over_thread();
  focus_.take_over_thread();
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
  // Queued events follow the host's own, and the hook then sees both, including those that the
  // loop below puts back.
  raw.events.insert(raw.events.end(), std::make_move_iterator(queued.begin()),
                    std::make_move_iterator(queued.end()));
  if (raw_input_hook_) raw_input_hook_(*this, raw);

  // ImGui 1.86 sees one state per button a pass: a button that changes a
  // second time waits, with everything after it, for the next pass.
  events_.clear();
  // For left press, key, left release, text, the loop stops at index 2: the press and the key go
  // in, the release and the text wait. A left press followed by a right press both fit.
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
  // A scale of zero or less becomes 1, because later code divides by it.
  pixels_per_point_ = raw.pixels_per_point > 0 ? raw.pixels_per_point : 1.0f;
  if (raw.screen_rect) screen_rect_ = *raw.screen_rect;
  panel_space_ = screen_rect_;
  // Must come while in_pass_ is still false, or prepare_fonts returns without doing anything.
  prepare_fonts(pixels_per_point_);
  images_.begin_pass();
  if (images_.create_textures(picture_budget_)) request_repaint();  // the rest in the next pass
  sync_imgui_style(style());
  // Input goes first: the layers take its pointer position, and feed_imgui reads its pointer
  // state.
  input_.begin_pass(events_, input_time_, style().spacing.scroll_line, screen_rect_.height());
  layers_.begin_pass(screen_rect_, input_.pointer().position);
  // Esc belongs to the modal or popup on top.
  if (const auto top = top_scope()) input_.reserve_key(keys::kEscape, top->value);
  feed_imgui(events_, delta_seconds);
  record_.begin_pass();
  focus_.begin_pass();
  // Repeats are counted per pass, so a widget claiming the same id in the same order gets the same
  // result again.
  ids_this_pass_.clear();
  set_cursor(CursorIcon::Default);
  in_pass_ = true;
  ImGui::NewFrame();
}

void GuiContext::feed_imgui(const std::vector<InputEvent>& events, double delta_seconds) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {screen_rect_.width(), screen_rect_.height()};
  io.DisplayFramebufferScale = {pixels_per_point_, pixels_per_point_};
  // ImGui requires a frame time above zero, so 0 becomes 0.0001 seconds.
  io.DeltaTime = static_cast<float>(std::max(delta_seconds, 1e-4));
  for (const InputEvent& event : events) {
    if (const auto* button = std::get_if<PointerButtonEvent>(&event)) {
      apply_modifiers(io, button->modifiers);
    } else if (const auto* wheel = std::get_if<MouseWheel>(&event)) {
      apply_modifiers(io, wheel->modifiers);
    } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
      // A key code outside ImGui's table is skipped, though its modifiers still count.
      if (key->key >= 0 && key->key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[key->key] = key->pressed;
      apply_modifiers(io, key->modifiers);
    } else if (const auto* text = std::get_if<TextEvent>(&event)) {
      io.AddInputCharactersUTF8(text->text.c_str());
    } else if (const auto* focus = std::get_if<FocusEvent>(&event)) {
      io.AddFocusEvent(focus->focused);
    }
  }
  const PointerState& pointer = input_.pointer();
  // Buttons and position come from InputState, not from replaying the events, so ImGui and the
  // toolkit agree on them.
  for (int i = 0; i < 3; ++i) io.MouseDown[i] = pointer.down[i];
  io.MousePos =
      pointer.position ? ImVec2(pointer.position->x, pointer.position->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  const float line = style().spacing.scroll_line;
  // ImGui counts the wheel in lines: a delta of 80 with a scroll line of 40 gives 2. A line height
  // of zero gives no scrolling instead of a division by zero.
  io.MouseWheel = line > 0 ? pointer.scroll_delta.y / line : 0;
  io.MouseWheelH = line > 0 ? -pointer.scroll_delta.x / line : 0;
}

ImDrawData& GuiContext::end_pass() {
  thread_.check();
  ImGui::SetCurrentContext(imgui_);
  // The ring has to be painted before Render closes the draw lists.
  if (const std::optional<FocusRing> ring = focus_.finish_pass()) draw_focus_ring(*ring);
  ImGui::Render();
  ImDrawData& data = layers_.finish(ImGui::GetDrawData(), screen_rect_, pixels_per_point_);
  // The record takes the focused id before focus_ ends its own pass.
  record_.end_pass(focus_.focused());
  focus_.end_pass();
  layers_.release_buttons(input_.pointer());
  in_pass_ = false;
  return data;
}

void GuiContext::draw_focus_ring(const FocusRing& focus_ring) {
  // Inside what shows of the widget, so no clip cuts a side off, and on
  // whole pixels, so each side is two solid pixels wide.
  const Rect shown = focus_ring.rect.intersect(focus_ring.clip);
  const float ppp = pixels_per_point_;
  // Minimums round up and maximums down, so the ring never grows past the visible part. At 1.5
  // pixels per point, a minimum of 10.2 is pixel 15.3 and moves to 16. The small tolerance keeps
  // 15.0002 at 15 instead of losing a pixel.
  const Rect ring{{std::ceil(shown.min.x * ppp - 1e-3f) / ppp, std::ceil(shown.min.y * ppp - 1e-3f) / ppp},
                  {std::floor(shown.max.x * ppp + 1e-3f) / ppp, std::floor(shown.max.y * ppp + 1e-3f) / ppp}};
  if (!ring.is_positive()) return;
  const Visuals& visuals = style().visuals;
  const Stroke stroke{kFocusRingWidth, focus_ring_colour(visuals, focus_ring.fill)};
  Painter(*this, focus_ring.layer, ring).rect_stroke(ring, 0, stroke);
}

bool GuiContext::consume_key(int key, Modifiers modifiers) {
  thread_.check();
  return input_.consume_key(key, modifiers);
}

bool GuiContext::consume_shortcut(int key, Modifiers modifiers) {
  thread_.check();
  return input_.consume_shortcut(key, modifiers);
}

Id GuiContext::claim_id(Id id) {
  // The first claim returns the id itself, the second id.with(1), the third id.with(2). Twins are
  // told apart by order, so inserting one earlier shifts the ids of those after it.
  const std::uint32_t before = ids_this_pass_[id]++;
  return before == 0 ? id : id.with(std::uint64_t{before});
}

void GuiContext::edit_styles(const std::function<void(Style&, Style&, ThemePreference&)>& edit) {
  themes_.edit(edit);
  fonts_.styles_changed();
  request_repaint();
}

void GuiContext::set_fonts(FontDefinitions definitions) {
  // Both styles are passed, not just the one in use, so the font store knows the fonts of either
  // theme.
  const Style* styles[] = {&themes_.dark_style(), &themes_.light_style()};
  fonts_.set_fonts(std::move(definitions), styles);
}

ImFontAtlas& GuiContext::imgui_atlas() {
  // GetIO answers for the current context, so this one must be made current first.
  ImGui::SetCurrentContext(imgui_);
  return *ImGui::GetIO().Fonts;
}

void GuiContext::prepare_fonts(float pixels_per_point) {
  if (in_pass_) return;  // ImGui holds the atlas until the pass ends
  ImGui::SetCurrentContext(imgui_);
  const Style* styles[] = {&themes_.dark_style(), &themes_.light_style()};
  fonts_.prepare(pixels_per_point, styles, style().font(TextStyle::Body));
}

void GuiContext::record_widget(WidgetRecord record) {
  thread_.check();
  record_.record_widget(std::move(record));
}

FontId text_font(const GuiContext& context, TextStyle style) {
  return context.style().font(style);
}

}  // namespace vakro::ui
