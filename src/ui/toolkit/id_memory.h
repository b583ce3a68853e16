#pragma once
// Values kept between passes, by id and type: what a widget keeps of its
// own (scroll offsets, column widths, open flags), and the records the
// window keeps under its own ids. Window thread only.
#include <any>
#include <map>
#include <typeindex>
#include <utility>

#include "ui/toolkit/layer_stack.h"
#include "ui/toolkit/window_thread.h"

namespace vakro::ui {

class IdMemory {
 public:
  template <typename T>
  T& get(Id id, T initial = T{}) {
    std::any& held = slot(id, typeid(T));
    if (!held.has_value()) held = std::move(initial);
    return std::any_cast<T&>(held);
  }
  // The value of type T under `id`, or null.
  template <typename T>
  T* find(Id id) {
    std::any* held = find_slot(id, typeid(T));
    return held != nullptr ? std::any_cast<T>(held) : nullptr;
  }
  // The typed slot itself (empty when new), for callers that hold the type
  // as a value, such as the window state's frame context.
  std::any& slot(Id id, std::type_index type);
  std::any* find_slot(Id id, std::type_index type);
  void forget(Id id, std::type_index type);
  // Everything kept under `id`, of any type.
  void forget_all(Id id);
  void take_over_thread() { thread_.take_over(); }

 private:
  WindowThread thread_;
  std::map<std::pair<Id, std::type_index>, std::any> values_;
};

}  // namespace vakro::ui
