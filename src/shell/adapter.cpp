/*
 * Finds the best adapter in a single pass that keeps the smallest (DirectX 12, device rank) key
 * seen so far.
 */
#include "shell/adapter.h"

#include <optional>
#include <utility>

namespace vakro::shell {
namespace {

int device_rank(DeviceKind kind, bool prefer_low_power) {
  switch (kind) {
    case DeviceKind::IntegratedGpu:
      return prefer_low_power ? 1 : 2;
    case DeviceKind::DiscreteGpu:
      return prefer_low_power ? 2 : 1;
    case DeviceKind::Other:
      return 3;
    case DeviceKind::VirtualGpu:
      return 4;
    case DeviceKind::Cpu:
      return 5;
  }
  // Reached only by a value outside the enumerators, which then ranks as Other does.
  return 3;
}

}  // namespace

std::expected<std::size_t, std::string> select_adapter(bool prefer_low_power,
                                                       std::span<const GraphicsAdapter> adapters,
                                                       bool surface) {
  std::optional<std::pair<std::pair<int, int>, std::size_t>> best;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const GraphicsAdapter& adapter = adapters[i];
    if (surface && !adapter.presents_to_surface) continue;
    // Pairs compare left first: a Cpu adapter with DirectX 12, key (0, 5), beats an integrated one
    // without it, (1, 1).
    const std::pair<int, int> key{adapter.directx12 ? 0 : 1, device_rank(adapter.kind, prefer_low_power)};
    // Strictly less, so of two equal keys the adapter listed first stays.
    if (!best || key < best->first) best.emplace(key, i);
  }
  if (!best) return std::unexpected(std::string("no graphics adapter can draw to the window"));
  return best->second;
}

}  // namespace vakro::shell
