#pragma once
// The graphics-adapter rule: DirectX 12 adapters first, then by device kind
// with the power preference deciding between integrated and discrete.
// This build's window host has one OpenGL adapter; the rule stays as the
// launcher hands it to hosts that offer a choice.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vakro::shell {

enum class DeviceKind : std::uint8_t { IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu, Other };

struct GraphicsAdapter {
  std::string name;
  DeviceKind kind = DeviceKind::Other;
  bool directx12 = false;
  bool presents_to_surface = true;  // can draw to the given window surface
};

// The index of the chosen adapter; `surface` says whether a window surface
// was given (then only adapters that present to it count).
[[nodiscard]] std::expected<std::size_t, std::string> select_adapter(
    bool prefer_low_power, std::span<const GraphicsAdapter> adapters, bool surface);

}  // namespace vakro::shell
