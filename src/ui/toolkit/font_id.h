#pragma once
// A font family (the proportional one, the monospace one, or one named by
// a text key such as "display") and a font: a family at a size in points.
#include <compare>
#include <string>

namespace vakro::ui {

struct FontFamily {
  enum class Kind : std::uint8_t { Proportional, Monospace, Named };
  Kind kind = Kind::Proportional;
  std::string name;  // Named only

  static FontFamily proportional() { return {}; }
  static FontFamily monospace() { return {Kind::Monospace, {}}; }
  static FontFamily named(std::string name) { return {Kind::Named, std::move(name)}; }
  auto operator<=>(const FontFamily&) const = default;
};

struct FontId {
  float size = 14.0f;
  FontFamily family;
  auto operator<=>(const FontId&) const = default;
};

}  // namespace vakro::ui
