#pragma once
// Integer sums and differences held at the ends of their type's range
// instead of wrapping: times and sizes read from files or the network may
// sit anywhere in that range.
#include <concepts>
#include <limits>

namespace vakro {

template <std::integral T>
constexpr T saturating_add(T a, T b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > T{0} ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T saturating_sub(T a, T b) {
  T difference{};
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b > T{0} ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace vakro
