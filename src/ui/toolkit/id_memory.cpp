/*
 * Looks values up by id and type together, after a thread check, so one id can hold one value of
 * each type.
 */
#include "ui/toolkit/id_memory.h"

namespace vakro::ui {

std::any& IdMemory::slot(Id id, std::type_index type) {
  thread_.check();
  // A missing key gets an empty std::any, unlike find_slot, which adds nothing.
  return values_[{id, type}];
}

std::any* IdMemory::find_slot(Id id, std::type_index type) {
  thread_.check();
  const auto found = values_.find({id, type});
  return found != values_.end() ? &found->second : nullptr;
}

void IdMemory::forget(Id id, std::type_index type) {
  thread_.check();
  values_.erase({id, type});
}

void IdMemory::forget_all(Id id) {
  thread_.check();
  std::erase_if(values_, [id](const auto& entry) { return entry.first.first == id; });
}

}  // namespace vakro::ui
