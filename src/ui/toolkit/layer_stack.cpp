/*
 * Keeps a draw list for each layer and joins those painted in a pass into one ImDrawData, bottom
 * to top. begin_pass finds the hovered widget from what the previous finish recorded, painting
 * then goes through touch, and finish sorts the layers and records their ranks, areas and widgets
 * for the next pass. Hit tests therefore answer from the last finished pass, not the one being
 * drawn.
 */
#include "ui/toolkit/layer_stack.h"

#include <algorithm>
#include <utility>

namespace vakro::ui {
namespace {

ImVec2 to_imgui_point(Vec2 v) {
  return {v.x, v.y};
}

}  // namespace

void LayerStack::begin_pass(Rect screen, std::optional<Vec2> pointer) {
  // Makes the layers' stored pass numbers stale, so touch resets each at its first use. A new
  // layer holds 0, which no longer matches once this has run.
  ++pass_;
  screen_ = screen;
  scroll_target_ = std::exchange(next_scroll_target_, std::nullopt);
  widgets_.clear();
  hovered_.reset();
  if (!pointer) return;
  std::size_t best_rank = 0;
  for (const WidgetHit& hit : last_widgets_) {
    if (!hit.rect.contains(*pointer)) continue;
    const auto rank = last_rank_.find(hit.layer);
    const std::size_t r = rank != last_rank_.end() ? rank->second : 0;
    // Later in drawing order wins within a layer.
    if (!hovered_ || r >= best_rank) {
      hovered_ = hit;
      best_rank = r;
    }
  }
}

LayerStack::Layer& LayerStack::touch(const LayerId& id) {
  Layer& layer = layers_[id];
  if (!layer.list) layer.list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  if (layer.pass != pass_) {
    ImDrawList& list = *layer.list;
    list._ResetForNewFrame();
    // Lines smoothed by geometry, not by the atlas's line texture, so a
    // stroke's extent is what its vertices say.
    list.Flags =
        ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
    // The reset emptied the list's texture and clip stacks, so both need a base entry again before
    // anything is drawn.
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(to_imgui_point(screen_.min), to_imgui_point(screen_.max));
    layer.pass = pass_;
    layer.sequence = ++sequence_;
    // The area lasts one pass: a layer painted without a set_area call covers no point in
    // layer_at.
    layer.area = Rect::nothing();
  }
  return layer;
}

ImDrawList& LayerStack::draw_list(const LayerId& id) {
  return *touch(id).list;
}

void LayerStack::set_area(const LayerId& id, const Rect& rect) {
  touch(id).area = rect;
}

std::optional<LayerId> LayerStack::layer_at(Vec2 point) const {
  for (auto it = last_areas_.rbegin(); it != last_areas_.rend(); ++it) {
    if (it->second.contains(point)) return it->first;
  }
  return std::nullopt;
}

bool LayerStack::above(const LayerId& a, const LayerId& b) const {
  if (a.order != b.order) return a.order > b.order;
  if (a == b) return false;
  const auto ra = last_rank_.find(a);
  const auto rb = last_rank_.find(b);
  if (ra == last_rank_.end()) return true;
  if (rb == last_rank_.end()) return false;
  return ra->second > rb->second;
}

void LayerStack::add_widget(const WidgetHit& hit) {
  // Marks the layer as painted even if nothing is drawn in it, so finish gives it a rank for the
  // next hit test.
  touch(hit.layer);
  widgets_.push_back(hit);
}

ImDrawData& LayerStack::finish(ImDrawData* imgui_data, Rect screen, float pixels_per_point) {
  std::vector<std::pair<LayerId, Layer*>> painted;
  for (auto& [id, layer] : layers_) {
    if (layer.pass == pass_) painted.emplace_back(id, &layer);
  }
  std::sort(painted.begin(), painted.end(), [](const auto& a, const auto& b) {
    if (a.first.order != b.first.order) return a.first.order < b.first.order;
    return a.second->sequence < b.second->sequence;
  });
  draw_lists_.clear();
  last_areas_.clear();
  last_rank_.clear();
  bool imgui_added = false;
  auto add_imgui = [&] {
    if (imgui_added || imgui_data == nullptr) return;
    for (int i = 0; i < imgui_data->CmdListsCount; ++i) draw_lists_.push_back(imgui_data->CmdLists[i]);
    imgui_added = true;
  };
  for (auto& [id, layer] : painted) {
    // ImGui's lists go in just before the first layer above Middle; the call after the loop covers
    // a pass that has none.
    if (id.order > LayerOrder::Middle) add_imgui();
    if (layer->list->CmdBuffer.Size > 0 || layer->list->VtxBuffer.Size > 0)
      draw_lists_.push_back(layer->list.get());
    // The rank is the layer's index in last_areas_: three painted layers get 0, 1 and 2 from the
    // bottom.
    last_rank_[id] = last_areas_.size();
    last_areas_.emplace_back(id, layer->area);
  }
  add_imgui();
  last_widgets_ = std::move(widgets_);
  widgets_.clear();

  draw_data_ = ImDrawData();
  draw_data_.Valid = true;
  // Points into draw_lists_, so the returned data holds only until the next finish refills that
  // vector or a new pass resets the lists.
  draw_data_.CmdLists = draw_lists_.data();
  draw_data_.CmdListsCount = static_cast<int>(draw_lists_.size());
  for (ImDrawList* list : draw_lists_) {
    draw_data_.TotalVtxCount += list->VtxBuffer.Size;
    draw_data_.TotalIdxCount += list->IdxBuffer.Size;
  }
  draw_data_.DisplayPos = {screen.min.x, screen.min.y};
  draw_data_.DisplaySize = {screen.width(), screen.height()};
  draw_data_.FramebufferScale = {pixels_per_point, pixels_per_point};
  return draw_data_;
}

void LayerStack::release_buttons(const PointerState& pointer) {
  if (!pointer.down[0]) active_id_.reset();
  if (!pointer.down[1]) secondary_id_.reset();
}

}  // namespace vakro::ui
