#pragma once
// Owning handles for OpenSSL objects: Owned<BIGNUM, BN_free> frees with the
// named function.
#include <memory>

namespace vakro::feed {

template <auto Free>
struct OpenSslFree {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, OpenSslFree<Free>>;

}  // namespace vakro::feed
