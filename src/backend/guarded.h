#pragma once
// A value with the one mutex that guards it: the value is reached only
// through a lock, so no field of the shared state can be touched unguarded.
// An exception thrown while the lock is held releases it on the way out, and
// the value stays as the holder left it.
#include <mutex>
#include <optional>
#include <utility>

namespace vakro::backend {

template <typename T>
class Guarded {
 public:
  // The value while the lock is held; the lock goes with this object.
  class Locked {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Locked(std::unique_lock<std::mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Locked lock() { return Locked(std::unique_lock(mutex_), value_); }
  // None while another holder has it.
  [[nodiscard]] std::optional<Locked> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Locked(std::move(lock), value_);
  }
  // What `reader` makes of the value, read under the lock.
  template <typename Reader>
  [[nodiscard]] auto read(Reader&& reader) const {
    std::lock_guard lock(mutex_);
    return std::forward<Reader>(reader)(std::as_const(value_));
  }
  [[nodiscard]] T copy() const {
    return read([](const T& value) { return value; });
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace vakro::backend
