#pragma once
// Test set-up with keys and signatures cannot fail on a working OpenSSL and
// cannot go on without them: abort loudly if it does fail.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "sign/signing.h"

namespace vakro::test_support {

template <typename T>
T must(sign::Result<T> result) {
  if (!result) {
    fmt::print(stderr, "test set-up failed: {}\n", result.error());
    std::abort();
  }
  return std::move(*result);
}

}  // namespace vakro::test_support
