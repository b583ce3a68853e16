#pragma once
// Panels and areas: top and bottom panels stacked from the window's edges
// in the order they are shown, side panels (resizable between a minimum and
// a maximum, the width kept under the panel's id), the central panel taking
// what the others left, and areas on a layer of their own, placed at a
// point or anchored to a corner of the window. Each frame paints its fill,
// stroke, shadow and corners, and insets its content by a margin. Window
// thread only.
#include <functional>
#include <string_view>

#include "ui/toolkit/ui.h"

namespace vakro::ui {

struct Margin {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  static constexpr Margin same(float m) { return {m, m, m, m}; }
  static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
  bool operator==(const Margin&) const = default;
};

// The inside of `rect` less the margin, never turned inside out.
[[nodiscard]] Rect inset(const Rect& rect, const Margin& margin);

// The margin inside a modal's frame, on every side.
inline constexpr float kModalMargin = 24;

struct Frame {
  Margin inner_margin;
  Colour fill;
  Stroke stroke;
  Rounding rounding;
  Shadow shadow;
  // A panel's: the style's panel fill and window margin.
  static Frame panel(const Style& style);
  // A popup's: the window fill and stroke, menu corners and the popup shadow.
  static Frame popup(const Style& style);
  // A modal's: a popup's with kModalMargin inside, so a page's headings
  // keep clear of its border as the dialogs' do.
  static Frame modal(const Style& style);
  // A group's: a 6-point margin inside the stroke and corners of
  // non-interactive widgets, unfilled.
  static Frame group(const Style& style);
  // Shadow, fill and stroke around `outer`.
  void paint(const Painter& painter, const Rect& outer) const;
};

class TopBottomPanel {
 public:
  static TopBottomPanel top(std::string_view id_source) { return {id_source, true}; }
  static TopBottomPanel bottom(std::string_view id_source) { return {id_source, false}; }
  // Exactly this high, whatever the content.
  TopBottomPanel& exact_height(float height);
  // At least this high (20 by default); it grows with its content.
  TopBottomPanel& min_height(float height);
  TopBottomPanel& frame(const Frame& frame);
  TopBottomPanel& show_separator(bool show);
  // Takes its strip from what the panels left and draws `content` inside.
  Rect show(Ui& parent, const std::function<void(Ui&)>& content);

 private:
  TopBottomPanel(std::string_view id_source, bool top) : id_(Id::from(id_source)), top_(top) {}
  Id id_;
  bool top_;
  std::optional<float> exact_;
  float min_ = 20;
  std::optional<Frame> frame_;
  bool separator_ = true;
};

class SidePanel {
 public:
  static SidePanel left(std::string_view id_source) { return {id_source, true}; }
  static SidePanel right(std::string_view id_source) { return {id_source, false}; }
  // The width before any was kept, within the range.
  SidePanel& default_width(float width);
  SidePanel& width_range(float min, float max);
  // Its inner edge drags its width (on by default).
  SidePanel& resizable(bool resizable);
  SidePanel& frame(const Frame& frame);
  // The full height left by the panels shown before it.
  Rect show(Ui& parent, const std::function<void(Ui&)>& content);
  // The width kept for the panel `id_source`, if any.
  [[nodiscard]] static std::optional<float> kept_width(GuiContext& context, std::string_view id_source);

 private:
  SidePanel(std::string_view id_source, bool left) : id_(Id::from(id_source)), left_(left) {}
  Id id_;
  bool left_;
  float default_ = 200;
  float min_ = 96;
  float max_ = 1e6f;
  bool resizable_ = true;
  std::optional<Frame> frame_;
};

// What the panels left, filled and inset by the frame (the panel frame when
// none is given).
Rect central_panel(Ui& parent, const std::function<void(Ui&)>& content,
                   const std::optional<Frame>& frame = std::nullopt);

// A frame at the parent's cursor, as wide as the parent's available width
// and as high as `content` covers with the margins; its fill is painted
// behind the content once that height is known, in the same pass. The
// parent reserves the frame's rectangle, which is returned.
Rect show_frame(Ui& parent, const Frame& frame, std::string_view id_source,
                const std::function<void(Ui&)>& content);

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// A freely placed region on a layer of its own; its size is what its
// content covered in the last pass (the first pass draws it unseen).
class Area {
 public:
  explicit Area(std::string_view id_source) : id_(Id::from(id_source)) {}
  Area& order(LayerOrder order);
  // The area's corner sits `offset` from the same corner of the window.
  Area& anchor(Corner corner, Vec2 offset);
  Area& fixed_pos(Vec2 position);
  // Content wider than this wraps.
  Area& max_width(float width);
  Area& interactable(bool interactable);
  Rect show(Ui& parent, const std::function<void(Ui&)>& content);
  LayerId layer() const { return {order_, id_}; }

 private:
  Id id_;
  LayerOrder order_ = LayerOrder::Middle;
  Corner corner_ = Corner::TopLeft;
  Vec2 offset_;
  std::optional<float> max_width_;
  bool interactable_ = true;
};

}  // namespace vakro::ui
