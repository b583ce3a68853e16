#pragma once
// The layers of a pass, bottom to top (by order, then by the pass's first
// paint within one order), each with its draw list and the area it covers,
// and the widgets that take the pointer, in drawing order. The pointer goes
// to the widget on top as the last finished pass drew it: the later one in
// a layer, or the one in the higher layer. Window thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/geometry.h"

namespace vakro::ui {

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
// pass lies lowest. Popups open above modals, the window's notices above
// both (so a notice stays readable over a menu or a dialog), and tooltips
// above everything.
enum class LayerOrder : std::uint8_t { Background, Middle, Foreground, Modal, Popup, Notice, Tooltip };
struct LayerId {
  LayerOrder order = LayerOrder::Middle;
  Id id;
  auto operator<=>(const LayerId&) const = default;
  static LayerId background() { return {LayerOrder::Background, Id::from("background")}; }
};

// What a widget takes from the pointer and the keyboard.
struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;
  bool keys_click = false;  // Enter and Space click it while focused
  static Sense hover() { return {}; }
  static Sense clicks() { return {true, false, true, true}; }
  static Sense drags() { return {false, true, false, false}; }
  static Sense click_and_drag() { return {true, true, true, true}; }
  // Takes the pointer from what lies below and does nothing with it.
  static Sense blocker() { return {true, false, false, false}; }
  bool interactive() const { return click || drag; }
};

struct WidgetHit {
  Id id;
  LayerId layer;
  Rect rect;  // as clipped
};

class LayerStack {
 public:
  void begin_pass(Rect screen, std::optional<Vec2> pointer);
  // The layer's list, reset at its first use in a pass.
  ImDrawList& draw_list(const LayerId& layer);
  void set_area(const LayerId& layer, const Rect& rect);
  // The top layer whose area (from the last pass) holds the point.
  std::optional<LayerId> layer_at(Vec2 point) const;
  // Whether `a` lay above `b` in the last pass; a layer new this pass lies
  // above the ones of its order.
  bool above(const LayerId& a, const LayerId& b) const;

  // A widget that takes the pointer, in drawing order.
  void add_widget(const WidgetHit& hit);
  // The top widget under the pointer in the last pass.
  const std::optional<WidgetHit>& hovered_widget() const { return hovered_; }

  // Orders this pass's lists, ImGui's own after the middle order.
  ImDrawData& finish(ImDrawData* imgui_data, Rect screen, float pixels_per_point);

  std::uint64_t pass() const { return pass_; }

 private:
  struct Layer {
    std::unique_ptr<ImDrawList> list;
    Rect area = Rect::nothing();
    std::uint64_t pass = 0;  // the pass it was last painted in
    std::size_t sequence = 0;
  };
  Layer& touch(const LayerId& id);

  Rect screen_;
  std::map<LayerId, Layer> layers_;
  std::vector<std::pair<LayerId, Rect>> last_areas_;  // bottom first
  std::map<LayerId, std::size_t> last_rank_;
  std::vector<WidgetHit> widgets_;
  std::vector<WidgetHit> last_widgets_;
  std::optional<WidgetHit> hovered_;
  std::uint64_t pass_ = 0;
  std::size_t sequence_ = 0;
  std::vector<ImDrawList*> draw_lists_;
  ImDrawData draw_data_;
};

}  // namespace vakro::ui
